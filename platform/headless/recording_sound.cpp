/*
 * Simulates a sound device without output: a buffer keeps its format and byte count, a voice its
 * play position in frames, and accepted calls are logged as text. Time is caught up lazily: Play,
 * Stop, SetFrequency, Status and PlayOffset call FollowClock, which moves all voices on by the
 * clock time passed since the last look. Without a clock, play time passes only through Advance.
 * There is no lock here, so calls from several threads need outside ordering.
 */
#include "platform/headless/recording_sound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace kov::platform {
namespace {

// The arguments must match the format's types, as with printf. A line longer than 159 characters
// is cut, not overrun.
std::string Format(const char* format, auto... values) {
    char line[160];
    std::snprintf(line, sizeof line, format, values...);
    return line;
}

// Positions print as whole units: what the game sets are whole world units.
long Whole(float v) {
    // Rounds halves away from zero, so -2.5 prints as -3; the long result is why the formats use
    // %ld.
    return std::lround(v);
}

bool ValidFormat(const PcmFormat& f) {
    return (f.channels == 1 || f.channels == 2) && (f.bitsPerSample == 8 || f.bitsPerSample == 16) &&
           f.sampleRate > 0;
}

}  // namespace

// The clock may be null and is kept as a plain pointer, so it must outlive the device.
RecordingSoundDevice::RecordingSoundDevice(Clock* clock) : clock_(clock) {
    caps_.maxHardwareBuffers = 256;
    caps_.freeHardwareBuffers = 256;
    caps_.free3DBuffers = 256;
    caps_.reverb = true;
}

void RecordingSoundDevice::Record(std::string line) {
    // Counts even when recording is off or the log is full, so the count can exceed the lines
    // kept.
    ++callCount_;
    if (recording_ && calls_.size() < kMaxRecordedCalls) calls_.push_back(std::move(line));
}

void RecordingSoundDevice::ClearCalls() {
    calls_.clear();
    callCount_ = 0;
}

bool RecordingSoundDevice::Open() {
    if (failOpen_) {
        // The failure is used up by one call, so a retry succeeds.
        failOpen_ = false;
        Record("Open failed");
        return false;
    }
    open_ = true;
    // Starts the measuring here, so time before the opening is not charged to the first voices.
    if (clock_) lastClock_ = clock_->Milliseconds();
    Record("Open");
    return true;
}

void RecordingSoundDevice::Close() {
    voices_.clear();
    buffers_.clear();
    // nextId_ is not reset, so an id kept from before a Close does not name something made after a
    // reopen.
    open_ = false;
    Record("Close");
}

SoundDeviceCaps RecordingSoundDevice::Caps() const {
    SoundDeviceCaps caps = caps_;
    // Each voice takes one from both free counts, even a lost one until it is released: 256 with
    // 10 voices gives 246. These numbers are only reported; CreateVoice does not check them.
    const int32_t used = static_cast<int32_t>(voices_.size());
    caps.freeHardwareBuffers = std::max(0, caps.freeHardwareBuffers - used);
    caps.free3DBuffers = std::max(0, caps.free3DBuffers - used);
    return caps;
}

SoundBufferId RecordingSoundDevice::CreateBuffer(const PcmFormat& format, std::span<const uint8_t> samples,
                                                 bool positional) {
    if (!open_ || !ValidFormat(format)) {
        Record("CreateBuffer refused");
        return 0;
    }
    const SoundBufferId id = nextId_++;
    Buffer& buffer = buffers_[id];
    buffer.format = format;
    // Cuts a trailing partial frame: with 4-byte frames, 10 bytes count as 8.
    buffer.bytes = static_cast<uint32_t>(samples.size() - samples.size() % format.BlockAlign());
    // A positional request for stereo still succeeds but gives a plain buffer, whose voices then
    // refuse SetPosition.
    buffer.positional = positional && format.channels == 1;
    Record(Format("CreateBuffer %u %dx%d %dHz %u%s", id, format.channels, format.bitsPerSample,
                  format.sampleRate, buffer.bytes, buffer.positional ? " 3d" : ""));
    return id;
}

void RecordingSoundDevice::ReleaseBuffer(SoundBufferId buffer) {
    if (buffers_.erase(buffer) == 0) return;
    // Voices must go with their buffer, as other methods look it up with buffers_.at, which throws
    // on a missing id.
    std::erase_if(voices_, [buffer](const auto& entry) { return entry.second.buffer == buffer; });
    Record(Format("ReleaseBuffer %u", buffer));
}

bool RecordingSoundDevice::SetBufferFrequency(SoundBufferId buffer, int32_t hertz) {
    auto found = buffers_.find(buffer);
    if (found == buffers_.end() || hertz < 0) return false;
    // Reaches only voices created later; existing ones hold their own copy of the rate.
    found->second.frequency = hertz;
    Record(Format("SetBufferFrequency %u %d", buffer, hertz));
    return true;
}

int32_t RecordingSoundDevice::BufferFrequency(SoundBufferId buffer) const {
    auto found = buffers_.find(buffer);
    if (found == buffers_.end()) return 0;
    const Buffer& b = found->second;
    return b.frequency == kOriginalFrequency ? b.format.sampleRate : b.frequency;
}

SoundVoiceId RecordingSoundDevice::CreateVoice(SoundBufferId buffer) {
    auto found = buffers_.find(buffer);
    if (found == buffers_.end() || failVoices_ > 0) {
        // A call with an unknown buffer uses up one of the planned failures as well.
        if (failVoices_ > 0) --failVoices_;
        Record(Format("CreateVoice of %u failed", buffer));
        return 0;
    }
    const SoundVoiceId id = nextId_++;
    Voice& voice = voices_[id];
    voice.buffer = buffer;
    voice.frequency = BufferFrequency(buffer);
    Record(Format("CreateVoice %u of %u", id, buffer));
    return id;
}

void RecordingSoundDevice::ReleaseVoice(SoundVoiceId voice) {
    if (voices_.erase(voice) == 0) return;
    Record(Format("ReleaseVoice %u", voice));
}

RecordingSoundDevice::Voice* RecordingSoundDevice::Find(SoundVoiceId voice) {
    auto found = voices_.find(voice);
    return found == voices_.end() ? nullptr : &found->second;
}

const RecordingSoundDevice::Voice* RecordingSoundDevice::FindVoice(SoundVoiceId voice) const {
    auto found = voices_.find(voice);
    return found == voices_.end() ? nullptr : &found->second;
}

const RecordingSoundDevice::Buffer* RecordingSoundDevice::FindBuffer(SoundBufferId buffer) const {
    auto found = buffers_.find(buffer);
    return found == buffers_.end() ? nullptr : &found->second;
}

size_t RecordingSoundDevice::PlayingVoiceCount() const {
    return static_cast<size_t>(std::count_if(voices_.begin(), voices_.end(),
                                             [](const auto& entry) { return entry.second.playing; }));
}

bool RecordingSoundDevice::Play(SoundVoiceId voice, bool loop) {
    Voice* v = Find(voice);
    if (!v || v->lost) return false;
    // Catches up before the voice starts. Otherwise, with the last look at 100 ms and Play at 400
    // ms, the next look would charge 300 ms of silence to the new play.
    FollowClock();
    // A buffer of no frames has nothing to play: the voice ends as it starts.
    v->playing = buffers_.at(v->buffer).bytes != 0;
    v->looping = loop;
    Record(Format("Play %u%s", voice, loop ? " loop" : ""));
    return true;
}

bool RecordingSoundDevice::Stop(SoundVoiceId voice) {
    Voice* v = Find(voice);
    if (!v || v->lost) return false;
    // Brings the offset up to the moment of the stop. The offset is then kept, so a later Play
    // goes on from there.
    FollowClock();
    v->playing = false;
    Record(Format("Stop %u", voice));
    return true;
}

VoiceStatus RecordingSoundDevice::Status(SoundVoiceId voice) {
    // Done before reading the flag, so a voice that ran out since the last look reports Stopped.
    // An unknown id reports Lost.
    FollowClock();
    const Voice* v = Find(voice);
    if (!v || v->lost) return VoiceStatus::Lost;
    return v->playing ? VoiceStatus::Playing : VoiceStatus::Stopped;
}

bool RecordingSoundDevice::SetAttenuation(SoundVoiceId voice, int32_t hundredthsOfDecibel) {
    Voice* v = Find(voice);
    // Values out of range are refused rather than clamped, and leave no line in the log.
    if (!v || v->lost || hundredthsOfDecibel < kSilentAttenuation || hundredthsOfDecibel > 0) return false;
    v->attenuation = hundredthsOfDecibel;
    Record(Format("SetAttenuation %u %d", voice, hundredthsOfDecibel));
    return true;
}

bool RecordingSoundDevice::SetPan(SoundVoiceId voice, int32_t hundredthsOfDecibel) {
    Voice* v = Find(voice);
    if (!v || v->lost || hundredthsOfDecibel < -kMaxPanAttenuation ||
        hundredthsOfDecibel > kMaxPanAttenuation)
        return false;
    v->pan = hundredthsOfDecibel;
    Record(Format("SetPan %u %d", voice, hundredthsOfDecibel));
    return true;
}

bool RecordingSoundDevice::SetFrequency(SoundVoiceId voice, int32_t hertz) {
    Voice* v = Find(voice);
    if (!v || v->lost || hertz < 0) return false;
    // Time already passed must be played at the old rate: 100 ms at 22050 Hz is 2205 frames, even
    // if the rate now halves.
    FollowClock();
    const Buffer& b = buffers_.at(v->buffer);
    // The voice stores the resolved rate, while the log shows the value as passed.
    v->frequency = hertz == kOriginalFrequency ? b.format.sampleRate : hertz;
    Record(Format("SetFrequency %u %d", voice, hertz));
    return true;
}

int32_t RecordingSoundDevice::Frequency(SoundVoiceId voice) const {
    const Voice* v = FindVoice(voice);
    return v ? v->frequency : 0;
}

bool RecordingSoundDevice::SetPlayOffset(SoundVoiceId voice, uint32_t byteOffset) {
    Voice* v = Find(voice);
    if (!v || v->lost) return false;
    const Buffer& b = buffers_.at(v->buffer);
    // The end itself is refused too, so a voice of an empty buffer accepts no offset.
    if (byteOffset >= b.bytes) return false;
    // Integer division rounds down to a frame start: byte 10 with 4-byte frames becomes frame 2.
    v->offset = static_cast<double>(byteOffset / static_cast<uint32_t>(b.format.BlockAlign()));
    Record(Format("SetPlayOffset %u %u", voice, byteOffset));
    return true;
}

bool RecordingSoundDevice::PlayOffset(SoundVoiceId voice, uint32_t& byteOffset) {
    FollowClock();
    Voice* v = Find(voice);
    if (!v || v->lost) return false;
    const Buffer& b = buffers_.at(v->buffer);
    // The fraction is dropped before multiplying, so the result lies on a frame boundary: 2.9
    // frames of 4 bytes give 8. A voice that ran to its end reports the full buffer size.
    byteOffset = static_cast<uint32_t>(v->offset) * static_cast<uint32_t>(b.format.BlockAlign());
    return true;
}

bool RecordingSoundDevice::IsPositional(SoundVoiceId voice) const {
    const Voice* v = FindVoice(voice);
    return v && buffers_.at(v->buffer).positional;
}

bool RecordingSoundDevice::SetPosition(SoundVoiceId voice, const SoundVector& position) {
    Voice* v = Find(voice);
    if (!v || v->lost || !buffers_.at(v->buffer).positional) return false;
    v->position = position;
    Record(
        Format("SetPosition %u %ld %ld %ld", voice, Whole(position.x), Whole(position.y), Whole(position.z)));
    return true;
}

bool RecordingSoundDevice::SetReverbMix(SoundVoiceId voice, float mix) {
    Voice* v = Find(voice);
    if (!v || v->lost) return false;
    v->reverbMix = mix;
    Record(Format("SetReverbMix %u %.3f", voice, static_cast<double>(mix)));
    return true;
}

bool RecordingSoundDevice::SetMasterAttenuation(int32_t hundredthsOfDecibel) {
    if (!open_ || hundredthsOfDecibel < kSilentAttenuation || hundredthsOfDecibel > 0) return false;
    master_ = hundredthsOfDecibel;
    Record(Format("SetMasterAttenuation %d", hundredthsOfDecibel));
    return true;
}

void RecordingSoundDevice::SetListener(const SoundListener& listener) {
    // Kept in full precision; only the log line is rounded.
    listener_ = listener;
    Record(Format("SetListener front %.3f %.3f %.3f top %.3f %.3f %.3f velocity %ld %ld %ld",
                  static_cast<double>(listener.front.x), static_cast<double>(listener.front.y),
                  static_cast<double>(listener.front.z), static_cast<double>(listener.top.x),
                  static_cast<double>(listener.top.y), static_cast<double>(listener.top.z),
                  Whole(listener.velocity.x), Whole(listener.velocity.y), Whole(listener.velocity.z)));
}

bool RecordingSoundDevice::SetReverb(const ReverbPreset& preset) {
    if (!caps_.reverb) return false;
    reverb_ = preset;
    Record(Format("SetReverb %u %.3f %.3f %.3f", preset.environment, static_cast<double>(preset.volume),
                  static_cast<double>(preset.decayTime), static_cast<double>(preset.damping)));
    return true;
}

void RecordingSoundDevice::Commit() {
    Record("Commit");
}

void RecordingSoundDevice::LoseAllVoices() {
    for (auto& [id, voice] : voices_) {
        // Lost voices stay in the map and refuse playing and settings until they are released, but
        // Frequency and IsPositional still answer for them. The loss itself is not logged.
        voice.lost = true;
        voice.playing = false;
    }
}

void RecordingSoundDevice::AdvanceVoice(Voice& voice, double seconds) {
    if (!voice.playing) return;
    const Buffer& b = buffers_.at(voice.buffer);
    const double frames = static_cast<double>(b.bytes / static_cast<uint32_t>(b.format.BlockAlign()));
    // Offsets are fractional frames, so many short steps do not lose the parts of a frame between
    // them.
    voice.offset += seconds * voice.frequency;
    if (voice.offset < frames) return;
    if (voice.looping && frames > 0) {
        // With 100 frames, an offset of 90 moved on by 25 gives 115: a looping voice wraps to 15,
        // another stops at 100. The remainder also handles a step longer than several loops.
        voice.offset = std::fmod(voice.offset, frames);
    } else {
        voice.offset = frames;
        voice.playing = false;
    }
}

void RecordingSoundDevice::Advance(uint32_t milliseconds) {
    // Does not touch lastClock_, so time added by hand comes on top of what the clock reports.
    for (auto& [id, voice] : voices_) AdvanceVoice(voice, milliseconds / 1000.0);
}

void RecordingSoundDevice::FollowClock() {
    if (!clock_) return;
    const uint32_t now = clock_->Milliseconds();
    // Unsigned subtraction stays right when the millisecond counter wraps: from 4294967290 to 4 is
    // 10.
    const uint32_t elapsed = now - lastClock_;
    lastClock_ = now;
    if (elapsed > 0) Advance(elapsed);
}

}  // namespace kov::platform
