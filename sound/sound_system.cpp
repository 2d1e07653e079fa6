/*
 * Keeps the table of loaded sounds and the channels playing them, and turns play requests into
 * running channel buffers. A request goes through StartSound, which reads the option letters,
 * chooses a channel, fills it in and starts its buffer; StopChannel undoes that. SoundSys_Update,
 * meant for each frame, frees ended channels, refreshes positional ones and applies the fade to
 * the master volume. SoundSys_Init has to succeed first, since requests are dropped while the
 * system is off. Save blocks identify a sound by name, so it can restart from a different slot.
 */
#include "sound/sound_system.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "shell/core/bytes.h"
#include "shell/core/call_log.h"
#include "shell/core/frametime.h"
#include "sound/cd_audio.h"
#include "sound/sound_layer.h"
#include "sound/sound_loading.h"
#include "sound/sound_test_seam.h"
#include "world/game_options.h"
#include "world/save_stream.h"

namespace kov::sound {
namespace {

// Plays asked for are remembered for tests up to this many; later ones are only counted.
constexpr size_t kMaxRecordedPlays = 4096;

// A channel is in use exactly when its soundIndex is not kNoSoundIndex; there is no separate busy
// mark. The masterVolume is derived: SoundSys_Update recomputes it from effectsVolume and
// fadeLevel.
struct SystemState {
    std::array<LoadedSound, kMaxLoadedSounds> sounds;
    std::array<SoundChannel, kMaxSoundChannels> channels;
    bool on = false;
    bool created = false;
    int32_t channelCount = 0;
    int32_t masterVolume = kMaxSoundVolume;
    int32_t fadeLevel = shell::kFixedOne;
    int32_t fadeState = kFadeNone;
    int32_t effectsVolume = kMaxSoundVolume;
    std::vector<PlayedSound> played;
    int32_t soundsPlayed = 0;
    int32_t lastSoundPlayed = -1;
};

SystemState& State() {
    static SystemState state;
    return state;
}

bool ValidChannel(int32_t channel) {
    return channel >= 0 && channel < kMaxSoundChannels;
}

// Numbers out of range count as not busy, so callers can pass on a handle without checking it
// first.
bool BusyChannel(int32_t channel) {
    return ValidChannel(channel) &&
           State().channels[static_cast<size_t>(channel)].soundIndex != kNoSoundIndex;
}

// Quiet stop: the shared body of every way a channel is freed.
void StopChannel(int32_t channel) {
    SystemState& s = State();
    if (!s.on || !BusyChannel(channel)) return;
    SoundChannel& c = s.channels[static_cast<size_t>(channel)];
    // The count is held at 0 because ResetLoadedSound may have cleared it while this channel still
    // played.
    if (LoadedSound* slot = GetLoadedSound(c.soundIndex))
        slot->activeInstances = std::max(0, slot->activeInstances - 1);
    // Writes through the pointer given at the start of the play, so that variable must live at
    // least as long as the channel plays. This is how an owner learns that its sound ended or was
    // displaced.
    if (c.handle) *c.handle = kNoSound;
    ReleaseChannelBuffer(channel);
    // Comes last: it wipes the sound index and handle read above, and the voice with them.
    c = SoundChannel{};
}

void StopAllChannels() {
    if (!State().on) return;
    for (int32_t c = 0; c < kMaxSoundChannels; ++c) {
        if (BusyChannel(c)) StopChannel(c);
    }
}

// A free channel, or one taken from a sound of lower priority, in [first, end); -1 when none.
int32_t FreeOrLowerChannel(bool free, int32_t priority, int32_t first, int32_t end) {
    return free ? FindFreeSoundChannel(first, end) : FindLowerPriorityChannel(priority, first, end);
}

// Free channels in every allowed range are tried before any playing sound is displaced. The ranges
// are cut to the channel count: with 10 channels the range from 21 is empty, so a hardware sound
// ends up in 0..9.
int32_t ChooseChannel(const LoadedSound& slot, int32_t priority) {
    const int32_t count = State().channelCount;
    struct Range {
        bool free;
        int32_t first;
        int32_t end;
    };
    // Software sounds keep to 0..19; hardware ones prefer 21.. and fall back to 0..19.
    const Range hardware[] = {{true, kFirstHardwareChannel, count},
                              {true, 0, kSoftwareChannelEnd},
                              {false, kFirstHardwareChannel, count},
                              {false, 0, kSoftwareChannelEnd}};
    const Range software[] = {{true, 0, kSoftwareChannelEnd}, {false, 0, kSoftwareChannelEnd}};
    const std::span<const Range> order =
        slot.flags & kSoundInSoftware ? std::span<const Range>(software) : std::span<const Range>(hardware);
    for (const Range& r : order) {
        const int32_t channel = FreeOrLowerChannel(r.free, priority, r.first, std::min(r.end, count));
        if (channel < 0) continue;
        // The displaced sound is stopped here, which clears its owner's handle, so the caller
        // receives an empty channel.
        if (!r.free) StopChannel(channel);
        return channel;
    }
    return -1;
}

void RecordPlay(int32_t soundIndex, const char* options) {
    SystemState& s = State();
    ++s.soundsPlayed;
    s.lastSoundPlayed = soundIndex;
    if (s.played.size() < kMaxRecordedPlays) s.played.push_back({soundIndex, options ? options : ""});
}

// StartSound puts the slot's own volume and pitch in before the letters are read, so those values
// hold unless 'v' or 'p' replaces them.
struct SoundPlayOptions {
    int32_t volume = 0;
    int32_t pitch = 0;
    int32_t priority = 0;
    int32_t flags = 0;
    int32_t offset = 0;
    SoundHandle* handle = nullptr;
    const shell::Vector3* at = nullptr;
    const Sound3DRecord* record = nullptr;
};

// The option letters in order, each taking its argument; unknown characters are ignored.
void ReadOptions(const char* options, va_list args, SoundPlayOptions& r) {
    // The caller must pass arguments in the order of their letters: "ev" needs a handle pointer,
    // then the volume. Nothing checks the types, so a mismatch shifts every later argument.
    for (const char* letter = options; letter != nullptr && *letter != 0; ++letter) {
        switch (*letter) {
            case 'P':
                r.offset = va_arg(args, int32_t);
                break;
            case 'd':
                r.at = va_arg(args, const shell::Vector3*);
                break;
            case 'e':
                r.handle = va_arg(args, SoundHandle*);
                break;
            case 'h':
                r.priority = 1;
                break;
            case 'l':
                r.flags |= kChannelLoop;
                // A loop gets the highest priority the options can give. It can displace a
                // priority 0 sound, and no sound started through these options can displace it.
                r.priority = 1;
                break;
            case 'm':
                r.flags |= kChannelMarker;
                break;
            case 'n':
                r.record = va_arg(args, const Sound3DRecord*);
                break;
            case 'p':
                r.pitch = std::clamp(va_arg(args, int32_t), -kMaxSoundPitch, kMaxSoundPitch);
                break;
            case 'r':
                r.flags |= kChannelNoReverb;
                break;
            case 'v':
                r.volume = std::clamp(va_arg(args, int32_t), 0, kMaxSoundVolume);
                break;
            default:
                break;
        }
    }
}

void StartSound(int32_t soundIndex, const char* options, va_list args) {
    SystemState& s = State();
    LoadedSound* slot = GetLoadedSound(soundIndex);
    // The instance limit applies per slot, so one sound repeated quickly cannot take all the
    // channels.
    if (!s.on || !slot || !slot->loaded || slot->activeInstances >= kMaxSoundInstances) return;
    SoundPlayOptions r;
    r.volume = slot->volume;
    r.pitch = slot->pitch;
    ReadOptions(options, args, r);
    // Without a handle no owner could stop the loop. Refusing before ChooseChannel also means that
    // a refused request displaces nothing.
    if ((r.flags & kChannelLoop) && r.handle == nullptr) return;

    const int32_t channel = ChooseChannel(*slot, r.priority);
    if (channel < 0) return;
    SoundChannel& c = s.channels[static_cast<size_t>(channel)];
    // Starting from an empty record keeps the previous sound's position, range and flags out of
    // this one.
    c = SoundChannel{};
    c.soundIndex = soundIndex;
    c.priority = r.priority;
    c.volume = r.volume;
    c.pitch = r.pitch;
    c.handle = r.handle;
    c.flags = r.flags;
    // A plain position wins when both 'd' and 'n' are given. It sets only the position and outer
    // range; the rest of the record keeps its defaults.
    if (r.at) {
        c.flags |= kChannelPositional;
        c.soundData.position = *r.at;
        c.soundData.outer_range = kDefaultOuterRange;
    } else if (r.record) {
        c.flags |= kChannelPositional;
        c.soundData = *r.record;
    }
    // The channel is filled in before this call because the buffer start is given nothing but its
    // number. On failure the record is simply cleared: StopChannel would lower an instance count
    // that has not been raised yet. A sound displaced to make room stays stopped.
    if (StartChannelBuffer(channel) != 1) {
        c = SoundChannel{};
        return;
    }
    ++slot->activeInstances;
    // A handle is just the channel number. It stays meaningful because StopChannel sets it to
    // kNoSound before the channel can be used by another sound.
    if (r.handle) *r.handle = channel;
    if (r.offset != 0) platform::GetSound().SetPlayOffset(c.voice, static_cast<uint32_t>(r.offset));
}

// Used to restart saved sounds. Unlike Sound_Play it does not look at the play switch, write a log
// line or add to the recorded plays.
void PlayWithOptions(int32_t soundIndex, const char* options, ...) {
    va_list args;
    va_start(args, options);
    StartSound(soundIndex, options, args);
    va_end(args);
}

// The fade's step for one frame of f (16.16 seconds).
void AdvanceFade(SystemState& s, int32_t f) {
    // Wider than the stored level, so a large frame time cannot overflow before the limits are
    // applied.
    int64_t level = s.fadeLevel;
    switch (s.fadeState) {
        case kFadeIn:
            // Half of the frame time: from the half level SoundSys_FadeIn sets, 32768 to 65536
            // takes one second.
            level += f / 2;
            if (level > shell::kFixedOne) {
                level = shell::kFixedOne;
                s.fadeState = kFadeNone;
            }
            break;
        case kFadeOutSlow:
        case kFadeOutFast:
            // From full level the slow fade takes eight seconds and the fast one a single second.
            // A 1/60 second frame has f = 1092, so the slow step is 1092 / 8 = 136.
            level -= s.fadeState == kFadeOutSlow ? f / 8 : f;
            if (level < 0) {
                level = 0;
                // The level stays at 0 once the fade is over, so the sound remains silent until
                // SoundSys_ResetFade, SoundSys_FadeIn or a restart raises it.
                s.fadeState = kFadeNone;
            }
            break;
        default:
            break;
    }
    s.fadeLevel = static_cast<int32_t>(level);
}

// Kept apart from the system's state: a reset of the sound system leaves it as the level start set it.
int32_t& SoundPlayFlag() {
    static int32_t enabled = 1;
    return enabled;
}

bool SoundPlayAllowed() {
    return SoundPlayFlag() != 0;
}

bool PitchFollowsGameSpeed() {
    const int32_t mode = world::BonusMode();
    return mode == 12 || mode == 13 || world::DebugOption() != 0;
}

// ---- Save blocks ----

// A type-19 block's first two words.
std::array<uint8_t, 8> BlockHeader(int32_t size) {
    shell::ByteWriter w;
    w.I32(kSaveBlockSound);
    w.I32(size);
    std::array<uint8_t, 8> header{};
    std::memcpy(header.data(), w.Buffer().data(), header.size());
    return header;
}

// The channel must be busy; callers check this first, and the number is used here as an index
// without a test.
void WriteSoundBlock(int32_t channel, bool owned) {
    const SoundChannel& c = State().channels[static_cast<size_t>(channel)];
    const LoadedSound* slot = GetLoadedSound(c.soundIndex);
    const std::string name = slot ? slot->name : std::string();
    // One more than the text for its closing zero: "a.wav" gives 6.
    const int32_t nameLength = static_cast<int32_t>(name.size()) + 1;
    // A non-positional channel keeps three quarters of the volume asked for; the block holds the volume
    // asked for, so that the restart stores the same again. A positional channel keeps its volume
    // whole, and saving it whole keeps a restored sound from coming back louder.
    const int32_t volume = c.flags & kChannelPositional ? c.volume : c.volume * 128 / 96;
    uint32_t played = 0;
    // When the position cannot be had, the sound is saved as if at its beginning; StartSound does
    // not move the play position for an offset of 0.
    if (c.voice == 0 || !platform::GetSound().PlayOffset(c.voice, played)) played = 0;
    shell::ByteWriter w;
    // The fields before the name are 17 words, 68 bytes in all, and kSoundSaveHeaderSize has to
    // agree with that, since ReadSoundBlock checks the size against it. Adding or moving a field
    // means changing both functions together.
    w.Bytes(BlockHeader(kSoundSaveHeaderSize + nameLength).data(), 8);
    w.I32(nameLength);
    w.I32(c.soundIndex);
    w.I32(c.priority);
    w.I32(volume);
    w.I32(c.pitch);
    // The owned bit decides who restores the block: LoadUnhandledSound passes over owned ones,
    // which belong to the Sound_Load of their handle.
    w.I32((c.flags & kChannelSavedFlags) | (owned ? kSoundBlockOwned : 0));
    const Sound3DRecord& d = c.soundData;
    w.I32(d.position.x);
    w.I32(d.position.y);
    w.I32(d.position.z);
    w.I32(d.velocity.x);
    w.I32(d.velocity.y);
    w.I32(d.velocity.z);
    w.I32(d.inner_range);
    w.I32(d.outer_range);
    w.U32(played);
    w.TerminatedString(name);
    if (uint8_t* room = world::ReserveSaveBlock(static_cast<int32_t>(w.Size()))) {
        std::memcpy(room, w.Buffer().data(), w.Size());
    }
}

void WriteEmptySoundBlock() {
    if (uint8_t* room = world::ReserveSaveBlock(8)) std::memcpy(room, BlockHeader(8).data(), 8);
}

// A type-19 block decoded; false when its size does not match its name or the name is not terminated.
struct SavedSound {
    int32_t soundIndex = 0;
    int32_t priority = 0;
    int32_t volume = 0;
    int32_t pitch = 0;
    int32_t flags = 0;
    Sound3DRecord record;
    int32_t played = 0;
    std::string name;
};

// Block type is skipped, not checked, so the caller must have picked a sound block. An 8-byte
// empty block fails too, because there is no name length left to read.
bool ReadSoundBlock(std::span<const uint8_t> block, SavedSound& out) {
    shell::ByteReader r(block);
    r.I32();
    const int32_t size = r.I32();
    const int32_t nameLength = r.I32();
    // The sum is made in 64 bits so that a huge name length from a damaged save cannot wrap round
    // and match the size. The size must also fit in the bytes given.
    if (!r.Ok() || nameLength < 1 ||
        static_cast<int64_t>(size) != int64_t{nameLength} + kSoundSaveHeaderSize ||
        static_cast<size_t>(size) > block.size())
        return false;
    out.soundIndex = r.I32();
    out.priority = r.I32();
    out.volume = r.I32();
    out.pitch = r.I32();
    out.flags = r.I32();
    // Same order as the writes in WriteSoundBlock.
    int32_t* words[] = {&out.record.position.x,  &out.record.position.y, &out.record.position.z,
                        &out.record.velocity.x,  &out.record.velocity.y, &out.record.velocity.z,
                        &out.record.inner_range, &out.record.outer_range};
    for (int32_t* word : words) *word = r.I32();
    out.played = r.I32();
    const std::span<const uint8_t> name = r.View(static_cast<size_t>(nameLength));
    // The read check must come first: looking at the last byte is only valid when the view was
    // really obtained. The name length of at least 1 keeps it from being empty.
    if (!r.Ok() || name.back() != 0) return false;
    out.name.assign(reinterpret_cast<const char*>(name.data()));
    return true;
}

// The options a saved sound restarts with, after the fixed start; the handle's sounds loop again,
// ownerless ones play once.
std::string RestartOptions(const SavedSound& saved, const char* start, bool owned) {
    std::string options = start;
    if (owned && (saved.flags & kChannelLoop)) options += 'l';
    if (saved.flags & kChannelMarker) options += 'm';
    if (saved.flags & kChannelNoReverb) options += 'r';
    if (saved.priority == 1) options += 'h';
    if (saved.flags & kChannelPositional) options += 'n';
    return options;
}

}  // namespace

int32_t SoundPlayEnabled() {
    return SoundPlayFlag();
}
void SetSoundPlayEnabled(int32_t enabled) {
    SoundPlayFlag() = enabled;
}

// An empty slot in range still gives a pointer, so callers that need a sound must test loaded as
// well.
LoadedSound* GetLoadedSound(int32_t slot) {
    if (slot < 0 || slot >= kMaxLoadedSounds) return nullptr;
    return &State().sounds[static_cast<size_t>(slot)];
}

SoundChannel* GetSoundChannel(int32_t channel) {
    return ValidChannel(channel) ? &State().channels[static_cast<size_t>(channel)] : nullptr;
}

int32_t SoundChannelCount() {
    return State().channelCount;
}

void ResetLoadedSound(int32_t slot) {
    if (LoadedSound* s = GetLoadedSound(slot)) *s = LoadedSound{};
}

void SoundSys_Init() {
    shell::LogServiceCall("SoundSys_Init");
    SystemState& s = State();
    // A second start would wipe slots and channels that may be in use.
    if (s.on || s.created) return;
    for (auto& slot : s.sounds) slot = LoadedSound{};
    for (auto& channel : s.channels) channel = SoundChannel{};
    // If the device cannot be created, the switch-on below does nothing and the system stays off.
    // Since created is still false, a later call tries again.
    s.created = SoundSys_CreateDirectSound() == 1;
    s.channelCount = std::min(GetHardwareBufferCount() + kExtraSoftwareChannels, kMaxSoundChannels);
    SoundSys_SwitchOn();
    // Applied directly because SoundSys_SwitchOn has already set masterVolume to the maximum, and
    // SoundSys_SetMasterVolume would return early on an equal value.
    SoundSys_ApplyMasterVolume(kMaxSoundVolume);
}

void SoundSys_SwitchOn() {
    SystemState& s = State();
    if (s.on || !s.created) return;
    s.on = true;
    s.masterVolume = kMaxSoundVolume;
    s.fadeLevel = shell::kFixedOne;
    s.fadeState = kFadeNone;
}

bool SoundSys_IsOn() {
    return State().on;
}

bool SoundSys_WasCreated() {
    return State().created;
}

void Sound_Play(int32_t soundIndex, const char* options, ...) {
    if (!SoundPlayAllowed()) return;
    shell::LogServiceCall("Sound_Play");
    // Recorded before StartSound decides, so requests it drops, for example while the system is
    // off, are counted too.
    RecordPlay(soundIndex, options);
    va_list args;
    va_start(args, options);
    StartSound(soundIndex, options, args);
    va_end(args);
}

void Sound_Stop(SoundHandle& handle) {
    shell::LogServiceCall("Sound_Stop");
    StopChannel(handle);
    // StopChannel clears only the variable registered with the channel; this one may be a copy, or
    // name a channel already free.
    handle = kNoSound;
}

void Sound_StopChannel(int32_t channel) {
    StopChannel(channel);
}

void Sound_StopHandle(SoundHandle* handle) {
    if (handle == nullptr || *handle == kNoSound) return;
    StopChannel(*handle);
    *handle = kNoSound;
}

int32_t Sound_PlayingIndex(SoundHandle handle) {
    const SoundChannel* c = handle != kNoSound ? GetSoundChannel(handle) : nullptr;
    return c != nullptr && c->soundIndex != kNoSoundIndex ? c->soundIndex : -1;
}

void Sound_ChangeVolume(int32_t channel, int32_t volume) {
    if (!State().on || !BusyChannel(channel)) return;
    SoundChannel& c = State().channels[static_cast<size_t>(channel)];
    volume = std::clamp(volume, 0, kMaxSoundVolume);
    if (volume == c.volume) return;
    c.volume = volume;
    if (c.flags & kChannelPositional) {
        SoundSys_Update3DChannel(channel);
    } else {
        SetChannelVolume(channel, volume);
    }
}

void Sound_ChangePitch(int32_t channel, int32_t pitch) {
    if (!State().on || !BusyChannel(channel)) return;
    SoundChannel& c = State().channels[static_cast<size_t>(channel)];
    pitch = std::clamp(pitch, -kMaxSoundPitch, kMaxSoundPitch);
    if (pitch == c.pitch) return;
    SetChannelPitch(channel, pitch);
}

void Sound_UpdatePosition(int32_t channel, const shell::Vector3* position) {
    if (!State().on || !BusyChannel(channel) || position == nullptr) return;
    // Only stores the position; a positional channel takes it up in the next SoundSys_Update.
    State().channels[static_cast<size_t>(channel)].soundData.position = *position;
}

void Sound_Update3DData(int32_t channel, const Sound3DRecord* record) {
    if (!State().on || !BusyChannel(channel) || record == nullptr) return;
    State().channels[static_cast<size_t>(channel)].soundData = *record;
}

void SoundSys_StopAll() {
    shell::LogServiceCall("SoundSys_StopAll");
    StopAllChannels();
}

void SoundSys_End() {
    shell::LogServiceCall("SoundSys_End");
    SystemState& s = State();
    if (!s.created) return;
    // Channels stop while their slots still exist, so instance counts and owners' handles are
    // settled before the slots are emptied.
    StopAllChannels();
    // Cache entries and the voice tables built on them name slots that are about to be emptied.
    ReleaseAllLoadedSounds();
    for (int32_t slot = 0; slot < kMaxLoadedSounds; ++slot) {
        if (s.sounds[static_cast<size_t>(slot)].loaded) UnloadSound(slot);
        ResetLoadedSound(slot);
    }
}

void SoundSys_Update() {
    shell::LogServiceCall("SoundSys_Update");
    SystemState& s = State();
    if (!s.on) return;
    for (int32_t channel = 0; channel < kMaxSoundChannels; ++channel) {
        if (!BusyChannel(channel)) continue;
        const SoundChannel& c = s.channels[static_cast<size_t>(channel)];
        // A paused channel is not tested for its end, so a pause cannot cost it its channel.
        if (!(c.flags & kChannelPaused) && ChannelHasEnded(channel) != 0) {
            StopChannel(channel);
        } else if (c.flags & kChannelPositional) {
            SoundSys_Update3DChannel(channel);
        }
    }
    // The fade moves before the volume is worked out, so this frame already gets the new level.
    // With an effects volume of 100 and a level of 32768, wanted is 50.
    AdvanceFade(s, shell::FrameTime());
    const int32_t wanted = shell::MultiplyFixed(s.effectsVolume, s.fadeLevel);
    if (wanted != s.masterVolume) SoundSys_SetMasterVolume(wanted);
    CDDA_UpdateVolume();
    SoundSys_UpdateListener();
    if (PitchFollowsGameSpeed()) SoundSys_ScaleFrequenciesByGameSpeed();
}

void SoundSys_SetMasterVolume(int32_t volume) {
    SystemState& s = State();
    if (!s.on) return;
    volume = std::clamp(volume, 0, kMaxSoundVolume);
    if (volume == s.masterVolume) return;
    s.masterVolume = volume;
    SoundSys_ApplyMasterVolume(volume);
}

int32_t SoundSys_MasterVolume() {
    return State().masterVolume;
}

void SoundSys_ResetFade() {
    // Changes only the stored level; the device volume follows at the next SoundSys_Update. The
    // other fade calls work the same way.
    shell::LogServiceCall("SoundSys_ResetFade");
    State().fadeLevel = shell::kFixedOne;
    State().fadeState = kFadeNone;
}

void SoundSys_FadeIn() {
    // Starts at half level whatever the level was, so a fade in from silence jumps to half at
    // once.
    State().fadeLevel = shell::kFixedOne / 2;
    State().fadeState = kFadeIn;
}

void SoundSys_FadeOut() {
    // Carries on from the current level: starting at half, silence is reached in four seconds
    // instead of eight.
    State().fadeState = kFadeOutSlow;
}

void SoundSys_FadeOutFast() {
    shell::LogServiceCall("SoundSys_FadeOutFast");
    State().fadeState = kFadeOutFast;
}

int32_t SoundSys_FadeLevel() {
    return State().fadeLevel;
}

int32_t SoundSys_FadeState() {
    return State().fadeState;
}

int32_t EffectsVolume() {
    return State().effectsVolume;
}

void SetEffectsVolume(int32_t volume) {
    // Heard from the next SoundSys_Update on, which combines it with the fade.
    State().effectsVolume = std::clamp(volume, 0, kMaxSoundVolume);
}

void Sound_Save(SoundHandle handle) {
    shell::LogServiceCall("Sound_Save");
    // A handle that names no playing sound saves as one without a sound.
    if (handle == kNoSound || !State().on || !BusyChannel(handle)) {
        // Something must be written even without a sound: Sound_Load takes the next sound block
        // for each handle, so a skipped one would give every later handle its neighbour's block.
        WriteEmptySoundBlock();
        return;
    }
    WriteSoundBlock(handle, true);
}

void SaveUnhandledSounds() {
    if (!State().on) return;
    for (int32_t channel = 0; channel < kMaxSoundChannels; ++channel) {
        // Sounds with a handle are left to their owner's Sound_Save; writing them here as well
        // would save them twice.
        if (BusyChannel(channel) && State().channels[static_cast<size_t>(channel)].handle == nullptr)
            WriteSoundBlock(channel, false);
    }
}

// With no block to read, the handle and its sound are left alone. Once a block is found the old
// sound stops, and the handle stays kNoSound if the block is empty or damaged, or if no loaded
// slot holds the name.
void Sound_Load(SoundHandle& handle) {
    shell::LogServiceCall("Sound_Load");
    const uint8_t* block = world::ReadNextSaveBlock(kSaveBlockSound);
    if (block == nullptr) return;
    if (handle != kNoSound) {
        StopChannel(handle);
        handle = kNoSound;
    }
    shell::ByteReader header(block, 8);
    header.I32();
    const int32_t size = header.I32();
    SavedSound saved;
    if (!ReadSoundBlock({block, static_cast<size_t>(size)}, saved)) return;
    const int32_t slot = FindLoadedSoundByName(saved.name, saved.soundIndex);
    if (slot == kNoSoundIndex) return;
    const std::string options = RestartOptions(saved, "evpP", true);
    // The arguments follow "evpP": handle, volume, pitch, offset, then the record for an added
    // 'n'. The handle is set by StartSound only if the sound really starts.
    PlayWithOptions(slot, options.c_str(), &handle, saved.volume, saved.pitch, saved.played, &saved.record);
}

void LoadUnhandledSound(std::span<const uint8_t> block) {
    SavedSound saved;
    // Owned blocks are ignored here, otherwise the sound would play once from its handle and once
    // without.
    if (!ReadSoundBlock(block, saved) || (saved.flags & kSoundBlockOwned)) return;
    const int32_t slot = FindLoadedSoundByName(saved.name, saved.soundIndex);
    if (slot == kNoSoundIndex) return;
    const std::string options = RestartOptions(saved, "vpP", false);
    PlayWithOptions(slot, options.c_str(), saved.volume, saved.pitch, saved.played, &saved.record);
}

const char* CheckSoundSaveBlock(std::span<const uint8_t> block) {
    shell::ByteReader r(block);
    r.I32();
    // The empty block is accepted before ReadSoundBlock, which would reject it for having no name.
    if (r.I32() == 8 && r.Ok()) return nullptr;
    SavedSound saved;
    return ReadSoundBlock(block, saved) ? nullptr
                                        : "a sound block whose size, name length or name are damaged";
}

int32_t FindLoadedSoundByName(const std::string& name, int32_t savedIndex) {
    SystemState& s = State();
    // The saved slot is tried first, so when several slots hold the same name the sound returns to
    // its own. The comparison is case sensitive, unlike that of FindSoundSlotByName.
    if (const LoadedSound* slot = GetLoadedSound(savedIndex); slot && slot->loaded && slot->name == name)
        return savedIndex;
    for (int32_t i = 0; i < kMaxLoadedSounds; ++i) {
        const LoadedSound& slot = s.sounds[static_cast<size_t>(i)];
        if (slot.loaded && slot.name == name) return i;
    }
    return kNoSoundIndex;
}

// Limits are cut to the channel table, and an empty or reversed range gives -1.
int32_t FindFreeSoundChannel(int32_t first, int32_t end) {
    first = std::max(first, 0);
    end = std::min(end, kMaxSoundChannels);
    for (int32_t c = first; c < end; ++c) {
        if (!BusyChannel(c)) return c;
    }
    return -1;
}

int32_t FindLowerPriorityChannel(int32_t priority, int32_t first, int32_t end) {
    first = std::max(first, 0);
    end = std::min(end, kMaxSoundChannels);
    for (int32_t c = first; c < end; ++c) {
        // Takes the first channel of lower priority, not the lowest. Equal priority is not enough,
        // so a request of priority 0 cannot displace a sound of priority 0 or 1.
        if (BusyChannel(c) && State().channels[static_cast<size_t>(c)].priority < priority) return c;
    }
    return -1;
}

// Only clears the records and releases nothing on the device, so ResetSoundServices releases
// channel buffers and slots beforehand.
void ResetSoundSystem() {
    SystemState& s = State();
    s.on = false;
    s.created = false;
    s.channelCount = 0;
    s.masterVolume = kMaxSoundVolume;
    s.fadeLevel = shell::kFixedOne;
    s.fadeState = kFadeNone;
    s.effectsVolume = kMaxSoundVolume;
    for (auto& slot : s.sounds) slot = LoadedSound{};
    for (auto& channel : s.channels) channel = SoundChannel{};
    s.played.clear();
    s.soundsPlayed = 0;
    s.lastSoundPlayed = -1;
}

std::vector<PlayedSound> TakeSoundsPlayedForTesting() {
    std::vector<PlayedSound> played;
    // Taking the list also makes room for kMaxRecordedPlays new entries; the play count and last
    // index carry on unchanged.
    played.swap(State().played);
    return played;
}

int32_t CountSoundsPlayed() {
    return State().soundsPlayed;
}

int32_t LastSoundPlayed() {
    return State().lastSoundPlayed;
}

}  // namespace kov::sound
