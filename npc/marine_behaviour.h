// A marine's frame: its timers, senses and courage, burning and falling, then its mission's state
// machine (a near and a far handler per state and a table from the handler's result to the next state).
#pragma once

#include <cstdint>

namespace kov::world {
struct StrategyBlock;
}

namespace kov::npc {

void MarineBehaviour(world::StrategyBlock* block);
// Sets the mission and enters its first state; numbers outside 0..6 become mission 1.
void SetMarineMission(world::StrategyBlock* block, int32_t mission);
void SetMarineOnFire(world::StrategyBlock* block);
void MarineFallDamage(world::StrategyBlock* block);
void UpdateMarineExpression(world::StrategyBlock* block);
void CentreMarineElevation(world::StrategyBlock* block);
void UpdateMarineElevation(world::StrategyBlock* block);

}  // namespace kov::npc
