/*
 * Plays a positioned sound while the player is in range, driven by the On and Loops bits and the
 * sound handle. The per-frame hook compares the player's distance with the outer range and starts,
 * stops or retires the sound; requests flip the On bit and act at once. A loop stays On when the
 * player leaves and starts again on return, while a one-shot loses its On bit once it is over or
 * out of range. Saves carry just the On bit and the handle's sound state, since the rest comes
 * from the level setup.
 */
#include "objects/placed_sounds.h"

#include <strings.h>

#include <cstring>
#include <new>

#include "level/setup_records.h"
#include "shell/core/bytes.h"
#include "shell/core/memory.h"
#include "sound/sound_loading.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/save_stream.h"
#include "world/game_state.h"

namespace kov::objects {
namespace {

using world::StrategyBlock;

constexpr int32_t kKind = static_cast<int32_t>(world::BehaviourKind::PlacedSound);

// Returns false and leaves the output untouched when the player has no display block.
bool PlayerPosition(shell::Vector3& at) {
    const world::DisplayBlock* player = world::PlayerDisplayBlock();
    if (player == nullptr) return false;
    at = player->ObWorld;
    return true;
}

// Whether the player is within the outer range (distance at most the range).
bool PlayerInRange(const PlacedSoundData& data) {
    shell::Vector3 at;
    if (!PlayerPosition(at)) return false;
    return static_cast<uint32_t>(shell::VectorDistance(at, data.Position)) <= data.OuterRange;
}

// Sound_Play fills in the handle, and volume and pitch are set through it afterwards. If no handle
// came back there is nothing to adjust, and a loop is tried again on the next frame in range.
void Play(PlacedSoundData& data) {
    if (data.Sound == nullptr) return;
    sound::Sound3DRecord record;
    record.position = data.Position;
    record.inner_range = data.InnerRange;
    record.outer_range = static_cast<int32_t>(data.OuterRange);
    const char* options = (data.Flags & kPlacedSoundLoops) ? "nelh" : "neh";
    sound::Sound_Play(data.Sound->slot, options, &record, &data.Handle);
    if (data.Handle == sound::kNoSound) return;
    sound::Sound_ChangeVolume(data.Handle, data.Volume);
    sound::Sound_ChangePitch(data.Handle, data.Pitch);
}

bool IsSiren(const PlacedSoundData& data) {
    return data.Sound != nullptr && strcasecmp(data.Sound->name.c_str(), "siren.wav") == 0;
}

}  // namespace

// Besides the kind, this checks that the kind's registered per-frame hook is the one here, so
// BehaviourData is not cast when another handler owns the kind. Until RegisterPlacedSoundKind has
// run, the functions that go through this do nothing.
PlacedSoundData* GetPlacedSoundData(const StrategyBlock* block) {
    if (block == nullptr || block->Kind != kKind) return nullptr;
    if (world::GetBehaviourKindHooks(kKind).perFrame != PlacedSoundBehaviour) return nullptr;
    return static_cast<PlacedSoundData*>(block->BehaviourData);
}

PlacedSoundData* InitialisePlacedSoundBehaviour(const level::PlacedSoundSetup* setup, StrategyBlock* block) {
    if (setup == nullptr || block == nullptr) return nullptr;
    void* memory = shell::AllocateMem(sizeof(PlacedSoundData));
    if (memory == nullptr) return nullptr;
    auto* data = new (memory) PlacedSoundData{};
    data->Position = setup->Position;
    data->InnerRange = setup->InnerRange;
    data->OuterRange = static_cast<uint32_t>(setup->OuterRange);
    data->Volume = setup->Volume;
    data->Pitch = setup->Pitch;
    data->Sound = setup->Sound;
    // Just the two known bits are kept; other setup flags are dropped.
    data->Flags = static_cast<uint32_t>(setup->Flags) & (kPlacedSoundOn | kPlacedSoundLoops);
    // The name is copied with its terminator. If that allocation fails the record is still
    // returned, with a null name, and the sound can play all the same.
    if (setup->SoundName != nullptr) {
        const size_t length = std::strlen(setup->SoundName);
        if (void* name = shell::AllocateMem(length + 1)) {
            data->SoundName = static_cast<char*>(name);
            std::memcpy(data->SoundName, setup->SoundName, length + 1);
        }
    }
    return data;
}

void PlacedSoundBehaviour(StrategyBlock* block) {
    PlacedSoundData* data = GetPlacedSoundData(block);
    if (data == nullptr || data->Sound == nullptr) return;
    // The first start waits for the player to exist, because range cannot be judged before that.
    // It happens once: StartPending is cleared even when the sound is off or out of range.
    if (data->StartPending && world::PlayerDisplayBlock() != nullptr) {
        if ((data->Flags & kPlacedSoundOn) && PlayerInRange(*data)) Play(*data);
        data->StartPending = 0;
    }
    // Without the player there is no range to be in or out of: nothing changes.
    if (world::PlayerDisplayBlock() == nullptr) return;
    if ((data->Flags & kPlacedSoundOn) && !PlayerInRange(*data)) {
        sound::Sound_StopHandle(&data->Handle);
        // A one-shot that the player walks away from is finished and needs a new request; a loop
        // keeps its bit and resumes in range.
        if (!(data->Flags & kPlacedSoundLoops)) data->Flags &= ~kPlacedSoundOn;
        return;
    }
    // In range without a handle, a loop is started or restarted, while a one-shot is taken as
    // over.
    if (data->Handle == sound::kNoSound) {
        if (data->Flags & kPlacedSoundOn) {
            if (data->Flags & kPlacedSoundLoops) {
                Play(*data);
            } else {
                data->Flags &= ~kPlacedSoundOn;  // it has played
            }
        }
    }
    // A countdown of -1 means none is running. Otherwise the siren's volume is set every frame,
    // replacing the level's own: at 0xa0000 (10.0 s) it is 90, at 0x9ffff it is 127.
    const int32_t countdown = world::GameState().LevelCountdown;
    if (countdown != -1 && data->Handle != sound::kNoSound && IsSiren(*data)) {
        sound::Sound_ChangeVolume(data->Handle,
                                  countdown > kSirenQuietAbove ? kSirenQuietVolume : kSirenLoudVolume);
    }
}

// A request for a sound already on is ignored, so it does not restart. With the player out of
// range the bit is still set: a loop then begins when the player comes near, whereas a one-shot is
// switched off by the next per-frame call.
void StartPlacedSound(StrategyBlock* block) {
    PlacedSoundData* data = GetPlacedSoundData(block);
    if (data == nullptr || data->Sound == nullptr || (data->Flags & kPlacedSoundOn)) return;
    shell::Vector3 at;
    if (PlayerPosition(at) &&
        static_cast<uint32_t>(shell::VectorDistance(at, data->Position)) < data->OuterRange)
        Play(*data);
    data->Flags |= kPlacedSoundOn;
}

void StopPlacedSound(StrategyBlock* block) {
    PlacedSoundData* data = GetPlacedSoundData(block);
    if (data == nullptr || data->Sound == nullptr || !(data->Flags & kPlacedSoundOn)) return;
    // The bit has to go as well as the channel, or the per-frame hook would start a loop again.
    data->Flags &= ~kPlacedSoundOn;
    sound::Sound_StopHandle(&data->Handle);
}

void DestroyPlacedSound(StrategyBlock* block) {
    PlacedSoundData* data = GetPlacedSoundData(block);
    if (data == nullptr) return;
    sound::Sound_StopHandle(&data->Handle);
    if (data->SoundName != nullptr) shell::DeallocateMem(data->SoundName);
    // Cleared so that a second call does not free the name twice. The record itself is not freed
    // here.
    data->SoundName = nullptr;
}

void SavePlacedSoundBehaviour(StrategyBlock* block) {
    const PlacedSoundData* data = GetPlacedSoundData(block);
    if (data == nullptr) return;
    shell::ByteWriter w;
    world::WriteStrategyBlockSaveHeader(w, kPlacedSoundSaveSize, kKind, block->Name);
    w.I32(static_cast<int32_t>(data->Flags & kPlacedSoundOn));
    world::AppendSaveBlock(w);
    // The sound's own state follows the block in the save, and loading reads it back with
    // Sound_Load after the block is accepted.
    sound::Sound_Save(data->Handle);
}

namespace {

// Shared by the check and the load, so both accept the same blocks. Returns null for a good block,
// otherwise the reason for refusing it.
const char* ReadPlacedSoundSave(std::span<const uint8_t> saveBlock, world::StrategyBlockSaveHeader& header,
                                int32_t& on) {
    shell::ByteReader r(saveBlock);
    if (!world::ReadStrategyBlockSaveHeader(r, header) || header.Size != kPlacedSoundSaveSize ||
        saveBlock.size() != static_cast<size_t>(kPlacedSoundSaveSize) || header.Kind != kKind)
        return "a placed sound block not of 24 bytes";
    on = r.I32();
    return r.Ok() ? nullptr : "a placed sound block cut short";
}

}  // namespace

const char* CheckPlacedSoundSave(std::span<const uint8_t> saveBlock) {
    world::StrategyBlockSaveHeader header;
    int32_t on = 0;
    return ReadPlacedSoundSave(saveBlock, header, on);
}

int32_t LoadPlacedSoundBehaviour(std::span<const uint8_t> saveBlock) {
    world::StrategyBlockSaveHeader header;
    int32_t on = 0;
    if (ReadPlacedSoundSave(saveBlock, header, on) != nullptr) return 0;
    PlacedSoundData* data = GetPlacedSoundData(world::FindStrategyBlockByName(&header.Name));
    if (data == nullptr) return 0;
    // The saved state replaces the level's first start; left pending, that start would play the
    // sound again over the restored handle.
    data->StartPending = 0;
    // Only the On bit comes from the save; the loop bit stays as the level set it.
    data->Flags = (data->Flags & ~kPlacedSoundOn) | (static_cast<uint32_t>(on) & kPlacedSoundOn);
    sound::Sound_Load(data->Handle);
    return 1;
}

void RegisterPlacedSoundKind() {
    world::BehaviourKindHooks hooks;
    hooks.create = [](StrategyBlock* b, void* setup) -> void* {
        return InitialisePlacedSoundBehaviour(static_cast<const level::PlacedSoundSetup*>(setup), b);
    };
    hooks.perFrame = PlacedSoundBehaviour;
    hooks.request = [](StrategyBlock* b, int32_t on, int32_t, StrategyBlock*) {
        if (on) {
            StartPlacedSound(b);
        } else {
            StopPlacedSound(b);
        }
    };
    hooks.tearDown = DestroyPlacedSound;
    hooks.save = SavePlacedSoundBehaviour;
    hooks.load = [](std::span<const uint8_t> saveBlock) { LoadPlacedSoundBehaviour(saveBlock); };
    hooks.checkSave = CheckPlacedSoundSave;
    world::RegisterBehaviourKindHooks(kKind, hooks);
}

}  // namespace kov::objects
