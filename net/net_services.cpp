#include "net/net_services.h"

#include "net/net_decal_services.h"
#include "net/session.h"
#include "render/render_imports.h"
#include "shell/core/call_log.h"
#include "world/game_state.h"
#include "net/world_event_messages.h"

namespace kov::net {
namespace {

struct NetState {
    NetGameSettings settings;
    const world::StrategyBlock* observed = nullptr;  // the player the observer camera follows
};

NetState& State() {
    static NetState state;
    return state;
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

namespace {

// Every waiting message to its handler; it also lets the network work (answer, admit, keep links).
void ReadWaitingMessages() {
    if (State().settings.skirmish) return;
    for (;;) {
        platform::NetSessions* dp = DirectPlayInterface();
        if (!dp || LocalNetPlayerId() == 0) return;
        uint32_t from = 0, to = 0, size = 0;
        uint8_t* message = nullptr;
        if (ReceiveNetMessage(dp, &from, &to, 0, message, size) != kNetOk) return;
        if (from == kSystemPlayerId) {
            ProcessSystemMessage(message, size);
        } else {
            ProcessGameMessages(from, message, size);
        }
    }
}

}  // namespace

void ReadNetworkMessages() {
    shell::LogServiceCall("ReadNetworkMessages");
    ReadWaitingMessages();
}
void ProcessSystemMessage(const uint8_t*, uint32_t) {
    shell::LogServiceCall("ProcessSystemMessage");
}
void ProcessGameMessages(uint32_t, const uint8_t*, uint32_t) {
    shell::LogServiceCall("ProcessGameMessages");
}

void InitialiseHostGame(int32_t, int32_t gameType, int32_t levelNumber) {
    shell::LogServiceCall("InitialiseHostGame");
    NetGameSettings& s = State().settings;
    world::GameState().NetworkMode = world::kNetworkModeHost;
    s.netState = 1;
    s.gameType = gameType;
    s.levelNumber = levelNumber;
    s.NetProtocolLevel = 0;
}
void InitialiseClientGame() {
    shell::LogServiceCall("InitialiseClientGame");
    NetGameSettings& s = State().settings;
    world::GameState().NetworkMode = world::kNetworkModeClient;
    s.netState = 1;
    s.clientFlags |= kClientAwaitsDescription;
    s.lobbyJoinStatus = 0;
    s.NetProtocolLevel = 0;
}
void SetClientSendRate() {
    shell::LogServiceCall("SetClientSendRate");
}
int32_t CountAvailableCharacters(int32_t) {
    return 8;
}

// Every frame of a network game: what came in since the last frame is read.
void CollectNetworkMessages() {
    shell::LogServiceCall("CollectNetworkMessages");
    ReadWaitingMessages();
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
