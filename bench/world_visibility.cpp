// One frame of the visible modules and the near and far pass over a level of 500 modules (a 25 x 20
// grid of rooms, each seeing its eight neighbours) and 1000 managed objects, a tenth of them moving
// each frame, while the camera walks the grid. Beside it the same frame done by a plain brute-force
// loop: every containment test against every module, the camera's list marked with no walk; both
// make and release the same display blocks. After the table: our time / the brute force's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/time_recording_reporter.h"
#include "render/render_api.h"
#include "shell/core/random.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/engine_shape.h"
#include "world/module.h"
#include "world/near_far.h"
#include "world/world_objects.h"
#include "world/world_test_seam.h"
#include "world/game_state.h"

namespace {

using kov::shell::Vector3;
using namespace kov::world;

// At this spacing, with 2000 on either side of a centre, rooms meet edge to edge: column 1 covers
// x from 2000 to 6000, column 2 from 6000 to 10000.
constexpr int kColumns = 25;
constexpr int kRows = 20;
constexpr int kModules = kColumns * kRows;
constexpr int kObjects = 1000;
constexpr int32_t kSpacing = 4000;
constexpr int32_t kHalf = 2000;

// Modules point into `maps` and `lists`, and `list` points into `modules`, so these vectors must
// not grow or shrink once BuildLevel has linked them. The equality check and both benchmarks share
// the one instance, and `frame` runs on from one to the next.
struct Level {
    std::vector<Module> modules = std::vector<Module>(kModules);
    std::vector<MapBlock> maps = std::vector<MapBlock>(kModules);
    std::vector<std::vector<VisibilityEntry>> lists = std::vector<std::vector<VisibilityEntry>>(kModules);
    std::vector<Module*> list;
    std::vector<StrategyBlock*> objects;
    std::vector<Vector3> homes;
    int frame = 0;
};

Level& TheLevel() {
    static Level level;
    return level;
}

Module& At(Level& level, int column, int row) {
    return level.modules[static_cast<size_t>(row * kColumns + column)];
}

void BuildLevel() {
    ResetWorldServices();
    ResetBehaviourKindHooks();
    RegisterWorldObjectKinds();
    kov::world::InitialiseMainShapeList();
    Level& level = TheLevel();
    uint32_t number = 0;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            Module& m = At(level, column, row);
            const size_t index = static_cast<size_t>(row * kColumns + column);
            m.Position = {column * kSpacing, 0, row * kSpacing};
            m.MaxX = m.MaxY = m.MaxZ = kHalf;
            m.MinX = m.MinY = m.MinZ = -kHalf;
            level.maps[index].ShapeIndex = 0;  // a built-in placeholder
            level.maps[index].Position = m.Position;
            m.MapBlockPtr = &level.maps[index];
            // The room itself is among its own entries (dr and dc both 0). An inner room gets nine
            // entries and the end entry, a corner room four and the end entry. `number` runs on
            // over the whole grid, so no two entries share a reference number.
            std::vector<VisibilityEntry>& entries = level.lists[index];
            for (int dr = -1; dr <= 1; ++dr) {
                for (int dc = -1; dc <= 1; ++dc) {
                    const int c = column + dc, r = row + dr;
                    if (c < 0 || c >= kColumns || r < 0 || r >= kRows) continue;
                    VisibilityEntry& e = entries.emplace_back();
                    e.Number = ModuleReference::FromNumber(number++);
                    e.ModulePtr = &At(level, c, r);
                }
            }
            VisibilityEntry& end = entries.emplace_back();
            end.EndFlag = 1;
            end.Number = ModuleReference::FromNumber(number++);
            // Taken only after the last emplace_back, since growing the vector would move the
            // entries and leave this pointer dangling. The count includes the end entry.
            m.VisibilityList = entries.data();
            m.VisibilityCount = static_cast<int32_t>(entries.size());
            level.list.push_back(&m);
        }
    }
    // The environment takes a bare pointer array with no length, so a null closes it.
    level.list.push_back(nullptr);
    SetEnvironmentModuleList(kov::world::GameState().Environment, level.list.data());
    PrepareAllModules();
    AllocateModuleVisArrays();

    // A fixed seed gives the same objects in the same rooms on every run, which keeps timings
    // comparable. Adding or reordering a draw below changes the whole layout.
    kov::shell::SeedFastRandom(1234);
    for (int i = 0; i < kObjects; ++i) {
        UsableObjectSetup setup;
        const int column = kov::shell::FastRandom() % kColumns;
        const int row = kov::shell::FastRandom() % kRows;
        setup.Position = {column * kSpacing + kov::shell::FastRandom() % 2000 - 1000, 0,
                          row * kSpacing + kov::shell::FastRandom() % 2000 - 1000};
        setup.ShapeIndex = 0;
        StrategyBlock* block = AllocateStrategyBlock();
        InitialiseBehaviour(block, 22, &setup);
        level.objects.push_back(block);
        // The home is kept apart from the block because AdvanceFrame sets positions from it again
        // and again.
        level.homes.push_back(setup.Position);
    }
    SetUpNearFarBlocks();
}

// The camera walks the grid a module every four frames; a tenth of the drawn objects step across the
// edge of their room and back (far objects stand still: only the far AI would move them).
void PlaceCamera(int step) {
    // Steps 0 to 3 are in module 0. Step 100 gives module 25, which is column 0 of row 1, and
    // after 2000 steps the walk starts again. The 500 added to x keeps the camera off the room's
    // centre but well inside its walls.
    const int module = (step / 4) % kModules;
    kov::render::SetMainViewPosition(
        {(module % kColumns) * kSpacing + 500, 0, (module / kColumns) * kSpacing});
}

// Object i has its turn when step % 10 equals i % 10. Object 3 is moved out at step 3, put back at
// step 13 and moved out again at step 23, provided it is near at those steps.
void AdvanceFrame(Level& level) {
    const int step = level.frame++;
    PlaceCamera(step);
    for (size_t i = static_cast<size_t>(step % 10); i < level.objects.size(); i += 10) {
        if (level.objects[i]->DisplayPtr == nullptr) continue;
        DYNBLOCK* dyn = level.objects[i]->DynPtr;
        // Starting from the home each time, not from the present position, stops the 2500 steps
        // from adding up. An object 300 right of its room's centre goes to 2800, past the edge at
        // 2000.
        dyn->Position = level.homes[i];
        if (step % 20 < 10) dyn->Position.x += 2500;
    }
}

// ---- The brute force ----

std::vector<uint8_t>& BruteVisibility() {
    // Kept between frames so that the timed loop allocates nothing for it. It is indexed by
    // Module::Index, and SameChoices reads it after the frame.
    static std::vector<uint8_t> visible(kModules);
    return visible;
}

// The exact test runs over every module before the looser one starts, so a near miss on an early
// module cannot win over a true hit on a later one. Where several match, the first in grid order
// is taken; null means neither test matched.
Module* BruteFind(Level& level, const Vector3& point) {
    for (Module& m : level.modules)
        if (IsPointInModule(&m, point)) return &m;
    for (Module& m : level.modules)
        if (IsPointNearModule(&m, point)) return &m;
    return nullptr;
}

// Visibility must be settled first, since both the module pass and the object pass below read it.
// With no camera module everything stays 0, so all modules lose their display blocks and near
// objects go far.
void BruteForceFrame(Level& level) {
    std::vector<uint8_t>& visible = BruteVisibility();
    std::fill(visible.begin(), visible.end(), 0);
    if (Module* camera = BruteFind(level, kov::render::MainViewPosition())) {
        // The value is 2 and not just non-zero because SameChoices compares these bytes with what
        // ModuleVisibility returns.
        visible[static_cast<size_t>(camera->Index)] = 2;
        // The count takes in the end entry, for which BuildLevel sets no module, so the flag has
        // to stop the loop before ModulePtr is followed.
        for (int32_t i = 0; i < camera->VisibilityCount && !camera->VisibilityList[i].EndFlag; ++i)
            visible[static_cast<size_t>(camera->VisibilityList[i].ModulePtr->Index)] = 2;
    }
    // Display blocks are made or released only where the state changes; a module that stays
    // visible keeps the one it has.
    for (Module& m : level.modules) {
        if (visible[static_cast<size_t>(m.Index)] != 0) {
            if (m.DisplayPtr == nullptr) CreateModuleDisplayBlock(&m);
        } else if (m.DisplayPtr != nullptr) {
            RemoveModuleDisplayBlock(&m);
        }
    }
    for (StrategyBlock* block : level.objects) {
        if (block->DisplayPtr != nullptr) {
            // A near object outside every module keeps its last containing module. A far one is
            // not searched for at all: it has not moved, so the module on record decides when it
            // comes back.
            if (Module* m = BruteFind(level, block->DynPtr->Position)) block->ContainingModule = m;
            if (block->ContainingModule == nullptr ||
                !visible[static_cast<size_t>(block->ContainingModule->Index)])
                MakeObjectFar(block);
        } else if (block->ContainingModule != nullptr &&
                   visible[static_cast<size_t>(block->ContainingModule->Index)]) {
            MakeObjectNear(block);
        }
    }
}

void BM_UpdateVisibleModules(benchmark::State& state) {
    Level& level = TheLevel();
    for (auto _ : state) {
        // Moving the camera and objects is timed here and in BM_BruteForce alike, so its cost is
        // part of both sides of the ratio.
        AdvanceFrame(level);
        UpdateVisibleModules();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_BruteForce(benchmark::State& state) {
    Level& level = TheLevel();
    for (auto _ : state) {
        AdvanceFrame(level);
        BruteForceFrame(level);
    }
    state.SetItemsProcessed(state.iterations());
}

// Both ways choose the same modules and the same near objects over a few hundred frames.
bool SameChoices() {
    Level& level = TheLevel();
    // In 400 frames the camera passes through 100 modules, the first four rows, and each object's
    // turn comes 40 times.
    for (int f = 0; f < 400; ++f) {
        AdvanceFrame(level);
        UpdateVisibleModules();
        std::vector<bool> near;
        for (StrategyBlock* block : level.objects) near.push_back(block->DisplayPtr != nullptr);
        std::vector<uint8_t> ours;
        for (Module& m : level.modules) ours.push_back(ModuleVisibility(&m));
        // The same frame again, the brute force's way: it must change nothing.
        PlaceCamera(level.frame - 1);
        BruteForceFrame(level);
        for (size_t i = 0; i < level.objects.size(); ++i)
            if (near[i] != (level.objects[i]->DisplayPtr != nullptr)) return false;
        // The whole visibility values are compared, not only whether a module is seen.
        if (ours != BruteVisibility()) return false;
    }
    return true;
}

BENCHMARK(BM_UpdateVisibleModules);
BENCHMARK(BM_BruteForce);

}  // namespace

int main(int argc, char** argv) {
    BuildLevel();
    // The check comes before any timing, since a ratio between two ways that choose differently
    // would mean nothing. It leaves the level at frame 400, where the first benchmark to run picks
    // up.
    if (!SameChoices()) {
        std::fprintf(stderr, "world_visibility: the two ways chose differently\n");
        return 1;
    }
    kov::bench::TimeRecordingReporter reporter;
    if (!kov::bench::RunBenchmarks(argc, argv, reporter)) return 1;
    const double ours = reporter.RealTime("BM_UpdateVisibleModules");
    const double theirs = reporter.RealTime("BM_BruteForce");
    // RealTime gives 0 for a benchmark that was filtered out or failed, and then no ratio is
    // printed. Times are in nanoseconds, the default unit, hence the division by 1000.
    if (ours > 0 && theirs > 0) {
        std::printf(
            "\nper frame (%d modules, %d objects): UpdateVisibleModules %.3g us, brute force %.3g us\n",
            kModules, kObjects, ours / 1000.0, theirs / 1000.0);
        std::printf("world visibility time ratio ours/brute force: %.3f (below 1: ours is faster)\n",
                    ours / theirs);
    }
    return 0;
}
