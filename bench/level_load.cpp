// Loading the stress level from disk into the engine (open, read, decompress, build the chunk tree,
// convert every shape, module, AI module and object), beside reading the same file's bytes into memory
// and beside a memcpy of those bytes, at a quarter, half and full size of the level, with the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/time_recording_reporter.h"
#include "chunks/registry.h"
#include "chunks/rif_file.h"
#include "level/current_level.h"
#include "level/environment_names.h"
#include "platform/platform.h"
#include "platform/posix/posix_files.h"
#include "render/images.h"
#include "shell/core/memory.h"
#include "tools/levelkit/data_set.h"
#include "tools/levelkit/output.h"
#include "tools/levelkit/stress_level.h"
#include "world/display_block.h"
#include "world/strategy_block.h"

namespace {

namespace fs = std::filesystem;

// Rooms a side for each size: the level's bytes grow with the rooms, the square of the side.
struct Size {
    const char* name;
    int grid;
};
constexpr Size kSizes[] = {{"quarter", 10}, {"half", 14}, {"full", 20}};

// Goal: loading at most this many times the read of the file's bytes.
constexpr double kGoalTimesRead = 5.0;

struct Level {
    fs::path folder;
    std::unique_ptr<kov::platform::PosixFileSystem> files;
    std::vector<uint8_t> bytes;
};

std::map<int, Level>& Levels() {
    static std::map<int, Level> levels;
    return levels;
}

// The stress level of a size, written with its textures into a folder of its own.
bool MakeLevel(const fs::path& root, const Size& size, std::string& problem) {
    kov::levelkit::StressLevelOptions options;
    options.grid = size.grid;
    const kov::levelkit::LevelDescription level = kov::levelkit::MakeStressLevel(options);
    std::string text;
    kov::levelkit::PictureCatalogue pictures;
    kov::levelkit::SourceError error;
    const fs::path catalogue = fs::path(KOV_BENCH_SOURCE_DIR) / "data" / "images" / "pictures.txt";
    if (!kov::levelkit::ReadWholeHostFile(catalogue, text) || !pictures.Load(text, catalogue.string(), error)) {
        problem = catalogue.string() + ": " + error.message;
        return false;
    }
    kov::levelkit::OutputSet outputs;
    std::vector<std::string> problems;
    const fs::path folder = root / size.name;
    if (!kov::levelkit::AddLevelOutputs(level, pictures, outputs, problems) || !outputs.WriteAll(folder, problem)) {
        if (!problems.empty()) problem = problems.front();
        return false;
    }
    // A level that cannot load the model files it needs does not load at all: they come from the data set.
    std::error_code copied;
    fs::copy(fs::path(KOV_BENCH_DATA_DIR) / "kov_huds", folder / "kov_huds",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing, copied);
    if (copied) {
        problem = std::string(KOV_BENCH_DATA_DIR) + "/kov_huds: " + copied.message();
        return false;
    }
    Level& made = Levels()[size.grid];
    made.folder = folder;
    made.files = std::make_unique<kov::platform::PosixFileSystem>(folder.string());
    std::string bytes;
    if (!kov::levelkit::ReadWholeHostFile(folder / "kov_rifs" / "stress.rif", bytes)) {
        problem = "the stress level was not written";
        return false;
    }
    made.bytes.assign(bytes.begin(), bytes.end());
    return true;
}

void UseFiles(Level& level) {
    kov::platform::Install(kov::platform::Services{.files = level.files.get()});
}

// The level's engine data and everything its set-up took, let go again.
void TearDown() {
    kov::level::Destroy_CurrentEnvironment();
    kov::render::DeallocateAllImages();
    kov::shell::ClearMemoryPool();
}

void BM_LoadLevelIntoEngine(benchmark::State& state) {
    Level& level = Levels()[static_cast<int>(state.range(0))];
    UseFiles(level);
    kov::level::SetFirstEnvironmentName("stress");
    for (auto _ : state) {
        kov::level::LoadCurrentLevelRif();
        state.PauseTiming();
        TearDown();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(level.bytes.size()));
}

// Larger than any processor's last-level cache: written over between reads, so the file's cached pages
// and the buffer come from memory, as they do when a load reads them after the last one's teardown.
constexpr size_t kCacheSweepBytes = size_t{96} << 20;

void SweepCaches(std::vector<uint8_t>& sweep) {
    for (size_t i = 0; i < sweep.size(); i += 64) sweep[i] = static_cast<uint8_t>(sweep[i] + 1);
    benchmark::DoNotOptimize(sweep.data());
    benchmark::ClobberMemory();
}

// The read the load starts with: the same function into fresh memory, from the same cache state.
void BM_ReadLevelBytes(benchmark::State& state) {
    Level& level = Levels()[static_cast<int>(state.range(0))];
    UseFiles(level);
    std::vector<uint8_t> sweep(kCacheSweepBytes, 1);
    for (auto _ : state) {
        state.PauseTiming();
        SweepCaches(sweep);
        state.ResumeTiming();
        std::unique_ptr<uint8_t[]> data;
        size_t size = 0;
        std::vector<uint8_t> grown;
        if (!kov::chunks::ReadChunkFileBytes("KOV_RIFS\\stress.RIF", data, size, grown) || size != level.bytes.size()) {
            state.SkipWithError("the stress level cannot be read");
            break;
        }
        benchmark::DoNotOptimize(data.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(level.bytes.size()));
}

void BM_MemcpyLevelBytes(benchmark::State& state) {
    const Level& level = Levels()[static_cast<int>(state.range(0))];
    std::vector<uint8_t> copy(level.bytes.size(), 1);  // touched once, outside the timing
    for (auto _ : state) {
        std::memcpy(copy.data(), level.bytes.data(), level.bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(level.bytes.size()));
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (const Size& size : kSizes) b->Arg(size.grid);
}

BENCHMARK(BM_LoadLevelIntoEngine)->Apply(Sizes)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ReadLevelBytes)->Apply(Sizes)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_MemcpyLevelBytes)->Apply(Sizes)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    kov::chunks::RegisterAllChunkClasses();
    kov::platform::Start(kov::platform::Backend::Headless);
    kov::world::InitialiseStrategyBlocks();
    kov::world::InitialiseDisplayBlockPool();

    std::error_code error;
    const fs::path root = fs::temp_directory_path() / ("kov-level-load-" + std::to_string(::getpid()));
    for (const Size& size : kSizes) {
        std::string problem;
        if (!MakeLevel(root, size, problem)) {
            std::fprintf(stderr, "level_load: the %s stress level cannot be made: %s\n", size.name, problem.c_str());
            fs::remove_all(root, error);
            return 1;
        }
        std::printf("level_load: %s stress level (%d x %d rooms): %zu bytes\n", size.name, size.grid, size.grid,
                    Levels()[size.grid].bytes.size());
    }

    kov::bench::TimeRecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double quarterPerByte = 0;
    for (const Size& size : kSizes) {
        const std::string arg = "/" + std::to_string(size.grid);
        const std::string loadName = "BM_LoadLevelIntoEngine" + arg + "/min_time:1.000";
        const std::string readName = "BM_ReadLevelBytes" + arg + "/min_time:0.500";
        const std::string copyName = "BM_MemcpyLevelBytes" + arg + "/min_time:0.500";
        // All three in milliseconds; CPU times too, as a busy machine stretches the wall clock.
        const double load = reporter.RealTime(loadName);
        const double read = reporter.RealTime(readName);
        const double copy = reporter.RealTime(copyName);
        if (load <= 0 || read <= 0 || copy <= 0) continue;
        const double perMB = load / (static_cast<double>(Levels()[size.grid].bytes.size()) / (1 << 20));
        if (quarterPerByte == 0) quarterPerByte = perMB;
        std::printf("level_load %s: load into the engine / read the bytes: %.1f (CPU %.1f), / memcpy: %.1f (CPU %.1f); "
                    "%.2f ms per MB, %.2f x the quarter level's; %s the goal of %.0f x the read\n",
                    size.name, load / read, reporter.CpuTime(loadName) / reporter.CpuTime(readName), load / copy,
                    reporter.CpuTime(loadName) / reporter.CpuTime(copyName), perMB, perMB / quarterPerByte,
                    load / read <= kGoalTimesRead ? "within" : "outside", kGoalTimesRead);
    }
    kov::level::ResetLevelSubsystem();
    kov::platform::Stop();
    fs::remove_all(root, error);
    benchmark::Shutdown();
    return 0;
}
