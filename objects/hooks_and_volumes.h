// Five small invisible level objects that turn requests and the player's position into game events:
// the objective hook (kind 53) drives a mission objective, the message hook (56) shows a text, the
// damage volume (63) hurts or kills the players and NPCs inside its box, the destruct timer (64) counts
// down and at zero blows everything up, and the recharge point (61) gives a Vrask player health from a
// store that refills over time.
#pragma once

#include <cstdint>
#include <span>

#include "shell/core/maths.h"
#include "world/strategy_block.h"

namespace kov::level {
struct ObjectiveHookSetup;
struct MessageHookSetup;
struct DamageVolumeSetup;
struct DestructTimerSetup;
struct RechargePointSetup;
}  // namespace kov::level
namespace kov::player {
class MissionObjective;
}

namespace kov::objects {

// Bits of DamageVolumeData::Flags.
inline constexpr uint32_t kDamageVolumeActive = 0x1;
inline constexpr uint32_t kDamageVolumeTouchingOnly = 0x2;
// The largest damage amount one profile carries; a higher rate is made up in the multiplier.
inline constexpr int32_t kMaxDamageAmount = 32767;
inline constexpr int32_t kDestructSound = 85;
inline constexpr int32_t kLargeExplosion = 1;
// A Vrask nearer than this to a recharge point draws on it.
inline constexpr int32_t kRechargeReach = 2000;

inline constexpr int32_t kHookSaveSize = 24;
inline constexpr int32_t kDestructTimerSaveSize = 28;

struct ObjectiveHookData {
    int32_t Kind = 53;
    player::MissionObjective* Objective = nullptr;
};

struct MessageHookData {
    int32_t Kind = 56;
    int32_t TextId = 0;
    int32_t Enabled = 0;
};

struct DamageVolumeData {
    int32_t Kind = 63;
    shell::Vector3 BoxMinimum;  // inclusive
    shell::Vector3 BoxMaximum;
    int32_t Rate = 0;  // damage a second in the third amount; 0 is lethal
    uint32_t Flags = 0;
};

struct DestructTimerData {
    int32_t Kind = 64;
    int32_t TimeLeft = 0;  // 16.16 s
    int32_t Running = 0;
};

struct RechargePointData {
    int32_t Kind = 61;
    shell::Vector3 Position;
    int32_t Capacity = 0;  // 16.16 health
    int32_t Charge = 0;
    int32_t Rate = 0;  // 16.16 health a second; 0 never refills
};

ObjectiveHookData* InitialiseObjectiveHookBehaviour(const level::ObjectiveHookSetup* setup,
                                                    world::StrategyBlock* block);
MessageHookData* InitialiseMessageHookBehaviour(const level::MessageHookSetup* setup,
                                                world::StrategyBlock* block);
DamageVolumeData* InitialiseDamageVolumeBehaviour(const level::DamageVolumeSetup* setup,
                                                  world::StrategyBlock* block);
DestructTimerData* InitialiseDestructTimerBehaviour(const level::DestructTimerSetup* setup,
                                                    world::StrategyBlock* block);
RechargePointData* InitialiseRechargePointBehaviour(const level::RechargePointSetup* setup,
                                                    world::StrategyBlock* block);

void HandleObjectiveHookRequest(world::StrategyBlock* block, int32_t on, int32_t parameter,
                                world::StrategyBlock* sender);
void HandleMessageHookRequest(world::StrategyBlock* block, int32_t on, int32_t parameter,
                              world::StrategyBlock* sender);
void DamageVolumeBehaviour(world::StrategyBlock* block);
void DestructTimerBehaviour(world::StrategyBlock* block);
void RechargePointBehaviour(world::StrategyBlock* block);

// The data of a kind-61 block, else null.
RechargePointData* GetRechargePointDataOf(const world::StrategyBlock* block);
// The largest health a Vrask player has at the difficulty (0..3), 16.16.
int32_t VraskPlayerMaximumHealth(int32_t difficulty);

void SaveObjectiveHookBehaviour(world::StrategyBlock* block);
int32_t LoadObjectiveHookBehaviour(std::span<const uint8_t> saveBlock);
void SaveMessageHookBehaviour(world::StrategyBlock* block);
int32_t LoadMessageHookBehaviour(std::span<const uint8_t> saveBlock);
void SaveDamageVolumeBehaviour(world::StrategyBlock* block);
int32_t LoadDamageVolumeBehaviour(std::span<const uint8_t> saveBlock);
void SaveDestructTimerBehaviour(world::StrategyBlock* block);
int32_t LoadDestructTimerBehaviour(std::span<const uint8_t> saveBlock);

// Registers the hooks of kinds 53, 56, 61, 63 and 64; at start-up.
void RegisterHookAndVolumeKinds();

}  // namespace kov::objects
