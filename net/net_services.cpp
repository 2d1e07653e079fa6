/*
 * Keeps one settings record per net machine; State() looks up the selected machine's record on
 * each call, so the same getter can answer with another record once the selection changes.
 * Defaults and reset overwrite that record in place, so references to it stay valid. Registration
 * connects the renderer to these settings, the score display and the decal writer.
 */
#include "net/net_services.h"

#include <array>

#include "net/net_decal_services.h"
#include "net/network_game.h"
#include "net/score_display.h"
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
};

NetState& State() {
    static std::array<NetState, kMaxNetMachines> states;
    return states[static_cast<size_t>(SelectedNetMachine())];
}

}  // namespace

NetGameSettings& GetNetGameSettings() {
    return State().settings;
}

// The closing assignment replaces the whole record, so a field that must survive has to be copied
// into defaults first.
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

// Only the selected machine's settings are cleared here, after the other layers have reset.
void ResetNetServices() {
    ResetSessionLayer();
    ResetNetworkGame();
    ResetNetMessages();
    ResetHostCommands();
    ResetWorldEventMessages();
    State() = NetState{};
}


void RegisterRenderImports() {
    // Edits a copy of the current table, so entries not set here survive the write back.
    render::RenderImports imports = render::GetRenderImports();
    imports.observerCameraFollowsAnotherPlayer = ObserverCameraFollowsAnotherPlayer;
    imports.drawPlayersMirrorImage = DrawPlayersMirrorImage;
    // The lamp came with the third protocol level; a local skirmish has it whatever the level.
    imports.networkGameAllowsShoulderLamp = [] {
        // Read at each call, so later setting changes count: without a skirmish, level 2 answers
        // false and level 3 true.
        const NetGameSettings& net = GetNetGameSettings();
        return net.skirmish != 0 || net.NetProtocolLevel >= 3;
    };
    imports.networkGameSharesDecals = NetGameSharesDecals;
    imports.sendMakeDecal = AddNetMsg_MakeDecal;
    imports.zharkrinGhostSight = ZharkrinGhostSight;
    render::SetRenderImports(imports);
}

}  // namespace kov::net
