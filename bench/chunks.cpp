// Parsing a generated 20 MB level image into a chunk tree and writing it back, beside a memcpy of the
// same bytes in the same run, with the ratio of the two times.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chunks/registry.h"
#include "chunks/rif_file.h"
#include "tools/chunkkit/sample_level.h"
#include "bench/time_recording_reporter.h"

namespace {

const std::vector<uint8_t>& Image() {
    static const std::vector<uint8_t> image =
        kov::chunks::MakeSampleLevelImage({.approximateBytes = 20u << 20, .pointsPerShape = 48, .seed = 1});
    return image;
}

void BM_ParseAndWriteLevel(benchmark::State& state) {
    const std::vector<uint8_t>& image = Image();
    for (auto _ : state) {
        std::unique_ptr<kov::chunks::RifFileChunk> file = kov::chunks::RifFileChunk::FromImage(image);
        std::vector<uint8_t> written = file->MakeDataBlock();
        benchmark::DoNotOptimize(written.data());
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
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.size()));
}

// The image written from a tree read once.
void BM_WriteLevel(benchmark::State& state) {
    const std::vector<uint8_t>& image = Image();
    std::unique_ptr<kov::chunks::RifFileChunk> file = kov::chunks::RifFileChunk::FromImage(image);
    for (auto _ : state) {
        std::vector<uint8_t> written = file->MakeDataBlock();
        benchmark::DoNotOptimize(written.data());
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
BENCHMARK(BM_MemcpyLevel)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    kov::chunks::RegisterAllChunkClasses();
    // The tree must write back exactly the image it was read from before it is timed.
    {
        std::unique_ptr<kov::chunks::RifFileChunk> file = kov::chunks::RifFileChunk::FromImage(Image());
        if (file->ErrorCode() != 0 || file->MakeDataBlock() != Image()) {
            std::fprintf(stderr, "chunks: the level image does not come back as it was read\n");
            return 1;
        }
        std::printf("chunks: level image of %zu bytes\n", Image().size());
    }
    kov::bench::TimeRecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.RealTime("BM_ParseAndWriteLevel");
    const double memcpyTime = reporter.RealTime("BM_MemcpyLevel");
    const double parse = reporter.RealTime("BM_ParseLevel");
    if (ours > 0 && memcpyTime > 0)
        std::printf("chunks parse+write time / memcpy time: %.2f\n", ours / memcpyTime);
    if (parse > 0 && memcpyTime > 0) std::printf("chunks parse time / memcpy time: %.2f\n", parse / memcpyTime);
    benchmark::Shutdown();
    return 0;
}
