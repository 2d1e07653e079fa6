/*
 * Answers the CD commands and the unhandled-sound save and load calls by writing each call's name
 * to the service log; arguments are ignored and nothing is played, saved or restored.
 */
#include "sound/sound_game_services.h"

#include "shell/core/call_log.h"

namespace kov::sound {

void CDDA_SwitchOn() {
    shell::LogServiceCall("CDDA_SwitchOn");
}
void CDDA_Play(int32_t) {
    shell::LogServiceCall("CDDA_Play");
}
void CDDA_PlayLoop(int32_t, int32_t, int32_t) {
    shell::LogServiceCall("CDDA_PlayLoop");
}
void CDDA_ChangeVolume(int32_t) {
    shell::LogServiceCall("CDDA_ChangeVolume");
}

int32_t& DopplerShift() {
    static int32_t doppler = 1;
    return doppler;
}

void SaveUnhandledSounds() {
    shell::LogServiceCall("SaveUnhandledSounds");
}
void LoadUnhandledSound(std::span<const uint8_t>) {
    shell::LogServiceCall("LoadUnhandledSound");
}

}  // namespace kov::sound
