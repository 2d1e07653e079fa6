// What the level objects and the player's pickups tell the network game: objects picked up, destroyed
// or damaged, and dropped weapons made. Least forms until the message writers exist: each writes its
// name to the service call log.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::player {
struct DamageProfile;
}

namespace kov::world {
struct StrategyBlock;
}

namespace kov::net {

// The item kind and id of a ghost of a remote pickup; false for any other ghost (and for every ghost
// until the ghosts exist).
bool GetGhostPickupItem(const world::StrategyBlock* ghost, int32_t& itemKind, int32_t& itemId);
// The ghost's pickup is being taken: its item kind becomes -1, so it is not taken twice.
void ClearGhostPickupItem(world::StrategyBlock* ghost);

}  // namespace kov::net
