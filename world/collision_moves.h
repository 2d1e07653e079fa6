// The movement passes of one mover: how far its box can go along its displacement and how a contact is
// resolved (step-up, slide, bounce, momentum exchange, ground flags, reports); the kinematic pusher
// that lifts what stands on it; the player's test for standing up.
#pragma once

#include <cstdint>

namespace kov::world {

struct StrategyBlock;

// One pass: 1 when it ended in a contact or a step-up, 0 when it did not.
int32_t MoveBoxAndCollide(StrategyBlock* mover);
// Raises the mover by the step-up mark and 20 units forward; 1 when the raised box stands clear.
int32_t TryStepUp(StrategyBlock* mover);
// A kinematic block's move: it goes wherever its displacement takes it, lifting movers it rises under.
void MoveKinematicPusher(StrategyBlock* pusher);
// A crouched player that asks to stand up does so when its standing box is clear.
void TryStandUp(StrategyBlock* player);

}  // namespace kov::world
