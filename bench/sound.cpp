// One frame's sound update with every channel busy (119 looping positional sounds: channel 20 is never
// used) while the listener walks a circle through them: finished-channel checks, fall-off, 3D positions,
// the fade, the master volume and the listener. Measured on the headless device (the game's own
// bookkeeping), on OpenAL Soft's null output where it opens (the real device calls as well), and beside
// the least a frame must do: a plain loop over the same sources that works out each one's level and
// position and hands them to the device. After the table: our time / the plain loop's.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/time_recording_reporter.h"
#include "platform/headless/recording_sound.h"
#include "platform/openal/openal_audio.h"
#include "platform/platform.h"
#include "shell/game_console.h"
#include "sound/sound_layer.h"
#include "sound/sound_system.h"
#include "sound/sound_test_seam.h"

namespace {

using namespace kov;

constexpr int kSlots = 6;
constexpr int32_t kRing = 20000;

struct Source {
    shell::Vector3 position;
    sound::SoundHandle handle = sound::kNoSound;
};

std::vector<Source>& Sources() {
    static std::vector<Source> sources(sound::kMaxSoundChannels);
    return sources;
}

// The listener's place in frame n: a circle through the sources.
shell::Vector3 Listener(int64_t frame) {
    const double angle = static_cast<double>(frame % 600) / 600.0 * 2 * 3.14159265358979;
    return {static_cast<int32_t>(kRing * std::cos(angle)), 0, static_cast<int32_t>(kRing * std::sin(angle))};
}

// The system on the device in force, with every usable channel playing a loop somewhere on a disc.
int StartChannels() {
    sound::ResetSoundServices();
    sound::SetSoundPlayEnabled(1);
    sound::SoundSys_Init();
    sound::LoadStandInSoundsForTesting(0, kSlots);
    int busy = 0;
    for (int i = 0; i < sound::kMaxSoundChannels; ++i) {
        Source& s = Sources()[static_cast<size_t>(i)];
        s.position = {(i * 7919) % 60000 - 30000, (i * 104729) % 2000 - 1000, (i * 1299709) % 60000 - 30000};
        const sound::Sound3DRecord record{s.position, {}, 2000, 40000};
        sound::Sound_Play(i % kSlots, "nel", &record, &s.handle);
        busy += s.handle != sound::kNoSound;
    }
    return busy;
}

void RunFrames(benchmark::State& state, int busy) {
    int64_t frame = 0;
    for (auto _ : state) {
        sound::SetListenerPosition(Listener(frame++));
        sound::SoundSys_Update();
    }
    state.counters["channels"] = busy;
}

void BM_SoundUpdate(benchmark::State& state) {
    platform::RecordingSoundDevice device;
    device.SetRecording(false);
    const platform::Services previous = platform::Install(platform::Services{.sound = &device});
    const int busy = StartChannels();
    if (busy != sound::kMaxSoundChannels - 1) state.SkipWithError("not every channel started");
    RunFrames(state, busy);
    sound::ResetSoundServices();
    platform::Install(previous);
}

void BM_SoundUpdateOnOpenAl(benchmark::State& state) {
    ::setenv("ALSOFT_DRIVERS", "null", 1);
    std::string error;
    std::unique_ptr<platform::OpenAlAudio> audio = platform::OpenAlAudio::Start(platform::Files(), error);
    if (!audio) {
        state.SkipWithError(("OpenAL cannot open its null output: " + error).c_str());
        for (auto _ : state) {
        }
        return;
    }
    const platform::Services previous =
        platform::Install(platform::Services{.sound = &audio->SoundService()});
    RunFrames(state, StartChannels());
    sound::ResetSoundServices();
    platform::Install(previous);
}

// The least a frame must do for the same sources: each one's distance, its level by the same fall-off
// and table, its offset from the listener, given straight to the device.
void BM_PlainLoop(benchmark::State& state) {
    platform::RecordingSoundDevice device;
    device.SetRecording(false);
    device.Open();
    const std::vector<uint8_t> silence(1103, 128);
    const platform::SoundBufferId buffer = device.CreateBuffer({1, 8, 11025}, silence, true);
    std::vector<platform::SoundVoiceId> voices;
    for (int i = 0; i < sound::kMaxSoundChannels - 1; ++i) {
        voices.push_back(device.CreateVoice(buffer));
        device.Play(voices.back(), true);
    }
    const auto table = sound::AttenuationTable();
    int64_t frame = 0;
    for (auto _ : state) {
        const shell::Vector3 listener = Listener(frame++);
        for (size_t i = 0; i < voices.size(); ++i) {
            const shell::Vector3& at = Sources()[i].position;
            const double x = at.x - listener.x, y = at.y - listener.y, z = at.z - listener.z;
            const double dist = std::sqrt(x * x + y * y + z * z);
            const int level = dist < 2000    ? 127
                              : dist < 40000 ? static_cast<int>((40000 - dist) * 127 / 38000)
                                             : 0;
            device.SetAttenuation(voices[i], table[static_cast<size_t>(level)]);
            if (level > 0)
                device.SetPosition(voices[i],
                                   {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
        }
        device.SetListener({});
        benchmark::DoNotOptimize(frame);
    }
}

BENCHMARK(BM_SoundUpdate);
BENCHMARK(BM_SoundUpdateOnOpenAl);
BENCHMARK(BM_PlainLoop);

}  // namespace

int main(int argc, char** argv) {
    kov::bench::TimeRecordingReporter reporter;
    if (!kov::bench::RunBenchmarks(argc, argv, reporter)) return 1;
    const double ours = reporter.RealTime("BM_SoundUpdate");
    const double openal = reporter.RealTime("BM_SoundUpdateOnOpenAl");
    const double plain = reporter.RealTime("BM_PlainLoop");
    if (ours > 0 && plain > 0) {
        std::printf("\nper frame, 119 positional channels: SoundSys_Update %.3g us on the headless device",
                    ours / 1000.0);
        if (openal > 0) std::printf(", %.3g us on OpenAL Soft", openal / 1000.0);
        std::printf("; the plain loop %.3g us\n", plain / 1000.0);
        std::printf(
            "sound update time ratio ours/plain loop: %.3f (above 1: the cost of the game's bookkeeping)\n",
            ours / plain);
    }
    return 0;
}
