/*
 * Keeps one function-local grenade launcher record that callers change through the returned
 * reference, blanks a slot's muzzle animation, and for the other calls only logs their names.
 */
#include "player/weapon_state_services.h"

#include "player/player_status.h"
#include "shell/core/call_log.h"

namespace kov::player {

GrenadeLauncherState& GetGrenadeLauncherState() {
    static GrenadeLauncherState state;
    return state;
}

void InitialiseSlotMuzzleFlash(PlayerWeaponSlot* slot) {
    if (slot == nullptr) return;
    slot->MuzzleAnim = MuzzleAnimRecord{};
}

void InitialiseShotgunState() {
    shell::LogServiceCall("InitialiseShotgunState");
}

void SelectDiscWeapon(PlayerStatus*) {
    shell::LogServiceCall("SelectDiscWeapon");
}

void RefreshWeaponSelection() {
    shell::LogServiceCall("RefreshWeaponSelection");
}

void ResetWeaponStateServices() {
    // Assigning over the record keeps references handed out earlier valid.
    GetGrenadeLauncherState() = GrenadeLauncherState{};
}

}  // namespace kov::player
