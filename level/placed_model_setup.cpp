/*
 * Turns one placed model's chunks into a single set-up record. The order of the steps matters: the
 * sounds are made first, then the sequences, whose cues point at those sounds, and last the
 * strategy's sequences and the names, before the record is added. The sound and sequence tables
 * are indexed by the numbers in the file, so each is filled in two walks: one finds the largest
 * usable number and the other places the entries.
 */
#include "level/placed_model_setup.h"

#include <cstring>
#include <vector>

#include "chunks/hierarchy.h"
#include "chunks/sound.h"
#include "chunks/strategy.h"
#include "level/object_setup.h"
#include "level/setup_records.h"
#include "level/track_setup.h"
#include "shell/core/dx_log.h"
#include "world/behaviour_kinds.h"

namespace kov::level {
namespace {

template <class T, class F>
void ForEach(const chunks::ParentChunk& parent, F&& f) {
    parent.ForEachChild<T>([&](const T& chunk) { f(chunk); });
}

// Accepts 0 to 1023. It is called only in the counting walks, so a refused number is logged once,
// and the filling walks drop it by testing against the count.
bool NumberIsUsable(int32_t number, const char* what) {
    if (number >= 0 && number < kMaxPlacedModelNumber) return true;
    shell::LogDxFileLine(__LINE__, __FILE_NAME__);
    shell::LogDxFormatted("Placed model %s number %d ignored\n", what, number);
    return false;
}

const char* PoolText(const char* text) {
    if (text == nullptr) return nullptr;
    const size_t length = std::strlen(text);
    char* copy = SetupNew<char>(length + 1);
    std::memcpy(copy, text, length + 1);
    return copy;
}

}  // namespace

void SetUpPlacedHierarchyObjects(const chunks::PlacedHierarchyChunk& placed, const char* rifName,
                                 const char* hierarchyName) {
    auto* setup = SetupNew<PlacedHModelSetup>();
    // Without this chunk the record is still added, with the name, position and angles that
    // SetupNew left.
    if (const auto* data = placed.FindChild<chunks::PlacedHierarchyDataChunk>()) {
        setup->Name = data->sbName;
        setup->Position = FileToWorldPosition(data->position);
        setup->Angles = FileToWorldAngles(data->orientation);
    }
    // Sounds by number.
    int32_t soundCount = 0;
    ForEach<chunks::IndexedSoundChunk>(placed, [&](const chunks::IndexedSoundChunk& s) {
        if (NumberIsUsable(s.soundNumber, "sound")) soundCount = std::max(soundCount, s.soundNumber + 1);
    });
    // Sound numbers 0 and 4 give a count of 5, and entries 1 to 3 stay null.
    setup->SoundCount = soundCount;
    setup->Sounds = SetupNew<TrackSound*>(static_cast<size_t>(soundCount));
    ForEach<chunks::IndexedSoundChunk>(placed, [&](const chunks::IndexedSoundChunk& s) {
        // Of two sounds with the same number, the first one made is kept. The null test relies on
        // SetupNew giving a zeroed table.
        if (s.soundNumber >= 0 && s.soundNumber < soundCount && setup->Sounds[s.soundNumber] == nullptr)
            setup->Sounds[s.soundNumber] = MakeTrackSoundFromIndexedSound(&s);
    });
    // Sequences by number; a number no chunk gives keeps type -1.
    int32_t sequenceCount = 0;
    ForEach<chunks::PlacedHierarchySequenceChunk>(placed, [&](const chunks::PlacedHierarchySequenceChunk& q) {
        if (NumberIsUsable(q.sequenceNumber, "sequence"))
            sequenceCount = std::max(sequenceCount, q.sequenceNumber + 1);
    });
    setup->SequenceCount = sequenceCount;
    setup->Sequences = SetupNew<PlacedModelSequence>(static_cast<size_t>(sequenceCount));
    ForEach<chunks::PlacedHierarchySequenceChunk>(placed, [&](const chunks::PlacedHierarchySequenceChunk& q) {
        if (q.sequenceNumber < 0 || q.sequenceNumber >= sequenceCount) return;
        // Two sequences with the same number share this entry, and the later one overwrites the
        // earlier.
        PlacedModelSequence& out = setup->Sequences[q.sequenceNumber];
        out.Type = q.sequenceType;
        out.SubSequence = q.subSequence;
        out.Duration = q.DurationFixed();
        out.Flags = q.sequenceFlags & 1;
        out.CueCount = static_cast<int32_t>(q.soundCues.size());
        out.Cues = SetupNew<PlacedModelCue>(q.soundCues.size());
        for (size_t i = 0; i < q.soundCues.size(); ++i) {
            const chunks::PlacedSequenceSoundCue& cue = q.soundCues[i];
            out.Cues[i].Values[0] = cue.values[0];
            out.Cues[i].Values[1] = cue.values[1];
            // A cue whose sound number is out of range keeps its place and its values, with a null
            // sound; so does one that falls in a gap of the sound table.
            const bool known = cue.soundNumber >= 0 && cue.soundNumber < soundCount;
            out.Cues[i].Sound = known ? setup->Sounds[cue.soundNumber] : nullptr;
        }
        // If several sequences carry the flag, the last one walked becomes the start.
        if (q.sequenceFlags & chunks::PlacedHierarchySequenceChunk::kFlagStartsWith) setup->StartSequence = &out;
    });
    // Entry 0 may be one that no chunk gave, so the start sequence can have type -1.
    if (setup->StartSequence == nullptr && sequenceCount > 0) setup->StartSequence = &setup->Sequences[0];
    // The strategy's sequences, each numbered by its bit.
    if (const auto* strategy = placed.FindChild<chunks::ObjectStrategyChunk>()) {
        if (std::optional<chunks::TrackSequenceValues> track = chunks::ReadStrategySequences(strategy->Data())) {
            setup->StrategySequenceCount = static_cast<int32_t>(track->sequences.size());
            setup->StrategySequences = CopyTrackSequences(*track, true);
        }
    }
    setup->RifName = PoolText(rifName);
    setup->HierarchyName = PoolText(hierarchyName);
    AddObjectSetupRecord(nullptr, setup->Name, static_cast<int32_t>(world::BehaviourKind::PlacedHModel), setup, 0,
                         nullptr, 0);
}

}  // namespace kov::level
