// A game launched by a lobby ("-server", "-client") has no menu pages to go through: before its one
// game the host offers the level named with "-n", and the joiner waits in the session until the host's
// game description has come (or gives up after kLobbyDescriptionWaitMs and says why).
#pragma once

#include <cstdint>

namespace kov::shell {

// How long a lobby joiner waits in the session for the host's game description.
inline constexpr uint32_t kLobbyDescriptionWaitMs = 8000;

// True when the game may start; false when it cannot, with the reason in LobbyGameFailure().
bool PrepareLobbyGame();
const char* LobbyGameFailure();

// Forgets the reason, for tests.
void ResetLobbyLaunch();

}  // namespace kov::shell
