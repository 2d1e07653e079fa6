// The image loader decoding generated 1024x1024 BMP files (8 and 24 bits) into 16- and 32-bit surfaces,
// beside stb_image decoding the same files to RGB and a plain loop converting that into a new buffer in
// the surface's format, with the speed ratio for each pair (goal: at least 1.5 times as fast). stb_image's
// decode alone is measured too.
#include <benchmark/benchmark.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#include <stb/stb_image.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/time_recording_reporter.h"
#include "render/d3_func.h"
#include "render/display.h"
#include "render/image_loader.h"
#include "render/images.h"
#include "tests/render/image_files.h"

namespace {

constexpr int kSide = 1024;

const std::vector<uint8_t>& File(int bits) {
    static const auto make = [](int b) {
        kov::render::testfiles::BmpSpec s;
        s.width = s.height = kSide;
        s.bits = static_cast<uint16_t>(b);
        uint32_t x = 7;
        if (b == 8) {
            for (int i = 0; i < 256 * 3; ++i) s.palette.push_back(static_cast<uint8_t>(i * 37));
        }
        const int rowBytes = kSide * (b / 8);
        for (int y = 0; y < kSide; ++y) {
            std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
            for (uint8_t& v : row) {
                x = x * 1664525u + 1013904223u;
                v = static_cast<uint8_t>(x >> 24);
            }
            s.rows.push_back(std::move(row));
        }
        return kov::render::testfiles::MakeBmp(s);
    };
    static const std::vector<uint8_t> eight = make(8);
    static const std::vector<uint8_t> twentyFour = make(24);
    return bits == 8 ? eight : twentyFour;
}

void BM_AwLoadSurface(benchmark::State& state) {
    using namespace kov::render;
    const std::vector<uint8_t>& file = File(static_cast<int>(state.range(0)));
    ResetImages();
    if (state.range(1) == 32) AwSetSurfaceFormat(AwRgbDescription(32, 0xFF0000, 0xFF00, 0xFF));
    else AwSetSurfaceFormat(AwRgbDescription(16, 0xF800, 0x07E0, 0x001F));
    AwLoadOptions options;
    options.memory = file.data();
    options.sourceSize = static_cast<int64_t>(file.size());
    for (auto _ : state) {
        SurfaceHandle surface = AwLoadSurface(options);
        if (!surface) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(surface);
        ReleaseDDSurface(surface);
    }
    ResetImages();
}

// stb_image's decode, then (depth 16 or 32; 0 for the decode alone) a plain loop into the surface's
// format: 5-6-5, or 8-8-8 in 32 bits.
void BM_StbLoad(benchmark::State& state) {
    const std::vector<uint8_t>& file = File(static_cast<int>(state.range(0)));
    const int64_t depth = state.range(1);
    for (auto _ : state) {
        int w = 0, h = 0, n = 0;
        stbi_uc* pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &n, 3);
        if (!pixels) {
            state.SkipWithError("stb failed");
            break;
        }
        const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
        if (depth == 32) {
            std::vector<uint32_t> surface(count);
            for (size_t i = 0; i < count; ++i) {
                const stbi_uc* p = pixels + i * 3;
                surface[i] = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
            }
            benchmark::DoNotOptimize(surface.data());
        } else if (depth == 16) {
            std::vector<uint16_t> surface(count);
            for (size_t i = 0; i < count; ++i) {
                const stbi_uc* p = pixels + i * 3;
                surface[i] = static_cast<uint16_t>((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3);
            }
            benchmark::DoNotOptimize(surface.data());
        }
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
}

BENCHMARK(BM_AwLoadSurface)->ArgsProduct({{8, 24}, {16, 32}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StbLoad)->ArgsProduct({{8, 24}, {0, 16, 32}})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Image surfaces are made on the display, so a headless one is opened first, as the game opens its own.
    kov::render::SetWindowedMode(1);
    kov::render::CreateDirectDrawObject();
    kov::render::GenerateDirectDrawSurface();
    kov::render::SetDirect3DMode(2);
    kov::bench::TimeRecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    constexpr double kGoal = 1.5;
    for (int bits : {8, 24}) {
        for (int depth : {16, 32}) {
            const std::string pair = std::to_string(bits) + "/" + std::to_string(depth);
            const double ours = reporter.RealTime("BM_AwLoadSurface/" + pair);
            const double theirs = reporter.RealTime("BM_StbLoad/" + pair);
            if (ours > 0 && theirs > 0)
                std::printf("%d-bit BMP into %d-bit surface: %.2fx stb_image and a conversion loop, %s the goal of "
                            "%.1fx\n",
                            bits, depth, theirs / ours, theirs / ours >= kGoal ? "within" : "outside", kGoal);
        }
    }
    benchmark::Shutdown();
    return 0;
}
