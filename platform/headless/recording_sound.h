// The sound device without an output: it mixes nothing, keeps what it is told about every buffer and
// voice, and records each call as a line of text. Voices move through their samples only when time is
// advanced (by Advance, or by a clock it was given), so tests decide when a one-shot sound ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/sound.h"

namespace kov::platform {

class RecordingSoundDevice final : public SoundDevice {
public:
    // Lines beyond this are only counted, so that a long run cannot fill memory.
    static constexpr size_t kMaxRecordedCalls = 100000;

    struct Buffer {
        PcmFormat format;
        uint32_t bytes = 0;
        bool positional = false;
        int32_t frequency = kOriginalFrequency;
    };
    struct Voice {
        SoundBufferId buffer = 0;
        bool playing = false;
        bool looping = false;
        bool lost = false;
        int32_t attenuation = 0;
        int32_t pan = 0;
        int32_t frequency = 0;  // Hz
        double offset = 0.0;    // sample frames played
        SoundVector position;
        float reverbMix = kDefaultReverbMix;
    };

    // A clock (may be null) whose milliseconds advance the voices each time a status is asked.
    explicit RecordingSoundDevice(Clock* clock = nullptr);

    bool Open() override;
    void Close() override;
    bool IsOpen() const override { return open_; }
    SoundDeviceCaps Caps() const override;

    SoundBufferId CreateBuffer(const PcmFormat& format, std::span<const uint8_t> samples,
                               bool positional) override;
    void ReleaseBuffer(SoundBufferId buffer) override;
    bool SetBufferFrequency(SoundBufferId buffer, int32_t hertz) override;
    int32_t BufferFrequency(SoundBufferId buffer) const override;

    SoundVoiceId CreateVoice(SoundBufferId buffer) override;
    void ReleaseVoice(SoundVoiceId voice) override;
    bool Play(SoundVoiceId voice, bool loop) override;
    bool Stop(SoundVoiceId voice) override;
    VoiceStatus Status(SoundVoiceId voice) override;
    bool SetAttenuation(SoundVoiceId voice, int32_t hundredthsOfDecibel) override;
    bool SetPan(SoundVoiceId voice, int32_t hundredthsOfDecibel) override;
    bool SetFrequency(SoundVoiceId voice, int32_t hertz) override;
    int32_t Frequency(SoundVoiceId voice) const override;
    bool SetPlayOffset(SoundVoiceId voice, uint32_t byteOffset) override;
    bool PlayOffset(SoundVoiceId voice, uint32_t& byteOffset) override;
    bool IsPositional(SoundVoiceId voice) const override;
    bool SetPosition(SoundVoiceId voice, const SoundVector& position) override;
    bool SetReverbMix(SoundVoiceId voice, float mix) override;

    bool SetMasterAttenuation(int32_t hundredthsOfDecibel) override;
    void SetListener(const SoundListener& listener) override;
    bool SetReverb(const ReverbPreset& preset) override;
    void Commit() override;

    // ---- For tests ----

    // Moves every playing voice on by that much time at its frequency; a one-shot voice that reaches
    // the end of its samples stops there, a looping one wraps.
    void Advance(uint32_t milliseconds);
    // What Caps answers (the free counts go down as voices are made). By default the device offers
    // 256 voices, all placeable in 3D, and reverb.
    void SetCaps(const SoundDeviceCaps& caps) { caps_ = caps; }
    void FailNextOpen() { failOpen_ = true; }
    // The next count calls of CreateVoice fail.
    void FailNextVoices(int count) { failVoices_ = count; }
    // Every voice reports Lost until released, as when a device goes away.
    void LoseAllVoices();

    // The recorded lines, e.g. "Play 3 loop", "SetPosition 3 100 0 -200", "Commit", in order.
    const std::vector<std::string>& Calls() const { return calls_; }
    size_t CallCount() const { return callCount_; }
    void ClearCalls();
    // Off: nothing more is recorded (a benchmark's many frames).
    void SetRecording(bool on) { recording_ = on; }

    const Voice* FindVoice(SoundVoiceId voice) const;
    const Buffer* FindBuffer(SoundBufferId buffer) const;
    size_t VoiceCount() const { return voices_.size(); }
    size_t BufferCount() const { return buffers_.size(); }
    size_t PlayingVoiceCount() const;
    int32_t MasterAttenuation() const { return master_; }
    const SoundListener& Listener() const { return listener_; }
    const ReverbPreset& Reverb() const { return reverb_; }

private:
    void Record(std::string line);
    Voice* Find(SoundVoiceId voice);
    void FollowClock();
    void AdvanceVoice(Voice& voice, double seconds);

    Clock* clock_;
    uint32_t lastClock_ = 0;
    bool open_ = false;
    bool failOpen_ = false;
    int failVoices_ = 0;
    SoundDeviceCaps caps_;
    std::map<SoundBufferId, Buffer> buffers_;
    std::map<SoundVoiceId, Voice> voices_;
    uint32_t nextId_ = 1;
    int32_t master_ = 0;
    SoundListener listener_;
    ReverbPreset reverb_;
    std::vector<std::string> calls_;
    size_t callCount_ = 0;
    bool recording_ = true;
};

}  // namespace kov::platform
