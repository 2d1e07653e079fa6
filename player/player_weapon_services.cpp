#include "player/player_weapon_services.h"

#include "shell/core/call_log.h"
#include "sound/game_sounds.h"
#include "sound/sound_system.h"

namespace kov::player {

void ClearWeaponFiredMarkers(PlayerStatus* status) {
    if (status == nullptr) return;
    status->WeaponFiredMarker[kFiredMarkerPrimary] = kNoWeapon;
    status->WeaponFiredMarker[kFiredMarkerSecondary] = kNoWeapon;
}

void StopLoopingWeaponSounds() {
    shell::LogServiceCall("StopLoopingWeaponSounds");
    sound::Sound_StopHandle(&sound::PlayerWeaponSoundHandle());
}

void InitialiseSlotMuzzleFlash(PlayerWeaponSlot* slot) {
    shell::LogServiceCall("InitialiseSlotMuzzleFlash");
    if (slot == nullptr) return;
    FreeMuzzlePolygons(*slot);
}

GrenadeLauncherState& GetGrenadeLauncherState() {
    static GrenadeLauncherState state;
    return state;
}

void InitialiseShotgunState() {
    shell::LogServiceCall("InitialiseShotgunState");
}

void SelectDiscWeapon(PlayerStatus*) {
    shell::LogServiceCall("SelectDiscWeapon");
}

void ResetWeaponStateServices() {
    GetGrenadeLauncherState() = GrenadeLauncherState{};
}

}  // namespace kov::player
