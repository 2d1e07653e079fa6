#include "player/player_services.h"

#include "level/level_environment.h"
#include "objects/objects_scene_services.h"
#include "player/hud_gadgets.h"
#include "player/inventory.h"
#include "render/d3_func.h"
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
    PlayerStatus status;
    world::StrategyBlock* block = nullptr;
    bool initialised = false;
    StartKitSettings startKit;
    int32_t levelDescriptionFade = 0;
    int32_t levelCountdown = -1;
};

PlayerState& State() {
    static PlayerState state;
    return state;
}

}  // namespace

PlayerStatus& GetPlayerStatus() {
    return State().status;
}

PlayerStatus* PlayerStatusPtr() {
    return State().initialised ? &State().status : nullptr;
}

bool IsPlayerAlive() {
    return (State().status.StatusFlags & kPlayerAlive) != 0;
}

void InitialisePlayer(world::StrategyBlock* block, int32_t kind) {
    shell::LogServiceCall("InitialisePlayer");
    State().status = PlayerStatus{};
    State().status.StatusFlags |= kPlayerAlive;
    State().initialised = true;
    State().block = block;
    SetPlayerStartKit(&State().status);
    if (block != nullptr) {
        block->Kind = kind;
        // The player stands at the level's start, turned as the start says.
        if (world::DisplayBlock* display = block->DisplayPtr) {
            display->ObWorld = level::PlayerStartPosition();
            display->ObMatrix = level::PlayerStartOrientation();
        }
        // The player's own dynamics block, which is what doors and the dynamics see of it.
        if (block->DynPtr == nullptr) block->DynPtr = world::AllocateDynamicsBlock(world::DynamicsTemplate::Player);
        if (world::DYNBLOCK* dyn = block->DynPtr) {
            dyn->Position = dyn->PrevPosition = level::PlayerStartPosition();
            dyn->OrientMat = dyn->PrevOrientMat = level::PlayerStartOrientation();
            shell::MatrixToEuler(dyn->OrientMat, dyn->OrientEuler);
            dyn->PrevOrientEuler = dyn->OrientEuler;
        }
    }
    world::ResetSavesLeft();
}

void DeInitialisePlayer() {
    shell::LogServiceCall("DeInitialisePlayer");
}

void UpdatePlayerStatus() {
    shell::LogServiceCall("UpdatePlayerStatus");
    if (IsPlayerAlive()) CollectPickups();
}

int32_t LevelCountdown() {
    return State().levelCountdown;
}

void StartLevelCountdown(int32_t seconds) {
    if (State().levelCountdown == -1) State().levelCountdown = seconds << 16;
}

world::StrategyBlock* PlayerStrategyBlock() {
    // The pool's records stay in place, so a freed block is seen as freed, never read after release.
    world::StrategyBlock* block = State().block;
    return block != nullptr && block->InUse && world::IsPlayerKind(block->Kind) ? block : nullptr;
}

bool GetPlayerWorldPosition(shell::Vector3& position) {
    const world::StrategyBlock* block = PlayerStrategyBlock();
    if (block == nullptr || block->DisplayPtr == nullptr) return false;
    position = block->DisplayPtr->ObWorld;
    return true;
}

shell::Matrix3* PlayerOrientationMatrix() {
    world::StrategyBlock* block = PlayerStrategyBlock();
    return block != nullptr && block->DisplayPtr != nullptr ? &block->DisplayPtr->ObMatrix : nullptr;
}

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

void InitialiseHUD() {
    shell::LogServiceCall("InitialiseHUD");
}

void RestartHUD() {
    shell::LogServiceCall("RestartHUD");
}

void KillHUD() {
    shell::LogServiceCall("KillHUD");
}

void UpdateHUD() {
    shell::LogServiceCall("UpdateHUD");
    // The particle system's pass comes first: it also draws the frame's translucent polygons.
    if (render::Direct3DMode() != 0) objects::HandleParticleSystem();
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

bool IsAnyKeyPressed() {
    for (uint8_t pressed : shell::KeyPressedTable()) {
        if (pressed) return true;
    }
    return false;
}

void DrawEndOfGameStatistics() {
    shell::LogServiceCall("DrawEndOfGameStatistics");
    if (shell::KeyPressedTable()[shell::KeyEscape]) {
        shell::SetGameFlagBits(shell::kGameRestartLevel);
    } else if (IsAnyKeyPressed()) {
        shell::ClearGameFlagBits(shell::kGameRunning);
    }
}

void ResetPlayerServices() {
    State() = PlayerState{};
}

}  // namespace kov::player
