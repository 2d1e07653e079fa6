// What the decal code asks of the network game: whether its options share decals, and the message that
// sends one to the other players. Least forms until the network messages exist.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::net {

// True in a network game whose options have decals on.
bool NetGameSharesDecals();
void SetNetGameSharesDecalsForTesting(bool shares);
// Queues a make-decal message for the other players.
void AddNetMsg_MakeDecal(int32_t kind, const shell::Vector3& normal, const shell::Vector3& point, int32_t module);

}  // namespace kov::net
