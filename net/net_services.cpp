#include "net/net_services.h"

#include <array>

#include "net/net_decal_services.h"
#include "net/network_game.h"
#include "net/session.h"
#include "render/render_imports.h"
#include "shell/core/call_log.h"
#include "world/game_state.h"
#include "net/world_event_messages.h"
#include "net/host_commands.h"

namespace kov::net {
namespace {

struct NetState {
    NetGameSettings settings;
    const world::StrategyBlock* observed = nullptr;  // the player the observer camera follows
};

NetState& State() {
    static std::array<NetState, kMaxNetMachines> states;
    return states[static_cast<size_t>(SelectedNetMachine())];
}

}  // namespace

NetGameSettings& GetNetGameSettings() {
    return State().settings;
}

void SetDefaultNetGameSettings() {
    NetGameSettings& s = State().settings;
    NetGameSettings defaults;
    defaults.netState = s.netState;
    defaults.clientFlags = s.clientFlags;
    defaults.skirmish = s.skirmish;
    defaults.providersPresent = s.providersPresent;
    defaults.providerChoice = s.providerChoice;
    defaults.lobbyJoinStatus = s.lobbyJoinStatus;
    defaults.NetProtocolLevel = s.NetProtocolLevel;
    defaults.fallingDamage = 1;
    s = defaults;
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

bool ObserverCameraFollowsAnotherPlayer() {
    return State().observed != nullptr;
}

void SetObservedPlayerBlock(const world::StrategyBlock* player) {
    State().observed = player;
}

void StopObservingPlayer() {
    State().observed = nullptr;
}

void ResetNetServices() {
    ResetSessionLayer();
    ResetNetworkGame();
    ResetNetMessages();
    ResetHostCommands();
    ResetWorldEventMessages();
    State() = NetState{};
}


void RegisterRenderImports() {
    render::RenderImports imports = render::GetRenderImports();
    imports.observerCameraFollowsAnotherPlayer = ObserverCameraFollowsAnotherPlayer;
    // The lamp came with the third protocol level; a local skirmish has it whatever the level.
    imports.networkGameAllowsShoulderLamp = [] {
        const NetGameSettings& net = GetNetGameSettings();
        return net.skirmish != 0 || net.NetProtocolLevel >= 3;
    };
    imports.networkGameSharesDecals = NetGameSharesDecals;
    imports.sendMakeDecal = AddNetMsg_MakeDecal;
    render::SetRenderImports(imports);
}

}  // namespace kov::net
