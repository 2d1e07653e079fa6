// The strategy-block pool per frame: RunAllBehaviours over 1000 active blocks of a trivial kind, and
// the creation plus destruction of 1000 blocks. Beside each, the same work done the plain way (a vector
// of heap records walked through a function pointer; new and delete of each record), as the peer.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/strategy_block.h"
#include "world/world_services.h"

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

}  // namespace

BENCHMARK_MAIN();
