// What the damage dispatch calls of the network game: a ghost's damage goes to its owner, and blasts
// are told to the peers. Least forms until the ghosts and the message writers exist: they write their
// names to the service call log.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {
struct HModelSection;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::player {
struct DamageProfile;
}

namespace kov::net {

// Tells a ghost's owner that this machine damaged its object (section -1 none; the hit reaction's delta
// type and subtype, -1 and 255 none).
void AddNetMsg_LocalObjectDamaged(world::StrategyBlock* ghost, const player::DamageProfile* profile,
                                  int32_t multiplier, int32_t sectionId, int32_t deltaType, int32_t deltaSubtype,
                                  const shell::Vector3* direction);
// Tells a ghost's owner that its object caught fire here.
void AddNetMsg_LocalObjectOnFire(world::StrategyBlock* ghost);
// Tells the peers that a section of the block's model was struck, so its ghosts take the same hurt.
void AddNetMsg_GhostHierarchyDamaged(world::StrategyBlock* block, const player::DamageProfile* profile,
                                     int32_t multiplier, int32_t sectionId, const shell::Vector3* direction);

// Whether the game's setting that turns friendly fire off is on.
bool IsFriendlyFireOff();
void SetFriendlyFireOff(bool off);

}  // namespace kov::net
