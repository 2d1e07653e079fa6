// What the player's life and movement ask of the weapon state machine. Least forms until the weapons
// exist, under their final names: they write their names to the service call log.
#pragma once

#include "player/player_status.h"

namespace kov::player {

// Both weapon-fired markers to -1.
void ClearWeaponFiredMarkers(PlayerStatus* status);
// The looping sounds of the weapon in hand stop (death, respawn).
void StopLoopingWeaponSounds();
// The slot's list of muzzle-flash polygon records built again from its weapon's shape; the list it
// held before is freed first. Here no weapon has a shape yet, so the list stays empty.
void InitialiseSlotMuzzleFlash(PlayerWeaponSlot* slot);

}  // namespace kov::player
