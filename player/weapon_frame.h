// The player's HUD weapon model and aim as the projectiles read them at the moment of firing.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::player {

struct PlayerWeaponFrame {
    shell::Vector3 ModelPosition;
    shell::Matrix3 ModelOrientation;  // third row forward
    shell::Vector3 MuzzleOffset;      // from the model's position, in the model's frame
    shell::Vector3 MuzzleSectionPosition;
    shell::Vector3 AimPoint;
    int32_t AimDistance = 0;
};

// The placed HUD model with its muzzle (the muzzle-flash section where the model has one); without a
// model, the view stands for it with the muzzle at the view. The aim point is where the line of fire
// struck, else 100000 ahead of the view.
PlayerWeaponFrame GetPlayerWeaponFrame();
// Puts a weapon frame in place of the player's; null gives the player's back. For tests.
void SetPlayerWeaponFrameForTesting(const PlayerWeaponFrame* frame);

}  // namespace kov::player
