// The sound system: the game sound table of loaded sounds, the channels playing them, Sound_Play with
// its option letters, the master fade and volume, and the save blocks of playing sounds.
//
// Every sound the game makes starts through Sound_Play. A caller that wants to change or stop its sound
// later passes "e" and a SoundHandle, which the system writes when the sound starts and sets back to -1
// whenever the channel is freed. The device work (buffers, volume and pitch curves, the listener,
// reverb) is in sound_layer.h. Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/sound.h"
#include "shell/core/maths.h"

namespace kov::sound {

// A channel number, -1 when no sound plays.
using SoundHandle = int32_t;
inline constexpr SoundHandle kNoSound = -1;

inline constexpr int32_t kMaxLoadedSounds = 801;  // slots 0..800
inline constexpr int32_t kNoSoundIndex = 802;     // "no sound" everywhere a slot is named
inline constexpr int32_t kMaxSoundChannels = 120;
inline constexpr int32_t kMaxSoundInstances = 20;  // channels one slot may play on at once
// Channels 0..19 take software-mixed sounds; channel 20 is never used; hardware sounds start at 21.
inline constexpr int32_t kSoftwareChannelEnd = 20;
inline constexpr int32_t kFirstHardwareChannel = 21;
inline constexpr int32_t kExtraSoftwareChannels = 20;

inline constexpr int32_t kMaxSoundVolume = 127;
inline constexpr int32_t kMaxSoundPitch = 6144;  // 1536 units an octave
inline constexpr int32_t kPitchUnitsPerOctave = 1536;
inline constexpr int32_t kDefaultOuterRange = 32000;

// Placement flags of a loaded sound.
inline constexpr int32_t kSoundInHardware = 1;
inline constexpr int32_t kSoundInSoftware = 2;

// Channel flags.
inline constexpr int32_t kChannelLoop = 1 << 0;
inline constexpr int32_t kChannelPositional = 1 << 1;
inline constexpr int32_t kChannelPaused = 1 << 2;    // a far looping positional sound, stopped
inline constexpr int32_t kChannelMarker = 1 << 3;    // "m"
inline constexpr int32_t kChannelNoReverb = 1 << 4;  // "r"
inline constexpr int32_t kChannelSavedFlags = 0x1F;

// Fade states.
inline constexpr int32_t kFadeNone = 0;
inline constexpr int32_t kFadeIn = 1;
inline constexpr int32_t kFadeOutSlow = 2;
inline constexpr int32_t kFadeOutFast = 3;

// The positional record of option "n": eight words, as callers lay them out in their own records.
struct Sound3DRecord {
    shell::Vector3 position;
    shell::Vector3 velocity;  // carried and saved; the system does not use it
    int32_t inner_range = 0;  // full volume inside it
    int32_t outer_range = 0;  // silent beyond it
    friend bool operator==(const Sound3DRecord&, const Sound3DRecord&) = default;
};
static_assert(sizeof(Sound3DRecord) == 32);

// One slot of the game sound table; an empty slot is all zeros.
struct LoadedSound {
    int32_t loaded = 0;
    int32_t activeInstances = 0;
    int32_t volume = 0;
    int32_t pitch = 0;
    platform::SoundBufferId buffer = 0;  // owned
    int32_t flags = 0;                   // kSoundInHardware or kSoundInSoftware
    int32_t frequency = 0;               // Hz, after the default pitch was applied
    std::string name;                    // the file name without its folder
    int32_t length = 0;                  // 16.16 seconds
};

struct SoundChannel {
    int32_t soundIndex = kNoSoundIndex;
    int32_t priority = 0;  // 0 normal, 1 high
    int32_t volume = 0;
    int32_t pitch = 0;
    SoundHandle* handle = nullptr;  // the owner's, written -1 when the channel is freed
    int32_t flags = 0;
    Sound3DRecord soundData;
    platform::SoundVoiceId voice = 0;  // the channel's copy of the slot's buffer
    bool has3D = false;                // the voice is placed in 3D
    bool hasReverb = false;            // the voice takes the reverb mix
};

// ---- The tables, for the other parts of the sound subsystem and for tests ----

// Slot 0..800, or null.
LoadedSound* GetLoadedSound(int32_t slot);
// Channel 0..119, or null.
SoundChannel* GetSoundChannel(int32_t channel);
int32_t SoundChannelCount();
// Empties a slot (its buffer must already be released).
void ResetLoadedSound(int32_t slot);

// ---- Start-up and state ----

// Once at program start, after the window exists.
void SoundSys_Init();
void SoundSys_SwitchOn();
bool SoundSys_IsOn();
// Whether the device was created (true from a successful SoundSys_Init on).
bool SoundSys_WasCreated();

// ---- Playing ----

// Starts slot `soundIndex` with option letters, each letter's argument after the string in letter
// order: P byte offset, d Vector3*, e SoundHandle*, h high priority, l loop (needs e), m marker,
// n Sound3DRecord*, p pitch, r no reverb, v volume. Nothing while SoundPlayEnabled is 0.
void Sound_Play(int32_t soundIndex, const char* options, ...);
// While 0, Sound_Play does nothing; level start holds it at 0 while it sets the level up (a console
// variable too).
int32_t SoundPlayEnabled();
void SetSoundPlayEnabled(int32_t enabled);
// Stops the handle's channel (its owner's handle becomes -1) and sets this handle to -1.
void Sound_Stop(SoundHandle& handle);
// Stops a channel by number; nothing for a free channel or one outside 0..119.
void Sound_StopChannel(int32_t channel);
// When the handle holds a sound, stops it and sets the handle to -1.
void Sound_StopHandle(SoundHandle* handle);
// The slot of the sound the handle's channel plays, or -1 when it plays none.
int32_t Sound_PlayingIndex(SoundHandle handle);
void Sound_ChangeVolume(int32_t channel, int32_t volume);
void Sound_ChangePitch(int32_t channel, int32_t pitch);
void Sound_UpdatePosition(int32_t channel, const shell::Vector3* position);
void Sound_Update3DData(int32_t channel, const Sound3DRecord* record);
// Stops every busy channel.
void SoundSys_StopAll();
// Stops every channel and unloads every loaded sound (program exit and level change).
void SoundSys_End();
// Once a frame: frees finished channels, moves positional ones, runs the fade and the volumes.
void SoundSys_Update();

// ---- Volume and fades ----

void SoundSys_SetMasterVolume(int32_t volume);
int32_t SoundSys_MasterVolume();
void SoundSys_ResetFade();
void SoundSys_FadeIn();
void SoundSys_FadeOut();
void SoundSys_FadeOutFast();
int32_t SoundSys_FadeLevel();
int32_t SoundSys_FadeState();
// The user's sound-effects volume 0..127 (kept in the user profile).
int32_t EffectsVolume();
void SetEffectsVolume(int32_t volume);

// ---- Saving and loading ----

inline constexpr int32_t kSaveBlockSound = 19;
inline constexpr int32_t kSoundSaveHeaderSize = 68;
inline constexpr int32_t kSoundBlockOwned = 1 << 5;

// The type-19 block of an owner's sound, after the owner's own block.
void Sound_Save(SoundHandle handle);
// Restarts the sound of the next save block, when it is a type-19 block that holds one.
void Sound_Load(SoundHandle& handle);
// At the end of a save: a block for every playing sound that no handle owns.
void SaveUnhandledSounds();
// A type-19 block met outside an owner's hooks: its sound plays again (once, even when it looped).
void LoadUnhandledSound(std::span<const uint8_t> block);
// Null when a type-19 block is one the loads read: 8 bytes (a handle without a sound), or 68 bytes and
// a terminated name of the length it gives. Else why not.
const char* CheckSoundSaveBlock(std::span<const uint8_t> block);

// The slot holding the exact name: the saved slot when it still does, else the first; 802 when none.
int32_t FindLoadedSoundByName(const std::string& name, int32_t savedIndex);
// The first channel in [first, end) that is free, else -1.
int32_t FindFreeSoundChannel(int32_t first, int32_t end);
// The first busy channel in [first, end) whose priority is below the given one, else -1.
int32_t FindLowerPriorityChannel(int32_t priority, int32_t first, int32_t end);

// Every table, flag and the record of plays back to the state before start-up.
void ResetSoundSystem();

}  // namespace kov::sound
