// Path searches over the AI modules of the stress level (a 20 by 20 grid of rooms joined by corridors),
// the marines' way to a goal within 7 links:
// - BM_FindModulePathStep: the game's search, with its shared ring, visit marks, door and entry-point
//   tests;
// - BM_PlainBreadthFirst: a plain breadth-first search over the same adjacency lists, with a queue and
//   visited flags cleared for every search.
// Both run over the same pairs of AI modules; prints the time per search of each and their ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <deque>
#include <vector>

#include "bench/scene_bench_support.h"
#include "bench/time_recording_reporter.h"
#include "chunks/registry.h"
#include "npc/module_paths.h"
#include "platform/platform.h"
#include "render/display.h"
#include "world/module.h"

namespace {

using namespace kov;
using world::AIModule;

constexpr int32_t kDepth = 7;
constexpr size_t kPairs = 4096;

bool started = false;
std::vector<std::pair<AIModule*, AIModule*>> pairs;

bool StartStress() {
    if (started) return true;
    platform::StartOptions options(KOV_BENCH_DATA_DIR);
    options.recordExecuteBuffers = false;
    platform::Start(platform::Backend::Headless, options);
    render::ScreenDescriptor& screen = render::GetScreenDescriptor();
    screen.Width = 640;
    screen.Height = 480;
    if (!render::CreateDirectDrawObject() || !render::SetUpVideoMode(6)) return false;
    started = bench::StartBenchLevel("stress");
    const int32_t count = world::NumAIModules();
    if (!started || count < 3) return false;
    // A fixed spread of pairs: near ones reached, far ones searched to the depth limit.
    uint32_t seed = 12345;
    for (size_t i = 0; i < kPairs; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const int32_t a = 1 + static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(count - 1));
        seed = seed * 1664525u + 1013904223u;
        const int32_t b = 1 + static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(count - 1));
        pairs.emplace_back(world::AIModuleByIndex(a), world::AIModuleByIndex(b));
    }
    return true;
}

// The first step from start toward target within the depth (a target one link beyond still found).
AIModule* PlainFirstStep(AIModule* start, AIModule* target, int32_t maxDepth) {
    if (start == target) return start;
    struct Entry {
        AIModule* module;
        AIModule* first;
        int32_t depth;
    };
    std::vector<bool> visited(static_cast<size_t>(world::NumAIModules()) + 1, false);
    std::deque<Entry> queue{{start, nullptr, 0}};
    visited[static_cast<size_t>(start->Number)] = true;
    while (!queue.empty()) {
        const Entry head = queue.front();
        queue.pop_front();
        if (head.module->Adjacency == nullptr) continue;
        for (AIModule** n = head.module->Adjacency; *n != nullptr; ++n) {
            if (*n == target) return head.first != nullptr ? head.first : target;
            if (head.depth >= maxDepth || visited[static_cast<size_t>((*n)->Number)]) continue;
            visited[static_cast<size_t>((*n)->Number)] = true;
            queue.push_back({*n, head.first != nullptr ? head.first : *n, head.depth + 1});
        }
    }
    return nullptr;
}

// Runs the search over the pairs in turn; counts how many find a step.
template <typename Search>
void RunSearches(benchmark::State& state, Search search) {
    if (!StartStress()) {
        state.SkipWithError("the stress level does not start headless");
        return;
    }
    size_t i = 0, found = 0;
    for (auto _ : state) {
        const auto& [a, b] = pairs[i++ % pairs.size()];
        AIModule* step = search(a, b);
        found += step != nullptr;
        benchmark::DoNotOptimize(step);
    }
    state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

void BM_FindModulePathStep(benchmark::State& state) {
    RunSearches(state, [](AIModule* a, AIModule* b) { return npc::GetNextModuleToward(a, b, kDepth, 1); });
}

void BM_PlainBreadthFirst(benchmark::State& state) {
    RunSearches(state, [](AIModule* a, AIModule* b) { return PlainFirstStep(a, b, kDepth); });
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    chunks::RegisterAllChunkClasses();
    benchmark::RegisterBenchmark("BM_FindModulePathStep", BM_FindModulePathStep)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_PlainBreadthFirst", BM_PlainBreadthFirst)->Unit(benchmark::kMicrosecond);
    kov::bench::TimeRecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (started) {
        // Both searches agree on every pair where no door or restricted passage is in the way.
        size_t differ = 0;
        for (const auto& [a, b] : pairs) differ += npc::GetNextModuleToward(a, b, kDepth, 1) != PlainFirstStep(a, b, kDepth);
        const double ours = reporter.CpuTime("BM_FindModulePathStep");
        const double plain = reporter.CpuTime("BM_PlainBreadthFirst");
        if (ours > 0 && plain > 0)
            std::printf("module_paths stress level, %d AI modules, depth %d: %.3f us a search against %.3f us for a plain "
                        "breadth-first search (%.2fx); %zu of %zu answers differ\n",
                        world::NumAIModules() - 1, kDepth, ours, plain, ours / plain, differ, pairs.size());
        bench::TearDownBenchLevel();
    }
    platform::Start(platform::Backend::Headless);
    benchmark::Shutdown();
    return 0;
}
