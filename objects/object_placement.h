// What the level objects that stand still or follow a track share at creation: the dynamics block put
// at the set-up place, and texture animations switched between sequences.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {
struct StrategyBlock;
struct TxAnimBlock;
}  // namespace kov::world

namespace kov::objects {

// The block's dynamics block (when it has one) at the position, its matrix the transposed Euler matrix.
void PlaceObjectDynamics(world::StrategyBlock* block, const shell::Vector3& position, const shell::EulerAngles& angles);
// Every record of the list takes the sequence and is set up again from the shape's animation data.
void SetTxAnimSequence(world::TxAnimBlock* list, int32_t sequence, int32_t shapeIndex);
// Hands the list to the block's display block when that has none.
void ShowTxAnims(world::StrategyBlock* block, world::TxAnimBlock* list);
// Takes the list back from the display block before the list is freed.
void ReleaseTxAnims(world::StrategyBlock* block, world::TxAnimBlock*& list);
// Whether this machine plays a network game.
bool IsNetworkGame();

}  // namespace kov::objects
