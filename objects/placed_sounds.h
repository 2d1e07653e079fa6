// Placed sounds (kind 52): a loaded sound at a point of the level, heard while the player is within its
// range, looped or once, switched on and off by requests. A placed "siren.wav" gets louder when the
// level's countdown has less than 10 seconds to run.
#pragma once

#include <cstdint>
#include <span>

#include "shell/core/maths.h"
#include "sound/sound_system.h"
#include "world/strategy_block.h"

namespace kov::level {
struct PlacedSoundSetup;
}
namespace kov::sound {
struct SoundCacheEntry;
}

namespace kov::objects {

// Bits of PlacedSoundData::Flags.
inline constexpr uint32_t kPlacedSoundOn = 0x1;
inline constexpr uint32_t kPlacedSoundLoops = 0x2;
inline constexpr int32_t kPlacedSoundSaveSize = 24;
// The siren is louder in the countdown's last 10 seconds (just under 10.0 s remaining).
inline constexpr int32_t kSirenQuietAbove = 0x9ffff;
inline constexpr int32_t kSirenQuietVolume = 90;
inline constexpr int32_t kSirenLoudVolume = 127;

// No kind word: the record is the sound's own.
struct PlacedSoundData {
    shell::Vector3 Position;
    int32_t InnerRange = 0;
    uint32_t OuterRange = 0;
    int32_t Volume = 0;
    int32_t Pitch = 0;
    sound::SoundHandle Handle = sound::kNoSound;
    char* SoundName = nullptr;  // own copy, counted heap
    sound::SoundCacheEntry* Sound = nullptr;
    int32_t StartPending = 1;
    uint32_t Flags = 0;
};

PlacedSoundData* InitialisePlacedSoundBehaviour(const level::PlacedSoundSetup* setup,
                                                world::StrategyBlock* block);
void PlacedSoundBehaviour(world::StrategyBlock* block);
void StartPlacedSound(world::StrategyBlock* block);
void StopPlacedSound(world::StrategyBlock* block);
// Stops the channel and frees the name copy.
void DestroyPlacedSound(world::StrategyBlock* block);
void SavePlacedSoundBehaviour(world::StrategyBlock* block);
int32_t LoadPlacedSoundBehaviour(std::span<const uint8_t> saveBlock);
const char* CheckPlacedSoundSave(std::span<const uint8_t> saveBlock);
PlacedSoundData* GetPlacedSoundData(const world::StrategyBlock* block);
void RegisterPlacedSoundKind();

}  // namespace kov::objects
