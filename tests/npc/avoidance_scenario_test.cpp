// NPC blocks walking through a room under the real dynamics: the frame's contacts come from the
// collision code, and a small per-frame behaviour uses the AI support the way the NPC kinds do.
#include <gtest/gtest.h>

#include "npc/ai_support.h"
#include "npc/marine_data.h"
#include "tests/npc/kind_records.h"
#include "npc/movement_monitor.h"
#include "npc/obstacle_avoidance.h"
#include "objects/inanimate_objects.h"
#include "tests/world/dynamics_test_support.h"
#include "world/behaviour_kinds.h"

namespace kov::npc {
namespace {

using shell::Vector3;
using world::test::FloorFace;
using world::test::kRoomHalf;
using world::test::WallFacingMinusXFace;

constexpr int32_t kVrask = 4;
constexpr int32_t kMarine = 9;
constexpr int32_t kCrateKind = static_cast<int32_t>(world::BehaviourKind::InanimateObject);
constexpr int32_t kWalkSpeed = 6000;

class AvoidanceScenarioTest : public world::test::DynamicsSceneTest {
protected:
    void SetUp() override {
        DynamicsSceneTest::SetUp();
        shell::SetFrameTimeForTesting(shell::kFixedOne / 30);
    }
    void TearDown() override {
        for (world::StrategyBlock* b : crates_) b->BehaviourData = nullptr;
        DynamicsSceneTest::TearDown();
    }

    // An NPC of the kind standing on the floor, facing +z, heading for the goal.
    world::StrategyBlock* Walker(int32_t kind, const Vector3& at) {
        world::StrategyBlock* npc = AddMover(kind, world::DynamicsTemplate::NPC, at);
        npc->ContainingModule = room;
        InitialiseObstacleAvoidance(npc, &avoid_);
        InitialiseMovementMonitor(&monitor_);
        return npc;
    }
    world::StrategyBlock* Crate(const Vector3& at, int32_t explosive) {
        world::StrategyBlock* b = AddMover(kCrateKind, world::DynamicsTemplate::InanimateHeavy, at, 500);
        b->ContainingModule = room;
        data_.Indestructible = 0;
        data_.ExplosiveKind = explosive;
        b->BehaviourData = &data_;
        b->Health = 100 << 16;
        crates_.push_back(b);
        return b;
    }

    // One frame: the dynamics make the contacts; then, as the NPC kinds do, the NPC sets out toward its
    // goal and looks at what it ran into.
    void Frame(world::StrategyBlock* npc, const Vector3& goal) {
        world::UpdateAllDynamics();
        if (avoid_.State != kAvoidIdle) {
            ++avoidingFrames_;
            if (FollowAvoidanceState(npc, &avoid_) == kAvoidanceGoingOn) {
                NPCMoveTowards(npc, avoid_.Direction, kWalkSpeed);
                return;
            }
        }
        Vector3 way;
        shell::MakeVectorDifference(goal, npc->DynPtr->Position, way);
        way.y = 0;
        NPCMoveTowards(npc, way, kWalkSpeed);
        if (AvoidObstacles(npc, &avoid_)) NPCMoveTowards(npc, avoid_.Direction, kWalkSpeed);
    }

    ObstacleAvoidance avoid_;
    MovementMonitor monitor_;
    objects::InanimateObjectData data_;
    std::vector<world::StrategyBlock*> crates_;
    int avoidingFrames_ = 0;
};

std::vector<world::test::Face> OpenFloor() {
    return {FloorFace(0, -kRoomHalf, -kRoomHalf, kRoomHalf, kRoomHalf)};
}

TEST_F(AvoidanceScenarioTest, AVraskSmashesACrateInItsWay) {
    BuildRoom(OpenFloor());
    world::StrategyBlock* vrask = Walker(kVrask, {0, -25, 0});
    world::StrategyBlock* crate = Crate({0, -25, 3000}, 0);
    const Vector3 goal{0, 0, 10000};
    for (int f = 0; f < 60 && crate->Health == 100 << 16; ++f) Frame(vrask, goal);
    EXPECT_LT(crate->Health, 100 << 16);
    EXPECT_EQ(avoidingFrames_, 0);
    EXPECT_EQ(avoid_.State, kAvoidIdle);
    // It was stopped by the crate, not past it.
    EXPECT_LT(vrask->DynPtr->Position.z, 3000);
    EXPECT_GT(vrask->DynPtr->Position.z, 1500);
}

TEST_F(AvoidanceScenarioTest, AMarineStepsAroundAnExplosiveCrate) {
    BuildRoom(OpenFloor());
    world::StrategyBlock* marine = Walker(kMarine, {0, -25, 0});
    test::KindRecords kinds({9});
    MarineData record;
    record.Acceleration = 40000;
    marine->BehaviourData = &record;
    world::StrategyBlock* crate = Crate({0, -25, 3000}, 1);
    const Vector3 goal{0, 0, 10000};
    int f = 0;
    for (; f < 300 && marine->DynPtr->Position.z < 8000; ++f) Frame(marine, goal);
    EXPECT_GE(marine->DynPtr->Position.z, 8000) << "after " << f << " frames at x " << marine->DynPtr->Position.x;
    EXPECT_GT(avoidingFrames_, 0);
    EXPECT_EQ(crate->Health, 100 << 16);
    // The crate stands where it stood, more or less.
    EXPECT_NEAR(crate->DynPtr->Position.z, 3000, 300);
    marine->BehaviourData = nullptr;
}

TEST_F(AvoidanceScenarioTest, PushingIntoAWallIsAnObstructionOnTheEleventhFrame) {
    BuildRoom({FloorFace(0, -kRoomHalf, -kRoomHalf, kRoomHalf, kRoomHalf),
               WallFacingMinusXFace(1000, -5000, 0, -kRoomHalf, kRoomHalf)});
    world::StrategyBlock* vrask = Walker(kVrask, {0, -25, 0});
    int32_t flags = 0;
    world::StrategyBlock* breakable = nullptr;
    std::vector<int> reported;
    int32_t touching = 0;
    for (int f = 1; f <= 30; ++f) {
        world::UpdateAllDynamics();
        vrask->DynPtr->LinVelocity = {kWalkSpeed, 0, 0};
        // Frames before it reaches the wall do not count.
        if (touching == 0 && vrask->DynPtr->Position.x >= 1000 - 600) touching = f;
        FindSameKindObstruction(vrask, monitor_.ObstructionFrames, flags, breakable);
        if (flags & kObstructionBlocked) reported.push_back(f);
    }
    ASSERT_GT(touching, 0);
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported[0] - touching + 1, 11) << "touching from frame " << touching;
    EXPECT_EQ(breakable, nullptr);
}

}  // namespace
}  // namespace kov::npc
