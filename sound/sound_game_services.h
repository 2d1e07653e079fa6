// The sound services that the console commands and the save stream call besides those of
// sound/sound_services.h: the CD commands, the Doppler switch, and the blocks of the sounds no object owns.
#pragma once

#include "sound/cd_audio.h"
#include "sound/sound_layer.h"
#include "sound/sound_system.h"
