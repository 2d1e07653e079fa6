// Test-only view of the sound subsystem: the record of the plays asked for, and a ready system on the
// sound device in force.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kov::sound {

struct PlayedSound {
    int32_t number = 0;
    std::string options;
    friend bool operator==(const PlayedSound&, const PlayedSound&) = default;
};

// The sounds Sound_Play was asked for (while sound play was enabled) since the last take, oldest
// first, whether or not they could start; empties the record.
std::vector<PlayedSound> TakeSoundsPlayedForTesting();
// Plays asked for since the last reset, and the number of the last one (-1 before any).
int32_t CountSoundsPlayed();
int32_t LastSoundPlayed();

// Every part back to its state before start-up, after releasing what the device holds for it.
void ResetSoundServices();
// ResetSoundServices, SoundSys_Init on the sound device in force, and a short silent stand-in sound in
// each numbered slot 0..190, so that game code under test gets channels and handles.
void StartSoundSystemForTesting();
// Stand-ins in the empty slots of [first, end), named "standin%03d.wav".
void LoadStandInSoundsForTesting(int32_t first, int32_t end);

}  // namespace kov::sound
