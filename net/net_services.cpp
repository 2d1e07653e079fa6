#include "net/net_services.h"

#include "shell/core/call_log.h"

namespace kov::net {
namespace {

struct NetState {
    NetGameSettings settings;
    bool lobbyConnects = false;
};

NetState& State() {
    static NetState state;
    return state;
}

}  // namespace

NetGameSettings& GetNetGameSettings() {
    return State().settings;
}

int32_t ConnectFromLobby() {
    shell::LogServiceCall("ConnectFromLobby");
    return State().lobbyConnects ? 1 : 0;
}

void SetLobbyConnectionForTesting(bool connects) {
    State().lobbyConnects = connects;
}

void ReadNetworkMessages() {
    shell::LogServiceCall("ReadNetworkMessages");
}
void CollectNetworkMessages() {
    shell::LogServiceCall("CollectNetworkMessages");
}
void SendNetworkMessages() {
    shell::LogServiceCall("SendNetworkMessages");
}
void ChooseRespawnPosition(world::StrategyBlock*, int32_t) {
    shell::LogServiceCall("ChooseRespawnPosition");
}
void EndNetworkGame() {
    shell::LogServiceCall("EndNetworkGame");
}

bool IsMirrorLevel() {
    return false;
}
void InitialisePlayersMirrorImage() {
    shell::LogServiceCall("InitialisePlayersMirrorImage");
}
void DeallocatePlayersMirrorImage() {
    shell::LogServiceCall("DeallocatePlayersMirrorImage");
}

void ResetNetServices() {
    State() = NetState{};
}

}  // namespace kov::net
