// Bytes an 8-machine deathmatch sends, per machine and second of play, on the in-memory network: each
// iteration is a minute of play at 16 frames a second with a kill every half second and the session's send
// rate of 15 a second. "message" counts each message once, "wire" once for each machine it goes to. The
// goal is at most 4 KB a second a machine.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/time_recording_reporter.h"
#include "tests/net/net_game_harness.h"

namespace {

using namespace kov::net;

constexpr int32_t kPeers = 8;
constexpr int32_t kSeconds = 60;

void BM_EightPeerDeathmatch(benchmark::State& state) {
    double messageBytes = 0, wireBytes = 0, seconds = 0;
    for (auto _ : state) {
        testing::NetGameMachines m(kPeers);
        if (!m.Host(0, [](NetGameSettings& s) {
                s.timeLimit = 0;
                s.scoreLimit = 0;
            }) ||
            !m.JoinAll()) {
            state.SkipWithError("the machines did not join");
            break;
        }
        m.StartLevel();
        int64_t before = 0;
        for (int32_t i = 1; i <= kPeers; ++i) before += m.Data(i).sentBytes;
        for (int32_t frame = 0; frame < 16 * kSeconds; ++frame) {
            m.Step();
            if (frame % 8 == 0) m.Kill(1 + frame / 8 % kPeers, 1 + (frame / 8 + 3) % kPeers);
        }
        int64_t after = 0;
        for (int32_t i = 1; i <= kPeers; ++i) after += m.Data(i).sentBytes;
        messageBytes += static_cast<double>(after - before);
        wireBytes += static_cast<double>(after - before) * (kPeers - 1);
        seconds += kSeconds;
    }
    if (seconds > 0) {
        state.counters["message_B_per_peer_s"] = messageBytes / kPeers / seconds;
        state.counters["wire_B_per_peer_s"] = wireBytes / kPeers / seconds;
    }
}
BENCHMARK(BM_EightPeerDeathmatch)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kov::bench::TimeRecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("goal: wire_B_per_peer_s at most 4096\n");
    return 0;
}
