// What the projectiles ask of the subsystems built beside them: the trails, sparks and impacts of the
// effect system, the special-effect block a bolt is drawn by, the Vrask's state,
// and the player's HUD weapon model at the moment of firing. Each stands as a least form until its
// subsystem is built: the effects are counted for tests, the messages write their names to the service
// call log, and the weapon model is the view itself.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {
struct DYNBLOCK;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::objects {

// ---- NPCs (until they are built) ----

// The state of a Vrask NPC (kind 4): 10 dormant, 11 awakening; -1 while the Vrask NPCs keep no state.
int32_t VraskNPCState(const world::StrategyBlock* block);

// ---- The player's HUD weapon model and aim (until the weapons are built) ----

struct PlayerWeaponFrame {
    shell::Vector3 ModelPosition;
    shell::Matrix3 ModelOrientation;  // third row forward
    shell::Vector3 MuzzleOffset;      // in the model's frame
    shell::Vector3 MuzzleSectionPosition;
    shell::Vector3 AimPoint;
    int32_t AimDistance = 0;
};
// The least form: the model at the view with the view's orientation, the muzzle at the model, and the aim
// point where the last line of fire struck, else 100000 ahead of the view.
PlayerWeaponFrame GetPlayerWeaponFrame();
// Puts a weapon frame in place of the view's; null gives the view's back. For tests.
void SetPlayerWeaponFrameForTesting(const PlayerWeaponFrame* frame);

// Forgets the counts and the stand-ins above, for tests.
void ResetProjectileServices();

}  // namespace kov::objects
