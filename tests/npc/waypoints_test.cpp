#include <gtest/gtest.h>

#include <vector>

#include "npc/vrask_npc.h"
#include "npc/waypoints.h"
#include "player/player_status.h"
#include "tests/npc/navigation_fixture.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"

namespace kov::npc::test {
namespace {

constexpr int32_t one = shell::kFixedOne;

// A long room with three waypoints in a row along x (-4000, 0, 4000), each 2000 across, linked 0-1-2,
// and an isolated fourth one without links; the player stands in the room, so routes may be sought.
class WaypointsTest : public NavigationTest {
protected:
    void SetUp() override {
        NavigationTest::SetUp();
        room_ = Place({0, 0, 0}, 8000, 1500, 8000);
        module_ = room_->ModuleList[0];
        for (int32_t x : {-4000, 0, 4000}) waypoints_.push_back(Box({x, 0, 0}, 1000));
        waypoints_.push_back(Box({0, 0, 6000}, 1000));
        links_ = {{{1, 0}}, {{0, 0}, {2, 0}}, {{1, 0}}};
        for (size_t i = 0; i < links_.size(); ++i) {
            waypoints_[i].Links = links_[i].data();
            waypoints_[i].LinkCount = static_cast<int32_t>(links_[i].size());
        }
        list_ = {static_cast<int32_t>(waypoints_.size()), waypoints_.data()};
        room_->WaypointHeader = module_->WaypointHeader = &list_;
        Finish();
        world::StrategyBlock* player = Npc(1, module_, {0, 0, -6000});
        player->BehaviourData = &player::GetPlayerStatus();
        player::AdoptPlayerStrategyBlock(player);
        InitialisePheromoneSystem();
        UpdatePheromoneSystem();
        ResetWaypointManager(0);
    }
    void TearDown() override {
        room_->WaypointHeader = module_->WaypointHeader = nullptr;
        NavigationTest::TearDown();
    }
    static Waypoint Box(const Vector3& centre, int32_t half) {
        Waypoint w;
        w.Centre = centre;
        w.UpperExtent = {half, half, half};
        w.LowerExtent = {-half, -half, -half};
        return w;
    }
    // An NPC 400 across standing at the point.
    world::StrategyBlock* Walker(const Vector3& at) {
        world::StrategyBlock* npc = Npc(4, module_, at);
        npc->DisplayPtr->ObExtents = {200, -200, 200, -200, 200, -200};
        return npc;
    }
    int32_t Route(world::StrategyBlock* npc, const Vector3& target, Vector3& direction) {
        return FindWaypointRoute(&list_, npc, direction, target, &manager_);
    }

    world::AIModule* room_ = nullptr;
    world::Module* module_ = nullptr;
    std::vector<Waypoint> waypoints_;
    std::vector<std::vector<WaypointLink>> links_;
    WaypointList list_;
    WaypointManager manager_;
};

TEST_F(WaypointsTest, AnNPCInTheTargetsWaypointHeadsStraightForIt) {
    world::StrategyBlock* npc = Walker({-4500, 0, 300});
    manager_.AimPoint = {1, 2, 3};
    manager_.Heading = &waypoints_[2];
    Vector3 direction;
    EXPECT_EQ(Route(npc, {-3500, -800, 300}, direction), 1);
    EXPECT_EQ(direction, (Vector3{one, 0, 0}));
    // The manager is left as it was.
    EXPECT_EQ(manager_.AimPoint, (Vector3{1, 2, 3}));
    EXPECT_EQ(manager_.Heading, &waypoints_[2]);
    EXPECT_EQ(IsTargetWaypointNear(npc), 1);
}

TEST_F(WaypointsTest, ATargetTwoWaypointsOnIsReachedThroughTheOneBetween) {
    world::StrategyBlock* npc = Walker({-4000, 0, 0});
    Vector3 direction;
    ASSERT_EQ(Route(npc, {4000, 0, 500}, direction), 1);
    EXPECT_EQ(direction, (Vector3{one, 0, 0}));
    EXPECT_EQ(manager_.Heading, &waypoints_[1]);
    EXPECT_EQ(manager_.AimPoint, waypoints_[1].Centre);
    EXPECT_EQ(manager_.LastStart, &waypoints_[0]);
    // One plus the weight of the waypoint between.
    EXPECT_EQ(BestWaypointRouteValue(), 6);
    EXPECT_EQ(waypoints_[0].Weight, 6);
    // A Vrask body that moves specially goes straight only for a target near along the waypoints; a
    // sothrel always may.
    RegisterVraskKinds();
    VraskData vrask;
    npc->BehaviourData = &vrask;
    EXPECT_EQ(IsTargetWaypointNear(npc), 0);
    vrask.BodyKind = 2;
    EXPECT_EQ(IsTargetWaypointNear(npc), 1);
    npc->BehaviourData = nullptr;
}

TEST_F(WaypointsTest, ClosedLinksAreNeverFollowedAndRestrictedOnesOnlyInRouteModeOne) {
    world::StrategyBlock* npc = Walker({-4000, 0, 0});
    const Vector3 target{4000, 0, 0};
    Vector3 direction;
    links_[1][1].Flags = kWaypointLinkClosed;
    links_[2][0].Flags = kWaypointLinkClosed;
    manager_.Heading = &waypoints_[1];
    EXPECT_EQ(Route(npc, target, direction), 0);
    EXPECT_EQ(manager_.Heading, nullptr);  // cleared
    links_[1][1].Flags = links_[2][0].Flags = kWaypointLinkRestricted;
    EXPECT_EQ(Route(npc, target, direction), 0);
    ResetWaypointManager(1);
    EXPECT_EQ(Route(npc, target, direction), 1);
    EXPECT_EQ(IsRouteLinkRestricted(), 0);  // the last link, 0 to 1, is open
    ResetWaypointManager(0);
}

TEST_F(WaypointsTest, AWaypointWithoutARouteFailsTheSearchEvenBesideOneThatHasOne) {
    // The NPC stands across waypoint 0 and the isolated one, which has no links at all.
    waypoints_[3].Centre = {-4000, 0, 1800};
    world::StrategyBlock* npc = Walker({-4000, 0, 900});
    Vector3 direction{7, 7, 7};
    EXPECT_EQ(Route(npc, {4000, 0, 0}, direction), 0);
    EXPECT_EQ(direction, (Vector3{7, 7, 7}));  // not written
    // Without the player's module there is no route sought at all: the straight way.
    CleanUpPheromoneSystem();
    InitialisePheromoneSystem();
    EXPECT_EQ(Route(npc, {4000, 0, 900}, direction), 0);
    EXPECT_EQ(direction, (Vector3{one, 0, 0}));
}

TEST_F(WaypointsTest, AMuchUsedWaypointGrowsDearerUntilEveryWeightEasesOff) {
    world::StrategyBlock* npc = Walker({-4000, 0, 0});
    waypoints_[2].Weight = 9;
    Vector3 direction;
    for (int i = 0; i < 20; ++i) {
        InitialiseWaypointManager(&manager_);
        ASSERT_EQ(Route(npc, {4000, 0, 0}, direction), 1);
    }
    EXPECT_EQ(waypoints_[0].Weight, 25);
    EXPECT_EQ(waypoints_[2].Weight, 9);
    InitialiseWaypointManager(&manager_);
    Route(npc, {4000, 0, 0}, direction);
    // 26 is too dear: every weight above 5 loses one, the new one included.
    EXPECT_EQ(waypoints_[0].Weight, 25);
    EXPECT_EQ(waypoints_[1].Weight, 5);
    EXPECT_EQ(waypoints_[2].Weight, 8);
}

TEST_F(WaypointsTest, APointInAWaypointWithoutSpanIsItsCentre) {
    Waypoint flat = Box({100, 200, 300}, 0);
    Vector3 out;
    RandomPointInWaypoint(flat, out);
    EXPECT_EQ(out, (Vector3{100, 200, 300}));
    Waypoint wide = Box({0, 0, 0}, 1000);
    for (int i = 0; i < 50; ++i) {
        RandomPointInWaypoint(wide, out);
        EXPECT_GE(out.x, -750);
        EXPECT_LT(out.x, 750);
        EXPECT_GE(out.z, -750);
        EXPECT_LT(out.z, 750);
    }
}

TEST_F(WaypointsTest, TheWaypointAtAPointIsFoundInItOrAboveIt) {
    Vector3 out;
    EXPECT_EQ(FindWaypointAtPoint(module_, {4200, 100, 0}, out), &waypoints_[2]);
    EXPECT_EQ(out, (Vector3{4200, 100, 0}));
    // Above it: seen from above, with the height moved to the waypoint's middle.
    EXPECT_EQ(FindWaypointAtPoint(module_, {4200, -5000, 0}, out), &waypoints_[2]);
    EXPECT_EQ(out, (Vector3{4200, 0, 0}));
    EXPECT_EQ(FindWaypointAtPoint(module_, {2000, 0, 0}, out), nullptr);
    EXPECT_EQ(FindWaypointAtPoint(nullptr, {0, 0, 0}, out), nullptr);
}

}  // namespace
}  // namespace kov::npc::test
