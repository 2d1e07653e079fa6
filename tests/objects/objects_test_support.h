// A small world for the level-object tests: empty pools, the debris, corpse, breakable and floating
// kinds registered, one room that holds everything, and 20 ms frames of the behaviours and the
// destruction pass.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "objects/breakables.h"
#include "objects/corpses.h"
#include "objects/debris.h"
#include "objects/floating_objects.h"
#include "objects/inanimate_objects.h"
#include "objects/npc_remains.h"
#include "platform/headless/manual_clock.h"
#include "platform/platform.h"
#include "player/player_damage.h"
#include "player/player_test_seam.h"
#include "shell/core/call_log.h"
#include "shell/core/memory.h"
#include "shell/core/random.h"
#include "shell/core/frametime.h"
#include "shell/game_flow.h"
#include "shell/shell_test_seam.h"
#include "sound/sound_test_seam.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/engine_shape.h"
#include "world/game_options.h"
#include "world/hmodel.h"
#include "world/module.h"
#include "world/near_far.h"
#include "world/save_stream.h"
#include "world/strategy_block.h"
#include "world/world_test_seam.h"
#include "world/game_state.h"

namespace kov::objects {

// Tests derive from this fixture, make their objects, run Frame and look at what is left. SetUp
// and TearDown both go through Reset because the pools, hooks and counters are global and would
// carry over into the next test. The allocation count taken at the end of SetUp has to be reached
// again once the blocks are destroyed, so a test whose objects leak memory fails in TearDown.
class ObjectsWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = platform::Install(platform::Services{.clock = &clock_});
        Reset();
        // The kinds are registered after Reset, which clears the behaviour kind hooks.
        RegisterDebrisKinds();
        RegisterCorpseKind();
        RegisterBreakableObjectKind();
        RegisterFloatingObjectKinds();
        room_.Position = {0, 0, 0};
        room_.MinX = room_.MinY = room_.MinZ = -100000;
        room_.MaxX = room_.MaxY = room_.MaxZ = 100000;
        // The list ends with a null pointer. The world is handed the vector's own storage, so
        // modules_ must not grow while a test runs.
        modules_ = {&room_, nullptr};
        world::SetEnvironmentModuleList(world::GameState().Environment, modules_.data());
        world::InitialiseMainShapeList();
        // Taken last, so that what the set-up itself allocates belongs to the baseline and does
        // not count as a leak.
        allocations_ = shell::OutstandingAllocations();
    }
    void TearDown() override {
        // The blocks go before the shape slots and the module list they may refer to, and before
        // the allocation counts are compared.
        world::DestroyAllStrategyBlocks();
        for (int32_t slot : slots_) world::FreeShapeSlot(slot);
        world::SetEnvironmentModuleList(world::GameState().Environment, nullptr);
        EXPECT_EQ(shell::OutstandingAllocations(), allocations_);
        Reset();
        platform::Install(previous_);
    }
    static void Reset() {
        world::InitialiseStrategyBlocks();
        world::InitialiseDisplayBlockPool();
        world::ResetBehaviourKindHooks();
        shell::ResetGameFlow();
        player::ResetPlayerServices();
        ResetParticlesAndDebris();
        ClearNPCRemainsForTesting();
        shell::ResetFrameTime();
        shell::SetLastFrameMilliseconds(0);
        shell::FailNextAllocations(0);
        shell::ResetRandom();
        sound::TakeSoundsPlayedForTesting();
    }

    // One game frame, 20 ms long, of the behaviours and the destruction pass.
    void Frame() {
        // The clock moves first so that the frame counter sees the new time. The destruction pass
        // follows the behaviours, so a block that its behaviour flags is handled before this same
        // Frame returns.
        clock_.Advance(20);
        shell::UpdateFrameCounter();
        world::RunAllBehaviours();
        world::ProcessFlaggedStrategyBlocks();
    }

    // A box shape in a free slot: its extents, and the fragment groups it breaks into.
    int32_t BoxShape(int32_t half, std::vector<world::FragmentEntry> groups = {}) {
        auto& shape = shapes_.emplace_back(std::make_unique<world::EngineShape>());
        shape->MaxX = shape->MaxY = shape->MaxZ = half;
        shape->MinX = shape->MinY = shape->MinZ = -half;
        shape->Radius = half * 2;
        if (!groups.empty()) {
            // A blank entry closes the list of groups.
            groups.push_back(world::FragmentEntry{});
            // Moving a vector keeps its heap buffer, so the pointer taken below stays good when
            // entries_ grows. Shapes and descriptors sit behind unique_ptr for the same reason.
            auto& entries = entries_.emplace_back(std::move(groups));
            auto& description = descriptors_.emplace_back(std::make_unique<world::FragmentDescriptor>());
            description->Entries = entries.data();
            shape->Fragments = description.get();
        }
        const int32_t slot = world::AllocateShapeSlot();
        world::SetShapeByIndex(slot, shape.get());
        slots_.push_back(slot);
        return slot;
    }

    platform::ManualClock clock_;
    platform::Services previous_;
    world::Module room_;
    std::vector<world::Module*> modules_;
    std::vector<std::unique_ptr<world::EngineShape>> shapes_;
    std::vector<std::vector<world::FragmentEntry>> entries_;
    std::vector<std::unique_ptr<world::FragmentDescriptor>> descriptors_;
    std::vector<int32_t> slots_;
    int64_t allocations_ = 0;
};

}  // namespace kov::objects
