// Floating objects on moving water, the shells a large explosion throws up, and dummy figures.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "npc/scent_maps.h"
#include "tests/objects/objects_test_support.h"
#include "objects/rain.h"
#include "tests/world/hmodel_test_support.h"

namespace kov::objects {
namespace {

// A swell running along x: its height at a point moves with the phase the test sets each frame.
int32_t g_phase = 0;
// A sine wave 200 high each way, with crests about 5027 units apart (800 times two pi). Raising
// the phase moves the crests toward smaller x. The phase is a global because the water hook takes
// a plain function of the point alone.
int32_t Swell(const shell::Vector3& p) {
    return static_cast<int32_t>(std::lround(200.0 * std::sin((p.x + g_phase) / 800.0)));
}
int32_t FlatWater(const shell::Vector3&) {
    return 0;
}

class FloatingObjectsTest : public ObjectsWorldTest {
protected:
    // The water hook and the level name are global and would carry over into other tests, so both
    // are put back. The blocks and models go before the base class takes its own world down.
    void TearDown() override {
        SetWaterHeightForTesting(nullptr);
        world::SetCurrentLevelName(world::kInitialLevelName);
        world::DestroyAllStrategyBlocks();
        for (world::HModelController& c : models_) world::DestroyHModel(&c);
        ObjectsWorldTest::TearDown();
    }
    // The one floating object made, drawn (its room in view).
    world::StrategyBlock* Floater(const shell::Vector3& at) {
        // The block is found as number 0, so this works only while the world holds no other
        // strategy block.
        CreateFloatingObject(at);
        EXPECT_EQ(world::NumActiveStrategyBlocks(), 1);
        world::StrategyBlock* block = world::ActiveStrategyBlock(0);
        world::MakeObjectNear(block);
        return block;
    }
    std::deque<world::HModelController> models_;
    world::test::Character character_;
};

TEST_F(FloatingObjectsTest, TheLevelOfFloatingObjectsScattersSixAndNoOtherLevelAny) {
    // No objects may appear here: the scattering goes by the level's name alone.
    world::SetCurrentLevelName("demo");
    CreateLevelFloatingObjects();
    EXPECT_EQ(world::NumActiveStrategyBlocks(), 0);
    // The name is in capitals here and in small letters in the next test, and the level's
    // behaviour applies both times.
    world::SetCurrentLevelName("INVASION_A");
    CreateLevelFloatingObjects();
    ASSERT_EQ(world::NumActiveStrategyBlocks(), 6);
    for (int32_t i = 0; i < 6; ++i) {
        const world::StrategyBlock* b = world::ActiveStrategyBlock(i);
        EXPECT_EQ(b->Kind, 58);
        EXPECT_EQ(b->NearFarManaged, 1);
        EXPECT_GE(b->DynPtr->Position.x, 21803);
        EXPECT_LE(b->DynPtr->Position.z, 40607);
        EXPECT_EQ(b->DynPtr->Position.y, -35491);
        // Masking the two flags and comparing with 0x4000 checks both at once: 0x4000 is set and
        // gravity is off. Gravity would pull against the height that the water sets.
        EXPECT_EQ(b->DynPtr->DynFlags & (world::kDynGravity | 0x4000u), 0x4000u);
    }
}

// On a swell it rises and falls with the surface at its own point, drifts down the slope and spins.
TEST_F(FloatingObjectsTest, AFloatingObjectBobsOnTheWaterSurface) {
    world::SetCurrentLevelName("invasion_a");
    SetWaterHeightForTesting(Swell);
    world::StrategyBlock* block = Floater({1000, -35491, 2000});
    // The limits start the wrong way round so that the first frame replaces both.
    int32_t lowest = 1 << 30, highest = -(1 << 30);
    bool drifted = false;
    for (int frame = 0; frame < 150; ++frame) {
        // Over 150 frames the phase runs to 5960, more than one whole wave of about 5027, so both
        // a crest and a trough pass the object.
        g_phase = frame * 40;
        Frame();
        const world::DYNBLOCK& dyn = *block->DynPtr;
        // The match is exact at the object's position after its drift, so the height is read from
        // the surface anew each frame and not built up from a velocity. That is also why the
        // velocity in y stays 0. On this level the surface lies 35800 up.
        EXPECT_EQ(dyn.Position.y, Swell(dyn.Position) - 35800);
        EXPECT_EQ(dyn.LinVelocity.y, 0);
        lowest = std::min(lowest, dyn.Position.y);
        highest = std::max(highest, dyn.Position.y);
        drifted = drifted || dyn.LinVelocity.x != 0;
        EXPECT_LE(std::abs(dyn.AngularVelocity.y), 8192);
    }
    EXPECT_GT(highest - lowest, 300);  // most of the swell's 400
    EXPECT_TRUE(drifted);
    // The phase is global and goes back to 0 for later tests.
    g_phase = 0;
}

TEST_F(FloatingObjectsTest, OnFlatWaterItOnlyRisesAndFallsAndOutsideTheListSitsAtTheWaveOffset) {
    SetWaterHeightForTesting(FlatWater);
    world::SetCurrentLevelName("derelict");
    world::StrategyBlock* block = Floater({0, 0, 0});
    for (int i = 0; i < 10; ++i) {
        Frame();
        EXPECT_EQ(block->DynPtr->LinVelocity, (shell::Vector3{}));
        // The water height is 0, so y shows the level's own offset, 32000.
        EXPECT_EQ(block->DynPtr->Position.y, 32000);
    }
    // The level changes under an object that already exists, and the very next frame uses the new
    // offset. The offset is therefore looked up each frame, and a level without an entry gets 0.
    world::SetCurrentLevelName("demo");
    Frame();
    EXPECT_EQ(block->DynPtr->Position.y, 0);
}

TEST_F(FloatingObjectsTest, AShellThrownDownwardsStillStartsUpwardAndBurnsOut) {
    MakeFallingShell({100, -200, 300}, {4000, 8000, -400});
    ASSERT_EQ(world::NumActiveStrategyBlocks(), 1);
    world::StrategyBlock* shell = world::ActiveStrategyBlock(0);
    EXPECT_EQ(shell->Kind, 26);
    // The sideways speeds are quartered, 4000 to 1000 and -400 to -100. The shell was thrown down
    // at 8000 yet leaves at -6000, which is upward.
    EXPECT_EQ(shell->DynPtr->LinVelocity, (shell::Vector3{1000, -6000, -100}));
    EXPECT_NE(shell->DamageFlags & 1u, 0u);
    ASSERT_NE(shell->DisplayPtr, nullptr);
    EXPECT_EQ(shell->DisplayPtr->ObWorld, (shell::Vector3{100, -200, 300}));
    const int32_t life = static_cast<const FragmentData*>(shell->BehaviourData)->Life;
    // In 16.16 seconds these two lives are just under four and just under two.
    EXPECT_TRUE(life == 0x3FFFE || life == 0x1FFFE);
    // Frames here are a fiftieth of a second, so 210 of them are 4.2 seconds, enough to outlast
    // the longer life.
    for (int i = 0; i < 210; ++i) Frame();
    EXPECT_EQ(world::NumActiveStrategyBlocks(), 0);
}

TEST_F(FloatingObjectsTest, ADummyPulsesAndMarksTheScentUnlessItLeavesNone) {
    shell::EnableServiceCallLog(true);
    // The room as the one AI module of the graph.
    world::Module* roomList[] = {&room_, nullptr};
    world::AIModule table[2];
    // The room uses entry 1, whose number matches its index; entry 0 keeps its defaults.
    table[1].Number = 1;
    table[1].ModuleList = roomList;
    room_.AIModulePtr = &table[1];
    world::SetAIModuleTable(table, 2);
    for (const int32_t subkind : {0, kDummyLeavesNoScent}) {
        SCOPED_TRACE(subkind);
        DummySetup setup;
        setup.Position = {100, 0, 100};
        setup.ShapeIndex = BoxShape(200);
        setup.Hierarchy = character_.body;
        setup.Subkind = subkind;
        world::StrategyBlock* block = world::AllocateStrategyBlock();
        world::InitialiseBehaviour(block, 66, &setup);
        ASSERT_NE(block->BehaviourData, nullptr);
        world::GetBehaviourKindHooks(66).makeNear(block);
        ASSERT_NE(block->DisplayPtr, nullptr);
        // The extents and the radius are the dummy's own and do not follow the 200 given to the
        // box shape.
        EXPECT_EQ(block->DisplayPtr->ObExtents.MinY, -1200);
        EXPECT_EQ(block->DisplayPtr->ObRadius, 1000);
        // Started afresh for each subkind, so the scent counted below comes from this dummy alone.
        npc::InitialisePheromoneSystem();
        int pulses = 0;
        for (int i = 0; i < 250; ++i) {  // five seconds
            Frame();
            pulses += static_cast<const DummyData*>(block->BehaviourData)->Pulse;
        }
        // 3 a frame, less the one the update fades.
        npc::UpdatePheromoneSystem();
        // 250 frames at 3 make 750, and the single update leaves 749. The dummy without scent must
        // read exactly 0, so the fade does not take an empty count below zero.
        EXPECT_EQ(npc::PheromoneOf(block->ContainingModule->AIModulePtr), subkind == kDummyLeavesNoScent ? 0u : 749u);
        npc::CleanUpPheromoneSystem();
        EXPECT_GE(pulses, 3);
        EXPECT_LE(pulses, 10);
        world::DestroyAllStrategyBlocks();
    }
    shell::EnableServiceCallLog(false);
    // The table and the room list are locals of this test, so the world and the room drop their
    // pointers to them before they go out of scope.
    world::SetAIModuleTable(nullptr, 0);
    room_.AIModulePtr = nullptr;
    DummySetup nowhere;
    nowhere.Hierarchy = character_.body;
    // Far outside the room, so no module contains it. The dummy cannot be placed, and its block is
    // flagged for destruction.
    nowhere.Position = {900000, 0, 0};
    world::StrategyBlock* block = world::AllocateStrategyBlock();
    world::InitialiseBehaviour(block, 66, &nowhere);
    EXPECT_NE(block->Flags & world::kSBDestroyThisFrame, 0u);
}

}  // namespace
}  // namespace kov::objects
