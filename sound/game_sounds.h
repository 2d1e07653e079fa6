// The game sounds this subsystem chooses rather than its callers: the player's weapon sounds, which
// follow the current weapon's fire state once a frame, the dry-fire clicks, ricochets, the shotgun's
// shot (a pick among the loaded variants) and the player's own claw, bite and swing sounds. Sounds are
// numbered slots of the game sound table that the common bank fills.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"
#include "sound/sound_system.h"

namespace kov::sound {

// The sound of the player's current weapon (also the player's attack voices').
SoundHandle& PlayerWeaponSoundHandle();
SoundHandle& WeaponClickSoundHandle();
// Set whenever the player's weapon starts a sound here; the player clears it each frame and marine
// NPCs read it to hear the player.
bool PlayerNoiseFlag();
void SetPlayerNoiseFlag(bool on);

// What the frame loop tells the weapon sounds of the player's current weapon: its id, state and state
// timer, and whether the player is alive.
struct PlayerWeaponSoundState {
    int32_t weaponId = 0;
    int32_t state = 0;
    int32_t stateTimer = 0;
    bool playerAlive = false;
};
// Once a frame, after the player status.
void UpdatePlayerWeaponSounds(const PlayerWeaponSoundState& weapon);
// A loaded shotgun sound, never the same twice running when three or more are loaded; 802 when none.
int32_t ChooseShotgunFireSound();
// The shotgun list from the loaded ones of slots 30..33 (the common bank was loaded).
void BuildShotgunSoundList();
void PlayWeaponClickSound(int32_t weaponId);
void PlayRicochetSound(const shell::Vector3* position);
void PlayVraskPlayerVoice0();
void PlayVraskPlayerVoice1();
void PlayZharkrinPlayerVoice0();
void PlayCudgelSwingSound();

void ResetGameSounds();

}  // namespace kov::sound
