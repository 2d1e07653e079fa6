/*
 * Keeps a few values that the game flow and the player share in one static record, which its
 * accessors hand out or overwrite without checking ranges. The reset puts the defaults back and
 * passes the call on to the status record and the movement, which keep their own state.
 */
#include "player/player_services.h"

#include "level/level_environment.h"
#include "objects/particles.h"
#include "player/game_input.h"
#include "player/hud_gadgets.h"
#include "player/player_lifecycle.h"
#include "player/player_movement.h"
#include "player/targeting.h"
#include "player/weapon_state.h"
#include "render/d3_func.h"
#include "render/display.h"
#include "render/vision_modes.h"
#include "shell/core/call_log.h"
#include "shell/keys.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/save_game.h"
#include "world/strategy_block.h"

namespace kov::player {
namespace {

struct PlayerState {
    StartKitSettings startKit;
    int32_t levelDescriptionFade = 0;
    int32_t burstCount = -1;
};

PlayerState& State() {
    static PlayerState state;
    return state;
}

}  // namespace

bool GetPlayerModuleReverb(int32_t&, float&) {
    return false;
}

StartKitSettings& GetStartKitSettings() {
    return State().startKit;
}

int32_t LevelDescriptionFade() {
    return State().levelDescriptionFade;
}
void SetLevelDescriptionFade(int32_t fade) {
    State().levelDescriptionFade = fade;
}

int32_t PlayerWeaponBurstCount() {
    return State().burstCount;
}

void SetPlayerWeaponBurstCount(int32_t count) {
    State().burstCount = count;
}

void ResetPlayerServices() {
    // Assigns over the record in place, so a reference from GetStartKitSettings still points at it
    // and now sees the defaults. The burst count returns to -1.
    State() = PlayerState{};
    ResetPlayerStatus();
    ResetPlayerMovement();
}

}  // namespace kov::player
