/*
 * Runs animated hierarchical models placed in the level, whose sequences play sounds during timed
 * windows and send requests to other blocks at keyframes. Setup copies the level's record into
 * arrays owned by the block's data and builds the model. After that the per-frame hook proves the
 * model, near or far, fires the keyframe lists whose bits are raised, and runs the sound windows
 * against the sequence timer. Requests start, stop or switch sequences. The model lives inside the
 * data, and its null root section is how the other methods recognise a block whose hierarchy could
 * not be built.
 */
#include "objects/placed_models.h"

#include <algorithm>
#include <new>

#include "level/rif_library.h"
#include "level/setup_records.h"
#include "objects/track_controller.h"
#include "shell/core/bytes.h"
#include "shell/core/dx_log.h"
#include "shell/core/memory.h"
#include "sound/sound_loading.h"
#include "sound/sound_system.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/hmodel_passes.h"
#include "world/hmodel_save.h"
#include "world/hmodel_sections.h"
#include "world/near_far.h"
#include "world/save_stream.h"

namespace kov::objects {
namespace {

using world::StrategyBlock;

constexpr int32_t kKind = static_cast<int32_t>(world::BehaviourKind::PlacedHModel);

// Returns value-initialised records, or null when the count is zero or negative or memory runs
// out. Callers derive their stored count from the returned pointer, so a null array goes with a
// count of 0 and the loops over it do not run.
template <class T>
T* NewArray(int32_t count) {
    if (count <= 0) return nullptr;
    void* memory = shell::AllocateMem(sizeof(T) * static_cast<size_t>(count));
    if (memory == nullptr) return nullptr;
    T* items = static_cast<T*>(memory);
    for (int32_t i = 0; i < count; ++i) new (&items[i]) T{};
    return items;
}

// Runs no destructors, so it suits only records that hold plain values or pointers released
// separately beforehand.
void FreeArray(void* items) {
    if (items != nullptr) shell::DeallocateMem(items);
}

bool Playing(const PlacedHModelData& data) {
    return (data.Model.ControllerFlags & world::kHModelPlaying) != 0;
}

bool PlayerPosition(shell::Vector3& at) {
    const world::DisplayBlock* player = world::PlayerDisplayBlock();
    if (player == nullptr) return false;
    at = player->ObWorld;
    return true;
}

// Clearing the playing flag as well as the handle lets the sound start afresh the next time its
// window opens.
void StopSound(TrackSound& sound) {
    sound::Sound_StopHandle(&sound.SoundHandle);
    sound.Flags &= ~kTrackSoundPlaying;
}

// Without a sound position the record keeps its default one, while the ranges are still filled in.
sound::Sound3DRecord Record(const PlacedHModelData& data, const TrackSound& sound) {
    sound::Sound3DRecord record;
    if (data.SoundPosition != nullptr) record.position = *data.SoundPosition;
    record.inner_range = sound.InnerRange;
    record.outer_range = sound.OuterRange;
    return record;
}

// The caller must have checked that sound.Sound is not null. The handle is passed by address so
// that later frames can update or stop this same sound.
void PlaySound(const PlacedHModelData& data, TrackSound& sound) {
    const sound::Sound3DRecord record = Record(data, sound);
    const char* options = (sound.Flags & kTrackSoundLoops) ? "nvpel" : "nvpe";
    sound::Sound_Play(sound.Sound->slot, options, &record, sound.Volume, sound.Pitch, &sound.SoundHandle);
}

// Needs a valid CurrentSequence, which the per-frame hook tests first. The playing flag means that
// the window has been entered, not that the sound can be heard: the handle tells that. Keeping the
// two apart lets a loop fall silent out of range and come back, while a one-shot sound is not
// repeated within its window.
void RunSoundWindows(PlacedHModelData& data) {
    const PlacedModelSequenceEntry& sequence = data.Sequences[data.CurrentSequence];
    const int32_t t = data.Model.SequenceTimer;
    shell::Vector3 player;
    const bool seen = PlayerPosition(player);
    for (int32_t w = 0; w < sequence.WindowCount; ++w) {
        const PlacedModelSoundWindow& window = sequence.Windows[w];
        if (window.Sound < 0 || window.Sound >= data.SoundCount) continue;
        TrackSound& sound = data.Sounds[window.Sound];
        if (sound.Sound == nullptr) continue;
        // With no player or no sound position the distance is the largest integer, which puts the
        // player outside any smaller outer range.
        const int32_t distance = seen && data.SoundPosition != nullptr
                                     ? shell::VectorDistance(player, *data.SoundPosition)
                                     : INT32_MAX;
        const bool inRange = distance <= sound.OuterRange;
        // The window includes its start and excludes its end: with 100 to 200, the sound may start
        // at t = 100, is still kept at 199 and is stopped at 200.
        if (t < window.Start || t >= window.End) {
            StopSound(sound);
        } else if (!(sound.Flags & kTrackSoundPlaying)) {
            if (inRange) PlaySound(data, sound);
            // Set even when the player is too far away to hear, so a one-shot sound missed at the
            // opening does not start late when the player walks up.
            sound.Flags |= kTrackSoundPlaying;
        } else if (sound.SoundHandle == sound::kNoSound) {
            // Entered but with no live handle: a loop starts again once the player is in range,
            // and a one-shot sound has had its turn.
            if ((sound.Flags & kTrackSoundLoops) && inRange) PlaySound(data, sound);
        } else if (!inRange) {
            // Stops the handle only. The flag stays set, so the branch above decides whether the
            // sound may return.
            sound::Sound_StopHandle(&sound.SoundHandle);
        } else {
            const sound::Sound3DRecord record = Record(data, sound);
            sound::Sound_Update3DData(sound.SoundHandle, &record);
        }
    }
}

// The index must already be checked against SequenceCount. It leaves the model playing, so a
// caller that wants it to stand still clears that flag afterwards. The looped flag is written both
// ways because it would otherwise carry over from the previous sequence.
void SetSequence(PlacedHModelData& data, int32_t index) {
    const PlacedModelSequenceEntry& sequence = data.Sequences[index];
    data.CurrentSequence = index;
    world::SetHModelSequence(&data.Model, sequence.Type, sequence.Subtype, sequence.Length);
    data.Model.ControllerFlags |= world::kHModelPlaying;
    if (sequence.Flags & 1) {
        data.Model.ControllerFlags |= world::kHModelLooped;
    } else {
        data.Model.ControllerFlags &= ~world::kHModelLooped;
    }
}

void CopySequences(PlacedHModelData& data, const level::PlacedHModelSetup& setup) {
    data.SequenceCount = std::max(0, setup.SequenceCount);
    data.Sequences = NewArray<PlacedModelSequenceEntry>(data.SequenceCount);
    if (data.Sequences == nullptr) data.SequenceCount = 0;
    for (int32_t i = 0; i < data.SequenceCount; ++i) {
        const level::PlacedModelSequence& in = setup.Sequences[i];
        PlacedModelSequenceEntry& out = data.Sequences[i];
        out.Type = in.Type;
        out.Subtype = in.SubSequence;
        out.Length = in.Duration;
        out.Flags = in.Flags;
        out.Windows = NewArray<PlacedModelSoundWindow>(in.CueCount);
        // A failed allocation leaves the sequence usable but silent.
        out.WindowCount = out.Windows != nullptr ? in.CueCount : 0;
        for (int32_t c = 0; c < out.WindowCount; ++c) {
            out.Windows[c].Start = in.Cues[c].Values[0];
            out.Windows[c].End = in.Cues[c].Values[1];
            // Cues name their sound by pointer. This turns the pointer into an index, so the
            // window refers to the data's own copy of the sound rather than to the setup's. If the
            // same sound is listed twice, the last index is kept.
            for (int32_t s = 0; s < setup.SoundCount; ++s)
                if (in.Cues[c].Sound != nullptr && setup.Sounds[s] == in.Cues[c].Sound)
                    out.Windows[c].Sound = s;
        }
    }
}

// Each sound record is copied whole, so the handle and playing flag that come with it are reset:
// this model has started nothing yet.
void CopySoundsAndLists(PlacedHModelData& data, const level::PlacedHModelSetup& setup) {
    data.Sounds = NewArray<TrackSound>(setup.SoundCount);
    data.SoundCount = data.Sounds != nullptr ? setup.SoundCount : 0;
    for (int32_t s = 0; s < data.SoundCount; ++s) {
        if (setup.Sounds[s] != nullptr) data.Sounds[s] = *setup.Sounds[s];
        data.Sounds[s].SoundHandle = sound::kNoSound;
        data.Sounds[s].Flags &= ~kTrackSoundPlaying;
    }
    data.KeyframeLists = NewArray<PlacedModelKeyframeList>(setup.StrategySequenceCount);
    data.KeyframeListCount = data.KeyframeLists != nullptr ? setup.StrategySequenceCount : 0;
    for (int32_t l = 0; l < data.KeyframeListCount; ++l) {
        const level::TrackSequenceRecord& in = setup.StrategySequences[l];
        PlacedModelKeyframeList& out = data.KeyframeLists[l];
        // Number is used as a set of bits, tested against the model's keyframe flags when the
        // lists are fired.
        out.Mask = in.Number;
        out.Entries = NewArray<PlacedModelTarget>(in.EntryCount);
        out.EntryCount = out.Entries != nullptr ? in.EntryCount : 0;
        for (int32_t e = 0; e < out.EntryCount; ++e) {
            out.Entries[e].Name =
                world::SBName::FromHalves(in.Entries[e].Values01[0], in.Entries[e].Values01[1]);
            out.Entries[e].Request = in.Entries[e].Values23[0];
        }
    }
}

// The display block points at the model inside the data, so that link is cut before the model is
// destroyed. The comparison leaves alone a display block that shows some other model.
void TearDown(StrategyBlock* block) {
    PlacedHModelData* data = GetPlacedHModelData(block);
    if (data == nullptr) return;
    if (block->DisplayPtr != nullptr && block->DisplayPtr->ObHModel == &data->Model)
        block->DisplayPtr->ObHModel = nullptr;
    DestroyPlacedHModel(data);
}

}  // namespace

// Besides the kind, it checks that this file's per-frame hook is the registered one, since only
// then is BehaviourData known to be a PlacedHModelData. It therefore returns null until the kind
// is registered.
PlacedHModelData* GetPlacedHModelData(const StrategyBlock* block) {
    if (block == nullptr || block->Kind != kKind) return nullptr;
    if (world::GetBehaviourKindHooks(kKind).perFrame != PlacedHModelBehaviour) return nullptr;
    return static_cast<PlacedHModelData*>(block->BehaviourData);
}

// Returns null only for missing arguments or a failed allocation. When the hierarchy is not found,
// the data is still returned with its sequences and sounds but no root section, and the other
// methods then leave the model alone.
PlacedHModelData* InitialisePlacedHModelBehaviour(const level::PlacedHModelSetup* setup,
                                                  StrategyBlock* block) {
    if (setup == nullptr || block == nullptr) return nullptr;
    void* memory = shell::AllocateMem(sizeof(PlacedHModelData));
    if (memory == nullptr) return nullptr;
    auto* data = new (memory) PlacedHModelData{};
    block->BehaviourData = data;
    block->Name = setup->Name;
    block->ShapeIndex = -1;  // the model is all it shows
    if (world::DYNBLOCK* dyn = block->DynPtr) {
        // Previous and current placement are set alike, so the block begins without any apparent
        // movement.
        dyn->Position = dyn->PrevPosition = setup->Position;
        dyn->OrientEuler = dyn->PrevOrientEuler = setup->Angles;
        shell::CreateEulerMatrix(setup->Angles, dyn->OrientMat);
        shell::TransposeMatrix(dyn->OrientMat);
        dyn->PrevOrientMat = dyn->OrientMat;
    }
    CopySequences(*data, *setup);
    CopySoundsAndLists(*data, *setup);
    const world::SectionTemplate* root = setup->RifName != nullptr && setup->HierarchyName != nullptr
                                             ? level::FindNamedHierarchy(setup->RifName, setup->HierarchyName)
                                             : nullptr;
    if (root == nullptr) {
        shell::LogDxFileLine(__LINE__, __FILE_NAME__);
        shell::LogDxFormatted("Placed model without hierarchy %s\n",
                              setup->HierarchyName ? setup->HierarchyName : "");
        return data;
    }
    world::CreateHModel(&data->Model, root);
    if (data->Model.RootSection == nullptr) return data;
    // StartSequence points into the Sequences array, so the difference is its index: a pointer to
    // the third entry gives 2. A null pointer gives -1 and no sequence is set.
    const int32_t start =
        setup->StartSequence != nullptr ? static_cast<int32_t>(setup->StartSequence - setup->Sequences) : -1;
    if (start >= 0 && start < data->SequenceCount && data->Sequences[start].Type >= 0) {
        SetSequence(*data, start);
        // SetSequence has just set the playing flag. With bit 0 of Zero clear the sequence stays
        // selected but held, and a later request for the same index sets it going.
        if (!(setup->Zero & 1)) data->Model.ControllerFlags &= ~world::kHModelPlaying;
    }
    world::HModelSection* source = world::GetSectionByName(data->Model.RootSection, "SoundSource");
    // A pointer into the section rather than a copy, so sounds follow the section as it moves. It
    // is usable only while the model exists. Without a section of that name the root's position
    // serves.
    data->SoundPosition =
        source != nullptr ? &source->WorldPosition : &data->Model.RootSection->WorldPosition;
    return data;
}

void PlacedHModelBehaviour(StrategyBlock* block) {
    PlacedHModelData* data = GetPlacedHModelData(block);
    if (data == nullptr || data->Model.RootSection == nullptr) return;
    if (block->DisplayPtr != nullptr) {
        world::PROVEHMODEL(&data->Model, block->DisplayPtr);
    } else {
        world::PROVEHMODEL_FAR(&data->Model, block);
    }
    // A held model is still proved above, but it fires no keyframes and runs no sounds. The second
    // test keeps RunSoundWindows from indexing the table with -1.
    if (!Playing(*data) || data->CurrentSequence < 0) return;
    FirePlacedHModelKeyframeLists(data, data->Model.KeyframeFlags);
    RunSoundWindows(*data);
}

// A list fires when it shares at least one bit with the flags: mask 4 fires on flags 6 but not on
// flags 3. Several lists may fire in one call, in table order, and targets are looked up by name
// each time. The requests carry no sender.
void FirePlacedHModelKeyframeLists(const PlacedHModelData* data, int32_t flags) {
    if (data == nullptr || flags == 0) return;
    for (int32_t l = 0; l < data->KeyframeListCount; ++l) {
        const PlacedModelKeyframeList& list = data->KeyframeLists[l];
        if (!(list.Mask & flags)) continue;
        for (int32_t e = 0; e < list.EntryCount; ++e)
            world::RequestBehaviourState(world::FindStrategyBlockByName(&list.Entries[e].Name),
                                         list.Entries[e].Request, nullptr);
    }
}

void MakePlacedHModelNear(StrategyBlock* block) {
    PlacedHModelData* data = GetPlacedHModelData(block);
    if (data == nullptr) return;
    world::DisplayBlock* display = world::MakeObjectNear(block);
    if (display == nullptr || data->Model.RootSection == nullptr) return;
    display->ObHModel = &data->Model;
    // Proved at once with its new display block instead of waiting for the next per-frame call.
    world::PROVEHMODEL(&data->Model, display);
}

// The sounds must be stopped here, because the per-frame hook skips the sound windows once the
// playing flag is clear. The sequence and its timer are left untouched, so the same sequence can
// be resumed.
void StopPlacedHModelSequence(PlacedHModelData* data) {
    if (data == nullptr) return;
    data->Model.ControllerFlags &= ~world::kHModelPlaying;
    for (int32_t s = 0; s < data->SoundCount; ++s) StopSound(data->Sounds[s]);
}

// Frees what the data owns but not the data itself. Handles are stopped while the sound array
// still exists, and the windows and entries are freed before the arrays that hold their pointers.
// The nulled pointers and zero counts leave nothing to free twice.
void DestroyPlacedHModel(PlacedHModelData* data) {
    if (data == nullptr) return;
    for (int32_t s = 0; s < data->SoundCount; ++s) sound::Sound_StopHandle(&data->Sounds[s].SoundHandle);
    if (data->Model.RootSection != nullptr) world::DestroyHModel(&data->Model);
    for (int32_t i = 0; i < data->SequenceCount; ++i) FreeArray(data->Sequences[i].Windows);
    FreeArray(data->Sequences);
    for (int32_t l = 0; l < data->KeyframeListCount; ++l) FreeArray(data->KeyframeLists[l].Entries);
    FreeArray(data->KeyframeLists);
    FreeArray(data->Sounds);
    data->Sequences = nullptr;
    data->KeyframeLists = nullptr;
    data->Sounds = nullptr;
    data->SequenceCount = data->KeyframeListCount = data->SoundCount = 0;
    data->CurrentSequence = -1;
}

void HandlePlacedHModelRequest(StrategyBlock* block, int32_t on, int32_t parameter, StrategyBlock*) {
    PlacedHModelData* data = GetPlacedHModelData(block);
    if (data == nullptr || data->Model.RootSection == nullptr) return;
    if (!on) {
        StopPlacedHModelSequence(data);
        return;
    }
    // Bits 7 to 14 of the parameter hold the sequence index: 0 to 127 give sequence 0, and 384
    // gives 3. The mask keeps the result between 0 and 255 even for a negative parameter, so only
    // the upper bound needs a test.
    const int32_t index = (parameter >> 7) & 255;
    // The level's request may name a sequence the table lacks: it is not obeyed.
    if (index >= data->SequenceCount || data->Sequences[index].Type < 0) return;
    // Asking for the current sequence resumes it without setting it up again.
    if (index == data->CurrentSequence) {
        data->Model.ControllerFlags |= world::kHModelPlaying;
        return;
    }
    // Stopping first clears the old sequence's sounds and playing flags, which the new sequence's
    // windows would otherwise take for their own.
    StopPlacedHModelSequence(data);
    SetSequence(*data, index);
}

// ---- Save and load ----

void SavePlacedHModelBehaviour(StrategyBlock* block) {
    const PlacedHModelData* data = GetPlacedHModelData(block);
    if (data == nullptr) return;
    shell::ByteWriter w;
    // The size must count four bytes for each sound flag, because the reader rejects a block whose
    // size differs from its header by even one byte.
    world::WriteStrategyBlockSaveHeader(w, kPlacedHModelSaveFixedSize + 4 * data->SoundCount, kKind,
                                        block->Name);
    w.I32(data->CurrentSequence);
    w.I32(data->SoundCount);
    for (int32_t s = 0; s < data->SoundCount; ++s)
        w.I32((data->Sounds[s].Flags & kTrackSoundPlaying) ? 1 : 0);
    // The order matters: this block first, then the model's own, then the sound handles. Loading
    // reads them back in the same order.
    world::AppendSaveBlock(w);
    world::SaveHModel(&data->Model);
    for (int32_t s = 0; s < data->SoundCount; ++s) sound::Sound_Save(data->Sounds[s].SoundHandle);
}

namespace {

struct ModelSave {
    world::StrategyBlockSaveHeader header;
    int32_t sequence = -1;
    int32_t soundCount = 0;
    // A view into the save block, not a copy, so it must not outlive that block.
    std::span<const uint8_t> playing;
};

// Returns null on success, otherwise the reason for refusal. It changes nothing in the level, so
// checking and loading can share it.
const char* ReadModelSave(std::span<const uint8_t> saveBlock, ModelSave& out) {
    shell::ByteReader r(saveBlock);
    if (!world::ReadStrategyBlockSaveHeader(r, out.header) || out.header.Kind != kKind ||
        out.header.Size != static_cast<int32_t>(saveBlock.size()) ||
        saveBlock.size() < kPlacedHModelSaveFixedSize)
        return "a placed model block of the wrong size";
    out.sequence = r.I32();
    out.soundCount = r.I32();
    if (!r.Ok() || out.soundCount < 0 ||
        int64_t{out.soundCount} * 4 != static_cast<int64_t>(saveBlock.size()) - kPlacedHModelSaveFixedSize)
        return "a placed model block whose sound count does not fit it";
    out.playing = saveBlock.subspan(kPlacedHModelSaveFixedSize);
    return nullptr;
}

}  // namespace

const char* CheckPlacedHModelSave(std::span<const uint8_t> saveBlock) {
    ModelSave saved;
    return ReadModelSave(saveBlock, saved);
}

// Returns 0 if the block is malformed or its name does not lead to a placed model, and 1
// otherwise. A sequence index outside the table is ignored and the current one kept.
int32_t LoadPlacedHModelBehaviour(std::span<const uint8_t> saveBlock) {
    ModelSave saved;
    if (ReadModelSave(saveBlock, saved) != nullptr) return 0;
    PlacedHModelData* data = GetPlacedHModelData(world::FindStrategyBlockByName(&saved.header.Name));
    if (data == nullptr) return 0;
    if (saved.sequence >= 0 && saved.sequence < data->SequenceCount) data->CurrentSequence = saved.sequence;
    shell::ByteReader r(saved.playing);
    // Only flags that both sides have are restored, so a save with a different sound count cannot
    // write past the array. Any further sounds keep the flags they had.
    const int32_t both = std::min(saved.soundCount, data->SoundCount);
    for (int32_t s = 0; s < both; ++s) {
        const int32_t playing = r.I32();
        data->Sounds[s].Flags =
            (data->Sounds[s].Flags & ~kTrackSoundPlaying) | (playing ? kTrackSoundPlaying : 0);
    }
    const std::span<const uint8_t> model = world::ReadNextSaveBlockBytes(5);
    // An empty span means no model block was there to read, and the model stays as setup left it.
    if (!model.empty()) world::LoadHModel(model, &data->Model);
    for (int32_t s = 0; s < data->SoundCount; ++s) sound::Sound_Load(data->Sounds[s].SoundHandle);
    return 1;
}

void RegisterPlacedHModelKind() {
    world::BehaviourKindHooks hooks;
    hooks.create = [](StrategyBlock* b, void* setup) -> void* {
        return InitialisePlacedHModelBehaviour(static_cast<const level::PlacedHModelSetup*>(setup), b);
    };
    // GetPlacedHModelData compares the registered hook with this function, so registering a
    // different one here would make every lookup return null.
    hooks.perFrame = PlacedHModelBehaviour;
    hooks.request = HandlePlacedHModelRequest;
    hooks.makeNear = MakePlacedHModelNear;
    hooks.makeFar = world::MakeObjectFar;
    hooks.tearDown = TearDown;
    hooks.save = SavePlacedHModelBehaviour;
    hooks.load = [](std::span<const uint8_t> saveBlock) { LoadPlacedHModelBehaviour(saveBlock); };
    hooks.checkSave = CheckPlacedHModelSave;
    world::RegisterBehaviourKindHooks(kKind, hooks);
}

}  // namespace kov::objects
