// A marine's states: the entry that switches it into each, the near handler (in view, animated) and the
// far handler (a module at a time) that its mission's table calls each frame, and their helpers. A
// handler returns a result code for the mission's transition table (0 stays).
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {
struct AIModule;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::npc {

void EnterMarineWaiting(world::StrategyBlock* block);
void EnterMarineWandering(world::StrategyBlock* block);
void EnterMarineRetreating(world::StrategyBlock* block);
void EnterMarineGuarding(world::StrategyBlock* block);
void EnterMarineHunting(world::StrategyBlock* block);
void EnterMarineAvoiding(world::StrategyBlock* block);
void EnterMarineResponding(world::StrategyBlock* block);
void EnterMarineGoingToModule(world::StrategyBlock* block);
void EnterMarinePatrolling(world::StrategyBlock* block);
void EnterMarineGesturing(world::StrategyBlock* block);
void EnterMarineReloading(world::StrategyBlock* block);
void EnterMarineRecovering(world::StrategyBlock* block);
void EnterMarineSecondReload(world::StrategyBlock* block);
void EnterMarineStaggering(world::StrategyBlock* block, const shell::Vector3* direction);
// The common first steps of an entry: the previous state kept, the new one set, the burst and look point
// cleared.
void BeginMarineState(world::StrategyBlock* block, int32_t state);

using MarineHandler = int32_t (*)(world::StrategyBlock* block);

int32_t MarineNearWaiting(world::StrategyBlock* block);
int32_t MarineNearWandering(world::StrategyBlock* block);
int32_t MarineNearRetreating(world::StrategyBlock* block);
int32_t MarineNearGuarding(world::StrategyBlock* block);
int32_t MarineNearHunting(world::StrategyBlock* block);
int32_t MarineNearAvoiding(world::StrategyBlock* block);
int32_t MarineNearResponding(world::StrategyBlock* block);
int32_t MarineNearGoingToModule(world::StrategyBlock* block);
int32_t MarineNearPatrolling(world::StrategyBlock* block);
int32_t MarineGesturing(world::StrategyBlock* block);
int32_t MarineReloading(world::StrategyBlock* block);
int32_t MarineSecondReload(world::StrategyBlock* block);
int32_t MarineRecovering(world::StrategyBlock* block);
int32_t MarineNearStaggering(world::StrategyBlock* block);

int32_t MarineFarWaiting(world::StrategyBlock* block);
int32_t MarineFarGuarding(world::StrategyBlock* block);
int32_t MarineFarHunting(world::StrategyBlock* block);
int32_t MarineFarResponding(world::StrategyBlock* block);
int32_t MarineFarWandering(world::StrategyBlock* block);
int32_t MarineFarGoingToModule(world::StrategyBlock* block);
int32_t MarineFarPatrolling(world::StrategyBlock* block);
int32_t MarineFarRetreating(world::StrategyBlock* block);
int32_t MarineFarAvoiding(world::StrategyBlock* block);
int32_t MarineFarFiring(world::StrategyBlock* block);

void ChooseMarineMovingSequence(world::StrategyBlock* block);
void ChooseMarineStandingSequence(world::StrategyBlock* block);
void ChooseMarineLookPoint(world::StrategyBlock* block, shell::Vector3& point);
// False when no point inside the module was found within a bounded number of draws.
bool ChooseRandomPointInModule(world::StrategyBlock* block, shell::Vector3& point);
void MarineFarMoveToModule(world::StrategyBlock* block, world::AIModule* module);
// The marine stands still: its velocity is zero.
void StopMarine(world::StrategyBlock* block);
// Turning toward a point along the flat direction; true once facing it.
bool MarineTurnTowards(world::StrategyBlock* block, const shell::Vector3& point, int32_t rate);

}  // namespace kov::npc
