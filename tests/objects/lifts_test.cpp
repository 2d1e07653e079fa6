// Lifts in a world of four cabins stacked one above the other, one station each: which call is served
// first, how long a ride takes, what rides along, a door that will not shut, the control freed by the
// last station to go whatever the order, indices from the file checked, and a station in another level.
#include <gtest/gtest.h>

#include <vector>

#include "level/setup_records.h"
#include "objects/lift_doors.h"
#include "objects/lifts.h"
#include "tests/world/world_builder.h"

namespace kov::objects {
namespace {

using world::StrategyBlock;

constexpr int kStations = 4;
constexpr int32_t kFramesPerSecond = 8;

class LiftTest : public world::test::WorldSceneTest {
protected:
    void SetUp() override {
        WorldSceneTest::SetUp();
        ResetLifts();
        RegisterLiftDoorKinds();
        RegisterLiftKind();
        for (int i = 0; i < kStations; ++i) cabins.push_back(world.AddModule({0, -10000 * i, 0}, 1000, 1500, 1000));
        doorway = world.AddModule({0, 0, 1200}, 500, 1000, 200);
        world.Finish();
    }
    void TearDown() override {
        ResetLifts();
        WorldSceneTest::TearDown();
    }
    static world::SBName Name(char letter, int i) {
        world::SBName name;
        name.bytes[0] = static_cast<uint8_t>(letter);
        name.bytes[1] = static_cast<uint8_t>('0' + i);
        return name;
    }
    // The stations 0..3, station `here` where the lift stands; `remote` lies in environment 5.
    void MakeStations(int here, int remote = -1, int32_t index0 = 0) {
        for (int i = 0; i < kStations; ++i) {
            level::LiftSetup setup;
            setup.GroupName = Name('A', 0);
            setup.ControlsGroup = i == 0 ? 1 : 0;
            setup.StationCount = kStations;
            setup.OwnName = setup.Name = Name('A', i);
            setup.Environment = i == remote ? 5 : 0;
            setup.StationIndex = i == 0 ? index0 : i;
            setup.Flags = i == here ? kLiftHereAtStart : 0;
            if (i != remote) setup.ModuleName = cabins[static_cast<size_t>(i)]->Reference;
            if (i == 0 && door != nullptr) {
                const world::SBName d = door->Name;
                setup.DoorName[0] = static_cast<int32_t>(d.bytes[0] | d.bytes[1] << 8);
            }
            stations.push_back(world::test::TestWorld::Create(17, &setup));
        }
        world::ResolveStrategyBlockLinks();
    }
    LiftControl& Control() { return *static_cast<LiftData*>(stations[0]->BehaviourData)->Control; }
    void Call(int i) { world::RequestBehaviourState(stations[static_cast<size_t>(i)], 1, nullptr); }
    static void Frames(int n) {
        for (int f = 0; f < n; ++f) world::RunAllBehaviours();
    }
    // Frames until the lift has arrived somewhere (or the limit); the frames it took.
    int UntilArrived(int limit) {
        for (int f = 1; f <= limit; ++f) {
            world::RunAllBehaviours();
            if (Control().State == kLiftArrived) return f;
        }
        return -1;
    }

    std::vector<world::Module*> cabins;
    world::Module* doorway = nullptr;
    StrategyBlock* door = nullptr;
    std::vector<StrategyBlock*> stations;
};

TEST_F(LiftTest, TheLowestCallAtOrBelowIsServedFirstPassingNearerCalls) {
    MakeStations(2);
    ASSERT_EQ(Control().Current, 2);
    Call(0);
    Call(1);
    Call(3);
    ASSERT_GT(UntilArrived(30 * kFramesPerSecond), 0);
    EXPECT_EQ(Control().Current, 0);
    EXPECT_EQ(world::GetBehaviourState(stations[0]), 0);
    EXPECT_EQ(world::GetBehaviourState(stations[1]), 1);  // passed over
    // From the bottom the highest call above comes next, again over the nearer one.
    Frames(3 * kFramesPerSecond);
    ASSERT_GT(UntilArrived(30 * kFramesPerSecond), 0);
    EXPECT_EQ(Control().Current, 3);
    EXPECT_EQ(world::GetBehaviourState(stations[1]), 1);
}

TEST_F(LiftTest, ACallWhereTheIdleLiftStandsOnlyClearsIt) {
    MakeStations(1);
    Call(1);
    Frames(1);
    EXPECT_EQ(world::GetBehaviourState(stations[1]), 0);
    EXPECT_EQ(Control().State, kLiftIdle);
    EXPECT_EQ(Control().Destination, -1);
}

TEST_F(LiftTest, ARideOfThreeStationsTakesFifteenSecondsAndCarriesWhatStandsInTheCabin) {
    MakeStations(0);
    StrategyBlock* rider = world::test::TestWorld::AddActor(1, {950, -100, 0});
    Call(3);
    const int frames = UntilArrived(30 * kFramesPerSecond);
    // One frame to depart, then 5 s a station, each stage ending on the frame its timer passes 0.
    EXPECT_GE(frames, 15 * kFramesPerSecond);
    EXPECT_LE(frames, 15 * kFramesPerSecond + 4);
    EXPECT_EQ(Control().Current, 3);
    // The rider is in the top cabin, kept 200 units inside its wall.
    EXPECT_EQ(rider->DynPtr->Position.x, 1000 - kLiftCabinMargin);
    EXPECT_EQ(rider->DynPtr->Position.y, -30000 - 100);
    EXPECT_EQ(rider->DynPtr->PrevPosition.y, -30000 - 100);
}

TEST_F(LiftTest, ALiftWhoseDoorWillNotShutWaitsToDepart) {
    level::LiftDoorSetup setup;
    setup.InitialState = kDoorStateOpen;
    setup.ModuleName = doorway->Reference;
    setup.ShapeIndex = setup.MorphNumber = doorway->MapBlockPtr->ShapeIndex;
    setup.Name.bytes[0] = 'D';
    setup.OpeningSpeed = setup.ClosingSpeed = 2 * shell::kFixedOne;
    door = world::test::TestWorld::Create(13, &setup);
    MakeStations(0);
    ASSERT_EQ(static_cast<LiftData*>(stations[0]->BehaviourData)->Station.Door, door);
    world::test::TestWorld::AddActor(1, {0, 0, 1200});  // in the doorway
    Call(2);
    Frames(10 * kFramesPerSecond);
    EXPECT_EQ(Control().State, kLiftDeparting);
    EXPECT_EQ(Control().Current, 0);
}

TEST_F(LiftTest, TheControlIsFreedByTheLastStationToGoInAnyOrder) {
    // Under the address sanitiser a station that reached a freed control would be reported.
    for (const bool ownerFirst : {true, false}) {
        SCOPED_TRACE(ownerFirst);
        stations.clear();
        MakeStations(0);
        Call(3);
        Frames(2);
        EXPECT_EQ(Control().Holders, kStations);
        if (ownerFirst) {
            for (StrategyBlock* s : stations) world::DestroyStrategyBlock(s);
        } else {
            for (auto it = stations.rbegin(); it != stations.rend(); ++it) world::DestroyStrategyBlock(*it);
        }
    }
}

TEST_F(LiftTest, AStationIndexOutsideTheLiftIsLeftOut) {
    MakeStations(1, -1, 9);
    // Station 0 (the owner) named index 9 of 4: it is not in the control's table, the others are.
    EXPECT_EQ(Control().Stations[0], nullptr);
    for (int i = 1; i < kStations; ++i) EXPECT_NE(Control().Stations[i], nullptr) << i;
    Call(3);
    ASSERT_GT(UntilArrived(30 * kFramesPerSecond), 0);
    EXPECT_EQ(Control().Current, 3);
}

TEST_F(LiftTest, ALiftSentToAnotherLevelStepsAStationAFrameAndKeepsItsRiders) {
    MakeStations(0, 3);
    StrategyBlock* rider = world::test::TestWorld::AddActor(1, {0, -100, 0});
    world::test::TestWorld::AddActor(1, {0, -10100, 0});  // in another cabin: stays
    Call(3);
    int frames = 0;
    while (!LiftLevelChangeRequested() && frames < 20) {
        world::RunAllBehaviours();
        ++frames;
    }
    // Idle, departing, then one frame a station: three stations in three frames.
    EXPECT_EQ(frames, 5);
    EXPECT_EQ(Control().Current, 3);
    ASSERT_EQ(world::NumPreservedBlocks(), 1);
    EXPECT_EQ(world::PreservedBlock(0)->Name, rider->Name);
    // Each behaviour pass clears the request; until the change is made the lift asks for it again.
    SetLiftLevelChangeRequested(0);
    world::RunAllBehaviours();
    EXPECT_EQ(LiftLevelChangeRequested(), 1);
    EXPECT_EQ(world::NumPreservedBlocks(), 1);
    world::ClearPreservedBlocks();
}

TEST_F(LiftTest, AtMostTwentyBlocksRideIntoAnotherLevel) {
    MakeStations(0, 1);
    for (int i = 0; i < 25; ++i) world::test::TestWorld::AddActor(1, {-900 + 70 * i, -100, 0});
    Call(1);
    for (int f = 0; f < 10 && !LiftLevelChangeRequested(); ++f) world::RunAllBehaviours();
    ASSERT_EQ(LiftLevelChangeRequested(), 1);
    EXPECT_EQ(world::NumPreservedBlocks(), world::kMaxPreservedBlocks);
    world::ClearPreservedBlocks();
}

}  // namespace
}  // namespace kov::objects
