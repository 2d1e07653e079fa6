// One frame's lights in range for every drawn block: 700 active display blocks, 50 of them carrying two
// lights each, and 200 light elements. Beside it the plain walk the collection would do without its
// gathered list: every active block's light list read again for each block drawn. Both find the same
// lights. After the table: our time / the plain walk's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/time_recording_reporter.h"
#include "render/lights.h"
#include "world/display_block.h"

namespace {

using kov::shell::Vector3;
using namespace kov;

constexpr int kBlocks = 700;
constexpr int kLitBlocks = 50;
constexpr int kElements = 200;
constexpr int32_t kOne = shell::kFixedOne;

std::vector<world::DisplayBlock*>& Blocks() {
    static std::vector<world::DisplayBlock*> blocks;
    return blocks;
}

void BuildScene() {
    world::ResetDisplayBlockPools();
    render::ResetLights();
    for (int i = 0; i < kBlocks; ++i) {
        world::DisplayBlock* block = world::AllocateDisplayBlock();
        block->ObWorld = {(i % 35) * 3000, 0, (i / 35) * 3000};
        block->ObRadius = 1500;
        block->ObMatrix = {kOne, 0, 0, 0, kOne, 0, 0, 0, kOne};
        if (i % (kBlocks / kLitBlocks) == 0) {
            render::AttachLightOfKind(block, 4);
            render::AttachLightOfKind(block, 8);
        }
        Blocks().push_back(block);
    }
    for (int i = 0; i < kElements; ++i)
        render::AddLightElement(render::kLightElementSparkFlash, {(i % 20) * 5000, 0, (i / 20) * 5000});
    render::StepLightElements();
}

// The collection without a gathered list: the same rules, every block's lights read for each block.
int PlainWalk(const world::DisplayBlock* drawn) {
    int count = 0;
    for (int32_t b = 0; b < world::NumActiveDisplayBlocks() && count < render::kMaxLightsInRange; ++b) {
        const world::DisplayBlock* owner = world::ActiveDisplayBlock(b);
        for (int32_t l = 0; l < owner->ObLightCount && count < render::kMaxLightsInRange; ++l) {
            const world::LightBlock* light = owner->ObLightList[l];
            if (light->LightBright == 0) continue;
            Vector3 d;
            shell::MakeVectorDifference(light->LightWorld, drawn->ObWorld, d);
            if (shell::ApproximateMagnitude(d) < drawn->ObRadius + light->LightRange) ++count;
        }
    }
    for (int32_t e = 0; e < render::NumLightElements() && count < render::kMaxLightsInRange; ++e) {
        const world::LightBlock& light = render::GetLightElement(e)->Light;
        Vector3 d;
        shell::MakeVectorDifference(light.LightWorld, drawn->ObWorld, d);
        if (shell::ApproximateMagnitude(d) < drawn->ObRadius + light.LightRange) ++count;
    }
    return count;
}

bool SameCounts() {
    for (const world::DisplayBlock* block : Blocks()) {
        render::CollectLightsInRange(block);
        if (static_cast<int>(render::LightsInRange().size()) != PlainWalk(block)) return false;
    }
    return true;
}

void BM_CollectLightsInRange(benchmark::State& state) {
    for (auto _ : state) {
        render::InvalidateGatheredLights();  // a new frame gathers once
        for (const world::DisplayBlock* block : Blocks()) {
            render::CollectLightsInRange(block);
            benchmark::DoNotOptimize(render::LightsInRange().size());
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PlainWalk(benchmark::State& state) {
    for (auto _ : state)
        for (const world::DisplayBlock* block : Blocks()) benchmark::DoNotOptimize(PlainWalk(block));
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_CollectLightsInRange);
BENCHMARK(BM_PlainWalk);

}  // namespace

int main(int argc, char** argv) {
    BuildScene();
    if (!SameCounts()) {
        std::fprintf(stderr, "lights: the two ways found different lights\n");
        return 1;
    }
    kov::bench::TimeRecordingReporter reporter;
    if (!kov::bench::RunBenchmarks(argc, argv, reporter)) return 1;
    const double ours = reporter.RealTime("BM_CollectLightsInRange");
    const double theirs = reporter.RealTime("BM_PlainWalk");
    if (ours > 0 && theirs > 0) {
        std::printf("\nper frame (%d blocks drawn, %d lights, %d elements): ours %.3g us, plain walk %.3g us\n",
                    kBlocks, 2 * kLitBlocks, kElements, ours / 1000.0, theirs / 1000.0);
        std::printf("lights in range time ratio ours/plain walk: %.3f (below 1: ours is faster)\n", ours / theirs);
    }
    return 0;
}
