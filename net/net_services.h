// The network game's services that the shell and the game flow call. Until the network game exists
// there is no session: each service writes its name to the service call log, and the settings record
// holds what the callers read and write.
#pragma once

#include <cstdint>

namespace kov::world {
struct StrategyBlock;
}

namespace kov::net {

// Values of NetGameSettings::netState.
inline constexpr int32_t kNetStatePlaying = 2;

// The network game settings that the shell and the world read.
struct NetGameSettings {
    int32_t netState = 0;
    int32_t skirmish = 0;  // nonzero in a local skirmish game
    int32_t fallingDamage = 0;  // falling damage only when nonzero, in network games
    int32_t flameSetting = 0;   // with game type 1 or 4, flames spare team members
    int32_t gameType = 0;
};

NetGameSettings& GetNetGameSettings();

// A lobby-launched game: reads the lobby's connection settings and connects; nonzero on success.
int32_t ConnectFromLobby();
// Whether ConnectFromLobby succeeds; there is no lobby to connect to until tests say so.
void SetLobbyConnectionForTesting(bool connects);

// Receives and dispatches every waiting network message.
void ReadNetworkMessages();
// The per-frame receive and send steps of a network game.
void CollectNetworkMessages();
void SendNetworkMessages();
// Places the player at a start position of its species, or where the host forces.
void ChooseRespawnPosition(world::StrategyBlock* player, int32_t reason);
// Leaves the network game at its end.
void EndNetworkGame();

// The player's mirror image on the levels that show it.
bool IsMirrorLevel();
void InitialisePlayersMirrorImage();
void DeallocatePlayersMirrorImage();

// Forgets the state above, for tests.
void ResetNetServices();

}  // namespace kov::net
