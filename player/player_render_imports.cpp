/*
 * Connects the renderer to the player by filling entries of its import table with functions, so
 * that the renderer can ask for player state through the table. The lambdas look up the status
 * record at each call, so the answers follow the current state and not that of start-up.
 */
#include "player/player_render_imports.h"

#include "player/hud_gadgets.h"
#include "player/player_lifecycle.h"
#include "player/player_movement.h"
#include "player/player_status.h"
#include "player/targeting.h"
#include "player/weapon_state.h"
#include "render/render_imports.h"

namespace kov::player {

void RegisterRenderImports() {
    // Copied, changed and written back whole: entries that others filled earlier are kept, but a
    // change made between the two calls would be lost.
    render::RenderImports imports = render::GetRenderImports();
    imports.updatePlayerWeapon = UpdatePlayerWeapon;
    imports.playerStrategyBlock = []() -> const world::StrategyBlock* { return PlayerStrategyBlock(); };
    imports.playerAlive = IsPlayerAlive;
    imports.playerWorldPosition = GetPlayerWorldPosition;
    imports.playerDeathFadeLevel = DeathFadeLevel;
    imports.playerViewPitch = PlayerViewPitch;
    imports.playerCrouched = [] { return GetPlayerStatus().Crouched != 0; };
    imports.playerHoldsSpeciesKey = [] { return (GetPlayerStatus().RequestFlags & kRequestSpeciesKey) != 0; };
    imports.playerCloakOn = [] { return (GetPlayerStatus().SpeciesFlags & kSpeciesCloaked) != 0; };
    imports.playerCloaked = [] { return IsPlayerCloaked(GetPlayerStatus()); };
    imports.playerCloakLevel = [] { return GetPlayerStatus().CloakLevel; };
    imports.playerNoClearFlag = PlayerStatusNoClearFlag;
    imports.autoTargetScreen = [] { return AutoTargetScreen(); };
    imports.postHUDMessage = PostHUDMessage;
    render::SetRenderImports(imports);
}

}  // namespace kov::player
