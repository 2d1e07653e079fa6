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

// A block this machine made is gone; the peers remove their ghosts of it.
void AddNetMsg_LocalObjectDestroyed(world::StrategyBlock* block);
// Asks the owner of a ghost to remove what it stands for.
void AddNetMsg_LocalObjectDestroyed_Request(world::StrategyBlock* ghost);
void AddNetMsg_ObjectPickedUp(const world::StrategyBlock* pickup);
// The item kind and id of a ghost of a remote pickup; false for any other ghost (and for every ghost
// until the ghosts exist).
bool GetGhostPickupItem(const world::StrategyBlock* ghost, int32_t& itemKind, int32_t& itemId);
// The ghost's pickup is being taken: its item kind becomes -1, so it is not taken twice.
void ClearGhostPickupItem(world::StrategyBlock* ghost);
// A dropped weapon made here, with the name the peers give their copy.
void AddNetMsg_CreateWeapon(const world::StrategyBlock* pickup, const shell::Vector3& position, int32_t weapon);

}  // namespace kov::net
