// The sound system, CD audio and track selection as the shell, the game flow and the level code call
// them. Until the sound subsystem exists each service keeps the little state its callers read and
// writes its name to the service call log.
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace kov::sound {

// A channel number, -1 when no sound plays.
using SoundHandle = int32_t;
inline constexpr SoundHandle kNoSound = -1;

// Start-up: the per-species and per-level track lists from "CD Tracks.txt".
void LoadCDTrackLists();
// Level start: re-reads the track count, resets the selection and stops the CD.
void ResetCDTrackSelection();
// Every game frame: plays the next track of the level's or species' list when nothing plays.
void UpdateCDTrackSelection();

// Once at start-up.
void SoundSys_Init();
// Releases every DirectSound object (window destruction, failed creation).
void SoundSys_ReleaseDirectSound();
// Per-frame upkeep: finished channels, 3D positions, the master fade, the listener.
void SoundSys_Update();
// Stops every active channel.
void SoundSys_StopAll();
// Stops every channel and unloads every loaded sound (program exit and level change).
void SoundSys_End();
void SoundSys_FadeOutFast();
// Master level back to full, no fade.
void SoundSys_ResetFade();
void SoundSys_ResetReverb();
// A reverb environment and a mix level 0 to 1.
void SoundSys_SetReverb(int32_t preset, float mix);
// Per-frame weapon sound upkeep.
void UpdatePlayerWeaponSounds();

// The common sound bank of the edition folder ("PLAYER" at start-up).
void LoadCommonSounds(const char* name);

// A sound of the level or a model file, loaded once by name ("%s\%s" with the level's sound folder).
struct LoadedSound;
// The sound of that name, loading it on first use; null when it cannot be had.
LoadedSound* FindOrLoadSound(const char* name);
// The voice tables of the creatures a level holds, loaded with its model files; all go at the end of
// a game.
void LoadMarineVoices();
void LoadZharkrinVoices();
void LoadVraskVoices();
void LoadQueenVoices();
void UnloadVoiceTables();
// Level teardown: every sound loaded by name is released.
void ReleaseAllLoadedSounds();

// Starts a loaded sound with option letters and their arguments; nothing while SoundPlayEnabled is 0.
void Sound_Play(int32_t soundNumber, const char* options, ...);

// Sounds Sound_Play started since the last reset, and the number of the last one (-1 before any); for
// tests.
int32_t CountSoundsPlayed();
int32_t LastSoundPlayed();
// Stops the channel and sets the handle to kNoSound.
void Sound_Stop(SoundHandle& handle);
// A sound owned by an object into the save stream after its owner's block, and back at a load.
void Sound_Save(SoundHandle handle);
void Sound_Load(SoundHandle& handle);

// CD audio: drive letter or 0.
void CDDA_Init(char driveLetter);
void CDDA_Stop();
void CDDA_CloseDevice();
// The window procedure's handler of the music-finished notice: replays a looping range, or marks the CD
// stopped when the play failed.
void CDDA_HandleNotify(const platform::WindowEvent& notice);
bool CDDA_IsOn();

// Forgets every state above, for tests.
void ResetSoundServices();

}  // namespace kov::sound
