/*
 * Stops the player weapon's looping sound through its shared handle, and answers the pistol
 * ammunition question with a fixed no.
 */
#include "player/player_weapon_services.h"

#include "shell/core/call_log.h"
#include "sound/game_sounds.h"
#include "sound/sound_system.h"

namespace kov::player {

void StopLoopingWeaponSounds() {
    shell::LogServiceCall("StopLoopingWeaponSounds");
    sound::Sound_StopHandle(&sound::PlayerWeaponSoundHandle());
}

bool UnlimitedPistolAmmunition() {
    return false;
}


}  // namespace kov::player
