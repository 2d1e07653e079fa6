#include "player/player_scene_services.h"

#include "player/game_input.h"
#include "shell/core/call_log.h"
#include "world/behaviour_kinds.h"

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
