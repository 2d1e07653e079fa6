// The game description and the session records: the host's settings and player table, each player's
// description of itself, leaving, and the restart of a finished game.
#pragma once

#include <cstdint>

namespace kov::net {

void AddNetMsg_GameDescription();
void AddNetMsg_PlayerDescription();
void AddNetMsg_PlayerLeaving();
void AddNetMsg_RestartNetworkGame(int32_t value);

// Bits of the description's last flag word.
inline constexpr uint32_t kDescriptionGameOver = 1u << 3;

}  // namespace kov::net
