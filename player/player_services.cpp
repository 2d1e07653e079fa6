#include "player/player_services.h"

#include "level/level_environment.h"
#include "objects/objects_scene_services.h"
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
#include "shell/game_flow.h"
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

namespace {

// The sight rests at the screen's centre until the species' HUD moves it: the shots go where it is.
void CentreCrosshair() {
    SetCrosshairPosition(render::ScreenWidth() << 15, render::ScreenHeight() << 15);
}

}  // namespace

void InitialiseHUD() {
    shell::LogServiceCall("InitialiseHUD");
    CentreCrosshair();
}

void RestartHUD() {
    shell::LogServiceCall("RestartHUD");
    CentreCrosshair();
}

void KillHUD() {
    shell::LogServiceCall("KillHUD");
}

void UpdateHUD() {
    shell::LogServiceCall("UpdateHUD");
    // The particle system's pass comes first: it also draws the frame's translucent polygons.
    if (render::Direct3DMode() != 0) objects::HandleParticleSystem();
    // The weapon in hand before the view, until the species' HUD draws it with its sights.
    if (render::Direct3DMode() != 0 && IsPlayerAlive()) DrawPlayerWeaponModel();
    // The species' vision-mode pass, alive or dead.
    switch (shell::GameState().Species) {
        case shell::kSpeciesZharkrin: render::HandleZharkrinVisionModes(); break;
        case shell::kSpeciesVrask: render::HandleVraskVisionToggle(); break;
        default: render::HandleMarineVisionToggle(); break;
    }
    // The text report and the typed line over everything else.
    RenderRootGadget();
}

void ResetMessageHistory() {
    shell::LogServiceCall("ResetMessageHistory");
}

void UpdateMessageHistory() {
    shell::LogServiceCall("UpdateMessageHistory");
}

void DrawEndOfGameStatistics() {
    shell::LogServiceCall("DrawEndOfGameStatistics");
    if (shell::KeyPressedTable()[shell::KeyEscape]) {
        shell::SetGameFlagBits(shell::kGameRestartLevel);
    } else if (IsAnyKeyPressed()) {
        shell::ClearGameFlagBits(shell::kGameRunning);
    }
}

int32_t PlayerWeaponBurstCount() {
    return State().burstCount;
}

void SetPlayerWeaponBurstCount(int32_t count) {
    State().burstCount = count;
}

void ResetPlayerServices() {
    State() = PlayerState{};
    ResetPlayerStatus();
    ResetPlayerMovement();
}

}  // namespace kov::player
