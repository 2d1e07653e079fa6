// The grappling hook: its pull toward the point below the anchor, firing and releasing it in the demo
// level, and its release never destroying its block in the middle of a walk over the blocks.
#include "player/grappling_hook.h"

#include <gtest/gtest.h>

#include "player/player_test_seam.h"
#include "tests/player/player_scenario.h"
#include "tests/player/player_test_support.h"
#include "world/save_stream.h"
#include "world/game_state.h"

namespace kov::player {
namespace {

using shell::kFixedOne;

class GrapplingPullTest : public test::PlayerBlockTest {
protected:
    void TearDown() override {
        ResetGrapplingHook();
        PlayerBlockTest::TearDown();
    }
};

TEST_F(GrapplingPullTest, ThePullStopsNearTheAnchorIsFullFarAwayAndNeverExceedsItsCap) {
    world::StrategyBlock* player = MakePlayer(world::kSpeciesZharkrin);
    world::DYNBLOCK& dyn = *player->DynPtr;
    GrapplingHookState& hook = GrapplingHookStateForTesting();
    hook.Anchored = 1;
    hook.Out = 1;
    struct Row {
        const char* what;
        int32_t distance;  // along +z from the point 1000 below the anchor
        shell::Vector3 impulse;
        int32_t expectedZ;
    };
    // Frames of 1/30 s: the far pull adds 65536/30 = 2184 a frame.
    const Row rows[] = {
        {"within 1024: none", 1000, {0, 0, 0}, 0},
        {"beyond 5120: the full pull", 9000, {0, 0, 0}, shell::MultiplyFixed(kFixedOne, kFrameTime)},
        {"between: scaled, then half lost a second",
         3072,
         {0, 0, 0},
         shell::MultiplyFixed((3072 - 1024) * 16, kFrameTime) -
             shell::MultiplyFixed(shell::MultiplyFixed((3072 - 1024) * 16, kFrameTime), kFrameTime) / 2},
        {"capped at 65536", 9000, {0, 0, 70000}, kFixedOne},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        hook.Anchor = {0, -1000, r.distance};
        dyn.Position = {};
        dyn.LinImpulse = r.impulse;
        UpdateGrapplingHook();
        EXPECT_EQ(dyn.LinImpulse.x, 0);
        EXPECT_NEAR(dyn.LinImpulse.z, r.expectedZ, 2);
        EXPECT_LE(shell::ApproximateMagnitude(dyn.LinImpulse), kFixedOne);
    }
    hook.Anchored = 0;
    dyn.LinImpulse = {};
    UpdateGrapplingHook();
    EXPECT_EQ(dyn.LinImpulse.z, 0);
}

class GrapplingHookScenario : public kov::test::PlayerScenarioFixture {
protected:
    GrapplingHookScenario() { RegisterGrapplingHookKind(); }
    ~GrapplingHookScenario() override { ResetGrapplingHook(); }
    static constexpr int32_t kHookKey = shell::KeyApostrophe;
};

// The Zharkrin's start kit in the demo fits the hook. From the start, facing north across the hall, the
// hook flies to the far wall, anchors and pulls the player towards it; the key again lets it go.
TEST_F(GrapplingHookScenario, TheHookAnchorsPullsAndReleasesOnFiringAgain) {
    StartAs(world::kSpeciesZharkrin);
    ASSERT_NE(GetPlayerStatus().StatusFlags & kPlayerGrapplingHookFitted, 0u);
    const shell::Vector3 start = Position();
    RunTo(2, {{1, 2, {kHookKey}}});
    ASSERT_NE(GrapplingHookBlock(), nullptr);
    EXPECT_EQ(GetGrapplingHookState().Out, 1);
    RunTo(40, {});
    ASSERT_EQ(GetGrapplingHookState().Anchored, 1);
    EXPECT_GT(GetGrapplingHookState().Anchor.z, start.z + 3000);
    EXPECT_GT(Position().z, start.z + 500);
    RunTo(42, {{41, 42, {kHookKey}}});
    EXPECT_EQ(GetGrapplingHookState().Out, 0);
    EXPECT_EQ(GrapplingHookBlock(), nullptr);
    // The block went at the frame's end, not in the middle of the walk that released it.
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i)
        EXPECT_NE(world::ActiveStrategyBlock(i)->Kind, kGrapplingHookKind);
}

// Released from inside the behaviour walk (the player's death among them), the hook's block is only
// flagged; it is destroyed at the frame's fixed point.
TEST_F(GrapplingHookScenario, AReleaseDuringTheWalkDefersTheBlocksDestruction) {
    StartAs(world::kSpeciesZharkrin);
    RunTo(2, {{1, 2, {kHookKey}}});
    world::StrategyBlock* block = GrapplingHookBlock();
    ASSERT_NE(block, nullptr);
    const int32_t active = world::NumActiveStrategyBlocks();
    ReleaseGrapplingHook();
    EXPECT_EQ(world::NumActiveStrategyBlocks(), active);
    EXPECT_EQ(block->Kind, kGrapplingHookKind);
    EXPECT_NE(block->Flags & world::kSBDestroyThisFrame, 0u);
    world::ProcessFlaggedStrategyBlocks();
    EXPECT_EQ(world::NumActiveStrategyBlocks(), active - 1);
    // Firing again starts a new hook.
    RunTo(4, {{3, 4, {kHookKey}}});
    EXPECT_NE(GrapplingHookBlock(), nullptr);
}

// A restart (as every level change) forgets the hook of the level before and looks its shape up again:
// the next press fires a new hook instead of releasing one that is gone.
TEST_F(GrapplingHookScenario, TheHookIsForgottenAtEveryLevelStart) {
    StartAs(world::kSpeciesZharkrin);
    RunTo(2, {{1, 2, {kHookKey}}});
    ASSERT_NE(GrapplingHookBlock(), nullptr);
    world::SetGameFlagBits(world::kGameRestartLevel);
    RunTo(3, {});
    EXPECT_EQ(restarts_, 1);
    EXPECT_EQ(GrapplingHookBlock(), nullptr);
    EXPECT_EQ(GetGrapplingHookState().Out, 0);
    RunTo(5, {{4, 5, {kHookKey}}});
    EXPECT_NE(GrapplingHookBlock(), nullptr);
    EXPECT_EQ(GetGrapplingHookState().Out, 1);
}

// The hook's block saves as 408 bytes and loads into a new hook with its state; a block of another size
// is ignored.
TEST_F(GrapplingHookScenario, TheHooksSaveBlockLoadsIntoANewHook) {
    StartAs(world::kSpeciesZharkrin);
    RunTo(2, {{1, 2, {kHookKey}}});
    RunTo(40, {});
    ASSERT_EQ(GetGrapplingHookState().Anchored, 1);
    const GrapplingHookState saved = GetGrapplingHookState();
    world::ResetSaveBuffer();
    SaveGrapplingHookBehaviour(GrapplingHookBlock());
    const std::vector<uint8_t> block(world::SaveBufferContents().begin(), world::SaveBufferContents().end());
    ASSERT_EQ(block.size(), static_cast<size_t>(kGrapplingHookSaveSize));
    ReleaseGrapplingHook();
    std::vector<uint8_t> cut = block;
    cut.resize(400);
    LoadGrapplingHookBehaviour(cut);
    EXPECT_EQ(GrapplingHookBlock(), nullptr);
    LoadGrapplingHookBehaviour(block);
    ASSERT_NE(GrapplingHookBlock(), nullptr);
    EXPECT_EQ(GetGrapplingHookState().Anchored, 1);
    EXPECT_EQ(GetGrapplingHookState().Anchor, saved.Anchor);
    EXPECT_EQ(GrapplingHookBlock()->DynPtr->Position, saved.Anchor);
    world::ResetSaveBuffer();
}

}  // namespace
}  // namespace kov::player
