// What the dynamics and particle code reads and writes of the network game: the player-state flags sent
// with the next player-state message, and the local player's network identifier. Least forms until the
// network game exists.
#pragma once

#include <cstdint>

namespace kov::net {

// Bit of PlayerStateFlags: a landing was heard.
inline constexpr uint32_t kPlayerStateHeardLanding = 0x1;

uint32_t& PlayerStateFlags();
// The local player's network identifier; 0 outside a network game.
int32_t LocalPlayerNetworkId();
void SetLocalPlayerNetworkId(int32_t id);

// Forgets the state above, for tests.
void ResetNetDynamicsServices();

}  // namespace kov::net
