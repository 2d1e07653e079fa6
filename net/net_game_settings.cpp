/*
 * Works on the record of whichever machine SelectedNetMachine names, so the readers and setters
 * here follow a change of selection at once.
 */
#include "net/net_game_settings.h"

#include <array>

#include "net/network_game.h"
#include "world/game_state.h"

namespace kov::net {

NetGameSettings& GetNetGameSettings() {
    static std::array<NetGameSettings, kMaxNetMachines> settings;
    return settings[static_cast<size_t>(SelectedNetMachine())];
}

void SetDefaultNetGameSettings() {
    NetGameSettings& s = GetNetGameSettings();
    NetGameSettings defaults;
    // Carried across because the whole record is overwritten below; a field not copied here
    // returns to its initialiser in the struct.
    defaults.netState = s.netState;
    defaults.clientFlags = s.clientFlags;
    defaults.skirmish = s.skirmish;
    defaults.providersPresent = s.providersPresent;
    defaults.providerChoice = s.providerChoice;
    defaults.lobbyJoinStatus = s.lobbyJoinStatus;
    defaults.NetProtocolLevel = s.NetProtocolLevel;
    // The initialiser is 0, so falling damage comes on only through this reset.
    defaults.fallingDamage = 1;
    s = defaults;
}

bool IsFriendlyFireOff() {
    return GetNetGameSettings().noFriendlyFire != 0;
}

void SetFriendlyFireOff(bool off) {
    GetNetGameSettings().noFriendlyFire = off ? 1 : 0;
}

bool NetGameSharesDecals() {
    return world::GameState().NetworkMode != world::kNetworkModeSinglePlayer && GetNetGameSettings().networkDecals != 0;
}

}  // namespace kov::net
