// The sound services that the console commands and the save stream call besides those of
// sound/sound_services.h: the CD commands, the Doppler switch, and the blocks of the sounds no object
// owns. Least forms until the sound system is built: each writes its name to the service call log, the
// saver writes no block and the Doppler switch is kept for its readers.
#pragma once

#include <cstdint>
#include <span>

namespace kov::sound {

// CD audio on when the device opened.
void CDDA_SwitchOn();
// One track to its end.
void CDDA_Play(int32_t track);
// A range of a track looped; start and end are minutes in the low byte and seconds in the next.
void CDDA_PlayLoop(int32_t track, int32_t start, int32_t end);
// The CD line volume, 0..127.
void CDDA_ChangeVolume(int32_t level);

// The 3D listener's Doppler effect: 0 or 1, 1 by default.
int32_t& DopplerShift();

// A type-19 block for every playing sound without an owner, and the restart of one at a load.
void SaveUnhandledSounds();
void LoadUnhandledSound(std::span<const uint8_t> block);

}  // namespace kov::sound
