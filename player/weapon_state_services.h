// What the inventory asks of the player's weapon state machine and weapon strip: a slot's muzzle flash,
// the shotgun's and the grenade launcher's own state, the disc's selection and the strip's refresh.
// Least forms until the weapon state machine exists: a muzzle flash has no polygon list (so nothing is
// allocated), the selections write their names to the service call log.
#pragma once

#include <cstdint>

namespace kov::player {

struct PlayerStatus;
struct PlayerWeaponSlot;

// The grenade launcher's ammunition words: the kind loaded, and four counters of each kind's grenades
// (the first four by kind: ammunition 6, 9, 11 and 10) with four of the loaded ones, then two more
// words of its state.
struct GrenadeLauncherState {
    int32_t LoadedAmmo = 0;
    int32_t Counters[8] = {};
    int32_t StateWords[2] = {};
};
GrenadeLauncherState& GetGrenadeLauncherState();

// Builds the slot's muzzle-flash animation for its weapon.
void InitialiseSlotMuzzleFlash(PlayerWeaponSlot* slot);
void InitialiseShotgunState();
// Puts the disc in hand (it came back or was picked up).
void SelectDiscWeapon(PlayerStatus* status);
// The HUD's weapon strip shows the slots held now.
void RefreshWeaponSelection();

// Forgets the state above, for tests.
void ResetWeaponStateServices();

}  // namespace kov::player
