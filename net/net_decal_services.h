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

}  // namespace kov::net
