// The auto gun (behaviour kind 19): a fixed sentry turret that scans, turns toward a target that is no
// marine, fires bursts of hitscan rounds from a limited supply, and droops and fades when destroyed.
// Its model turns by the positions of two frozen delta sequences, "GunPan" and "GunTilt".
#pragma once

#include <cstdint>
#include <span>

#include "player/damage_hook.h"
#include "sound/sound_system.h"
#include "world/hmodel.h"
#include "world/strategy_block.h"

namespace kov::level {
struct PlacedAutoGunSetup;
}

namespace kov::world {
struct DisplayBlock;
}

namespace kov::npc {

enum AutoGunState : int32_t { kAutoGunDestroyed = 0, kAutoGunOn = 1, kAutoGunOff = 2 };
inline constexpr int32_t kAutoGunSaveSize = 440;

// Bits of AutoGunData::GunFlags.
inline constexpr int32_t kGunPanningUp = 0x2;
inline constexpr int32_t kGunFar = 0x8;
inline constexpr int32_t kGunOnTarget = 0x10;
inline constexpr int32_t kGunWasOnTarget = 0x20;

struct AutoGunData {
    int32_t State = kAutoGunOn;
    int32_t DyingTimer = 0;
    world::HModelController Model;
    world::DeltaSequence* PanDelta = nullptr;
    world::DeltaSequence* TiltDelta = nullptr;
    world::StrategyBlock* Target = nullptr;
    world::SBName TargetName;
    shell::Vector3 TargetPoint;
    int32_t Pan = 0;   // 1/16 angle units
    int32_t Tilt = 0;  // 1/16 angle units
    world::DisplayBlock* MuzzleFlash = nullptr;
    int32_t SpareWord = 0;
    int32_t BurnPulseTimer = 0;
    int32_t RoundsLeft = 0;
    int32_t RoundsFired = 0;
    int32_t FireAccumulator = 0;
    int32_t FireTimer = 0;
    int32_t Moved = 0;
    int32_t HoldDelay = 0;
    int32_t GunFlags = kGunFar;
    world::SBName DeathTargetName;
    world::StrategyBlock* DeathTarget = nullptr;
    int32_t DeathRequest = 0;
    sound::SoundHandle FireSound = sound::kNoSound;
    sound::SoundHandle HumSound = sound::kNoSound;
};

// The record of a kind-19 block, or null.
AutoGunData* GetAutoGunData(const world::StrategyBlock* block);

void* InitialiseAutoGunBehaviour(const level::PlacedAutoGunSetup* setup, world::StrategyBlock* block);
void AutoGunBehaviour(world::StrategyBlock* block);
void MakeAutoGunNear(world::StrategyBlock* block);
void MakeAutoGunFar(world::StrategyBlock* block);
KOV_DAMAGE_HOOK(AutoGunIsDamaged);
void SaveAutoGunBehaviour(world::StrategyBlock* block);
void LoadAutoGunBehaviour(std::span<const uint8_t> saveBlock);
// Null when the block can be loaded, else why not.
const char* CheckAutoGunSave(std::span<const uint8_t> saveBlock);

// The gun's aim point minus the target's, in the gun's frame: 1 when the target lies ahead within 45
// degrees of a line along the facing axis 300 units above the aim point.
int32_t IsInAutoGunFieldOfView(const shell::Vector3& offset);
int32_t IsAutoGunTarget(const world::StrategyBlock* block);
world::StrategyBlock* FindAutoGunTarget(world::StrategyBlock* gun);

void RegisterAutoGunKind();

}  // namespace kov::npc
