// CD audio: the game's music tracks, played through the platform's music player (the disc's tracks
// are numbered files of the game data), with play-once, play-a-range-in-a-loop, stop and volume, and
// the selection that plays the next track of the current level's or the player species' list from
// "CD Tracks.txt" whenever nothing plays.
//
// Positions are packed MSF values: byte 0 minutes, byte 1 seconds, byte 2 frames (75 a second).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/window.h"

namespace kov::sound {

// Play states.
inline constexpr int32_t kCDStateStarted = 0;
inline constexpr int32_t kCDStateClosed = 1;
inline constexpr int32_t kCDStatePlayingTrack = 2;
inline constexpr int32_t kCDStatePlayingLoop = 3;
inline constexpr int32_t kCDStateStopped = 5;

inline constexpr int32_t kCDMaxVolume = 127;
// SetMixerVolume's value that puts back the volume found at opening.
inline constexpr int32_t kCDRestoreVolume = -100;

inline constexpr int32_t kCDFramesPerSecond = 75;
int32_t MakeCDPosition(int32_t minutes, int32_t seconds, int32_t frames = 0);
// 1, 0 or -1 for a later, equal or earlier a: minutes, then seconds, then frames.
int CompareCDPositions(int32_t a, int32_t b);
int64_t CDPositionToMilliseconds(int32_t position);
int32_t MillisecondsToCDPosition(int64_t milliseconds);

// Start-up, with the drive letter from the registry (or 0).
void CDDA_Init(char driveLetter);
// 0, or -1 when there is no player or it has no tracks (no disc).
int32_t CDDA_OpenDevice(char driveLetter);
// At program exit and after any failure of the player: stops, restores the volume, closes; off for good.
void CDDA_CloseDevice();
void CDDA_SwitchOn();
void CDDA_SwitchOff();
bool CDDA_IsOn();
bool CDDA_IsPlaying();
void CDDA_Play(int32_t track);
void CDDA_PlayLoop(int32_t track, int32_t start, int32_t end);
// 1 started, 0 refused, -1 the player failed.
int32_t CDDA_PlayTracks(int32_t track, int32_t start, int32_t end);
void CDDA_Stop();
// CDDA_Stop's work without its entry in the service call log, for the sound code's own stops.
void StopCDAudio();
// The window's music-finished notice: musicTrack the track, negative when the play failed.
void CDDA_HandleNotify(const platform::WindowEvent& notice);
// 0 with the count, or -1.
int32_t CDDA_GetNumberOfTracks(int32_t* count);
void CDDA_CheckNumberOfTracks();
void CDDA_ChangeVolume(int32_t volume);
// Once a frame: the wanted volume applied when it changed.
void CDDA_UpdateVolume();
// 1, or -1 without an open player.
int32_t CDDA_SetMixerVolume(int32_t volume);
void CDDA_SaveMixerVolume();
// The options' and the profile's CD volume, applied by the next CDDA_UpdateVolume.
void CDDA_SetWantedVolume(int32_t volume);
int32_t CDDA_WantedVolume();
int32_t CDDA_CurrentVolume();
int32_t CDDA_PlayState();
int32_t CDDA_NumberOfTracks();

// ---- Track selection ----

inline constexpr int32_t kSpeciesTrackLists = 3;
inline constexpr int32_t kLevelTrackLists = 43;
inline constexpr const char* kCDTracksFileName = "CD Tracks.txt";
// A line longer than this (its line feed not counted) is skipped whole, with a debug-log line.
inline constexpr size_t kMaxCDTrackLineLength = 255;

// Start-up, before anything else of the sound side.
void LoadCDTrackLists();
// Once a frame after the HUD is drawn, told the current level's index in the level-name table (its
// length when the level has no entry there).
void UpdateCDTrackSelection(int32_t currentLevelIndex);
// Level start: the track count read again, the rotation restarted, the CD stopped.
void ResetCDTrackSelection();
// 1 played, 0 for an empty list. Lists 0..2 are the species', 3..45 the levels'.
int32_t PlayNextTrackFromList(int32_t list);
void ClearCDTrackLists();
std::vector<int32_t> CDTrackListContents(int32_t list);

// The device and the lists forgotten (the player is not told), for tests; the device's half alone.
void ResetCDAudio();
void ResetCDAudioDevice();

}  // namespace kov::sound
