// What the OpenAL sound device and music player share inside the backend.
#pragma once

#define AL_ALEXT_PROTOTYPES 1
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/music.h"
#include "platform/sound.h"

namespace kov::platform::openal {

// The game's axes (x right, y down, z forward) turned into OpenAL's (x right, y up, z backward): a half
// turn about x, so that handedness and elevation both stay true.
// A component that is not a finite number becomes 0: OpenAL is never given one.
inline void ToAl(const SoundVector& v, ALfloat out[3]) {
    auto finite = [](float f) { return std::isfinite(f) ? f : 0.0f; };
    out[0] = finite(v.x);
    out[1] = -finite(v.y);
    out[2] = -finite(v.z);
}

class OpenAlSoundDevice final : public SoundDevice {
public:
    explicit OpenAlSoundDevice(ALCdevice* device);
    ~OpenAlSoundDevice() override;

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

private:
    struct Buffer {
        ALuint name = 0;  // 0 for a buffer of no frames, which OpenAL is never given
        PcmFormat format;
        bool positional = false;
        int32_t frequency = kOriginalFrequency;
    };
    struct Voice {
        ALuint source = 0;
        SoundBufferId buffer = 0;
        int32_t frequency = 0;
        int32_t sampleRate = 0;
        bool positional = false;
        bool stereo = false;
    };
    Voice* Find(SoundVoiceId voice);
    const Voice* Find(SoundVoiceId voice) const;
    bool Connected() const;
    void ApplySend(ALuint source, float mix);
    void ReleaseEffects();
    // Makes the pool of sources, as many as the device mixes at once, when the output opens.
    void MakeSourcePool();
    // Stops the source, empties it and puts it back in the pool.
    void ReturnSource(ALuint source);

    ALCdevice* device_;
    bool open_ = false;
    bool efx_ = false;
    bool eaxReverb_ = false;
    bool stereoAngles_ = false;
    ALuint slot_ = 0;
    ALuint effect_ = 0;
    ALuint sendFilter_ = 0;
    int32_t monoSources_ = 0;
    // Every source is made once, when the output opens, and lent to one voice at a time.
    std::vector<ALuint> sources_;
    std::vector<ALuint> freeSources_;
    // The last orientation OpenAL took: front then up, in its axes.
    ALfloat orientation_[6] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
    std::map<SoundBufferId, Buffer> buffers_;
    std::map<SoundVoiceId, Voice> voices_;
    uint32_t nextId_ = 1;
};

// Streams one track at a time from its file through a source of its own, refilled by a thread.
class OpenAlMusicPlayer final : public MusicPlayer {
public:
    explicit OpenAlMusicPlayer(FileSystem& files);
    ~OpenAlMusicPlayer() override;

    int32_t TrackCount() override;
    int64_t TrackLength(int32_t track) override;
    bool Play(int32_t track, int64_t fromMilliseconds, int64_t toMilliseconds) override;
    void Stop() override;
    bool IsPlaying() const override;
    void SetVolume(int32_t volume) override;
    int32_t Volume() const override;
    void SetNoticeFunction(std::function<void(const MusicNotice&)> notice) override;

    struct Stream;

private:
    void Run();
    void StopLocked();
    // Refills the played buffers; false when the stream has ended (or failed) and drained.
    bool Refill(std::unique_lock<std::mutex>& lock);

    FileSystem& files_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::unique_ptr<Stream> stream_;
    ALuint source_ = 0;
    ALuint buffers_[4] = {};
    int32_t volume_ = 127;
    bool quit_ = false;
    std::function<void(const MusicNotice&)> notice_;
    std::thread thread_;
};

}  // namespace kov::platform::openal
