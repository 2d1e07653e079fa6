// The marine squad and a marine's senses: the shared alert and morale, who counts as an enemy, the
// field of view, the rules by which a cloaked, hidden or still target escapes notice, target choice,
// hearing and the courage test.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"
#include "world/strategy_block.h"

namespace kov::world {
struct AIModule;
}

namespace kov::npc {

// The squad record cleared at level start, and its per-frame step.
void InitialiseMarineSquad();
void UpdateMarineSquad();

void RaiseMarineSquadAlert(int32_t level, world::AIModule* module);
void AlertMarineSquad(int32_t level, const shell::Vector3& point);
void ClearMarineSquadAlertAt(const world::AIModule* module);

int32_t IsMarineEnemy(const world::StrategyBlock* block);
// The block exists, carries exactly that name and is alive (identity: without the life test).
int32_t CheckTargetValid(const world::StrategyBlock* block, const world::SBName& name);
int32_t CheckTargetIdentity(const world::StrategyBlock* block, const world::SBName& name);

// offset: the marine's position minus the object's, in the marine's frame (+z forward, +y down).
int32_t MarineFieldOfView(const world::StrategyBlock* marine, const shell::Vector3& offset,
                          const world::StrategyBlock* object);
int32_t MarineCanSeeObject(world::StrategyBlock* marine, world::StrategyBlock* object);
int32_t MarineCanStillSeeTarget(world::StrategyBlock* marine);
int32_t MarineTargetVisible(world::StrategyBlock* marine);
void MarineNoticeAttacker(world::StrategyBlock* marine, world::StrategyBlock* attacker);
world::StrategyBlock* FindMarineTarget(const shell::Vector3& point, world::StrategyBlock* marine);
void MarineListen(world::StrategyBlock* marine);
int32_t MarineIsFrightened(world::StrategyBlock* marine);
int32_t MarineSpotChance(int32_t skill, int32_t distance);

// A world vector in the block's frame: its components along the orientation's rows.
shell::Vector3 ToBlockFrame(const world::StrategyBlock* block, const shell::Vector3& v);
// Approximate distance with the vertical part divided by 4.
int32_t MarineFlatDistance(const shell::Vector3& a, const shell::Vector3& b);
// The suspect point set for 10 s (or the given time), not from the squad.
void SetMarineSuspectPoint(world::StrategyBlock* marine, const shell::Vector3& point, int32_t time);

}  // namespace kov::npc
