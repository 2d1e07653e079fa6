// What the decal code asks of the network game: whether its options share decals, and the message that
// sends one to the other players. Least forms until the network messages exist.
#pragma once

#include <cstdint>

#include "render/decals.h"
#include "shell/core/maths.h"

namespace kov::world {
struct StrategyBlock;
}

namespace kov::net {

// True in a network game whose options have decals on.
bool NetGameSharesDecals();
void SetNetGameSharesDecalsForTesting(bool shares);

// The laser sight of a network ghost of a Zharkrin player holding weapon 13 or 14, from the player
// table; null for any other block. Least form until the network game exists: no ghost has one.
const render::ZharkrinSightRecord* ZharkrinGhostSight(const world::StrategyBlock* ghost);

}  // namespace kov::net
