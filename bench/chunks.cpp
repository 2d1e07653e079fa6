// Parsing a generated 20 MB level image into a chunk tree and writing it back, beside a memcpy of the
// same bytes in the same run, with the ratio of the two times.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "chunks/registry.h"
#include "chunks/rif_file.h"
#include "chunks/sample_level.h"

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
BENCHMARK(BM_MemcpyLevel)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Keeps each benchmark's time per iteration so the ratio can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred)
                seconds_[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    double Time(const std::string& name) const {
        auto it = seconds_.find(name);
        return it == seconds_.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> seconds_;
};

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
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.Time("BM_ParseAndWriteLevel");
    const double memcpyTime = reporter.Time("BM_MemcpyLevel");
    if (ours > 0 && memcpyTime > 0)
        std::printf("chunks parse+write time / memcpy time: %.2f\n", ours / memcpyTime);
    benchmark::Shutdown();
    return 0;
}
