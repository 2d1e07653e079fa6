// Fans (kind 55): a looping track spun at a speed that ramps between 0 and 1.0, pushing what comes near
// (the dynamics' wind) and hurting the player and non-player characters that touch it while it turns
// fast.
#pragma once

#include <cstdint>
#include <span>

#include "shell/core/maths.h"

namespace kov::level {
struct FanSetup;
}
namespace kov::world {
struct StrategyBlock;
}

namespace kov::objects {

struct TrackController;

// Above this speed (0.25) a touch hurts.
inline constexpr int32_t kFanHarmfulSpeed = 0x4000;
// At full speed a touch does its damage this many times over each second (16.16).
inline constexpr int32_t kFanFullSpeedMultiplier = 0x640000;
inline constexpr uint32_t kFanDamageFlags = 0x042A;
inline constexpr int32_t kFanSaveSize = 32;

// The behaviour data of kind 55 (counted heap); its first word repeats the kind. The dynamics' wind
// reads the push direction and the damage level.
struct FanData {
    int32_t Kind = 55;
    int32_t Off = 1;  // switched off: spinning down or still
    TrackController* Track = nullptr;
    int32_t SpinUpRate = 0;    // 16.16 per s
    int32_t SpinDownRate = 0;  // 16.16 per s
    int32_t Speed = 0;         // 16.16, 0..1.0
    shell::Vector3 PushDirection;  // unit, 16.16
    int32_t DamageFactor = 0;      // 16.16
    int32_t DamageLevel = 0;       // speed times damage factor; 0 when still
};

// The creator: null (the block flagged for destruction) when memory runs out.
FanData* InitialiseFanBehaviour(const level::FanSetup* setup, world::StrategyBlock* block);
void FanBehaviour(world::StrategyBlock* block);
void SaveFanBehaviour(world::StrategyBlock* block);
void LoadFanBehaviour(std::span<const uint8_t> saveBlock);
const char* CheckFanSave(std::span<const uint8_t> saveBlock);
void RegisterFanKind();

FanData* GetFanData(const world::StrategyBlock* block);

}  // namespace kov::objects
