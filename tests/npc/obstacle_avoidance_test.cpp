// Obstacle avoidance: smashing crates, the two side-steps, the ray search and the marine's floor probe.
#include "npc/obstacle_avoidance.h"

#include <gtest/gtest.h>

#include "tests/npc/npc_test_support.h"

namespace kov::npc::test {
namespace {

constexpr int32_t kVrask = 4;
constexpr int32_t kMarine = 9;
constexpr int32_t kHalf = 10000;
// Standing just above the floor of a room of half height 3000.
constexpr int32_t kFeet = 2900;
const Vector3 kWallAhead{0, 0, -shell::kFixedOne};

class ObstacleAvoidanceTest : public NPCWorldTest {
protected:
    // A room whose floor runs on under its walls, as level floors do, so that a point where a ray meets
    // a wall is over the floor.
    world::Module* OneRoom(int32_t half = kHalf, uint32_t faces = kAllWalls | kFloor) {
        std::unique_ptr<TestShape> box = BoxShape(half, 3000, half, faces & ~kFloor);
        std::vector<Vector3> points = box->Points();
        std::vector<TestShape::Polygon> polygons;
        for (const world::EnginePolygon& e : box->Polygons()) {
            TestShape::Polygon p;
            p.points = {e.Vertices[0], e.Vertices[1], e.Vertices[2], e.Vertices[3]};
            p.normal = box->Shape().PolygonNormalCell[0][e.NormalOffset / 3];
            polygons.push_back(p);
        }
        if (faces & kFloor) {
            const int32_t under = half + 50, n = static_cast<int32_t>(points.size());
            for (const Vector3& v : {Vector3{-under, 3000, -under}, Vector3{under, 3000, -under},
                                     Vector3{under, 3000, under}, Vector3{-under, 3000, under}})
                points.push_back(v);
            polygons.push_back({{n, n + 1, n + 2, n + 3}, {0, -shell::kFixedOne, 0}});
        }
        world::Module* room =
            world.AddModule({0, 0, 0}, half, 3000, half, world.AddShape(std::make_unique<TestShape>(points, polygons)));
        rooms_.push_back(room);
        Finish();
        return room;
    }
    // An NPC walking along +z at 8000 with a fresh record.
    world::StrategyBlock* Walker(int32_t kind, world::Module* room, const Vector3& at, ObstacleAvoidance& rec) {
        world::StrategyBlock* npc = Npc(kind, room, at);
        npc->DynPtr->LinVelocity = {0, 0, 8000};
        InitialiseObstacleAvoidance(npc, &rec);
        return npc;
    }
    static int32_t Length(const Vector3& v) { return shell::Magnitude(v); }
    // Blocked by a wall ahead three frames running: the two side-steps, then the ray search.
    static void BlockThrice(world::StrategyBlock* npc, ObstacleAvoidance& rec) {
        for (int32_t state : {kAvoidFirstSidestep, kAvoidSecondSidestep, kAvoidRaySearch}) {
            SetContacts(npc, {{nullptr, kWallAhead}});
            ASSERT_EQ(AvoidObstacles(npc, &rec), 1);
            EXPECT_EQ(rec.State, state);
        }
        SetContacts(npc, {});
    }
};

TEST_F(ObstacleAvoidanceTest, TheBreakingAmmunitionByKind) {
    world::Module* room = OneRoom();
    struct Row {
        int32_t kind, ammo;
    } rows[] = {{4, 55}, {6, 55}, {9, 25}, {7, 25}, {72, 25}};
    for (const Row& r : rows) {
        ObstacleAvoidance rec;
        rec.State = 3;
        InitialiseObstacleAvoidance(Npc(r.kind, room, {0, kFeet, 0}), &rec);
        EXPECT_EQ(rec.BreakAmmo, r.ammo) << r.kind;
        EXPECT_EQ(rec.State, kAvoidIdle);
    }
}

TEST_F(ObstacleAvoidanceTest, CratesInTheWay) {
    world::Module* room = OneRoom();
    struct Row {
        int32_t kind;
        int32_t indestructible, explosive;
        int32_t avoids;  // else smashed
    } rows[] = {
        {kVrask, 0, 0, 0}, {kVrask, 0, 2, 0}, {kVrask, 1, 0, 1},
        {kMarine, 0, 0, 0}, {kMarine, 0, 2, 1}, {kMarine, 1, 0, 1},
    };
    for (const Row& r : rows) {
        ObstacleAvoidance rec;
        world::StrategyBlock* npc = Walker(r.kind, room, {0, kFeet, 0}, rec);
        world::StrategyBlock* crate = Crate(room, {0, 2500, 900}, r.indestructible, r.explosive);
        SetContacts(npc, {{crate, kWallAhead}});
        EXPECT_EQ(AvoidObstacles(npc, &rec), r.avoids) << r.kind << " " << r.explosive;
        if (r.avoids) {
            EXPECT_EQ(crate->Health, 100 << 16);
            EXPECT_EQ(rec.State, kAvoidFirstSidestep);
            EXPECT_EQ(rec.Obstacle, crate);
            EXPECT_EQ(rec.AvoidDistance, 2000);
            EXPECT_NEAR(Length(rec.Direction), 65536, 4);
        } else {
            EXPECT_LT(crate->Health, 100 << 16) << r.kind;
            EXPECT_EQ(rec.State, kAvoidIdle);
        }
    }
}

TEST_F(ObstacleAvoidanceTest, OnlyContactsMetWithinSixtyDegreesOfHeadOnCount) {
    world::Module* room = OneRoom();
    ObstacleAvoidance rec;
    world::StrategyBlock* npc = Walker(kVrask, room, {0, kFeet, 0}, rec);
    SetContacts(npc, {{nullptr, {0, 0, -32768}}});
    EXPECT_EQ(AvoidObstacles(npc, &rec), 0);
    EXPECT_EQ(rec.State, kAvoidIdle);
    SetContacts(npc, {{nullptr, {0, 0, -32769}}});
    EXPECT_EQ(AvoidObstacles(npc, &rec), 1);
    EXPECT_EQ(rec.State, kAvoidFirstSidestep);
    EXPECT_EQ(rec.AvoidDistance, 3000);
    // Standing still, nothing is avoided.
    InitialiseObstacleAvoidance(npc, &rec);
    npc->DynPtr->LinVelocity = {};
    EXPECT_EQ(AvoidObstacles(npc, &rec), 0);
}

// Near the +x wall with a wall ahead, the first side-step takes the longest way over the floor: back
// to -x.
TEST_F(ObstacleAvoidanceTest, TheFirstSidestepTakesTheLongestWay) {
    world::Module* room = OneRoom();
    ObstacleAvoidance rec;
    world::StrategyBlock* npc = Walker(kVrask, room, {8000, kFeet, 6000}, rec);
    SetContacts(npc, {{nullptr, kWallAhead}});
    ASSERT_EQ(AvoidObstacles(npc, &rec), 1);
    EXPECT_LT(rec.Direction.x, -60000);
    EXPECT_LT(rec.Direction.z, 0);
    EXPECT_EQ(rec.Direction.y, 0);
    EXPECT_EQ(rec.ObstacleNormal, kWallAhead);
    EXPECT_EQ(rec.StartPosition, npc->DynPtr->Position);
    EXPECT_EQ(rec.Timer, 5 << 16);
}

// Blocked again and again: the second side-step, then the ray search, which picks a long way.
TEST_F(ObstacleAvoidanceTest, BlockedThriceTheSearchSweepsEighteenRays) {
    world::Module* room = OneRoom();
    ObstacleAvoidance rec;
    world::StrategyBlock* npc = Walker(kVrask, room, {0, kFeet, 9000}, rec);
    BlockThrice(npc, rec);
    EXPECT_EQ(rec.SearchOrigin, npc->DynPtr->Position);
    EXPECT_EQ(rec.Direction, (Vector3{}));
    for (int i = 1; i <= 9; ++i) {
        EXPECT_EQ(FollowAvoidanceState(npc, &rec), kAvoidanceGoingOn);
        EXPECT_EQ(rec.ProbeCount, i);
    }
    // Nine turns of a sixteenth of a turn each leave the probe 202.5 degrees round from the axis.
    EXPECT_NEAR(shell::DotProduct(rec.ProbeDirection, rec.SearchAxis), -60547, 300);
    EXPECT_EQ(rec.ProbeDirection.y, 0);
    EXPECT_EQ(FollowAvoidanceState(npc, &rec), kAvoidanceGoingOn);
    EXPECT_EQ(rec.ProbeCount, 10);
    EXPECT_GT(rec.BestDistance, 15000);
    // Away from the +z wall it stands by.
    EXPECT_LT(rec.Direction.z, 0);
    EXPECT_NEAR(Length(rec.Direction), 65536, 4);
    // Once it has gone half the best distance from where the search began, it is done.
    world::test::TestWorld::MoveActor(npc, {0, kFeet, 9000 - rec.BestDistance / 2 - 100});
    EXPECT_EQ(FollowAvoidanceState(npc, &rec), kAvoidanceOver);
    EXPECT_EQ(rec.State, kAvoidIdle);
}

TEST_F(ObstacleAvoidanceTest, ASearchWhereEveryRayHitsCloserThan2000Fails) {
    world::Module* room = OneRoom(1200);
    ObstacleAvoidance rec;
    world::StrategyBlock* npc = Walker(kVrask, room, {0, kFeet, 0}, rec);
    BlockThrice(npc, rec);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(FollowAvoidanceState(npc, &rec), kAvoidanceGoingOn);
    EXPECT_GT(rec.BestDistance, 1000);
    EXPECT_EQ(FollowAvoidanceState(npc, &rec), kAvoidanceFailed);
    EXPECT_EQ(rec.State, kAvoidIdle);
}

// Wedged after the search where no contact faces its way, it gives up after five seconds instead of
// standing there for ever; one that got a little way on counts as done.
TEST_F(ObstacleAvoidanceTest, TheWalkAfterTheSearchEndsAfterFiveSecondsWhenItGetsNowhere) {
    world::Module* room = OneRoom();
    for (const int32_t moved : {0, 500}) {
        ObstacleAvoidance rec;
        world::StrategyBlock* npc = Walker(kVrask, room, {0, kFeet, 9000}, rec);
        BlockThrice(npc, rec);
        for (int i = 0; i < 10; ++i) ASSERT_EQ(FollowAvoidanceState(npc, &rec), kAvoidanceGoingOn);
        ASSERT_GT(rec.BestDistance, 2 * 500 + 100);
        world::test::TestWorld::MoveActor(npc, {0, kFeet, 9000 - moved});
        int frames = 0, result = kAvoidanceGoingOn;
        while (result == kAvoidanceGoingOn && frames < 200) {
            result = FollowAvoidanceState(npc, &rec);
            ++frames;
        }
        EXPECT_EQ(frames, 80) << moved;
        EXPECT_EQ(result, moved == 0 ? kAvoidanceFailed : kAvoidanceOver) << moved;
        EXPECT_EQ(rec.State, kAvoidIdle) << moved;
    }
}

// A ray that meets nothing within range is the most open way, not one to ignore.
TEST_F(ObstacleAvoidanceTest, TheSearchHeadsForTheOpenSide) {
    world::Module* room = OneRoom(kHalf, kWallPlusX | kWallPlusZ | kWallMinusZ | kFloor);
    ObstacleAvoidance rec;
    world::StrategyBlock* npc = Walker(kVrask, room, {0, kFeet, 0}, rec);
    BlockThrice(npc, rec);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(FollowAvoidanceState(npc, &rec), kAvoidanceGoingOn);
    EXPECT_EQ(rec.BestDistance, 50000);
    EXPECT_LT(rec.Direction.x, -50000);
}

TEST_F(ObstacleAvoidanceTest, ASidestepEndsOnceFarEnoughFromWhereItBegan) {
    world::Module* room = OneRoom();
    ObstacleAvoidance rec;
    world::StrategyBlock* npc = Walker(kVrask, room, {0, kFeet, 0}, rec);
    SetContacts(npc, {{nullptr, kWallAhead}});
    ASSERT_EQ(AvoidObstacles(npc, &rec), 1);
    SetContacts(npc, {});
    world::test::TestWorld::MoveActor(npc, {2900, kFeet, 0});
    EXPECT_EQ(FollowAvoidanceState(npc, &rec), kAvoidanceGoingOn);
    world::test::TestWorld::MoveActor(npc, {3100, kFeet, 0});
    EXPECT_EQ(FollowAvoidanceState(npc, &rec), kAvoidanceOver);
    EXPECT_EQ(rec.State, kAvoidIdle);
}

TEST_F(ObstacleAvoidanceTest, ASidestepThatGetsNowhereStartsTheSearchAfterFiveSeconds) {
    world::Module* room = OneRoom();
    ObstacleAvoidance rec;
    world::StrategyBlock* npc = Walker(kVrask, room, {0, kFeet, 0}, rec);
    SetContacts(npc, {{nullptr, kWallAhead}});
    ASSERT_EQ(AvoidObstacles(npc, &rec), 1);
    SetContacts(npc, {});
    int frames = 0;
    while (rec.State == kAvoidFirstSidestep && frames < 200) {
        EXPECT_EQ(FollowAvoidanceState(npc, &rec), kAvoidanceGoingOn);
        ++frames;
    }
    EXPECT_EQ(frames, 80);
    EXPECT_EQ(rec.State, kAvoidRaySearch);
}

// Falling onto a floor: the contact's normal has nothing across gravity; the side-step still has a way.
TEST_F(ObstacleAvoidanceTest, AFloorContactStillGivesASidestepDirection) {
    world::Module* room = OneRoom();
    ObstacleAvoidance rec;
    world::StrategyBlock* npc = Walker(kVrask, room, {0, kFeet, 0}, rec);
    npc->DynPtr->LinVelocity = {0, 60000, 10000};
    SetContacts(npc, {{nullptr, {0, -shell::kFixedOne, 0}}});
    ASSERT_EQ(AvoidObstacles(npc, &rec), 1);
    EXPECT_EQ(rec.Direction.y, 0);
    EXPECT_NEAR(Length(rec.Direction), 65536, 4);
    // The second side-step too.
    SetContacts(npc, {{nullptr, {0, shell::kFixedOne, 0}}});
    npc->DynPtr->LinVelocity = {0, -60000, 10000};
    ASSERT_EQ(AvoidObstacles(npc, &rec), 1);
    EXPECT_EQ(rec.State, kAvoidSecondSidestep);
    EXPECT_NEAR(Length(rec.Direction), 65536, 4);
}

TEST_F(ObstacleAvoidanceTest, AMarineTreatsADropAheadAsAWall) {
    world::Module* room = OneRoom();
    world::StrategyBlock* marine = Npc(kMarine, room, {0, kFeet, 0});
    world::CollisionReport made;
    EXPECT_EQ(CheckMarineFloorAhead(marine, made), 0);
    // 1500 above the floor, on the edge of a ledge.
    world::test::TestWorld::MoveActor(marine, {0, 3000 - 1500, 0});
    ASSERT_EQ(CheckMarineFloorAhead(marine, made), 1);
    EXPECT_EQ(made.ObstacleSBPtr, nullptr);
    EXPECT_EQ(made.ObstacleNormal, (Vector3{0, 0, -shell::kFixedOne}));
    EXPECT_EQ(made.ObstaclePoint.y, 3000);
    EXPECT_NEAR(made.ObstaclePoint.z, 1000, 1);
    // Walking on with no contact of its own, it starts avoiding the drop.
    ObstacleAvoidance rec;
    InitialiseObstacleAvoidance(marine, &rec);
    marine->DynPtr->LinVelocity = {0, 0, 8000};
    SetContacts(marine, {});
    EXPECT_EQ(AvoidObstacles(marine, &rec), 1);
    EXPECT_EQ(rec.State, kAvoidFirstSidestep);
    // A Vrask at the same edge has no such probe.
    world::StrategyBlock* vrask = Walker(kVrask, room, {2000, 1500, 0}, rec);
    SetContacts(vrask, {});
    EXPECT_EQ(AvoidObstacles(vrask, &rec), 0);
}

}  // namespace
}  // namespace kov::npc::test
