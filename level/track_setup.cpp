/*
 * Builds the run-time records for moving level objects from their file chunks: track controllers
 * with their sections, the sounds a track plays, and sequence tables. Lengths and positions are
 * scaled from file units on the way, and the records come from SetupNew. The controller is the
 * largest job: it copies the sections, derives its flags, attaches its sounds, has the result
 * prepared by the objects code, and then saves the starting state. Track sounds from either chunk
 * kind go through one template, which finds the sound in the level's folder.
 */
#include "level/track_setup.h"

#include <string>

#include "chunks/object.h"
#include "chunks/sound.h"
#include "level/object_setup.h"
#include "level/rif_load.h"
#include "level/setup_records.h"
#include "chunks/strategy.h"
#include "sound/sound_loading.h"

namespace kov::level {
namespace {

shell::Vector3 ToVector(const chunks::ChunkIntVector& v) {
    return {v.x, v.y, v.z};
}

// Every component equals the first section's first component in the form it takes for its place.
bool OrientationIsFixed(const shell::Quaternion& q, int32_t reference) {
    // With reference 5, an orientation passes when w is 5 and x, y and z are each -5; one
    // differing component is enough to fail it.
    return q.w == reference && q.x == -reference && q.y == -reference && q.z == -reference;
}

}  // namespace

sound::SoundCacheEntry* FindOrLoadLevelSound(const char* name) {
    if (name == nullptr) return nullptr;
    // A level without a sound folder uses the name as it stands. With folder "Doors" and name
    // "open.wav" the lookup is for "Doors\open.wav".
    const std::optional<std::string>& folder = LevelSoundDirectory();
    if (!folder) return sound::FindOrLoadSound(name);
    const std::string path = *folder + "\\" + name;
    return sound::FindOrLoadSound(path.c_str());
}

namespace {

// A track's sound from a chunk of either sound kind (they share these fields); null when the level has
// no such sound.
template <class SoundChunk>
objects::TrackSound* MakeTrackSound(const SoundChunk& chunk) {
    // The sound is fetched before the record is allocated, so a sound that cannot be had leaves no
    // half-filled record behind.
    sound::SoundCacheEntry* loaded = FindOrLoadLevelSound(chunk.soundName.c_str());
    if (loaded == nullptr) return nullptr;
    auto* trackSound = SetupNew<objects::TrackSound>();
    trackSound->InnerRange = ScaleFileValue(chunk.innerRange);
    trackSound->OuterRange = ScaleFileValue(chunk.outerRange);
    trackSound->Volume = chunk.volume;
    trackSound->Pitch = chunk.pitch;
    trackSound->Sound = loaded;
    // Only the loop bit is taken from the file. The playing bit is set later by
    // MakeTrackControllerFromChunk, when the track itself starts in motion.
    trackSound->Flags = chunk.flags & objects::kTrackSoundLoops;
    return trackSound;
}

}  // namespace

void MakeTrackSoundFromChunk(const chunks::ObjectChunk& object, objects::TrackSound** start,
                             objects::TrackSound** moving, objects::TrackSound** end) {
    // Indexed by the chunk's slot number, so the order differs from that of the parameters.
    objects::TrackSound** slots[3] = {moving, start, end};
    // Cleared first because the loop below reads a non-null pointer as a slot already filled; a
    // stale value would block the chunk meant for it.
    for (objects::TrackSound** out : slots)
        if (out) *out = nullptr;
    object.ForEachChild<chunks::TrackSoundChunk>([&](const chunks::TrackSoundChunk& chunk) {
        if (chunk.slot < 0 || chunk.slot > 2) return;
        objects::TrackSound** out = slots[chunk.slot];
        if (out == nullptr || *out != nullptr) return;
        // A failed load leaves the slot null, so a later chunk with the same number can still fill
        // it.
        if (objects::TrackSound* trackSound = MakeTrackSound(chunk)) *out = trackSound;
    });
}

// The number of records is not returned; it equals track.sequences.size(), which the caller has to
// take from there.
TrackSequenceRecord* CopyTrackSequences(const chunks::TrackSequenceValues& track, bool numberAsBit) {
    const size_t count = track.sequences.size();
    TrackSequenceRecord* records = SetupNew<TrackSequenceRecord>(count);
    for (size_t i = 0; i < count; ++i) {
        const chunks::TrackSequence& in = track.sequences[i];
        TrackSequenceRecord& out = records[i];
        // The mask keeps the shift below 32: number 3 gives 8, and 35 gives 8 as well, since 35 &
        // 31 is 3.
        out.Number = numberAsBit ? static_cast<int32_t>(1u << (static_cast<uint32_t>(in.number) & 31u)) : in.number;
        out.EntryCount = static_cast<int32_t>(in.entries.size());
        out.Entries = SetupNew<TrackSequenceEntry>(in.entries.size());
        for (size_t e = 0; e < in.entries.size(); ++e) {
            out.Entries[e].Values01[0] = in.entries[e].values[0];
            out.Entries[e].Values01[1] = in.entries[e].values[1];
            out.Entries[e].Values23[0] = in.entries[e].values[2];
            out.Entries[e].Values23[1] = in.entries[e].values[3];
        }
    }
    return records;
}

objects::TrackSound* MakeTrackSoundFromIndexedSound(const chunks::IndexedSoundChunk* chunk) {
    return chunk ? MakeTrackSound(*chunk) : nullptr;
}

objects::TrackController* MakeTrackControllerFromChunk(const chunks::ObjectChunk& object) {
    const auto* track = object.FindChild<chunks::ObjectTrackChunk>();
    if (track == nullptr) return nullptr;
    auto* controller = SetupNew<objects::TrackController>();
    const int32_t count = static_cast<int32_t>(track->points.size());
    // Assumed until a section disproves it: one orientation that differs from the reference clears
    // the flag for the whole track. A track with no points keeps it.
    controller->Flags = objects::kTrackFixedOrientation;
    controller->TimeInSection = track->initialTime;
    controller->SectionCount = count;
    controller->Sections = SetupNew<objects::TrackSection>(static_cast<size_t>(count));
    int32_t reference = 0;
    for (int32_t i = 0; i < count; ++i) {
        const chunks::TrackPoint& point = track->points[static_cast<size_t>(i)];
        objects::TrackSection& section = controller->Sections[i];
        section.StartOrientation = chunks::ToEngineQuaternion(point.startOrientation);
        section.EndOrientation = chunks::ToEngineQuaternion(point.endOrientation);
        // Taken from the first section alone, so later sections are compared with the start of the
        // track and not with their neighbour.
        if (i == 0) reference = section.StartOrientation.w;
        if (!OrientationIsFixed(section.StartOrientation, reference) ||
            !OrientationIsFixed(section.EndOrientation, reference))
            controller->Flags &= ~objects::kTrackFixedOrientation;
        section.StartPosition = ToVector(ScaleFileVector(point.startPosition));
        // The change is taken in 64 bits before scaling: two far-apart points overflow 32.
        const int64_t dx = int64_t{point.endPosition.x} - point.startPosition.x;
        const int64_t dy = int64_t{point.endPosition.y} - point.startPosition.y;
        const int64_t dz = int64_t{point.endPosition.z} - point.startPosition.z;
        // The end is stored as an offset from the start: from 100 to 40 gives a change of -60
        // before scaling.
        section.PositionChange = {ScaleFileValue(static_cast<double>(dx)), ScaleFileValue(static_cast<double>(dy)),
                                  ScaleFileValue(static_cast<double>(dz))};
        section.ThirdPosition = ToVector(ScaleFileVector(point.thirdPoint));
        section.Duration = point.duration;
    }
    // Looping wins when the file sets both bits, so a controller gets at most one of the two modes
    // here.
    if (track->flags & chunks::kTrackFlagLoop)
        controller->Flags |= objects::kTrackLoops;
    else if (track->flags & chunks::kTrackFlagBackAndForth)
        controller->Flags |= objects::kTrackBackAndForth;
    if (track->flags & chunks::kTrackFlagPlaying) controller->Flags |= objects::kTrackPlaying;
    MakeTrackSoundFromChunk(object, &controller->StartSound, &controller->MovingSound, &controller->EndSound);
    // The moving sound has to agree with the track's state, so it is marked as playing when the
    // track starts out playing.
    if (controller->MovingSound && (controller->Flags & objects::kTrackPlaying))
        controller->MovingSound->Flags |= objects::kTrackSoundPlaying;
    if ((track->flags & chunks::kTrackFlagSmooth) && count > 2) controller->Flags |= objects::kTrackSmoothPath;
    // Runs after the sections, flags and sounds are in place. The initial time and state are saved
    // after it, so they include whatever it changes.
    objects::PrepareTrackController(controller);
    controller->InitialTime = controller->TimeInSection;
    // The low two flag bits are copied higher up in the same word, which keeps the starting state
    // beside the current one.
    controller->Flags |= (controller->Flags & 3u) << objects::kTrackInitialStateShift;
    return controller;
}

}  // namespace kov::level
