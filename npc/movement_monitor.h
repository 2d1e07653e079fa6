// The movement monitor every moving NPC keeps: it notices when the NPC has been pushing against
// something for a while, when it turns back and forth toward one point, and picks a side to step to; and
// the wander record of a target point in a neighbouring AI module.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {
struct AIModule;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::npc {

struct MovementMonitor {
    int32_t ObstructionFrames = 0;  // frames in a row with a blocking contact
    shell::Vector3 SidestepDirection;
    shell::Vector3 LastTargetPoint;
    shell::Vector3 LastDirection;
    int32_t ReversalCount = 0;
    // The AI module the NPC came from (written by the NPC kinds); wandering never goes back into it.
    world::AIModule* CameFromModule = nullptr;
};

// The obstruction flags FindSameKindObstruction fills (only these four bits are touched).
inline constexpr int32_t kObstructionBlocked = 0x1;
inline constexpr int32_t kObstructionBreakable = 0x2;
inline constexpr int32_t kObstructionSameKind = 0x4;
inline constexpr int32_t kObstructionAny = 0x8;
inline constexpr int32_t kObstructionBits = 0xF;
// The frame of pushing on which an obstruction is reported.
inline constexpr int32_t kObstructionReportFrame = 11;

// A wander target: the AI module index it was chosen in (-1 none) and the world point.
struct WanderData {
    int32_t ModuleIndex = -1;
    shell::Vector3 Point;
};

void InitialiseMovementMonitor(MovementMonitor* monitor);
// Once a frame for a moving NPC: counts the frames of blocking contacts and on the eleventh reports an
// obstruction in the flags; a breakable inanimate object in the way is written to breakable.
void FindSameKindObstruction(world::StrategyBlock* npc, int32_t& obstructionFrames, int32_t& flags,
                             world::StrategyBlock*& breakable);
// 1 when the NPC has turned nearly back on itself twice running toward the same point.
int32_t DetectMovementReversal(MovementMonitor* monitor, const shell::Vector3& targetPoint,
                               const shell::Vector3& direction);
// The freer of two sides, ahead and a little back; zero without a containing module or an obstruction.
void ChooseSidestepDirection(world::StrategyBlock* npc, shell::Vector3& out, int32_t flags);

void InitialiseWanderData(WanderData* wander);
// A point in a neighbouring AI module that is in view, preferring not to go back the way it came.
void ChooseWanderTarget(world::StrategyBlock* npc, WanderData* wander, MovementMonitor* monitor,
                        int32_t allowRestricted);

}  // namespace kov::npc
