// The faceklemth (behaviour kind 6): a small creature that weaves toward the player, leaps at the face
// and clings there, drawn before the camera and hurting the player every quarter second, until it dies
// after 5 s or is killed. Only one clings at a time; every way it goes frees the player's face.
#pragma once

#include <cstdint>
#include <span>

#include "npc/movement_monitor.h"
#include "player/damage_hook.h"
#include "sound/sound_system.h"
#include "world/hmodel.h"
#include "world/strategy_block.h"

namespace kov::level {
struct PlacedFaceklemthSetup;
}

namespace kov::npc {

enum FaceklemthState : int32_t {
    kFaceklemthRunning = 0,
    kFaceklemthClinging = 1,
    kFaceklemthWaiting = 2,
    kFaceklemthSidestepping = 3,
    kFaceklemthDying = 4,
    kFaceklemthDormant = 5,
    kFaceklemthLeaping = 6,
    kFaceklemthTurningToLeap = 7,
};
inline constexpr int32_t kFaceklemthStateCount = 8;
inline constexpr int32_t kFaceklemthSaveSize = 400;

struct FaceklemthData {
    int32_t SpareValue = 5;
    int32_t State = kFaceklemthRunning;
    int32_t StateTimer = 0;
    int32_t ClingTime = 0;
    int32_t WeaveAmplitude = 0;
    int32_t WeaveDistance = 0;
    int32_t WeaveTimer = 0;
    int32_t RestartRun = 0;
    MovementMonitor Monitor;
    world::HModelController Model;
    sound::SoundHandle MoveSound = sound::kNoSound;
    sound::SoundHandle BurnSound = sound::kNoSound;
    world::SBName DeathTargetName;
    world::StrategyBlock* DeathTarget = nullptr;
    int32_t DeathRequest = 0;
};

// The record of a kind-6 block, or null.
FaceklemthData* GetFaceklemthData(const world::StrategyBlock* block);

void* InitialiseFaceklemthBehaviour(const level::PlacedFaceklemthSetup* setup, world::StrategyBlock* block);
void FaceklemthBehaviour(world::StrategyBlock* block);
void MakeFaceklemthNear(world::StrategyBlock* block);
// Also the dummy figure's far hook: the display block goes and the velocity stops.
void MakeFaceklemthFar(world::StrategyBlock* block);
KOV_DAMAGE_HOOK(FaceklemthIsDamaged);
// Any request wakes a dormant faceklemth.
void AwakenFaceklemth(world::StrategyBlock* block);
void SaveFaceklemthBehaviour(world::StrategyBlock* block);
void LoadFaceklemthBehaviour(std::span<const uint8_t> saveBlock);
// Null when the block can be loaded, else why not.
const char* CheckFaceklemthSave(std::span<const uint8_t> saveBlock);

// The HUD's drawing of the one clinging to the player, in the current view.
void DrawFaceklemthOnPlayerFace(world::StrategyBlock* faceklemth);
// 1 when a faceklemth may go for the player.
int32_t IsPlayerFaceklemthPrey();

void RegisterFaceklemthKind();

}  // namespace kov::npc
