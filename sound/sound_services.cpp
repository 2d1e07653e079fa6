#include "sound/sound_services.h"

#include "shell/core/call_log.h"
#include "shell/game_console.h"

namespace kov::sound {
namespace {

struct SoundState {
    bool initialised = false;
    bool cdOpen = false;
    bool cdOn = false;
    int32_t soundsPlayed = 0;
    int32_t lastSoundPlayed = -1;
};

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

void Sound_Play(int32_t soundNumber, const char*, ...) {
    if (!shell::SoundPlayEnabled()) return;
    shell::LogServiceCall("Sound_Play");
    ++State().soundsPlayed;
    State().lastSoundPlayed = soundNumber;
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

bool CDDA_IsOn() {
    return State().cdOn;
}

void ResetSoundServices() {
    State() = SoundState{};
}

}  // namespace kov::sound
