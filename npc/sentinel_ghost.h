// A Sentinel that another machine runs, shown here as a network ghost of ghost kind 72. The state records
// fill the ghost's Sentinel record (joint angles, posture, lamp, the two arms' event bits); each frame
// the ghost turns it into what the Sentinel shows: posture sequences, turret and arm poses, spinning
// barrels, muzzle flashes, pilot flames, flame bursts and the lamp. It decides nothing of its own.
#pragma once

#include <cstdint>

#include "npc/sentinel_bot.h"
#include "shell/core/maths.h"

namespace kov::world {
struct DeltaSequence;
struct DisplayBlock;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::npc {

struct SentinelGhostArm {
    SentinelJoint Joint;
    int32_t GunWanted = 0;      // event bit 1 as received
    int32_t MuzzleFlashOn = 0;  // event bit 2
    int32_t BarrelSpin = 0;     // 16.16, 0 to 48.0
    world::DeltaSequence* SpinDelta = nullptr;
    world::DisplayBlock* MuzzleFlash = nullptr;
    int32_t Flaming = 0;       // event bit 4: the flamer fired in the frame reported
    int32_t PilotFlameOn = 0;  // event bit 3
    world::DisplayBlock* PilotFlame = nullptr;
};

// Posture codes of the state record.
inline constexpr int32_t kSentinelGhostFolded = 0;
inline constexpr int32_t kSentinelGhostPoweringUp = 1;
inline constexpr int32_t kSentinelGhostActive = 2;
inline constexpr int32_t kSentinelGhostPoweringDown = 3;

struct SentinelGhostData {
    SentinelGhostArm Left;
    SentinelGhostArm Right;
    SentinelJoint Turret;
    int32_t Posture = kSentinelGhostFolded;
    int32_t LampOn = 0;
};

// The Sentinel record of a ghost of kind 72; null for any other block (a corpse ghost keeps its record
// until it goes, but it is no longer a Sentinel).
SentinelGhostData* GetSentinelGhostData(const world::StrategyBlock* ghost);

// A new ghost of kind 72 for (owner, object id) with its record and model; null when the ghost cannot be
// made (no module there, the owner's ghosts used up, no memory).
world::StrategyBlock* CreateSentinelGhost(int32_t ownerId, int32_t objectId, const shell::Vector3& position,
                                          const shell::EulerAngles& orientation);

void InitialiseSentinelGhostData(world::StrategyBlock* ghost, SentinelGhostData& record);
void InitialiseSentinelGhostArm(SentinelGhostArm& arm);
// 1, or 0 when the level has no Sentinel hierarchy (the ghost is then shown without a model).
int32_t MakeSentinelGhostModel(world::StrategyBlock* ghost);
// Per frame, for one ghost of kind 72.
void UpdateSentinelGhost(world::StrategyBlock* ghost);
// Per frame after the ghosts' own update: every Sentinel ghost, and the effects of those about to go.
void UpdateSentinelGhosts();
// The lamp flare, from the draw pass while the light-flare detail flag is on.
void LightSentinelGhostLamp(world::StrategyBlock* ghost);
// The Sentinel-killed record: the ghost becomes a corpse ghost playing the death row of that identifier
// (a far ghost is removed). False, with nothing changed, for a ghost that is not a Sentinel's.
bool KillSentinelGhost(world::StrategyBlock* ghost, int32_t identifier, int32_t life, int32_t gibValue);
void RemoveSentinelGunFlashes(SentinelGhostData& record);
void RemoveSentinelGhostArmEffects(SentinelGhostArm& arm);
void SetSentinelGhostDeltasActive(SentinelGhostData& record, int32_t on);
void SetSentinelGhostArmActive(SentinelGhostArm& arm, int32_t on);

}  // namespace kov::npc
