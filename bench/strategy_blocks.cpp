// The strategy-block pool per frame: RunAllBehaviours over 1000 active blocks of a trivial kind, and
// the creation plus destruction of 1000 blocks. Beside each, the same work done the plain way (a vector
// of heap records walked through a function pointer; new and delete of each record), as the peer. The
// ratios to the peers are printed after the table; a frame of behaviours should cost at most 1.5 times
// the peer's loop.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/time_recording_reporter.h"

#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/strategy_block.h"
#include "world/world_test_seam.h"

namespace {

using kov::world::StrategyBlock;

constexpr int kBlocks = kov::world::kMaxStrategyBlocks;
constexpr int32_t kTrivialKind = 66;

int64_t g_ticks = 0;
void TrivialBehaviour(StrategyBlock* block) { g_ticks += block->Health; }

void SetUpWorld() {
    kov::world::ResetWorldServices();
    kov::world::ResetBehaviourKindHooks();
    kov::world::BehaviourKindHooks hooks;
    hooks.perFrame = TrivialBehaviour;
    kov::world::RegisterBehaviourKindHooks(kTrivialKind, hooks);
}

void BM_RunAllBehaviours(benchmark::State& state) {
    SetUpWorld();
    for (int i = 0; i < kBlocks; ++i) {
        StrategyBlock* b = kov::world::AllocateStrategyBlock();
        b->Kind = kTrivialKind;
        b->Health = 1;
    }
    for (auto _ : state) {
        kov::world::RunAllBehaviours();
        benchmark::DoNotOptimize(g_ticks);
    }
    state.SetItemsProcessed(state.iterations() * kBlocks);
    kov::world::DestroyAllStrategyBlocks();
}

void BM_PeerVectorOfHeapRecords(benchmark::State& state) {
    std::vector<std::unique_ptr<StrategyBlock>> blocks;
    for (int i = 0; i < kBlocks; ++i) {
        blocks.push_back(std::make_unique<StrategyBlock>());
        blocks.back()->Health = 1;
    }
    void (*volatile hook)(StrategyBlock*) = TrivialBehaviour;
    for (auto _ : state) {
        for (auto& b : blocks) hook(b.get());
        benchmark::DoNotOptimize(g_ticks);
    }
    state.SetItemsProcessed(state.iterations() * kBlocks);
}

// A frame that makes 1000 generated-name blocks, flags them all and destroys them at the fixed point.
void BM_CreateAndDestroy1000(benchmark::State& state) {
    SetUpWorld();
    for (auto _ : state) {
        for (int i = 0; i < kBlocks; ++i) {
            StrategyBlock* b = kov::world::AllocateStrategyBlock();
            b->Kind = kTrivialKind;
            kov::world::AssignNewSBName(b);
            kov::world::FlagStrategyBlockForDestruction(b);
        }
        kov::world::ProcessFlaggedStrategyBlocks();
    }
    state.SetItemsProcessed(state.iterations() * kBlocks);
}

void BM_PeerNewAndDelete1000(benchmark::State& state) {
    std::vector<StrategyBlock*> blocks(kBlocks);
    for (auto _ : state) {
        for (auto& b : blocks) {
            b = new StrategyBlock();
            b->Kind = kTrivialKind;
            benchmark::DoNotOptimize(b);
        }
        for (auto& b : blocks) delete b;
    }
    state.SetItemsProcessed(state.iterations() * kBlocks);
}

BENCHMARK(BM_RunAllBehaviours);
BENCHMARK(BM_PeerVectorOfHeapRecords);
BENCHMARK(BM_CreateAndDestroy1000);
BENCHMARK(BM_PeerNewAndDelete1000);

void PrintRatio(const kov::bench::TimeRecordingReporter& reporter, const char* what, const char* ours,
                const char* peer, double bound) {
    const double a = reporter.RealSeconds(ours), b = reporter.RealSeconds(peer);
    if (a <= 0 || b <= 0) return;
    std::printf("%s: %.2f times the peer (%.0f ns against %.0f ns)", what, a / b, a * 1e9, b * 1e9);
    if (bound > 0) std::printf(", bound %.1f: %s", bound, a / b <= bound ? "within" : "OVER");
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    kov::bench::TimeRecordingReporter reporter;
    if (!kov::bench::RunBenchmarks(argc, argv, reporter)) return 1;
    std::printf("\n");
    PrintRatio(reporter, "a frame of 1000 trivial behaviours", "BM_RunAllBehaviours", "BM_PeerVectorOfHeapRecords",
               1.5);
    PrintRatio(reporter, "1000 blocks made and destroyed", "BM_CreateAndDestroy1000", "BM_PeerNewAndDelete1000", 0);
    return 0;
}
