// Sound output: buffers of PCM samples, voices that play them once or looped with an attenuation, a pan
// and a frequency, positions around one listener with Doppler, and a reverb environment with a send mix
// per voice.
//
// Units are the game's: attenuations and pans in hundredths of a decibel, frequencies in Hz, byte
// offsets into the sample data. Positions, velocities and directions are in the game's own axes
// (x right, y down, z forward; world units), which a backend turns into its own. The device does no
// distance fall-off of its own: the game sets each voice's level itself and uses positions for
// direction and Doppler only. Main thread only.
#pragma once

#include <cstdint>
#include <span>

namespace kov::platform {

// Sample layout of a buffer: 8-bit samples are unsigned, 16-bit samples signed little-endian;
// channels interleaved.
struct PcmFormat {
    int32_t channels = 1;        // 1 or 2
    int32_t bitsPerSample = 16;  // 8 or 16
    int32_t sampleRate = 22050;  // Hz
    int32_t BlockAlign() const { return channels * bitsPerSample / 8; }
    int32_t BytesPerSecond() const { return sampleRate * BlockAlign(); }
    friend bool operator==(const PcmFormat&, const PcmFormat&) = default;
};

// Handles of buffers and voices; 0 is none.
using SoundBufferId = uint32_t;
using SoundVoiceId = uint32_t;

inline constexpr int32_t kSilentAttenuation = -10000;  // hundredths of a decibel
inline constexpr int32_t kMaxPanAttenuation = 10000;
// A frequency of 0 gives the buffer's own sample rate back.
inline constexpr int32_t kOriginalFrequency = 0;
// A reverb mix of this leaves the send to the device's own default.
inline constexpr float kDefaultReverbMix = -1.0f;

struct SoundDeviceCaps {
    int32_t maxHardwareBuffers = 0;   // voices the device mixes at once
    int32_t freeHardwareBuffers = 0;  // of those, not in use now
    int32_t free3DBuffers = 0;        // voices that can still be placed in 3D
    bool reverb = false;              // SetReverb and SetReverbMix take effect
    bool voiceManager = false;        // the device shares its voices out by itself
};

struct SoundVector {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    friend bool operator==(const SoundVector&, const SoundVector&) = default;
};

struct SoundListener {
    SoundVector position;
    SoundVector velocity;  // world units a second
    SoundVector front{0.0f, 0.0f, 1.0f};
    SoundVector top{0.0f, -1.0f, 0.0f};  // up, in the game's axes
    float metresPerUnit = 0.001f;        // scales velocities against the speed of sound
    float dopplerFactor = 1.0f;
    friend bool operator==(const SoundListener&, const SoundListener&) = default;
};

// One reverb environment: the number of the environment (0..25, from generic to psychotic: the order
// of the classic hardware reverb presets), its volume 0..1, its decay time in seconds and its damping
// 0..2 (1 natural, lower brighter, higher duller).
struct ReverbPreset {
    uint32_t environment = 0;
    float volume = 0.0f;
    float decayTime = 0.0f;
    float damping = 0.0f;
    friend bool operator==(const ReverbPreset&, const ReverbPreset&) = default;
};

enum class VoiceStatus {
    Playing,
    Stopped,  // never started, stopped, or came to its end
    Lost,     // the device went away; the voice can only be released
};

class SoundDevice {
public:
    virtual ~SoundDevice() = default;

    // Opens the output; false when no output can be had (the game then runs without sound).
    virtual bool Open() = 0;
    // Releases every voice and buffer, then the output.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual SoundDeviceCaps Caps() const = 0;

    // A buffer holding a copy of the samples (whole sample frames; a trailing partial frame is dropped;
    // a buffer of no frames is made, and its voices end as soon as they are played);
    // 0 when the format is not one of the above or the device refuses. A positional buffer's voices can
    // be placed in 3D; only mono buffers can be.
    virtual SoundBufferId CreateBuffer(const PcmFormat& format, std::span<const uint8_t> samples,
                                       bool positional) = 0;
    virtual void ReleaseBuffer(SoundBufferId buffer) = 0;
    // The frequency new voices of the buffer start with; kOriginalFrequency for the sample rate.
    virtual bool SetBufferFrequency(SoundBufferId buffer, int32_t hertz) = 0;
    // The frequency new voices start with; 0 for an unknown buffer.
    virtual int32_t BufferFrequency(SoundBufferId buffer) const = 0;

    // A voice of the buffer: the samples are shared, never copied. Starts stopped at offset 0, centred,
    // at full level, at the buffer's frequency, with the default reverb mix. 0 when none can be had.
    virtual SoundVoiceId CreateVoice(SoundBufferId buffer) = 0;
    // Stops and forgets the voice. Releasing a buffer releases its voices.
    virtual void ReleaseVoice(SoundVoiceId voice) = 0;
    // Plays from the current offset; a looping voice plays until stopped.
    virtual bool Play(SoundVoiceId voice, bool loop) = 0;
    // Stops and keeps the offset, so that Play goes on from there.
    virtual bool Stop(SoundVoiceId voice) = 0;
    virtual VoiceStatus Status(SoundVoiceId voice) = 0;
    // -10000 (silent) .. 0 (the samples' own level).
    virtual bool SetAttenuation(SoundVoiceId voice, int32_t hundredthsOfDecibel) = 0;
    // -10000 .. 10000: the attenuation of the right (negative) or left (positive) side.
    virtual bool SetPan(SoundVoiceId voice, int32_t hundredthsOfDecibel) = 0;
    virtual bool SetFrequency(SoundVoiceId voice, int32_t hertz) = 0;
    // The voice's frequency in Hz, 0 for an unknown voice.
    virtual int32_t Frequency(SoundVoiceId voice) const = 0;
    virtual bool SetPlayOffset(SoundVoiceId voice, uint32_t byteOffset) = 0;
    virtual bool PlayOffset(SoundVoiceId voice, uint32_t& byteOffset) = 0;
    // Whether the voice can be placed in 3D (its buffer is positional).
    virtual bool IsPositional(SoundVoiceId voice) const = 0;
    // Places a positional voice relative to the listener's position (takes effect at Commit).
    virtual bool SetPosition(SoundVoiceId voice, const SoundVector& position) = 0;
    // 0..1, or kDefaultReverbMix.
    virtual bool SetReverbMix(SoundVoiceId voice, float mix) = 0;

    // The level of everything, -10000..0.
    virtual bool SetMasterAttenuation(int32_t hundredthsOfDecibel) = 0;
    // Takes effect at Commit.
    virtual void SetListener(const SoundListener& listener) = 0;
    virtual bool SetReverb(const ReverbPreset& preset) = 0;
    // Applies the positions and the listener set since the last commit together.
    virtual void Commit() = 0;
};

// 10^(hundredths / 2000), the linear gain of an attenuation; 0 at or below -10000.
float GainFromAttenuation(int32_t hundredthsOfDecibel);

}  // namespace kov::platform
