// Parsing a generated 20 MB level image into a chunk tree and writing it back, beside a memcpy of the
// same bytes in the same run, with the ratio of the two times and the bound each must keep.
//
// The machine may be shared, so by default every benchmark runs five times with the repetitions of all
// of them interleaved, and the ratios are of the medians (options given on the command line win). The
// level is read and written on as many threads as the game would use for it (chunks/chunk_threads.h),
// the memcpy on one; the line before the ratios says how many.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/time_recording_reporter.h"
#include "chunks/chunk_threads.h"
#include "chunks/registry.h"
#include "chunks/rif_file.h"
#include "tools/chunkkit/sample_level.h"

namespace {

constexpr double kParseAndWriteBound = 5.0;
constexpr double kParseBound = 3.0;

const std::vector<uint8_t>& Image() {
    static const std::vector<uint8_t> image =
        kov::chunks::MakeSampleLevelImage({.approximateBytes = 20u << 20, .pointsPerShape = 48, .seed = 1});
    return image;
}

// Read, written, and the tree destroyed: everything a load and a save of the level cost.
void BM_ParseAndWriteLevel(benchmark::State& state) {
    const std::vector<uint8_t>& image = Image();
    for (auto _ : state) {
        std::unique_ptr<kov::chunks::RifFileChunk> file = kov::chunks::RifFileChunk::FromImage(image);
        kov::chunks::ByteBlock written = file->MakeDataBlock();
        benchmark::DoNotOptimize(written.data());
        file.reset();
        kov::chunks::WaitForBackgroundWork();  // the tree goes on another thread
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.size()));
}

// The tree built from the image; its destruction is left out of the timing.
void BM_ParseLevel(benchmark::State& state) {
    const std::vector<uint8_t>& image = Image();
    for (auto _ : state) {
        std::unique_ptr<kov::chunks::RifFileChunk> file = kov::chunks::RifFileChunk::FromImage(image);
        benchmark::DoNotOptimize(file.get());
        state.PauseTiming();
        file.reset();
        kov::chunks::WaitForBackgroundWork();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.size()));
}

// The image written from a tree read once.
void BM_WriteLevel(benchmark::State& state) {
    const std::vector<uint8_t>& image = Image();
    std::unique_ptr<kov::chunks::RifFileChunk> file = kov::chunks::RifFileChunk::FromImage(image);
    for (auto _ : state) {
        kov::chunks::ByteBlock written = file->MakeDataBlock();
        benchmark::DoNotOptimize(written.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.size()));
}

// The tree's destruction alone, on the thread it goes on.
void BM_DestroyLevel(benchmark::State& state) {
    const std::vector<uint8_t>& image = Image();
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<kov::chunks::RifFileChunk> file = kov::chunks::RifFileChunk::FromImage(image);
        state.ResumeTiming();
        file.reset();
        kov::chunks::WaitForBackgroundWork();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.size()));
}

void BM_MemcpyLevel(benchmark::State& state) {
    const std::vector<uint8_t>& image = Image();
    std::vector<uint8_t> copy(image.size(), 1);  // touched once, outside the timing
    for (auto _ : state) {
        std::memcpy(copy.data(), image.data(), image.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.size()));
}

BENCHMARK(BM_ParseAndWriteLevel)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ParseLevel)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_WriteLevel)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DestroyLevel)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_MemcpyLevel)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Keeps the median of repeated runs as well as each run's time.
class MedianReporter : public kov::bench::TimeRecordingReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred)
                medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        TimeRecordingReporter::ReportRuns(runs);
    }
    // The median when the runs were repeated, else the one run's time; 0 when absent.
    double Time(const std::string& name) const {
        auto it = medians_.find(name);
        return it != medians_.end() ? it->second : RealTime(name);
    }
    bool Repeated() const { return !medians_.empty(); }

private:
    std::map<std::string, double> medians_;
};

void PrintRatio(const char* what, double time, double memcpyTime, double bound, bool median) {
    if (time <= 0 || memcpyTime <= 0) return;
    const double ratio = time / memcpyTime;
    std::printf("chunks %s time / memcpy time%s: %.2f (bound %.1f: %s)\n", what, median ? " (medians)" : "", ratio,
                bound, ratio <= bound ? "within" : "OVER");
}

}  // namespace

int main(int argc, char** argv) {
    // Defaults first, so that the same options given on the command line replace them.
    std::vector<char*> arguments{argv[0]};
    std::string repetitions = "--benchmark_repetitions=5";
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    std::string aggregates = "--benchmark_display_aggregates_only=true";
    for (std::string* option : {&repetitions, &interleaving, &aggregates}) arguments.push_back(option->data());
    for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
    kov::chunks::RegisterAllChunkClasses();
    // The tree must write back exactly the image it was read from before it is timed.
    {
        std::unique_ptr<kov::chunks::RifFileChunk> file = kov::chunks::RifFileChunk::FromImage(Image());
        if (file->ErrorCode() != 0 || file->MakeDataBlock() != Image()) {
            std::fprintf(stderr, "chunks: the level image does not come back as it was read\n");
            return 1;
        }
        std::printf("chunks: level image of %zu bytes, read and written on %u thread(s)\n", Image().size(),
                    kov::chunks::ChunkFileThreads(Image().size()));
    }
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double memcpyTime = reporter.Time("BM_MemcpyLevel");
    PrintRatio("parse+write", reporter.Time("BM_ParseAndWriteLevel"), memcpyTime, kParseAndWriteBound,
               reporter.Repeated());
    PrintRatio("parse", reporter.Time("BM_ParseLevel"), memcpyTime, kParseBound, reporter.Repeated());
    benchmark::Shutdown();
    return 0;
}
