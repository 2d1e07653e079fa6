/*
 * Puts the game's global state into a fixed, repeatable HUD scene and clears it again. The calls
 * go in order: start the level with a species, pose the HUD for that same species, draw, then end.
 * Posing overwrites values that starting the level has set, so it cannot come first.
 */
#include "tests/render/hud_scene.h"

#include "level/current_level.h"
#include "level/environment_names.h"
#include "level/hud_files.h"
#include "player/hud.h"
#include "player/motion_tracker.h"
#include "player/player_status.h"
#include "player/player_test_seam.h"
#include "player/weapon_strip.h"
#include "player/zharkrin_hud.h"
#include "render/cameras.h"
#include "render/view_transform.h"
#include "shell/core/frametime.h"
#include "shell/game_flow.h"
#include "shell/shell_test_seam.h"
#include "tests/render/demo_scene.h"
#include "world/display_block.h"
#include "world/game_state.h"

namespace kov::test {

bool StartDemoWithHUD(int32_t species) {
    world::GameState().Species = species;
    world::GameState().Difficulty = 1;
    // A fixed frame time makes each step advance by the same amount, whatever the speed of the
    // machine.
    shell::SetFrameTimesForTesting(shell::kFixedOne / 30, shell::kFixedOne / 30);
    level::LoadHUDRifs();
    level::SetFirstEnvironmentName("demo");
    // Environment 0 selects the first environment, which was just named "demo", so both are set
    // before the level is loaded.
    world::GameState().Environment = 0;
    level::LoadCurrentLevelRif();
    shell::StartGameLevel();
    return render::CurrentVDB() != nullptr;
}

void PoseHUD(int32_t species) {
    player::PlayerStatus& p = player::GetPlayerStatus();
    p.SpawnProtectionTimer = 0;
    p.LastHealth = 75 * shell::kFixedOne;
    p.LastArmour = 40 * shell::kFixedOne;
    world::SetPlayerDisplayBlock(world::PlayerDisplayBlock());
    AimDemoCamera(kDemoCameras[0]);
    switch (species) {
        case world::kSpeciesMarine: {
            player::ShowWeaponSelection();
            player::MotionTracker& t = player::GetMotionTracker();
            // Both sweep values are equal, so the tracker shows no movement since the frame
            // before.
            t.Sweep = t.PreviousSweep = 0x6000;
            t.Reading = 4321;
            t.PingPending = 0;
            break;
        }
        case world::kSpeciesZharkrin:
            p.FieldCharge = 15 * shell::kFixedOne;
            player::ShowWeaponSelection();
            // A step into the first zoom level, a sixth of a second under way.
            player::GetZharkrinZoom().Level = 1;
            // Five steps of 1/30 s make the sixth of a second.
            for (int i = 0; i < 5; ++i) player::AdjustZharkrinZoom();
            break;
        default:
            render::SetTongueStrikeProgress(shell::kFixedOne / 2);
            // The jaws wide open; the demo has no jaw shapes, which are then not drawn.
            player::GetHUDState().JawOpening = shell::kFixedOne;
            break;
    }
}

// Takes no species: the zoom and the tongue are both reset, whichever HUD was posed.
void EndDemoHUD() {
    player::KillHUD();
    player::ResetHUD();
    player::ResetPlayerGameServices();
    render::SetCameraZoomFactor(1.0f);
    render::SetTongueStrikeProgress(0);
    shell::ResetFrameTime();
    world::GameState().Species = world::kSpeciesMarine;
}

}  // namespace kov::test
