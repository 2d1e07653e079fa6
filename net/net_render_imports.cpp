#include "net/net_render_imports.h"

#include "net/net_game_settings.h"
#include "net/player_state_messages.h"
#include "net/score_display.h"
#include "net/world_event_messages.h"
#include "render/render_imports.h"
#include "world/game_state.h"

namespace kov::net {

void RegisterRenderImports() {
    render::RenderImports imports = render::GetRenderImports();
    imports.observerCameraFollowsAnotherPlayer = ObserverCameraFollowsAnotherPlayer;
    imports.drawPlayersMirrorImage = DrawPlayersMirrorImage;
    // The body seen from outside is the one the other players see: only a network game has it.
    imports.drawPlayersExternalImage = [] {
        if (world::GameState().NetworkMode != world::kNetworkModeSinglePlayer) DrawPlayersExternalImage();
    };
    imports.zharkrinGhostSight = ZharkrinGhostSight;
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
