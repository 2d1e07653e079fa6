// What the player's weapons ask of subsystems not built yet, under their final names. Least forms: each
// writes its name to the service call log and does no more than its comment says.
#pragma once

#include <cstdint>

#include "player/weapon_templates.h"
#include "shell/core/maths.h"

namespace kov::world {
struct DYNBLOCK;
struct HModelSection;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::player {

// The looping sounds of the weapon in hand stop (death, respawn).
void StopLoopingWeaponSounds();

// Stands until the network game settings carry it: pistols never run dry in a network game (off).
bool UnlimitedPistolAmmunition();

}  // namespace kov::player
