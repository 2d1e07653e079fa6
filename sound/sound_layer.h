// The device layer under the sound system: creates and releases the device's objects, turns the game's
// 0..127 volumes and +-6144 pitches into attenuations and frequencies, starts and stops a channel's
// voice, moves positional channels around the camera (fall-off with distance, 3D position or stereo
// pan, pausing far looping sounds), keeps the listener in step with the camera and drives the reverb
// from the module the camera is in. Everything works on the tables of sound_system.h by index.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/sound.h"
#include "shell/core/maths.h"

namespace kov::sound {

// Capability flags.
inline constexpr int32_t kCapsVoiceManager = 1 << 0;
inline constexpr int32_t kCapsReverb = 1 << 1;
inline constexpr int32_t kCaps3DBuffers = 1 << 2;
inline constexpr int32_t kCaps3DBuffersToo = 1 << 3;

inline constexpr int32_t kReverbPresetCount = 27;
inline constexpr int32_t kDefaultReverbRow = 26;
inline constexpr int32_t kNoReverbRow = 1000;  // none applied yet

inline constexpr int32_t kMinFrequency = 100;
inline constexpr int32_t kMaxFrequency = 100000;
inline constexpr int32_t kMaxPan = 1200;
// A looping positional sound this far beyond its outer range is stopped and paused.
inline constexpr int32_t kPauseMargin = 10000;

// 1, or 0 when the device cannot be had (everything made so far is released).
int32_t SoundSys_CreateDirectSound();
void SoundSys_ReleaseDirectSound();
int32_t GetHardwareBufferCount();
int32_t SoftwareBufferThreshold();
int32_t SoundCapabilities();

// 1, or -1 when the device refuses it.
int32_t SoundSys_ApplyMasterVolume(int32_t volume);
// The primary volume curve: hundredths of a decibel for 0..127.
int32_t MasterVolumeAttenuation(int32_t volume);
int32_t SetChannelVolume(int32_t channel, int32_t volume);
int32_t SetChannelPitch(int32_t channel, int32_t pitch);
int32_t SetChannelPan(int32_t channel, int32_t pan);
int32_t PitchToFrequency(int32_t frequency, int32_t fromPitch, int32_t toPitch);
// Applies a slot's default pitch to its buffer; a slot whose frequency cannot be read or set is
// unloaded.
void ApplyLoadedSoundPitch(int32_t slot);

int32_t StartChannelBuffer(int32_t channel);
void ReleaseChannelBuffer(int32_t channel);
// 1 ended, 0 playing, -1 status unreadable or the voice lost.
int32_t ChannelHasEnded(int32_t channel);
// The listener is the camera: the frame loop tells the layer where it is and how it is turned (16.16, the
// third column the view direction) before the frame's sounds; at the origin, unturned, until told.
void SetListenerPosition(const shell::Vector3& position);
void SetListenerOrientation(const shell::Matrix3& orientation);
int32_t SoundSys_Update3DChannel(int32_t channel);
void SoundSys_UpdateListener();
void SoundSys_SetReverb(int32_t row, float mix);
void SoundSys_ResetReverb();
int32_t CurrentReverbRow();
float CurrentReverbMix();
void SoundSys_ScaleFrequenciesByGameSpeed();
// Releases a slot's buffer, clears its frequency and loaded flag and frees its name; other numbers
// are ignored.
void UnloadSound(int32_t slot);

// The console variable DOPPLERSHIFT (1 by default): whether a Vrask player's listener moves for Doppler.
int32_t& DopplerShift();
void SetDopplerShift(int32_t on);
// The word itself, for the console variable.
int32_t* DopplerShiftWord();

// Hundredths of a decibel by volume 0..127.
std::span<const int32_t, 128> AttenuationTable();
// 2^(r/1536) for r in 0..1535.
std::span<const float, 1536> PitchRatioTable();
const platform::ReverbPreset& ReverbPresetRow(int32_t row);

// The device objects and the reverb state forgotten (the device is not told), for tests.
void ResetSoundLayer();

}  // namespace kov::sound
