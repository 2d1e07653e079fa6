// The sound subsystem as the rest of the game calls it: the sound system and its device layer, sound
// loading and the loaded-sound cache, the voice tables, CD audio and its track selection, and the game
// sound choices.
#pragma once

#include "sound/cd_audio.h"
#include "sound/game_sounds.h"
#include "sound/sound_layer.h"
#include "sound/sound_loading.h"
#include "sound/sound_system.h"
#include "sound/voices.h"

namespace kov::sound {

// Every part back to its state before start-up, after releasing what the device holds for it; for
// tests.
void ResetSoundServices();

}  // namespace kov::sound
