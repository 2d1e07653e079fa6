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

void NetGhostIsDamaged(world::StrategyBlock* ghost, const player::DamageProfile* profile, int32_t multiplier,
                       world::HModelSection* section, const shell::Vector3* direction);
// Tells the peers that a section of the block's model was struck, so its ghosts take the same hurt.
void AddNetMsg_GhostHierarchyDamaged(world::StrategyBlock* block, const player::DamageProfile* profile,
                                     int32_t multiplier, int32_t sectionId, const shell::Vector3* direction);

// What a ghost stands for: the kind it ghosts (the third word of its data) and, for a ghosted corpse,
// the kind the body had; -1 when the ghost does not say. Also the hit-location row it names, or null.
int32_t GhostedKind(const world::StrategyBlock* ghost);
int32_t GhostedCorpseFormerKind(const world::StrategyBlock* ghost);
const char* GhostHitLocationName(const world::StrategyBlock* ghost);
// Whether the game's setting that turns friendly fire off is on.
bool IsFriendlyFireOff();
void SetFriendlyFireOff(bool off);

}  // namespace kov::net
