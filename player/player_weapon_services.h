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

// The grenade launcher's ammunition words: the kind loaded, and four counters of each kind's grenades
// (the first four by kind: ammunition 6, 9, 11 and 10) with four of the loaded ones, then two more
// words of its state.
struct GrenadeLauncherState {
    int32_t LoadedAmmo = 0;
    int32_t Counters[8] = {};
    int32_t StateWords[2] = {};
};
GrenadeLauncherState& GetGrenadeLauncherState();
void InitialiseShotgunState();
// Puts the disc in hand (it came back or was picked up).
void SelectDiscWeapon(PlayerStatus* status);
// Forgets the launcher's words, for tests.
void ResetWeaponStateServices();

}  // namespace kov::player
