// The player's and weapons' services the world core calls for its models and line of sight. Least forms
// until the player subsystem exists: they answer from what the world itself holds.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {
struct DisplayBlock;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::player {

// The block's aim point: its model's "chest" section, else its position.
void GetTargetingPointOfDisplayBlock(const world::DisplayBlock* block, shell::Vector3& point);

}  // namespace kov::player
