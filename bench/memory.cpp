// PoolAllocateMem beside malloc: a level's worth of records of one size taken one by one and then all
// released (ClearMemoryPool for the pool, free for each record from malloc), per record, with the speed
// ratio pool/malloc for each size. The counted heap (AllocateMem) is timed as well, to show its cost
// over malloc.
#include "shell/core/memory.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/time_recording_reporter.h"

namespace {

// At the largest size the pool must hold 16384 * 256 bytes, 4 MiB of records, before it is
// cleared.
constexpr int kRecords = 16384;
// Used both to register the runs and to look up their times in main. It must stay above the
// BENCHMARK lines, which read it during static initialisation, in order of definition.
const std::vector<int64_t> kSizes = {16, 64, 256};

void BM_PoolAllocateMem(benchmark::State& state) {
    const auto size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < kRecords; ++i) {
            auto* p = static_cast<char*>(kov::shell::PoolAllocateMem(size));
            if (!p) {
                state.SkipWithError("pool exhausted");
                // Returns because a break would leave only the inner loop.
                return;
            }
            *p = 1;
            benchmark::DoNotOptimize(p);
        }
        // One call releases every record, so the pool needs no list of pointers. It is inside the
        // timed loop, as the frees are for the other two, and lets each iteration start from an
        // empty pool.
        kov::shell::ClearMemoryPool();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_Malloc(benchmark::State& state) {
    const auto size = static_cast<size_t>(state.range(0));
    // Allocated once, outside the timing. Storing each pointer in it is timed, since free needs
    // them all back.
    std::vector<void*> records(kRecords);
    for (auto _ : state) {
        for (int i = 0; i < kRecords; ++i) {
            auto* p = static_cast<char*>(std::malloc(size));
            *p = 1;
            benchmark::DoNotOptimize(p);
            records[i] = p;
        }
        for (void* p : records) std::free(p);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// The same loop as BM_Malloc with only the allocator changed, so the difference between the two is
// the cost of the counted heap.
void BM_AllocateMem(benchmark::State& state) {
    const auto size = static_cast<size_t>(state.range(0));
    std::vector<void*> records(kRecords);
    for (auto _ : state) {
        for (int i = 0; i < kRecords; ++i) {
            auto* p = static_cast<char*>(kov::shell::AllocateMem(size));
            *p = 1;
            benchmark::DoNotOptimize(p);
            records[i] = p;
        }
        for (void* p : records) kov::shell::DeallocateMem(p);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

BENCHMARK(BM_PoolAllocateMem)->ArgsProduct({kSizes});
BENCHMARK(BM_Malloc)->ArgsProduct({kSizes});
BENCHMARK(BM_AllocateMem)->ArgsProduct({kSizes});

// Rebuilds the name the library gives a run with one argument: function, slash, size, as in
// BM_Malloc/64. The longest here, BM_PoolAllocateMem/256, has 22 characters and fits the buffer.
std::string RunName(const char* function, int64_t size) {
    char name[64];
    std::snprintf(name, sizeof name, "%s/%lld", function, static_cast<long long>(size));
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    kov::bench::TimeRecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int64_t size : kSizes) {
        const double pool = reporter.RealTime(RunName("BM_PoolAllocateMem", size));
        const double heap = reporter.RealTime(RunName("BM_AllocateMem", size));
        const double peer = reporter.RealTime(RunName("BM_Malloc", size));
        // Dividing malloc's time by the pool's turns times into a speed ratio: 250 us against 100
        // us prints 2.50, and above 1 the pool is faster.
        if (pool > 0 && peer > 0) {
            std::printf("%lld-byte records: speed ratio PoolAllocateMem/malloc %.2f",
                        static_cast<long long>(size), peer / pool);
            // The counted heap's time is optional, so its figure is added only if that run
            // produced one.
            if (heap > 0) std::printf(", AllocateMem/malloc %.2f", peer / heap);
            std::printf("\n");
        }
    }
    benchmark::Shutdown();
    return 0;
}
