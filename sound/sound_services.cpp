/*
 * Answers the sound calls without playing anything: calls are written to the service call log, and
 * one shared state keeps what callers and tests ask about later. Sound_Play does the real work
 * here, recording the request and walking its option letters to hand out a made-up channel number.
 * ResetSoundServices returns that state to its start.
 */
#include "sound/sound_services.h"

#include <cstdarg>
#include <vector>

#include "shell/core/call_log.h"
#include "shell/game_console.h"
#include "sound/sound_test_seam.h"

namespace kov::sound {
namespace {

struct SoundState {
    bool initialised = false;
    bool cdOpen = false;
    bool cdOn = false;
    int32_t soundsPlayed = 0;
    int32_t lastSoundPlayed = -1;
    SoundHandle nextChannel = 0;
    std::vector<PlayedSound> played;
};

// Built on first use, so a call made during static initialisation still finds it ready.
SoundState& State() {
    static SoundState state;
    return state;
}

}  // namespace

void LoadCDTrackLists() {
    shell::LogServiceCall("LoadCDTrackLists");
}
void ResetCDTrackSelection() {
    shell::LogServiceCall("ResetCDTrackSelection");
}
void UpdateCDTrackSelection() {
    shell::LogServiceCall("UpdateCDTrackSelection");
}

void SoundSys_Init() {
    shell::LogServiceCall("SoundSys_Init");
    State().initialised = true;
}

void SoundSys_ReleaseDirectSound() {
    shell::LogServiceCall("SoundSys_ReleaseDirectSound");
}
void SoundSys_Update() {
    shell::LogServiceCall("SoundSys_Update");
}
void SoundSys_StopAll() {
    shell::LogServiceCall("SoundSys_StopAll");
}

void SoundSys_End() {
    shell::LogServiceCall("SoundSys_End");
    State().initialised = false;
}

void SoundSys_FadeOutFast() {
    shell::LogServiceCall("SoundSys_FadeOutFast");
}
void SoundSys_ResetFade() {
    shell::LogServiceCall("SoundSys_ResetFade");
}
void SoundSys_ResetReverb() {
    shell::LogServiceCall("SoundSys_ResetReverb");
}
void SoundSys_SetReverb(int32_t, float) {
    shell::LogServiceCall("SoundSys_SetReverb");
}
void UpdatePlayerWeaponSounds() {
    shell::LogServiceCall("UpdatePlayerWeaponSounds");
}
void LoadCommonSounds(const char*) {
    shell::LogServiceCall("LoadCommonSounds");
}

void Sound_Play(int32_t soundNumber, const char* options, ...) {
    // A play refused here leaves no trace: no log line, no count, and the caller's handle is
    // untouched.
    if (!shell::SoundPlayEnabled()) return;
    shell::LogServiceCall("Sound_Play");
    SoundState& s = State();
    ++s.soundsPlayed;
    s.lastSoundPlayed = soundNumber;
    s.played.push_back({soundNumber, options ? options : ""});
    // The arguments in the order of their letters; "e" hands the new channel back.
    va_list args;
    va_start(args, options);
    bool known = true;
    // Arguments carry no types of their own, so each letter must consume exactly its own before
    // the next can be read. An unknown letter ends the walk, since reading on could take the wrong
    // argument.
    for (const char* letter = options; known && letter != nullptr && *letter != 0; ++letter) {
        switch (*letter) {
            case 'd':
            case 'n':
                // Read only to step past the pointer; its value is not used.
                va_arg(args, void*);
                break;
            case 'e':
                // Numbers count up from 0 and are not reused until a reset, so two plays get
                // different handles. A null pointer is consumed but uses up no number.
                if (auto* handle = va_arg(args, SoundHandle*)) *handle = s.nextChannel++;
                break;
            case 'p':
            case 'v':
                va_arg(args, int);
                break;
            case 'l':
            case 'm':
            case 'h':
                break;
            default:
                known = false;  // its arguments are unknown too
                break;
        }
    }
    va_end(args);
}

void Sound_Stop(SoundHandle& handle) {
    shell::LogServiceCall("Sound_Stop");
    handle = kNoSound;
}

void Sound_Save(SoundHandle) {
    shell::LogServiceCall("Sound_Save");
}

void Sound_Load(SoundHandle&) {
    shell::LogServiceCall("Sound_Load");
}

std::vector<PlayedSound> TakeSoundsPlayedForTesting() {
    std::vector<PlayedSound> played;
    // The swap empties the stored list, so the next call returns only later plays; the count and
    // last sound number stay.
    played.swap(State().played);
    return played;
}

int32_t CountSoundsPlayed() {
    return State().soundsPlayed;
}

int32_t LastSoundPlayed() {
    return State().lastSoundPlayed;
}

void CDDA_Init(char) {
    shell::LogServiceCall("CDDA_Init");
    State().cdOpen = true;
    State().cdOn = true;
}

void CDDA_Stop() {
    shell::LogServiceCall("CDDA_Stop");
}

void CDDA_CloseDevice() {
    shell::LogServiceCall("CDDA_CloseDevice");
    State().cdOpen = false;
    State().cdOn = false;
}

void CDDA_HandleNotify(const platform::WindowEvent&) {
    shell::LogServiceCall("CDDA_HandleNotify");
}

// True from CDDA_Init until CDDA_CloseDevice or a reset; CDDA_Stop does not change it.
bool CDDA_IsOn() {
    return State().cdOn;
}

LoadedSound* FindOrLoadSound(const char*) {
    shell::LogServiceCall("FindOrLoadSound");
    // Callers must cope with null, which the loading header also gives for a sound that cannot be
    // loaded.
    return nullptr;
}

void LoadMarineVoices() {
    shell::LogServiceCall("LoadMarineVoices");
}
void LoadZharkrinVoices() {
    shell::LogServiceCall("LoadZharkrinVoices");
}
void LoadVraskVoices() {
    shell::LogServiceCall("LoadVraskVoices");
}
void LoadQueenVoices() {
    shell::LogServiceCall("LoadQueenVoices");
}
void UnloadVoiceTables() {
    shell::LogServiceCall("UnloadVoiceTables");
}

void ReleaseAllLoadedSounds() {
    shell::LogServiceCall("ReleaseAllLoadedSounds");
}

void ResetSoundServices() {
    // Handle numbering starts again at 0 too, so handles from before the reset can match new ones.
    State() = SoundState{};
}

}  // namespace kov::sound
