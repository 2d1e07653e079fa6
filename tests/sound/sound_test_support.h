// The sound tests' world: a recording sound device, a recording music player, in-memory files and a
// manual clock in force, the sound subsystem reset around each test, and sounds made in code.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "platform/headless/manual_clock.h"
#include "platform/headless/memory_files.h"
#include "platform/headless/memory_settings.h"
#include "platform/headless/recording_music.h"
#include "platform/headless/recording_sound.h"
#include "platform/platform.h"
#include "render/images.h"
#include "render/video_modes.h"
#include "render/view_transform.h"
#include "shell/core/bytes.h"
#include "shell/core/dx_log.h"
#include "shell/core/fastfile.h"
#include "shell/core/random.h"
#include "shell/core/frametime.h"
#include "shell/game_console.h"
#include "sound/sound_layer.h"
#include "sound/sound_loading.h"
#include "sound/sound_system.h"
#include "sound/sound_test_seam.h"
#include "shell/shell_test_seam.h"
#include "world/game_state.h"

namespace kov::sound::test {

// 16-bit samples of a sine, or of silence with hertz 0.
inline std::vector<uint8_t> Tone(int32_t rate, double seconds, double hertz, int32_t channels = 1) {
    const int frames = static_cast<int>(rate * seconds);
    shell::ByteWriter w;
    for (int i = 0; i < frames; ++i) {
        const double v = hertz > 0 ? 12000 * std::sin(2 * std::numbers::pi * hertz * i / rate) : 0.0;
        for (int c = 0; c < channels; ++c) w.I16(static_cast<int16_t>(v));
    }
    return w.Take();
}

// A whole WAV image of a short tone.
inline std::vector<uint8_t> ToneImage(int32_t rate = 22050, double seconds = 0.1, int32_t channels = 1) {
    return WriteWavImage({channels, 16, rate}, Tone(rate, seconds, 440.0, channels));
}

class SoundTest : public ::testing::Test {
protected:
    SoundTest() {
        previous_ = platform::Install(
            platform::Services{.files = &files, .settings = &settings, .clock = &clock, .sound = &device, .music = &music});
        ResetEverything();
        sound::SetSoundPlayEnabled(1);
    }
    ~SoundTest() override {
        ResetEverything();
        platform::Install(previous_);
    }

    static void ResetEverything() {
        ResetSoundServices();
        shell::ResetFastFiles();
        shell::ResetDxLog();
        shell::ResetRandom();
        world::GameState() = world::GameStateRecord{};
        render::ResetImages();
        render::ResetVideoModes();
        render::ResetViewTransform();
        shell::SetFrameTimeForTesting(shell::kFixedOne / 16);
    }

    // The system on the recording device; the device's calls so far forgotten.
    void Init() {
        SoundSys_Init();
        device.ClearCalls();
    }

    // A tone in the slot, marked loaded as the loaders do; the slot number, or -1.
    int32_t Load(int32_t slot, const std::string& name = "tone.wav", std::vector<uint8_t> image = ToneImage(),
                 int32_t pitch = 0) {
        if (!LoadWavImage(slot, image, name)) return -1;
        LoadedSound* s = GetLoadedSound(slot);
        s->loaded = 1;
        s->volume = kMaxSoundVolume;
        s->pitch = pitch;
        ApplyLoadedSoundPitch(slot);
        return slot;
    }

    SoundChannel& Channel(int32_t c) { return *GetSoundChannel(c); }

    std::string DebugLog() { return files.Contents(shell::kDxLogFileName).value_or(""); }

    platform::MemoryFileSystem files;
    platform::MemorySettings settings;
    platform::ManualClock clock;
    platform::RecordingSoundDevice device;
    platform::RecordingMusicPlayer music;

private:
    platform::Services previous_;
};

}  // namespace kov::sound::test
