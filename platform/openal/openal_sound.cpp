// The sound device on OpenAL Soft: a buffer per loaded sound, a pool of sources made when the output
// opens and lent one to a voice, one auxiliary effect slot holding the reverb, and the listener at the
// origin of positions the game gives relative to it.
#include <AL/efx-presets.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/openal/openal_audio.h"
#include "platform/openal/openal_internal.h"

namespace kov::platform {

// Brings up OpenAL on the system's default output and plays loaded samples through it. Start opens
// the device and makes its context current before it builds the sound device and the music player,
// because both work through OpenAL calls. A sound passes from CreateBuffer into an OpenAL buffer,
// and CreateVoice then attaches that buffer to a source taken from the free list. Further calls
// look the voice up by its id and set that source directly. ReleaseVoice or ReleaseBuffer hands
// the source back. Parts owns all of it, and its destructor also cleans up after a Start that
// fails halfway.
struct OpenAlAudio::Parts {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    std::string name;
    std::unique_ptr<openal::OpenAlSoundDevice> sound;
    std::unique_ptr<openal::OpenAlMusicPlayer> music;

    ~Parts() {
        // The music thread stops first; then the sound's sources and buffers go, then the context.
        music.reset();
        sound.reset();
        if (context) {
            // A context must not be current when it is destroyed, so it is released from that role
            // first.
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(context);
        }
        // Comes last, since a device cannot be closed while it still has a context.
        if (device) alcCloseDevice(device);
    }
};

// Returns null and fills error on failure. Parts holds each handle as soon as it exists, so an
// early return frees exactly what was made up to then.
std::unique_ptr<OpenAlAudio> OpenAlAudio::Start(FileSystem& files, std::string& error) {
    auto parts = std::make_unique<Parts>();
    parts->device = alcOpenDevice(nullptr);
    if (!parts->device) {
        error = "OpenAL cannot open an output device";
        return nullptr;
    }
    // Two sends are plenty: the game uses one, for its reverb. Many sounds at once are limited rather
    // than clipped.
    const ALCint attributes[] = {ALC_MAX_AUXILIARY_SENDS, 2, ALC_OUTPUT_LIMITER_SOFT, ALC_TRUE, 0};
    parts->context = alcCreateContext(parts->device, attributes);
    if (!parts->context || alcMakeContextCurrent(parts->context) != ALC_TRUE) {
        error = "OpenAL cannot make a context on its output device";
        return nullptr;
    }
    const ALCchar* name = nullptr;
    if (alcIsExtensionPresent(parts->device, "ALC_ENUMERATE_ALL_EXT"))
        name = alcGetString(parts->device, ALC_ALL_DEVICES_SPECIFIER);
    // Reached when the extension is absent or its query gave nothing. If this also gives null, the
    // name stays empty.
    if (!name) name = alcGetString(parts->device, ALC_DEVICE_SPECIFIER);
    parts->name = name ? name : "";
    // The game does its own fall-off with distance; positions give direction and Doppler only.
    alDistanceModel(AL_NONE);
    // The constructor asks for a context extension, so the context has to be current by now.
    parts->sound = std::make_unique<openal::OpenAlSoundDevice>(parts->device);
    parts->music = std::make_unique<openal::OpenAlMusicPlayer>(files);
    return std::unique_ptr<OpenAlAudio>(new OpenAlAudio(std::move(parts)));
}

OpenAlAudio::OpenAlAudio(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
OpenAlAudio::~OpenAlAudio() = default;

// The reference lasts as long as this object. Start builds both services before it creates an
// OpenAlAudio, so the pointer is set.
SoundDevice& OpenAlAudio::SoundService() {
    return *parts_->sound;
}

MusicPlayer& OpenAlAudio::MusicService() {
    return *parts_->music;
}

const std::string& OpenAlAudio::DeviceName() const {
    return parts_->name;
}

namespace openal {
namespace {

// The environments in the order of their numbers.
const EFXEAXREVERBPROPERTIES kEnvironments[] = {
    EFX_REVERB_PRESET_GENERIC,    EFX_REVERB_PRESET_PADDEDCELL,    EFX_REVERB_PRESET_ROOM,
    EFX_REVERB_PRESET_BATHROOM,   EFX_REVERB_PRESET_LIVINGROOM,    EFX_REVERB_PRESET_STONEROOM,
    EFX_REVERB_PRESET_AUDITORIUM, EFX_REVERB_PRESET_CONCERTHALL,   EFX_REVERB_PRESET_CAVE,
    EFX_REVERB_PRESET_ARENA,      EFX_REVERB_PRESET_HANGAR,        EFX_REVERB_PRESET_CARPETEDHALLWAY,
    EFX_REVERB_PRESET_HALLWAY,    EFX_REVERB_PRESET_STONECORRIDOR, EFX_REVERB_PRESET_ALLEY,
    EFX_REVERB_PRESET_FOREST,     EFX_REVERB_PRESET_CITY,          EFX_REVERB_PRESET_MOUNTAINS,
    EFX_REVERB_PRESET_QUARRY,     EFX_REVERB_PRESET_PLAIN,         EFX_REVERB_PRESET_PARKINGLOT,
    EFX_REVERB_PRESET_SEWERPIPE,  EFX_REVERB_PRESET_UNDERWATER,    EFX_REVERB_PRESET_DRUGGED,
    EFX_REVERB_PRESET_DIZZY,      EFX_REVERB_PRESET_PSYCHOTIC,
};

// The speed of sound in metres a second.
constexpr float kSpeedOfSound = 343.3f;

// Expects a format that ValidFormat accepted: a channel count other than 1 is taken as stereo and
// a sample size other than 8 as 16 bits.
ALenum AlFormat(const PcmFormat& f) {
    if (f.channels == 1) return f.bitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
    return f.bitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

// Admits just the four layouts AlFormat can name, and a positive rate, because voices later divide
// by it.
bool ValidFormat(const PcmFormat& f) {
    return (f.channels == 1 || f.channels == 2) && (f.bitsPerSample == 8 || f.bitsPerSample == 16) &&
           f.sampleRate > 0;
}

// alGetError also clears the error it returns. The methods here therefore call it once before
// their work, to drop an older error, and then use NoError to judge their own calls alone.
bool NoError() {
    return alGetError() == AL_NO_ERROR;
}

// The direction that gives a pan's balance: the side opposite the pan is attenuated by it, and the two
// gains make a constant-power pair whose angle becomes the azimuth, -pi/2 (left) .. pi/2 (right).
float PanAzimuth(int32_t pan) {
    // The sign of the pan picks the side, its size the loss. With a loss that leaves gain 0.5 on
    // the left, atan2(1, 0.5) is 1.107; less pi/4 and doubled, that is 0.64 radians, about 37
    // degrees to the right. Pan 0 leaves both gains at 1 and gives azimuth 0.
    const float quieter = GainFromAttenuation(-std::abs(pan));
    const float left = pan > 0 ? quieter : 1.0f;
    const float right = pan < 0 ? quieter : 1.0f;
    return (std::atan2(right, left) - std::numbers::pi_v<float> / 4.0f) * 2.0f;
}

bool Finite(const SoundVector& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Tells whether front and up span a plane, which an orientation needs. Neither has to be of unit
// length, and they need not be perpendicular.
bool UsableOrientation(const SoundVector& front, const SoundVector& up) {
    if (!Finite(front) || !Finite(up)) return false;
    // Doubles keep the products of large or tiny float components from overflowing or vanishing.
    const double fx = front.x, fy = front.y, fz = front.z, ux = up.x, uy = up.y, uz = up.z;
    const double cx = fy * uz - fz * uy, cy = fz * ux - fx * uz, cz = fx * uy - fy * ux;
    const double f2 = fx * fx + fy * fy + fz * fz, u2 = ux * ux + uy * uy + uz * uz;
    // Parallel or zero vectors have a cross product of no length against their own lengths.
    return f2 > 0.0 && u2 > 0.0 && cx * cx + cy * cy + cz * cz > 1e-12 * f2 * u2;
}

}  // namespace

OpenAlSoundDevice::OpenAlSoundDevice(ALCdevice* device) : device_(device) {
    ALCint mono = 0;
    // The count belongs to the context made on this device. With 256 mono sources reported, the
    // pool may grow to 255.
    alcGetIntegerv(device_, ALC_MONO_SOURCES, 1, &mono);
    // One source stays for the music stream.
    monoSources_ = std::max(0, mono - 1);
    efx_ = alcIsExtensionPresent(device_, "ALC_EXT_EFX") == ALC_TRUE;
    stereoAngles_ = alIsExtensionPresent("AL_EXT_STEREO_ANGLES") == AL_TRUE;
}

OpenAlSoundDevice::~OpenAlSoundDevice() {
    Close();
}

// Makes the source pool, then tries for reverb. Missing effects don't fail the call: slot_ stays
// 0, and ApplySend, SetReverb and Caps all take that as having no reverb. A second call while open
// changes nothing.
bool OpenAlSoundDevice::Open() {
    if (open_) return true;
    alGetError();
    open_ = true;
    MakeSourcePool();
    if (!efx_) return true;
    alGenAuxiliaryEffectSlots(1, &slot_);
    alGenEffects(1, &effect_);
    alGenFilters(1, &sendFilter_);
    // The pool reads the error of a refused source itself, so an error found here comes from the
    // three effect objects.
    if (!NoError()) {
        ReleaseEffects();
        return true;
    }
    alEffecti(effect_, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
    // Reading the result also clears a refusal of the EAX type, so the check further down judges
    // the plain reverb and the filter only.
    eaxReverb_ = NoError();
    if (!eaxReverb_) alEffecti(effect_, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
    alFilteri(sendFilter_, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
    if (!NoError()) ReleaseEffects();
    return true;
}

// Also runs on a half-made set, so each name is tested before use. Zeroing the names makes a
// repeated call harmless and marks the reverb as absent.
void OpenAlSoundDevice::ReleaseEffects() {
    if (slot_) {
        // The slot lets go of the effect before either is deleted.
        alAuxiliaryEffectSloti(slot_, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
        alDeleteAuxiliaryEffectSlots(1, &slot_);
    }
    if (effect_) alDeleteEffects(1, &effect_);
    if (sendFilter_) alDeleteFilters(1, &sendFilter_);
    slot_ = effect_ = sendFilter_ = 0;
    alGetError();
}

// Leaves sources_ holding the pool's names for deletion and freeSources_ holding those not lent
// out.
void OpenAlSoundDevice::MakeSourcePool() {
    sources_.clear();
    freeSources_.clear();
    // As many as the device offers; one it refuses ends the pool there.
    for (int32_t i = 0; i < monoSources_; ++i) {
        ALuint source = 0;
        alGetError();
        alGenSources(1, &source);
        if (!NoError()) break;
        sources_.push_back(source);
    }
    // Lent from the back: the first made goes out first.
    freeSources_.assign(sources_.rbegin(), sources_.rend());
}

// The caller must drop the voice that held the source, or two voices could end up sharing it.
// Gain, pitch and position are left as they are, since CreateVoice sets them again.
void OpenAlSoundDevice::ReturnSource(ALuint source) {
    alSourceStop(source);
    // Detaching the buffer matters to ReleaseBuffer: OpenAL refuses to delete a buffer that a
    // source still holds. The stop comes first because a playing source cannot change its buffer.
    alSourcei(source, AL_BUFFER, 0);
    alGetError();
    freeSources_.push_back(source);
}

// Sources go before buffers and before the effect slot, because OpenAL will not delete either
// while a source uses it. Voice and buffer ids given out earlier are unknown afterwards. Calling
// it when nothing is open does no harm, as the destructor may do.
void OpenAlSoundDevice::Close() {
    for (auto& [id, voice] : voices_) alSourceStop(voice.source);
    voices_.clear();
    if (!sources_.empty()) alDeleteSources(static_cast<ALsizei>(sources_.size()), sources_.data());
    sources_.clear();
    freeSources_.clear();
    // A buffer without sample data has name 0, so there is nothing to delete for it.
    for (auto& [id, buffer] : buffers_)
        if (buffer.name) alDeleteBuffers(1, &buffer.name);
    buffers_.clear();
    ReleaseEffects();
    open_ = false;
}

// Before Open the numbers are an estimate from the device's mono source count. Afterwards they are
// exact: a pool of 255 with 5 voices alive reports 255 and 250.
SoundDeviceCaps OpenAlSoundDevice::Caps() const {
    SoundDeviceCaps caps;
    // Once open, the pool is what can be mixed at once.
    caps.maxHardwareBuffers = open_ ? static_cast<int32_t>(sources_.size()) : monoSources_;
    caps.freeHardwareBuffers = open_ ? static_cast<int32_t>(freeSources_.size()) : monoSources_;
    caps.free3DBuffers = caps.freeHardwareBuffers;
    caps.reverb = open_ && slot_ != 0;
    return caps;
}

// Without the extension a lost device cannot be noticed, so it counts as connected.
bool OpenAlSoundDevice::Connected() const {
    if (alcIsExtensionPresent(device_, "ALC_EXT_disconnect") != ALC_TRUE) return true;
    ALCint connected = 1;
    alcGetIntegerv(device_, ALC_CONNECTED, 1, &connected);
    return connected != 0;
}

// Returns 0 on failure. Buffers and voices take their ids from the same counter. The positional
// wish is honoured for mono only, because OpenAL does not place stereo buffers in space.
SoundBufferId OpenAlSoundDevice::CreateBuffer(const PcmFormat& format, std::span<const uint8_t> samples,
                                              bool positional) {
    if (!open_ || !ValidFormat(format)) return 0;
    // Cuts off a partial frame at the end: with 4-byte frames, 10 bytes become 8. The format check
    // above comes first so that the frame size is a usable divisor.
    const size_t bytes = samples.size() - samples.size() % static_cast<size_t>(format.BlockAlign());
    // OpenAL takes the size as a signed 32-bit number, so anything larger would wrap in the cast
    // below.
    if (bytes > static_cast<size_t>(INT32_MAX)) return 0;
    Buffer buffer;
    buffer.format = format;
    buffer.positional = positional && format.channels == 1;
    if (bytes == 0) {
        // A sound of no frames: its voices have nothing to play.
        const SoundBufferId id = nextId_++;
        buffers_[id] = buffer;
        return id;
    }
    alGetError();
    alGenBuffers(1, &buffer.name);
    if (!NoError()) return 0;
    alBufferData(buffer.name, AlFormat(format), samples.data(), static_cast<ALsizei>(bytes),
                 format.sampleRate);
    if (!NoError()) {
        alDeleteBuffers(1, &buffer.name);
        return 0;
    }
    const SoundBufferId id = nextId_++;
    buffers_[id] = buffer;
    return id;
}

// Takes every voice of the buffer with it, since a source must let go of the buffer before it can
// be deleted. Those voice ids are unknown from then on.
void OpenAlSoundDevice::ReleaseBuffer(SoundBufferId buffer) {
    auto found = buffers_.find(buffer);
    if (found == buffers_.end()) return;
    for (auto it = voices_.begin(); it != voices_.end();) {
        if (it->second.buffer == buffer) {
            ReturnSource(it->second.source);
            // erase returns the next entry, which keeps the loop valid while it removes voices.
            it = voices_.erase(it);
        } else {
            ++it;
        }
    }
    if (found->second.name) alDeleteBuffers(1, &found->second.name);
    buffers_.erase(found);
}

// Sets the rate that voices made later start with. Voices that already exist keep theirs, because
// CreateVoice copies the value.
bool OpenAlSoundDevice::SetBufferFrequency(SoundBufferId buffer, int32_t hertz) {
    auto found = buffers_.find(buffer);
    if (found == buffers_.end() || hertz < 0) return false;
    found->second.frequency = hertz;
    return true;
}

int32_t OpenAlSoundDevice::BufferFrequency(SoundBufferId buffer) const {
    auto found = buffers_.find(buffer);
    if (found == buffers_.end()) return 0;
    const Buffer& b = found->second;
    return b.frequency == kOriginalFrequency ? b.format.sampleRate : b.frequency;
}

// Sets how strongly a source feeds the reverb. A negative mix removes the filter, so the signal
// enters the slot at full strength; 0 silences the send, and values above 1 count as 1.
void OpenAlSoundDevice::ApplySend(ALuint source, float mix) {
    if (!slot_) return;
    if (mix < 0.0f) {
        alSource3i(source, AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(slot_), 0, AL_FILTER_NULL);
        return;
    }
    // One filter object serves every voice: the source takes over the filter's settings when it is
    // attached, so changing the filter for the next voice leaves earlier ones alone.
    alFilterf(sendFilter_, AL_LOWPASS_GAIN, std::min(mix, 1.0f));
    alFilterf(sendFilter_, AL_LOWPASS_GAINHF, 1.0f);
    alSource3i(source, AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(slot_), 0,
               static_cast<ALint>(sendFilter_));
}

// Returns 0 when the buffer is unknown, the pool is empty or the device is gone. The new voice is
// silent until Play, and it holds its source until it is released, even after the sound has ended.
SoundVoiceId OpenAlSoundDevice::CreateVoice(SoundBufferId buffer) {
    auto found = buffers_.find(buffer);
    if (found == buffers_.end() || freeSources_.empty() || !Connected()) return 0;
    const Buffer& b = found->second;
    Voice voice;
    voice.source = freeSources_.back();
    freeSources_.pop_back();
    alGetError();
    voice.buffer = buffer;
    voice.sampleRate = b.format.sampleRate;
    voice.frequency = BufferFrequency(buffer);
    voice.positional = b.positional;
    voice.stereo = b.format.channels == 2;
    // A lent source starts as a new one would: rewound, not looping, at full gain, centred.
    alSourceRewind(voice.source);
    // For a sound of no frames this is 0, which leaves the source with no buffer.
    alSourcei(voice.source, AL_BUFFER, static_cast<ALint>(b.name));
    alSourcei(voice.source, AL_LOOPING, AL_FALSE);
    alSourcef(voice.source, AL_GAIN, 1.0f);
    // Pitch is the wanted rate over the recorded one: a 22050 Hz sound at 44100 Hz gets 2.0, twice
    // the speed and an octave up.
    alSourcef(voice.source, AL_PITCH,
              static_cast<ALfloat>(voice.frequency) / static_cast<ALfloat>(voice.sampleRate));
    alSourcef(voice.source, AL_ROLLOFF_FACTOR, 0.0f);
    // Plus and minus 30 degrees are the usual stereo places. They are set again here because
    // SetPan may have turned them for the source's previous voice.
    if (stereoAngles_) {
        const ALfloat angles[2] = {std::numbers::pi_v<float> / 6.0f, -std::numbers::pi_v<float> / 6.0f};
        alSourcefv(voice.source, AL_STEREO_ANGLES, angles);
    }
    // Centred on the listener until placed or panned.
    alSourcei(voice.source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(voice.source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    ApplySend(voice.source, kDefaultReverbMix);
    if (!NoError()) {
        // The source goes back to the pool, so a failed attempt doesn't shrink it.
        ReturnSource(voice.source);
        return 0;
    }
    const SoundVoiceId id = nextId_++;
    voices_[id] = voice;
    return id;
}

// Gives null for an unknown or released id. The pointer must not be kept past the release of the
// voice.
OpenAlSoundDevice::Voice* OpenAlSoundDevice::Find(SoundVoiceId voice) {
    auto found = voices_.find(voice);
    return found == voices_.end() ? nullptr : &found->second;
}

const OpenAlSoundDevice::Voice* OpenAlSoundDevice::Find(SoundVoiceId voice) const {
    auto found = voices_.find(voice);
    return found == voices_.end() ? nullptr : &found->second;
}

void OpenAlSoundDevice::ReleaseVoice(SoundVoiceId voice) {
    auto found = voices_.find(voice);
    if (found == voices_.end()) return;
    ReturnSource(found->second.source);
    voices_.erase(found);
}

// Goes on from the offset after Stop has paused the voice. A voice that is still playing starts
// over from the beginning, as alSourcePlay does.
bool OpenAlSoundDevice::Play(SoundVoiceId voice, bool loop) {
    Voice* v = Find(voice);
    if (!v) return false;
    alGetError();
    alSourcei(v->source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    // A sound of no frames plays nothing; its voice stays stopped.
    if (buffers_.at(v->buffer).name != 0) alSourcePlay(v->source);
    return NoError();
}

bool OpenAlSoundDevice::Stop(SoundVoiceId voice) {
    Voice* v = Find(voice);
    if (!v) return false;
    alGetError();
    // A pause keeps the offset, so that a later play goes on from there.
    ALint state = AL_STOPPED;
    alGetSourcei(v->source, AL_SOURCE_STATE, &state);
    // Only a playing source is paused. One that has ended stays stopped, so its next Play starts
    // at the beginning.
    if (state == AL_PLAYING) alSourcePause(v->source);
    return NoError();
}

// Lost covers an unknown id, a disconnected device and a failed query. A paused or not yet started
// source reports Stopped, just like one that has ended.
VoiceStatus OpenAlSoundDevice::Status(SoundVoiceId voice) {
    Voice* v = Find(voice);
    if (!v || !Connected()) return VoiceStatus::Lost;
    ALint state = AL_STOPPED;
    alGetError();
    alGetSourcei(v->source, AL_SOURCE_STATE, &state);
    if (!NoError()) return VoiceStatus::Lost;
    return state == AL_PLAYING ? VoiceStatus::Playing : VoiceStatus::Stopped;
}

bool OpenAlSoundDevice::SetAttenuation(SoundVoiceId voice, int32_t hundredthsOfDecibel) {
    Voice* v = Find(voice);
    if (!v || hundredthsOfDecibel < kSilentAttenuation || hundredthsOfDecibel > 0) return false;
    alGetError();
    alSourcef(v->source, AL_GAIN, GainFromAttenuation(hundredthsOfDecibel));
    return NoError();
}

// Negative values turn the sound left, positive ones right. Only its direction is changed, not the
// source's gain.
bool OpenAlSoundDevice::SetPan(SoundVoiceId voice, int32_t hundredthsOfDecibel) {
    Voice* v = Find(voice);
    if (!v || hundredthsOfDecibel < -kMaxPanAttenuation || hundredthsOfDecibel > kMaxPanAttenuation)
        return false;
    const float azimuth = PanAzimuth(hundredthsOfDecibel);
    alGetError();
    if (v->stereo) {
        // Without the extension a stereo sound cannot be turned. The call still succeeds, and the
        // sound stays centred.
        if (!stereoAngles_) return true;
        // The two channels turn together, counter-clockwise positive.
        const float sixth = std::numbers::pi_v<float> / 6.0f;
        // Subtracting turns both to the right for a positive azimuth: at 37 degrees right, the
        // channels move from 30 and -30 to -7 and -67.
        const ALfloat angles[2] = {sixth - azimuth, -sixth - azimuth};
        alSourcefv(v->source, AL_STEREO_ANGLES, angles);
    } else {
        alSourcei(v->source, AL_SOURCE_RELATIVE, AL_TRUE);
        // A point at distance 1 around the listener, with -z ahead: azimuth 0 is (0, 0, -1), and
        // 37 degrees right is about (0.6, 0, -0.8). Being relative, it ignores where the listener
        // is, until SetPosition turns that off.
        alSource3f(v->source, AL_POSITION, std::sin(azimuth), 0.0f, -std::cos(azimuth));
    }
    return NoError();
}

// Works on this voice alone and may be called while it plays. Frequency afterwards returns the
// resolved rate, not kOriginalFrequency itself.
bool OpenAlSoundDevice::SetFrequency(SoundVoiceId voice, int32_t hertz) {
    Voice* v = Find(voice);
    if (!v || hertz < 0) return false;
    v->frequency = hertz == kOriginalFrequency ? v->sampleRate : hertz;
    alGetError();
    alSourcef(v->source, AL_PITCH, static_cast<ALfloat>(v->frequency) / static_cast<ALfloat>(v->sampleRate));
    return NoError();
}

int32_t OpenAlSoundDevice::Frequency(SoundVoiceId voice) const {
    const Voice* v = Find(voice);
    return v ? v->frequency : 0;
}

// The offset counts bytes of sample data. OpenAL refuses one beyond the end of the buffer, which
// returns false here. On a source that isn't playing it takes effect with the next play.
bool OpenAlSoundDevice::SetPlayOffset(SoundVoiceId voice, uint32_t byteOffset) {
    Voice* v = Find(voice);
    if (!v || byteOffset > static_cast<uint32_t>(INT32_MAX)) return false;
    alGetError();
    alSourcei(v->source, AL_BYTE_OFFSET, static_cast<ALint>(byteOffset));
    return NoError();
}

// byteOffset is written only on success, so the caller's value survives a failure.
bool OpenAlSoundDevice::PlayOffset(SoundVoiceId voice, uint32_t& byteOffset) {
    Voice* v = Find(voice);
    if (!v) return false;
    ALint offset = 0;
    alGetError();
    alGetSourcei(v->source, AL_BYTE_OFFSET, &offset);
    if (!NoError() || offset < 0) return false;
    byteOffset = static_cast<uint32_t>(offset);
    return true;
}

bool OpenAlSoundDevice::IsPositional(SoundVoiceId voice) const {
    const Voice* v = Find(voice);
    return v && v->positional;
}

// Refuses voices whose buffer was not made positional. ToAl turns the game's vector into the three
// floats OpenAL reads.
bool OpenAlSoundDevice::SetPosition(SoundVoiceId voice, const SoundVector& position) {
    Voice* v = Find(voice);
    if (!v || !v->positional) return false;
    ALfloat at[3];
    ToAl(position, at);
    alGetError();
    // The listener stays at the origin, so world offsets from it are positions in its space.
    alSourcei(v->source, AL_SOURCE_RELATIVE, AL_FALSE);
    alSourcefv(v->source, AL_POSITION, at);
    return NoError();
}

bool OpenAlSoundDevice::SetReverbMix(SoundVoiceId voice, float mix) {
    Voice* v = Find(voice);
    if (!v) return false;
    alGetError();
    ApplySend(v->source, mix);
    return NoError();
}

// Uses the listener's gain, which multiplies the gain of each source in the context, so the
// voices' own settings are untouched.
bool OpenAlSoundDevice::SetMasterAttenuation(int32_t hundredthsOfDecibel) {
    if (!open_ || hundredthsOfDecibel < kSilentAttenuation || hundredthsOfDecibel > 0) return false;
    alGetError();
    alListenerf(AL_GAIN, GainFromAttenuation(hundredthsOfDecibel));
    return NoError();
}

void OpenAlSoundDevice::SetListener(const SoundListener& listener) {
    ALfloat at[3];
    ALfloat velocity[3];
    ToAl(listener.position, at);
    ToAl(listener.velocity, velocity);
    alListenerfv(AL_POSITION, at);
    alListenerfv(AL_VELOCITY, velocity);
    // An orientation with a zero, non-finite or parallel front and up has no meaning: the last good
    // one stays.
    if (UsableOrientation(listener.front, listener.top)) {
        ToAl(listener.front, orientation_);
        ToAl(listener.top, orientation_ + 3);
    }
    // Sent on every call, either with the new vectors or with those kept from earlier.
    alListenerfv(AL_ORIENTATION, orientation_);
    // Positions are in game units, so the speed must be in units a second as well: at 0.01 metres
    // per unit it is 34330. A scale of zero or less keeps the previous speed.
    if (listener.metresPerUnit > 0.0f) alSpeedOfSound(kSpeedOfSound / listener.metresPerUnit);
    alDopplerFactor(std::max(0.0f, listener.dopplerFactor));
    alGetError();
}

// Loads an environment's values into the effect, with volume, decay time and damping from the
// preset in place of its own. Returns false without reverb or for an environment number outside
// the table.
bool OpenAlSoundDevice::SetReverb(const ReverbPreset& preset) {
    if (!slot_ || preset.environment >= std::size(kEnvironments)) return false;
    const EFXEAXREVERBPROPERTIES& r = kEnvironments[preset.environment];
    const float gain = std::clamp(preset.volume, 0.0f, 1.0f);
    const float decay = std::clamp(preset.decayTime, 0.1f, 20.0f);
    // Damping 1 keeps the environment's own high-frequency decay; less keeps more highs, more fewer.
    const float hfRatio =
        std::clamp(r.flDecayHFRatio * (2.0f - std::clamp(preset.damping, 0.0f, 2.0f)), 0.1f, 2.0f);
    alGetError();
    if (eaxReverb_) {
        alEffectf(effect_, AL_EAXREVERB_DENSITY, r.flDensity);
        alEffectf(effect_, AL_EAXREVERB_DIFFUSION, r.flDiffusion);
        alEffectf(effect_, AL_EAXREVERB_GAIN, gain);
        alEffectf(effect_, AL_EAXREVERB_GAINHF, r.flGainHF);
        alEffectf(effect_, AL_EAXREVERB_GAINLF, r.flGainLF);
        alEffectf(effect_, AL_EAXREVERB_DECAY_TIME, decay);
        alEffectf(effect_, AL_EAXREVERB_DECAY_HFRATIO, hfRatio);
        alEffectf(effect_, AL_EAXREVERB_DECAY_LFRATIO, r.flDecayLFRatio);
        alEffectf(effect_, AL_EAXREVERB_REFLECTIONS_GAIN, r.flReflectionsGain);
        alEffectf(effect_, AL_EAXREVERB_REFLECTIONS_DELAY, r.flReflectionsDelay);
        alEffectfv(effect_, AL_EAXREVERB_REFLECTIONS_PAN, r.flReflectionsPan);
        alEffectf(effect_, AL_EAXREVERB_LATE_REVERB_GAIN, r.flLateReverbGain);
        alEffectf(effect_, AL_EAXREVERB_LATE_REVERB_DELAY, r.flLateReverbDelay);
        alEffectfv(effect_, AL_EAXREVERB_LATE_REVERB_PAN, r.flLateReverbPan);
        alEffectf(effect_, AL_EAXREVERB_ECHO_TIME, r.flEchoTime);
        alEffectf(effect_, AL_EAXREVERB_ECHO_DEPTH, r.flEchoDepth);
        alEffectf(effect_, AL_EAXREVERB_MODULATION_TIME, r.flModulationTime);
        alEffectf(effect_, AL_EAXREVERB_MODULATION_DEPTH, r.flModulationDepth);
        alEffectf(effect_, AL_EAXREVERB_AIR_ABSORPTION_GAINHF, r.flAirAbsorptionGainHF);
        alEffectf(effect_, AL_EAXREVERB_HFREFERENCE, r.flHFReference);
        alEffectf(effect_, AL_EAXREVERB_LFREFERENCE, r.flLFReference);
        alEffectf(effect_, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, r.flRoomRolloffFactor);
        alEffecti(effect_, AL_EAXREVERB_DECAY_HFLIMIT, r.iDecayHFLimit);
    } else {
        // The plain reverb has no low-frequency, panning, echo or modulation settings, so those of
        // the environment are dropped.
        alEffectf(effect_, AL_REVERB_DENSITY, r.flDensity);
        alEffectf(effect_, AL_REVERB_DIFFUSION, r.flDiffusion);
        alEffectf(effect_, AL_REVERB_GAIN, gain);
        alEffectf(effect_, AL_REVERB_GAINHF, r.flGainHF);
        alEffectf(effect_, AL_REVERB_DECAY_TIME, decay);
        alEffectf(effect_, AL_REVERB_DECAY_HFRATIO, hfRatio);
        alEffectf(effect_, AL_REVERB_REFLECTIONS_GAIN, r.flReflectionsGain);
        alEffectf(effect_, AL_REVERB_REFLECTIONS_DELAY, r.flReflectionsDelay);
        alEffectf(effect_, AL_REVERB_LATE_REVERB_GAIN, r.flLateReverbGain);
        alEffectf(effect_, AL_REVERB_LATE_REVERB_DELAY, r.flLateReverbDelay);
        alEffectf(effect_, AL_REVERB_AIR_ABSORPTION_GAINHF, r.flAirAbsorptionGainHF);
        alEffectf(effect_, AL_REVERB_ROOM_ROLLOFF_FACTOR, r.flRoomRolloffFactor);
        alEffecti(effect_, AL_REVERB_DECAY_HFLIMIT, r.iDecayHFLimit);
    }
    // The slot takes a copy of the effect's parameters.
    alAuxiliaryEffectSloti(slot_, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(effect_));
    return NoError();
}

void OpenAlSoundDevice::Commit() {
    // OpenAL applies each setting as it is made; the frame's settings are made together anyway.
}

}  // namespace openal
}  // namespace kov::platform
