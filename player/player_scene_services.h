// What the frame's camera and drawing read of the player and ask of its weapons and body. Least forms
// until the player subsystem exists: the values are the ones a standing, living player with no weapon
// gives, and the services that would act write their names to the service call log.
#pragma once

#include <cstdint>

namespace kov::world {
struct StrategyBlock;
}

namespace kov::player {

// The PlayerStatus view pitch, relative to the body, 4096 units a turn (0 level).
int32_t PlayerViewPitch();
void SetPlayerViewPitch(int32_t pitch);
// 16.16: 1.0 at death, counted down by the dead player; read by the camera.
int32_t DeathFadeLevel();
void SetDeathFadeLevel(int32_t level);

// The weapon state machine and firing of the frame, after the frame's block list exists.
void UpdatePlayerWeapon();
// The player's reflection in a mirror level.
void DrawPlayersMirrorImage();
// The player kind's per-frame behaviour: its input, for now.
void PlayerBehaviour(world::StrategyBlock* block);
// Registers the player kind's per-frame hook; once at start-up.
void RegisterPlayerBehaviourKind();

void ResetPlayerSceneServices();

}  // namespace kov::player
