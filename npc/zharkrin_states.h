// The Zharkrin NPC's state machine: the near and far handlers of its movement states and of Dying,
// Taunting and SelfDestructing, the movement animation of every near handler, the far step into a
// neighbouring module, and the table that turns a handler's request into the next state.
#pragma once

#include <cstdint>

#include "npc/zharkrin_data.h"

namespace kov::npc {

void ZharkrinApplyTransition(world::StrategyBlock* block, ZharkrinTransition request);
void ZharkrinAnimateMovement(world::StrategyBlock* block);
void ZharkrinFarMove(world::StrategyBlock* block, world::AIModule* module);

using ZharkrinHandler = ZharkrinTransition (*)(world::StrategyBlock* block);
// The handler of a movement or short state, near or far; null for the weapon states and values outside
// 0..12.
ZharkrinHandler ZharkrinStateHandler(int32_t state, bool near);

}  // namespace kov::npc
