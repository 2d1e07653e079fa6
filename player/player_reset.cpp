/*
 * Puts the player's shared state back to its starting values through the accessors and resets of
 * the modules that own it, so values left by one test do not reach the next.
 */
#include "player/hud.h"
#include "player/inventory.h"
#include "player/player_lifecycle.h"
#include "player/player_movement.h"
#include "player/player_settings.h"
#include "player/player_status.h"
#include "player/player_test_seam.h"
#include "player/weapon_state.h"
#include "player/zharkrin_hud.h"

namespace kov::player {

void ResetPlayerServices() {
    GetStartKitSettings() = StartKitSettings{};
    SetLevelDescriptionFade(0);
    SetPlayerWeaponBurstCount(-1);
    ResetPlayerStatus();
    ResetPlayerMovement();
}

void ResetPlayerGameServices() {
    GetPlayerSettings() = PlayerSettings{};
    SetFragTableTimer(0);
    GetZharkrinZoom() = ZharkrinZoom{};
}

}  // namespace kov::player
