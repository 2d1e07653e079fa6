// What a Zharkrin NPC does with the weapon it carries: the engage functions that close in (and cloak),
// the fire functions of Attacking, melee blows, the shoulder cannon's three sight rays, the cloak, the
// aim in elevation, and the SwappingWeapon and Recovering handlers.
#pragma once

#include <cstdint>

#include "npc/zharkrin_data.h"

namespace kov::npc {

// Fire functions (Attacking, near only).
ZharkrinTransition ZharkrinFirePistol(world::StrategyBlock* block);
ZharkrinTransition ZharkrinFireSpeargun(world::StrategyBlock* block);
ZharkrinTransition ZharkrinFireShoulderCannon(world::StrategyBlock* block);
ZharkrinTransition ZharkrinFireRapidCannon(world::StrategyBlock* block);
ZharkrinTransition ZharkrinFireArmblade(world::StrategyBlock* block);
ZharkrinTransition ZharkrinFireStaff(world::StrategyBlock* block);
// Engage functions (Engaging, near only).
ZharkrinTransition ZharkrinCloseIn(world::StrategyBlock* block);
ZharkrinTransition ZharkrinCloseInTimed(world::StrategyBlock* block);
ZharkrinTransition ZharkrinCloseInForMelee(world::StrategyBlock* block);

// The blows marked in this frame's keyframes; nothing without an attack row.
void ZharkrinMeleeHits(world::StrategyBlock* block);
void StartZharkrinArmbladeAttack(world::StrategyBlock* block);
void StartZharkrinStaffAttack(world::StrategyBlock* block);
// 1 when the sights agree on the current target.
int32_t ZharkrinCheckSights(world::StrategyBlock* block);

void StartZharkrinCloak(ZharkrinData* z);
void StopZharkrinCloak(ZharkrinData* z);
void ResetZharkrinCloak(ZharkrinData* z);
void ZharkrinUpdateCloak(ZharkrinData* z, const world::DYNBLOCK* dyn);

void ZharkrinAimElevation(world::StrategyBlock* block);
void ResetZharkrinElevation(world::StrategyBlock* block);

ZharkrinTransition ZharkrinSwapWeapon(world::StrategyBlock* block);
ZharkrinTransition ZharkrinRecover(world::StrategyBlock* block);

// Target helpers the weapon and state code share.
int32_t ZharkrinCanSeeTarget(world::StrategyBlock* block);
int32_t IsZharkrinTargetModuleVisible(world::StrategyBlock* block);
// The close-in route toward the target, then the move; 4 when an obstacle was met.
ZharkrinTransition ZharkrinRouteToTarget(world::StrategyBlock* block);
// Heads for the point through the waypoint manager at the NPC's speed; 4 on an obstacle.
ZharkrinTransition ZharkrinHeadFor(world::StrategyBlock* block, const shell::Vector3& point);
// The entry point of m from the NPC's AI module into out; false (logged) when the adjacency lacks one.
bool ZharkrinEntryPoint(world::StrategyBlock* block, world::AIModule* m, shell::Vector3& out);

}  // namespace kov::npc
