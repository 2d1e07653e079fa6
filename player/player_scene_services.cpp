#include "player/player_scene_services.h"

#include "render/cameras.h"
#include "shell/core/call_log.h"
#include "shell/keys.h"
#include "shell/system.h"
#include "world/behaviour_kinds.h"
#include "world/game_options.h"

namespace kov::player {
namespace {

struct SceneServicesState {
    int32_t viewPitch = 0;
    int32_t deathFade = 0;
};

SceneServicesState& State() {
    static SceneServicesState state;
    return state;
}

}  // namespace

int32_t PlayerViewPitch() {
    return State().viewPitch;
}
void SetPlayerViewPitch(int32_t pitch) {
    State().viewPitch = pitch & 4095;
}
int32_t DeathFadeLevel() {
    return State().deathFade;
}
void SetDeathFadeLevel(int32_t level) {
    State().deathFade = level;
}

void UpdatePlayerWeapon() {
    shell::LogServiceCall("UpdatePlayerWeapon");
}

void DrawPlayersMirrorImage() {
    shell::LogServiceCall("DrawPlayersMirrorImage");
}

void ReadPlayerGameInput(world::StrategyBlock*) {
    // Keys are read only while the in-game menu is closed.
    if (world::IsInGameMenuOpen()) return;
    // The console key opens and closes the text entry; while it is open the keys type, not move.
    if (shell::KeyPressedTable()[shell::KeyGrave] != 0) shell::ToggleTextEntry();
    if (shell::IsTextEntryActive()) return;
    const shell::KeyTable& down = shell::KeyDownTable();
    const auto held = [&down](int32_t key) { return down[static_cast<size_t>(key)] != 0; };
    if (held(shell::KeyW)) {
        render::MoveFreeCamera(shell::KeyW);
    } else if (held(shell::KeyS)) {
        render::MoveFreeCamera(shell::KeyS);
    }
    if (held(shell::KeyD)) {
        render::MoveFreeCamera(shell::KeyD);
    } else if (held(shell::KeyA)) {
        render::MoveFreeCamera(shell::KeyA);
    }
    for (int32_t key : {shell::KeyLeft, shell::KeyRight, shell::KeyPageUp, shell::KeyPageDown})
        if (held(key)) render::MoveFreeCamera(key);
}

void PlayerBehaviour(world::StrategyBlock* block) {
    ReadPlayerGameInput(block);
}

void RegisterPlayerBehaviourKind() {
    world::BehaviourKindHooks hooks = world::GetBehaviourKindHooks(static_cast<int32_t>(world::BehaviourKind::Player));
    hooks.perFrame = PlayerBehaviour;
    world::RegisterBehaviourKindHooks(static_cast<int32_t>(world::BehaviourKind::Player), hooks);
}

void ResetPlayerSceneServices() {
    State() = SceneServicesState{};
}

}  // namespace kov::player
