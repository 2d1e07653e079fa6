// Platform lifts on their own, the dynamics' part played by the test (the displacement applied, the
// contacts given as collision reports): when they set off, how long a trip takes and where it ends,
// once-only lifts, crushing and riders, a client's requests, and the save block.
#include <gtest/gtest.h>

#include <vector>

#include "level/setup_records.h"
#include "net/net_messages.h"
#include "net/net_game_settings.h"
#include "objects/platform_lifts.h"
#include "player/player_status.h"
#include "tests/world/world_builder.h"
#include "world/dynamics_block.h"
#include "world/save_stream.h"
#include "world/game_state.h"

namespace kov::objects {
namespace {

using world::StrategyBlock;

constexpr int32_t kFrame = shell::kFixedOne / 8;  // 625 units of travel a frame
constexpr int32_t kHomeY = 0;

class PlatformLiftTest : public world::test::WorldSceneTest {
protected:
    void SetUp() override {
        WorldSceneTest::SetUp();
        RegisterPlatformLiftKind();
        world.Finish();
        shell::SetFrameTimeForTesting(kFrame);
        player = world::test::TestWorld::AddActor(1, {0, kHomeY + 4000, 0});
        player->BehaviourData = &player::GetPlayerStatus();
        player::AdoptPlayerStrategyBlock(player);
    }
    void TearDown() override {
        world::GameState().NetworkMode = world::kNetworkModeSinglePlayer;
        WorldSceneTest::TearDown();
    }
    // A lift at home y 0 whose travel is `travel` (negative: up), drawn.
    StrategyBlock* Make(int32_t travel, int32_t onceOnly = 0) {
        level::PlatformLiftSetup setup;
        setup.Position = {0, kHomeY, 0};
        setup.Travel = travel;
        setup.Enabled = 1;
        setup.OnceOnly = onceOnly;
        setup.Name.bytes[0] = 'P';
        StrategyBlock* lift = world::test::TestWorld::Create(18, &setup);
        lift->DisplayPtr = world::AllocateDisplayBlock();
        lift->DisplayPtr->SBptr = lift;
        return lift;
    }
    static PlatformLiftData& Data(StrategyBlock* lift) { return *static_cast<PlatformLiftData*>(lift->BehaviourData); }
    // A contact of the lift with a block this frame, its normal's y from the other block to the lift.
    static void Touch(StrategyBlock* lift, StrategyBlock* other, int32_t normalY) {
        world::CollisionReport* report = world::AllocateCollisionReport(lift->DynPtr);
        ASSERT_NE(report, nullptr);
        report->ObstacleSBPtr = other;
        report->ObstacleNormal = {0, normalY, 0};
    }
    static void ClearContacts(StrategyBlock* lift) { lift->DynPtr->CollisionReports = nullptr; }
    // One frame: the behaviour, then the move its displacement asks for.
    static void Frame(StrategyBlock* lift) {
        world::RunBehaviour(lift);
        world::DYNBLOCK& dyn = *lift->DynPtr;
        dyn.PrevPosition = dyn.Position;
        shell::AddVector(dyn.Displacement, dyn.Position);
    }

    StrategyBlock* player = nullptr;
};

TEST_F(PlatformLiftTest, SteppedOnItWaitsASecondAndAHalfThenTravelsToTheFarEndExactly) {
    StrategyBlock* lift = Make(-1000);
    EXPECT_EQ(Data(lift).Top, -1000);
    EXPECT_EQ(Data(lift).Bottom, 0);
    Frame(lift);
    EXPECT_EQ(Data(lift).State, kPlatformLiftRest);
    Touch(lift, player, -shell::kFixedOne);
    Frame(lift);
    ClearContacts(lift);
    ASSERT_EQ(Data(lift).State, kPlatformLiftWait);
    // 1.5 s are 12 frames of 1/8 s; the frame the timer runs out sets it going.
    for (int f = 0; f < 11; ++f) Frame(lift);
    EXPECT_EQ(Data(lift).State, kPlatformLiftWait);
    Frame(lift);
    ASSERT_EQ(Data(lift).State, kPlatformLiftMovingUp);  // it stood at the bottom
    EXPECT_EQ(IsPlatformLiftMoving(lift), 1);
    EXPECT_EQ(lift->DynPtr->Position.y, -625);  // the starting frame moves it too
    // 1000 units at 5000 a second (0.2 s): a frame of 625, then the 375 left, ending on the top exactly.
    std::vector<int32_t> heights;
    while (Data(lift).State == kPlatformLiftMovingUp && heights.size() < 10) {
        Frame(lift);
        heights.push_back(lift->DynPtr->Position.y);
    }
    EXPECT_EQ(heights, (std::vector<int32_t>{-1000, -1000}));
    EXPECT_EQ(Data(lift).State, kPlatformLiftRest);
    EXPECT_EQ(lift->DynPtr->Displacement.y, 0);
}

TEST_F(PlatformLiftTest, UndrawnItNeverSetsOffAlone) {
    StrategyBlock* lift = Make(-1000);
    world::DestroyDisplayBlock(lift->DisplayPtr);
    lift->DisplayPtr = nullptr;
    Touch(lift, player, -shell::kFixedOne);
    Frame(lift);
    EXPECT_EQ(Data(lift).State, kPlatformLiftRest);
}

TEST_F(PlatformLiftTest, AtTheTopItComesDownForAPlayerInTheLowerHalfBelowIt) {
    StrategyBlock* lift = Make(2000);  // home is the top, the bottom 2000 lower
    world::test::TestWorld::MoveActor(player, {0, 999, 0});
    Frame(lift);
    EXPECT_EQ(Data(lift).State, kPlatformLiftRest);
    world::test::TestWorld::MoveActor(player, {0, 1001, 0});
    Frame(lift);
    EXPECT_EQ(Data(lift).State, kPlatformLiftWait);
}

TEST_F(PlatformLiftTest, AOnceOnlyLiftMakesOneTripUntilItIsEnabledAgain) {
    StrategyBlock* lift = Make(-500, 1);
    ActivatePlatformLift(lift);
    for (int f = 0; f < 40; ++f) Frame(lift);
    EXPECT_EQ(lift->DynPtr->Position.y, -500);
    EXPECT_EQ(Data(lift).Enabled, 0);
    Touch(lift, player, -shell::kFixedOne);
    Frame(lift);
    EXPECT_EQ(Data(lift).State, kPlatformLiftRest);
    world::RequestBehaviourState(lift, 1, nullptr);
    Frame(lift);
    EXPECT_EQ(Data(lift).State, kPlatformLiftWait);
}

TEST_F(PlatformLiftTest, GoingDownItCrushesWhatIsBelowAndPullsDownWhatRidesIt) {
    StrategyBlock* lift = Make(1000);
    StrategyBlock* below = world::test::TestWorld::AddActor(9, {0, 600, 0});
    below->Health = 100 * shell::kFixedOne;
    StartPlatformLiftDown(lift);
    Touch(lift, below, -shell::kFixedOne);
    Touch(lift, player, shell::kFixedOne);
    player->DynPtr->LinVelocity.y = 10;
    Frame(lift);
    EXPECT_LT(below->Health, 100 * shell::kFixedOne);
    EXPECT_EQ(player->DynPtr->LinVelocity.y, 5000);
}

TEST_F(PlatformLiftTest, AClientAsksTheHostOncePerBoarding) {
    world::GameState().NetworkMode = world::kNetworkModeClient;
    net::GetNetGameSettings().netState = net::kNetStatePlaying;
    net::ResetNetSendBuffer();
    // The requests written so far: each a whole record of its type.
    auto requests = [] {
        const std::span<const uint8_t> sent = net::NetSendBufferBytes().subspan(net::NetSendBuffer().headerSize);
        return static_cast<int>(sent.size() / net::kNetRecordSize[net::NetMT_RequestPlatformLiftActivate]);
    };
    StrategyBlock* lift = Make(-1000);
    for (int boarding = 1; boarding <= 2; ++boarding) {
        for (int f = 0; f < 10; ++f) {
            Touch(lift, player, -shell::kFixedOne);
            Frame(lift);
            ClearContacts(lift);
        }
        Frame(lift);  // stepped off
        EXPECT_EQ(requests(), boarding);
        EXPECT_EQ(Data(lift).State, kPlatformLiftRest);  // the host starts it, not the client
    }
    net::GetNetGameSettings().netState = 0;
    net::ResetNetSendBuffer();
}

TEST_F(PlatformLiftTest, ItsSaveBlockBringsItBack) {
    StrategyBlock* lift = Make(-1000);
    ActivatePlatformLift(lift);
    for (int f = 0; f < 33; ++f) Frame(lift);
    const PlatformLiftData before = Data(lift);
    const shell::Vector3 at = lift->DynPtr->Position;
    world::ResetSaveBuffer();
    SavePlatformLiftBehaviour(lift);
    const std::vector<uint8_t> block(world::SaveBufferContents().begin(), world::SaveBufferContents().end());
    ASSERT_EQ(block.size(), static_cast<size_t>(kPlatformLiftSaveSize));
    for (int f = 0; f < 20; ++f) Frame(lift);
    LoadPlatformLiftBehaviour(block);
    EXPECT_EQ(Data(lift).State, before.State);
    EXPECT_EQ(Data(lift).WaitTimer, before.WaitTimer);
    EXPECT_EQ(lift->DynPtr->Position, at);
    std::vector<uint8_t> shorter(block.begin(), block.end() - 4);
    EXPECT_NE(world::GetBehaviourKindHooks(18).checkSave(shorter), nullptr);
}

}  // namespace
}  // namespace kov::objects
