/*
 * Puts every sound module back to its state before start-up, and can then start the system with
 * short silent sounds built in memory instead of read from files.
 */
#include <cstdio>
#include <vector>

#include "platform/platform.h"
#include "sound/cd_audio.h"
#include "sound/game_sounds.h"
#include "sound/sound_layer.h"
#include "sound/sound_loading.h"
#include "sound/sound_system.h"
#include "sound/sound_test_seam.h"
#include "sound/voices.h"

namespace kov::sound {

void ResetSoundServices() {
    // This test has to come before ResetSoundSystem, which clears the created mark. The release
    // runs from users to what they use: cache entries, channel buffers, slots, then the device.
    if (SoundSys_WasCreated()) {
        ReleaseAllLoadedSounds();
        for (int32_t channel = 0; channel < kMaxSoundChannels; ++channel) ReleaseChannelBuffer(channel);
        for (int32_t slot = 0; slot < kMaxLoadedSounds; ++slot) UnloadSound(slot);
        platform::GetSound().Close();
    }
    ForgetVoiceTableSounds();
    // Also reached when the system was never created and the branch above was skipped.
    ReleaseAllLoadedSounds();
    ResetSoundSystem();
    ResetSoundLayer();
    ResetCDAudio();
    ResetVoices();
    ResetGameSounds();
}

void StartSoundSystemForTesting() {
    ResetSoundServices();
    SoundSys_Init();
    LoadStandInSoundsForTesting(0, kFirstDynamicSoundSlot);
}

void LoadStandInSoundsForTesting(int32_t first, int32_t end) {
    if (!SoundSys_IsOn()) return;
    // A tenth of a second of silence, 8-bit mono at 11025 Hz.
    const platform::PcmFormat format{1, 8, 11025};
    // Unsigned 8-bit PCM rests at 128, so zeros would not be silence.
    const std::vector<uint8_t> silence(1103, 128);
    const std::vector<uint8_t> image = WriteWavImage(format, silence);
    char name[32];
    for (int32_t slot = first; slot < end; ++slot) {
        LoadedSound* s = GetLoadedSound(slot);
        // Slots that already hold a sound keep it.
        if (!s || s->loaded) continue;
        std::snprintf(name, sizeof name, "standin%03d.wav", static_cast<int>(slot));
        if (!LoadWavImage(slot, image, name)) continue;
        s->loaded = 1;
        s->volume = kMaxSoundVolume;
        ApplyLoadedSoundPitch(slot);
    }
}

}  // namespace kov::sound
