/*
 * Drives the sound device for the channel and slot tables, keeping its own facts (capabilities,
 * reverb, listener pose) in one static state. SoundSys_CreateDirectSound has to run first, because
 * the reverb calls do nothing until it has recorded the capabilities. StartChannelBuffer then
 * gives a channel a voice and sets its pitch, level and reverb before playing it.
 * SoundSys_Update3DChannel refreshes level and direction from the stored camera position, while
 * SoundSys_UpdateListener sends the camera's facing and hands a changed reverb mix to the voices.
 */
#include "sound/sound_layer.h"

#include <algorithm>
#include <cmath>

#include "platform/platform.h"
#include "shell/core/call_log.h"
#include "shell/core/maths.h"
#include "shell/core/frametime.h"
#include "sound/sound_system.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/strategy_block.h"
#include "world/game_state.h"

namespace kov::sound {
namespace {

struct LayerState {
    int32_t capabilities = 0;
    int32_t hardwareBuffers = 0;
    int32_t softwareThreshold = 0;
    // Starts outside the table's rows, so the first valid row differs from it and is sent to the
    // device.
    int32_t reverbRow = kNoReverbRow;
    float reverbMix = 0.0f;
    // Set when the mix changes and cleared by SoundSys_UpdateListener, which is where voices
    // already playing receive the new mix.
    bool mixChanged = false;
    int32_t dopplerShift = 1;
    // The listener's last usable facing: the view straight up or down has no level front.
    platform::SoundVector front{0.0f, 0.0f, 1.0f};
    platform::SoundVector top{0.0f, -1.0f, 0.0f};
    shell::Vector3 listenerPosition;
    shell::Matrix3 listenerOrientation{shell::kFixedOne, 0, 0, 0, shell::kFixedOne, 0, 0, 0, shell::kFixedOne};
};

LayerState& State() {
    static LayerState state;
    return state;
}

platform::SoundDevice& Device() {
    return platform::GetSound();
}

struct Tables {
    std::array<int32_t, 128> attenuation{};
    std::array<float, 1536> pitchRatio{};
    Tables() {
        attenuation[0] = platform::kSilentAttenuation;
        // Full volume gives 0 and each halving takes off about 1420 hundredths of a decibel:
        // volume 64 gives floor(-1403.6) = -1404. Entry 0 is set apart because the logarithm of
        // zero is not finite.
        for (int i = 1; i < 128; ++i)
            attenuation[static_cast<size_t>(i)] =
                static_cast<int32_t>(std::floor(1419.62 * std::log2(i / 127.0)));
        for (int r = 0; r < 1536; ++r)
            pitchRatio[static_cast<size_t>(r)] = static_cast<float>(std::exp2(r / 1536.0));
    }
};

const Tables& GetTables() {
    static const Tables tables;
    return tables;
}

// The classic reverb environments: {environment, volume, decay time, damping}; the last row silences it.
const platform::ReverbPreset kReverbPresets[kReverbPresetCount] = {
    {0, 0.5f, 1.493f, 0.5f},       {1, 0.25f, 0.1f, 0.0f},       {2, 0.417f, 0.4f, 0.666f},
    {3, 0.653f, 1.499f, 0.166f},   {4, 0.208f, 0.478f, 0.0f},    {5, 0.5f, 2.309f, 0.888f},
    {6, 0.403f, 4.279f, 0.5f},     {7, 0.5f, 3.961f, 0.5f},      {8, 0.5f, 2.886f, 1.304f},
    {9, 0.361f, 7.284f, 0.332f},   {10, 0.5f, 10.0f, 0.3f},      {11, 0.153f, 0.259f, 2.0f},
    {12, 0.361f, 1.493f, 0.0f},    {13, 0.444f, 2.697f, 0.638f}, {14, 0.25f, 1.752f, 0.776f},
    {15, 0.111f, 3.145f, 0.472f},  {16, 0.111f, 2.767f, 0.224f}, {17, 0.194f, 7.841f, 0.472f},
    {18, 1.0f, 1.499f, 0.5f},      {19, 0.097f, 2.767f, 0.224f}, {20, 0.208f, 1.652f, 1.5f},
    {21, 0.652f, 2.886f, 0.25f},   {22, 1.0f, 1.499f, 0.0f},     {23, 0.875f, 8.392f, 1.388f},
    {24, 0.139f, 17.234f, 0.666f}, {25, 0.486f, 7.563f, 0.806f}, {19, 0.0f, 0.1f, 0.5f},
};

// Null unless the channel exists, has a sound and holds a voice, so callers can use the voice
// without further checks.
SoundChannel* BusyChannel(int32_t channel) {
    SoundChannel* c = GetSoundChannel(channel);
    return c && c->soundIndex != kNoSoundIndex && c->voice != 0 ? c : nullptr;
}

// The capabilities, the hardware buffer count and the loaders' software threshold from the device.
void ReadCapabilities(LayerState& s) {
    const platform::SoundDeviceCaps caps = Device().Caps();
    // Both 3D bits are cleared first because opening the device can run this twice; the other
    // capability bits stay as they are.
    s.capabilities &= ~(kCaps3DBuffers | kCaps3DBuffersToo);
    if (caps.free3DBuffers > 0) s.capabilities |= kCaps3DBuffers | kCaps3DBuffersToo;
    // One buffer fewer than the device reports, up to the channel limit: where the limit allows,
    // 17 reported gives 16 and a threshold of 8.
    s.hardwareBuffers =
        caps.maxHardwareBuffers > 0 ? std::min(caps.maxHardwareBuffers - 1, kMaxSoundChannels) : 0;
    s.softwareThreshold = s.hardwareBuffers / 2;
}

float ChannelReverbMix(const SoundChannel& c) {
    return c.flags & kChannelNoReverb ? 0.0f : State().reverbMix;
}

// The pan of a sound at r seen from the player, who faces its display block's heading: a sound behind
// mirrors to the front; inside the inner range the pan shrinks towards the listener.
int32_t PanOf(const SoundChannel& c, int64_t rx, int64_t rz, double dist) {
    // Squared as doubles, since the square of a difference between two 32-bit positions can pass
    // the 64-bit range.
    const double flat = std::sqrt(static_cast<double>(rx) * rx + static_cast<double>(rz) * rz);
    shell::Vector3 unit;
    if (flat > 0.0) {
        unit.x = static_cast<int32_t>(std::lround(rx / flat * shell::kFixedOne));
        unit.z = static_cast<int32_t>(std::lround(rz / flat * shell::kFixedOne));
    }
    const world::DisplayBlock* player = world::PlayerDisplayBlock();
    const int32_t heading = player ? player->ObAngles.y : 0;
    int32_t a = (shell::ArcTan(unit.x, unit.z) - heading) & shell::kAngleMask;
    // With 4096 units to a turn, this folds the bearing into -1024..1024. A bearing of 1536,
    // behind and to one side, becomes 512 and pans 600; 3584, ahead on the other side, becomes
    // -512 and pans -600.
    if (a > 1024) a = a > 3072 ? a - 4096 : 2048 - a;
    int32_t pan = a * kMaxPan >> 10;
    const int32_t inner = c.soundData.inner_range;
    // A distance below the inner range means that range is above zero, so the division is defined.
    // At half the inner range a pan of 600 becomes 300.
    if (pan != 0 && dist < inner) pan = static_cast<int32_t>(pan * dist / inner);
    return pan;
}

// A direction the device can turn the listener to: finite and of some length.
bool UsableDirection(const platform::SoundVector& v) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return false;
    return v.x * v.x + v.y * v.y + v.z * v.z > 1e-12f;
}

// A device without reverb or a row outside the table leaves everything unchanged. A new row's
// preset goes to the device at once, while the mix is just stored for SoundSys_UpdateListener to
// hand out.
void ApplyReverb(int32_t row, float mix) {
    LayerState& s = State();
    if (!(s.capabilities & kCapsReverb) || row < 0 || row >= kReverbPresetCount) return;
    if (row != s.reverbRow) {
        Device().SetReverb(kReverbPresets[row]);
        s.reverbRow = row;
    }
    if (mix != s.reverbMix) {
        // A mix outside 0..1 is replaced by the default, not clamped to the nearer end.
        s.reverbMix = mix < 0.0f || mix > 1.0f ? platform::kDefaultReverbMix : mix;
        s.mixChanged = true;
    }
}

}  // namespace

std::span<const int32_t, 128> AttenuationTable() {
    return GetTables().attenuation;
}

std::span<const float, 1536> PitchRatioTable() {
    return GetTables().pitchRatio;
}

const platform::ReverbPreset& ReverbPresetRow(int32_t row) {
    return kReverbPresets[std::clamp(row, 0, kReverbPresetCount - 1)];
}

int32_t SoundSys_CreateDirectSound() {
    LayerState& s = State();
    // Forgetting the row makes the ApplyReverb call below send its preset again when the device is
    // reopened.
    s.reverbRow = kNoReverbRow;
    s.reverbMix = 0.0f;
    s.mixChanged = true;
    s.capabilities = 0;
    s.front = {0.0f, 0.0f, 1.0f};
    s.top = {0.0f, -1.0f, 0.0f};
    platform::SoundDevice& device = Device();
    if (!device.Open()) {
        SoundSys_ReleaseDirectSound();
        return 0;
    }
    ReadCapabilities(s);
    platform::SoundListener listener;
    listener.front = {0.0f, 0.0f, 1.0f};
    listener.top = {0.0f, -1.0f, 0.0f};
    listener.metresPerUnit = 0.001f;
    listener.dopplerFactor = 1.0f;
    device.SetListener(listener);
    const platform::SoundDeviceCaps caps = device.Caps();
    if (caps.voiceManager) s.capabilities |= kCapsVoiceManager;
    if (caps.reverb) {
        // The flag has to be set first, as ApplyReverb returns at once without it.
        s.capabilities |= kCapsReverb;
        ApplyReverb(kDefaultReverbRow, platform::kDefaultReverbMix);
    }
    if (s.capabilities & kCapsVoiceManager) ReadCapabilities(s);
    device.Commit();
    return 1;
}

void SoundSys_ReleaseDirectSound() {
    shell::LogServiceCall("SoundSys_ReleaseDirectSound");
    Device().Close();
}

int32_t GetHardwareBufferCount() {
    return State().hardwareBuffers;
}

int32_t SoftwareBufferThreshold() {
    return State().softwareThreshold;
}

int32_t SoundCapabilities() {
    return State().capabilities;
}

// Joins straight segments, each from 7 upwards about twice as long as the one before and climbing
// about 1000: 7 gives -4000, 15 gives -3000, 31 gives -2000 and 63 gives -1000. Within the last
// one, 95 gives (32 * 1000 >> 6) - 1000 = -500.
int32_t MasterVolumeAttenuation(int32_t v) {
    int32_t mb = 0;
    if (v <= 0) {
        mb = platform::kSilentAttenuation;
    } else if (v >= 127) {
        mb = 0;
    } else if (v <= 6) {
        mb = (v * 3000 >> 3) - 7000;
    } else if (v <= 14) {
        mb = ((v - 7) * 1000 >> 3) - 4000;
    } else if (v <= 30) {
        mb = ((v - 15) * 1000 >> 4) - 3000;
    } else if (v <= 62) {
        mb = ((v - 31) * 1000 >> 5) - 2000;
    } else {
        mb = ((v - 63) * 1000 >> 6) - 1000;
    }
    return std::clamp(mb, platform::kSilentAttenuation, 0);
}

int32_t SoundSys_ApplyMasterVolume(int32_t volume) {
    return Device().SetMasterAttenuation(MasterVolumeAttenuation(volume)) ? 1 : -1;
}

// The channel's stored volume is left alone: SoundSys_Update3DChannel passes a level already
// reduced by distance and needs the full value again on its next call.
int32_t SetChannelVolume(int32_t channel, int32_t volume) {
    SoundChannel* c = BusyChannel(channel);
    if (!c) return -1;
    const int32_t mb = AttenuationTable()[static_cast<size_t>(std::clamp(volume, 0, kMaxSoundVolume))];
    return Device().SetAttenuation(c->voice, std::clamp(mb, platform::kSilentAttenuation, 0)) ? 1 : -1;
}

int32_t SetChannelPitch(int32_t channel, int32_t pitch) {
    SoundChannel* c = GetSoundChannel(channel);
    if (!c) return -1;
    // Stored before the voice is checked, so a channel without one still remembers its pitch
    // although the call returns -1.
    c->pitch = pitch;
    const LoadedSound* slot = GetLoadedSound(c->soundIndex);
    if (!slot || c->voice == 0) return -1;
    // The slot's frequency already contains the slot's own pitch, so the conversion starts from
    // that pitch and not from 0. Pitch 0 skips the calculation and asks the device for the
    // original frequency.
    const int32_t frequency =
        pitch == 0 ? platform::kOriginalFrequency : PitchToFrequency(slot->frequency, slot->pitch, pitch);
    return Device().SetFrequency(c->voice, frequency) ? 1 : -1;
}

int32_t SetChannelPan(int32_t channel, int32_t pan) {
    SoundChannel* c = BusyChannel(channel);
    if (!c) return -1;
    return Device().SetPan(c->voice, std::clamp(pan, -kMaxPan, kMaxPan)) ? 1 : -1;
}

// Whole octaves are done by shifting and the remainder by the ratio table. From 22050 at pitch 0
// to pitch 2304, one octave gives 44100 and the remaining 768 multiplies by 1.4142, giving 62366.
int32_t PitchToFrequency(int32_t frequency, int32_t fromPitch, int32_t toPitch) {
    toPitch = std::clamp(toPitch, -kMaxSoundPitch, kMaxSoundPitch);
    const std::span<const float, 1536> ratio = PitchRatioTable();
    int64_t f = frequency;
    if (toPitch > fromPitch) {
        const int64_t d = int64_t{toPitch} - fromPitch;
        // The shift is capped because fromPitch is not clamped and could ask for more bits than
        // the type has; the octave result is then limited before the float multiplication.
        f = std::min<int64_t>(f << std::min<int64_t>(d / kPitchUnitsPerOctave, 20), kMaxFrequency);
        if (d % kPitchUnitsPerOctave != 0)
            f = static_cast<int64_t>(static_cast<float>(f) *
                                     ratio[static_cast<size_t>(d % kPitchUnitsPerOctave)]);
        return static_cast<int32_t>(std::min<int64_t>(f, kMaxFrequency));
    }
    const int64_t d = int64_t{fromPitch} - toPitch;
    // Equal pitches also come this way, with d at 0. A large drop can shift the value down to 0,
    // which the minimum frequency replaces.
    f = std::max<int64_t>(f >> std::min<int64_t>(d / kPitchUnitsPerOctave, 40), kMinFrequency);
    if (d % kPitchUnitsPerOctave != 0)
        f = static_cast<int64_t>(static_cast<float>(f) /
                                 ratio[static_cast<size_t>(d % kPitchUnitsPerOctave)]);
    return static_cast<int32_t>(std::max<int64_t>(f, kMinFrequency));
}

// Afterwards the slot's frequency is the pitched one, and SetChannelPitch relies on frequency and
// pitch belonging together. Failure is not returned: the slot is emptied, so a caller has to look
// at its loaded flag.
void ApplyLoadedSoundPitch(int32_t slotIndex) {
    LoadedSound* slot = GetLoadedSound(slotIndex);
    if (!slot) return;
    slot->pitch = std::clamp(slot->pitch, -kMaxSoundPitch, kMaxSoundPitch);
    platform::SoundDevice& device = Device();
    slot->frequency = device.BufferFrequency(slot->buffer);
    bool ok = slot->frequency > 0;
    if (ok && slot->pitch != 0) {
        const int32_t pitched = PitchToFrequency(slot->frequency, 0, slot->pitch);
        ok = device.SetBufferFrequency(slot->buffer, pitched);
        if (ok) slot->frequency = pitched;
    }
    if (!ok) {
        // Unloading comes first because it needs the buffer id still held in the slot.
        UnloadSound(slotIndex);
        ResetLoadedSound(slotIndex);
    }
}

// Expects the channel's sound, flags, volume and pitch to be filled in already. Any step that
// fails skips the rest and releases the voice, so the channel is not left with a half-prepared
// one.
int32_t StartChannelBuffer(int32_t channel) {
    SoundChannel* c = GetSoundChannel(channel);
    const LoadedSound* slot = c ? GetLoadedSound(c->soundIndex) : nullptr;
    if (!slot) return -1;
    platform::SoundDevice& device = Device();
    // A voice duplicates the slot's buffer (DuplicateSoundBuffer): the samples are shared.
    c->voice = device.CreateVoice(slot->buffer);
    bool ok = c->voice != 0;
    const bool positional = (c->flags & kChannelPositional) != 0;
    c->has3D = ok && positional && device.IsPositional(c->voice);
    c->hasReverb = ok && (State().capabilities & kCapsReverb) != 0;
    // The voice is made from a buffer that already runs at the slot's pitch, so just a differing
    // channel pitch needs setting.
    if (ok && c->pitch != slot->pitch) ok = SetChannelPitch(channel, c->pitch) == 1;
    if (ok) {
        if (positional) {
            // Sets level and direction before the first sample is heard. For a looping sound
            // beyond the pause distance it also sets the paused flag, which makes the Play below
            // be skipped.
            ok = SoundSys_Update3DChannel(channel) == 1;
        } else {
            // Sounds without a position are played at three quarters of their volume, 127 becoming
            // 95. The reduced value is written back to the channel, so later readers see 95.
            c->volume = c->volume * 96 >> 7;
            ok = SetChannelVolume(channel, c->volume) == 1;
        }
    }
    if (ok && c->hasReverb) ok = device.SetReverbMix(c->voice, ChannelReverbMix(*c));
    if (ok && !(c->flags & kChannelPaused)) ok = device.Play(c->voice, (c->flags & kChannelLoop) != 0);
    if (!ok) {
        ReleaseChannelBuffer(channel);
        return -1;
    }
    return 1;
}

// Does nothing on a channel without a voice, so repeating it is harmless. The sound index and
// flags stay as they were; clearing those is left to the caller.
void ReleaseChannelBuffer(int32_t channel) {
    SoundChannel* c = GetSoundChannel(channel);
    if (!c || c->voice == 0) return;
    platform::SoundDevice& device = Device();
    // A paused channel's voice is already stopped.
    if (!(c->flags & kChannelPaused)) device.Stop(c->voice);
    device.ReleaseVoice(c->voice);
    c->voice = 0;
    c->has3D = false;
    c->hasReverb = false;
}

// The code tells an ended sound (1) from a channel that has no voice to ask about (-1), so callers
// must not treat the result as a plain truth value.
int32_t ChannelHasEnded(int32_t channel) {
    SoundChannel* c = BusyChannel(channel);
    if (!c) return -1;
    switch (Device().Status(c->voice)) {
        case platform::VoiceStatus::Playing:
            return 0;
        case platform::VoiceStatus::Stopped:
            return 1;
        case platform::VoiceStatus::Lost:
            break;
    }
    return -1;
}

void SetListenerPosition(const shell::Vector3& position) {
    State().listenerPosition = position;
}
void SetListenerOrientation(const shell::Matrix3& orientation) {
    State().listenerOrientation = orientation;
}

// Level comes from the distance, direction from the offset to the camera. It returns 1 for a
// channel that stays paused or is out of range, since neither is a failure.
int32_t SoundSys_Update3DChannel(int32_t channel) {
    SoundChannel* c = BusyChannel(channel);
    if (!c) return -1;
    platform::SoundDevice& device = Device();
    // Differences and distances in 64 bits and doubles: world positions span the whole 32-bit range.
    const shell::Vector3 camera = State().listenerPosition;
    const int64_t rx = int64_t{c->soundData.position.x} - camera.x;
    const int64_t ry = int64_t{c->soundData.position.y} - camera.y;
    const int64_t rz = int64_t{c->soundData.position.z} - camera.z;
    const double dist = std::round(std::sqrt(static_cast<double>(rx) * rx + static_cast<double>(ry) * ry +
                                             static_cast<double>(rz) * rz));
    const int64_t inner = c->soundData.inner_range;
    const int64_t outer = c->soundData.outer_range;
    // Between the outer range and this distance a looping sound keeps running silently: with an
    // outer range of 20000 it is stopped from 30000 on.
    const double pauseDistance = static_cast<double>(outer + kPauseMargin);

    if (c->flags & kChannelPaused) {
        if (dist >= pauseDistance) return 1;
        if (!device.Play(c->voice, (c->flags & kChannelLoop) != 0)) return -1;
        // Cleared once Play has succeeded; after a refusal the channel still counts as paused and
        // the next update tries again.
        c->flags &= ~kChannelPaused;
    }
    const int64_t volume = std::clamp(c->volume, 0, kMaxSoundVolume);
    int64_t level = 0;
    if (dist < static_cast<double>(inner)) {
        level = volume;
    } else if (dist < static_cast<double>(outer)) {
        const int64_t span = outer - inner;
        // Falls in a straight line from full volume at the inner range to 0 at the outer one. With
        // ranges 1000 and 5000, volume 100 and distance 4000, the level is 1000 * 100 / 4000 = 25.
        level = span <= 0 ? 0 : static_cast<int64_t>((static_cast<double>(outer) - dist) * volume / span);
    } else if ((c->flags & kChannelLoop) && dist >= pauseDistance) {
        device.Stop(c->voice);
        c->flags |= kChannelPaused;
    }
    if (SetChannelVolume(channel, static_cast<int32_t>(std::clamp<int64_t>(level, 0, kMaxSoundVolume))) != 1)
        return -1;
    // The level is 0 out here, so direction does not matter.
    if (dist >= static_cast<double>(outer)) return 1;
    if (c->has3D) {
        // The offset from the camera is sent instead of the world position, which is why
        // SoundSys_UpdateListener sets no listener position.
        return device.SetPosition(c->voice,
                                  {static_cast<float>(rx), static_cast<float>(ry), static_cast<float>(rz)})
                   ? 1
                   : -1;
    }
    return SetChannelPan(channel, PanOf(*c, rx, rz, dist));
}

// Meant to follow SetListenerOrientation in a frame, since it reads the stored matrix. A Vrask
// player's listener tilts with the camera; for other species it stays level and turns about the
// vertical axis alone.
void SoundSys_UpdateListener() {
    platform::SoundDevice& device = Device();
    LayerState& s = State();
    const shell::Matrix3 m = s.listenerOrientation;
    const float one = static_cast<float>(shell::kFixedOne);
    platform::SoundListener listener;
    const bool vrask = world::GameState().Species == world::kSpeciesVrask;
    platform::SoundVector front;
    platform::SoundVector top;
    if (vrask) {
        front = {m.m13 / one, m.m23 / one, m.m33 / one};
        // The camera's second axis points down the view; the listener wants up.
        top = {-m.m12 / one, -m.m22 / one, -m.m32 / one};
    } else {
        front = {m.m13 / one, 0.0f, m.m33 / one};
        top = {0.0f, -1.0f, 0.0f};
    }
    // Looking straight up or down leaves no level front: the listener keeps the last good facing.
    if (UsableDirection(front) && UsableDirection(top)) {
        s.front = front;
        s.top = top;
    }
    listener.front = s.front;
    listener.top = s.top;
    const int32_t frameTime = shell::FrameTime();
    // The player's display block leads to its strategy block, whose dynamics block has moved.
    const world::DisplayBlock* shown = world::PlayerDisplayBlock();
    const world::StrategyBlock* player = shown ? shown->SBptr : nullptr;
    // The frame time is a divisor below, so a frame of zero length sends no velocity, as does a
    // player without a dynamics block.
    if (vrask && DopplerShift() != 0 && frameTime != 0 && player && player->DynPtr) {
        const world::DYNBLOCK& d = *player->DynPtr;
        auto rate = [frameTime](int32_t now, int32_t before) {
            // The difference is widened to 64 bits before multiplying, which would overflow 32
            // bits after a move of about 21,500 units.
            return static_cast<float>((int64_t{now} - before) * 100000 / frameTime);
        };
        listener.velocity = {rate(d.Position.x, d.PrevPosition.x), rate(d.Position.y, d.PrevPosition.y),
                             rate(d.Position.z, d.PrevPosition.z)};
    }
    device.SetListener(listener);
    // Voices started since the change already took the new mix in StartChannelBuffer; this pass
    // brings the older ones into line, once per change.
    if (s.mixChanged) {
        for (int32_t channel = 0; channel < kMaxSoundChannels; ++channel) {
            const SoundChannel* c = BusyChannel(channel);
            if (c && c->hasReverb) device.SetReverbMix(c->voice, ChannelReverbMix(*c));
        }
        s.mixChanged = false;
    }
    device.Commit();
}

void SoundSys_SetReverb(int32_t row, float mix) {
    shell::LogServiceCall("SoundSys_SetReverb");
    ApplyReverb(row, mix);
}

void SoundSys_ResetReverb() {
    shell::LogServiceCall("SoundSys_ResetReverb");
    // The default row is the table's last, whose volume is 0.
    ApplyReverb(kDefaultReverbRow, platform::kDefaultReverbMix);
}

int32_t CurrentReverbRow() {
    return State().reverbRow;
}

float CurrentReverbMix() {
    return State().reverbMix;
}

void SoundSys_ScaleFrequenciesByGameSpeed() {
    platform::SoundDevice& device = Device();
    for (int32_t channel = 0; channel < kMaxSoundChannels; ++channel) {
        SoundChannel* c = BusyChannel(channel);
        const LoadedSound* slot = c ? GetLoadedSound(c->soundIndex) : nullptr;
        if (!slot) continue;
        // Game speed is a fixed-point factor: at twice normal speed, 22050 becomes 44100. The
        // clamp keeps very slow or fast settings within the frequency limits.
        const int32_t scaled = std::clamp(shell::MultiplyFixed(slot->frequency, shell::GameSpeed()),
                                          kMinFrequency, kMaxFrequency);
        device.SetFrequency(c->voice, scaled);
        if (c->pitch != slot->pitch) SetChannelPitch(channel, c->pitch);
    }
}

// The buffer id is zeroed after its release, so a second call releases nothing. Pitch, volume and
// the instance count are not touched here; callers that want an empty slot follow with
// ResetLoadedSound.
void UnloadSound(int32_t slotIndex) {
    LoadedSound* slot = GetLoadedSound(slotIndex);
    if (!slot) return;
    if (slot->buffer != 0) Device().ReleaseBuffer(slot->buffer);
    slot->buffer = 0;
    slot->frequency = 0;
    slot->loaded = 0;
    slot->name.clear();
}

int32_t& DopplerShift() {
    return State().dopplerShift;
}

void SetDopplerShift(int32_t on) {
    State().dopplerShift = on;
}

// The pointer stays valid for the life of the program, because the state is a static object.
int32_t* DopplerShiftWord() {
    return &State().dopplerShift;
}

void ResetSoundLayer() {
    // Assigned in place, so a pointer from DopplerShiftWord still works and reads the default
    // again. Voices and buffers are not released.
    State() = LayerState{};
}

}  // namespace kov::sound
