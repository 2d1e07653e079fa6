// The game frame of the demo level on the headless display at 640x480 in 16 bits, full screen, as a
// headless run and the scenario tests draw it, from the player's start:
// - BM_HeadlessFrameUnread: the frame and its flip, with nobody reading the picture;
// - BM_HeadlessFrameRead: the same, then the back buffer locked as a screenshot or a golden comparison
//   does, so the frame's triangles are rasterised.
// Prints the processor time of each against its goal.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/scene_bench_support.h"
#include "bench/time_recording_reporter.h"
#include "chunks/registry.h"
#include "platform/execute_device.h"
#include "platform/platform.h"
#include "player/hud.h"
#include "render/d3_func.h"
#include "render/d3d_render.h"
#include "render/display.h"
#include "render/frame_render.h"
#include "render/render_api.h"

namespace {

using namespace kov;

constexpr double kGoalUnreadMs = 0.5;
constexpr double kGoalReadMs = 4.0;

bool started = false;

bool StartDemo() {
    if (started) return true;
    if (!bench::StartHeadlessBenchDisplay(KOV_BENCH_DATA_DIR)) return false;
    started = bench::StartBenchLevel("demo");
    return started;
}

void DrawFrame() {
    render::RenderGameFrame();
    player::UpdateHUD();
    render::EndFrameRendering();
    render::FlipBuffers();
}

uint64_t Triangles() {
    auto* device = dynamic_cast<platform::ExecuteDevice*>(platform::GetDisplay().Device3DService());
    return device ? device->TrianglesDrawn() : 0;
}

void BM_HeadlessFrameUnread(benchmark::State& state) {
    if (!StartDemo()) {
        state.SkipWithError("the demo level does not start headless");
        return;
    }
    const uint64_t before = Triangles();
    for (auto _ : state) DrawFrame();
    state.counters["triangles"] = static_cast<double>(Triangles() - before) / static_cast<double>(state.iterations());
}

void BM_HeadlessFrameRead(benchmark::State& state) {
    if (!StartDemo()) {
        state.SkipWithError("the demo level does not start headless");
        return;
    }
    render::LockedPixels locked;
    uint64_t sum = 0;
    for (auto _ : state) {
        DrawFrame();
        if (render::LockSurface(render::lpDDSBack(), locked) != render::DD_OK) {
            state.SkipWithError("the back buffer does not lock");
            return;
        }
        sum += locked.pixels[0];
        render::UnlockSurface(render::lpDDSBack());
    }
    benchmark::DoNotOptimize(sum);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    chunks::RegisterAllChunkClasses();
    benchmark::RegisterBenchmark("BM_HeadlessFrameUnread", BM_HeadlessFrameUnread)->Unit(benchmark::kMillisecond)->MinTime(1.0);
    benchmark::RegisterBenchmark("BM_HeadlessFrameRead", BM_HeadlessFrameRead)->Unit(benchmark::kMillisecond)->MinTime(1.0);
    kov::bench::TimeRecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double unread = reporter.CpuTime("BM_HeadlessFrameUnread");
    const double read = reporter.CpuTime("BM_HeadlessFrameRead");
    if (unread > 0)
        std::printf("headless_frame demo at 640x480, nobody reading the picture: %.3f ms of processor time a frame, %s the goal of %.1f ms\n",
                    unread, unread <= kGoalUnreadMs ? "within" : "outside", kGoalUnreadMs);
    if (read > 0)
        std::printf("headless_frame demo at 640x480, the picture read (rasterised): %.3f ms of processor time a frame, %s the goal of %.1f ms\n",
                    read, read <= kGoalReadMs ? "within" : "outside", kGoalReadMs);
    if (started) bench::TearDownBenchLevel();
    platform::Start(platform::Backend::Headless);
    benchmark::Shutdown();
    return 0;
}
