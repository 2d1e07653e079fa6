// The war machines' way between AI modules: a neighbour the level gives no entry point into leaves a
// returning Kurvanth or Sentinel standing, trying again each frame, never walking at nothing; with an
// entry point it heads there.
#include <gtest/gtest.h>

#include <memory>

#include "npc/kurvanth_npc.h"
#include "npc/kurvanth_targets.h"
#include "npc/sentinel_bot.h"
#include "tests/npc/npc_test_support.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/line_of_sight.h"

namespace kov::npc::test {
namespace {

class WarMachineWayTest : public NPCWorldTest {
protected:
    void SetUp() override {
        NPCWorldTest::SetUp();
        RegisterKurvanthKind();
        RegisterSentinelKinds();
        room_ = Room({0, -2000, 0}, 4000, 2000, 4000);
        here_ = world.AddAIModule({room_});
        Finish();
        // A neighbour with no module of its own: nowhere to enter it.
        lone_.Number = 99;
        lone_.Position = {9000, 0, 0};
        hereLinks_[0] = &lone_;
        loneLinks_[0] = here_;
        here_->Adjacency = hereLinks_;
        lone_.Adjacency = loneLinks_;
    }
    void TearDown() override {
        for (world::StrategyBlock* b : machines_) b->BehaviourData = nullptr;
        for (world::BehaviourKind k : {world::BehaviourKind::KurvanthNPC, world::BehaviourKind::SentinelBot,
                                       world::BehaviourKind::SentinelMissile})
            world::RegisterBehaviourKindHooks(static_cast<int32_t>(k), {});
        NPCWorldTest::TearDown();
    }
    template <typename Record>
    world::StrategyBlock* Machine(int32_t kind, Record& record, int32_t returning) {
        world::StrategyBlock* b = Npc(kind, room_, {0, 0, 0});
        b->BehaviourData = &record;
        record.State = returning;
        record.HomeModule = &lone_;
        record.HomePosition = lone_.Position;
        machines_.push_back(b);
        return b;
    }

    world::Module* room_ = nullptr;
    world::AIModule* here_ = nullptr;
    world::AIModule lone_{};
    world::AIModule* hereLinks_[2] = {};
    world::AIModule* loneLinks_[2] = {};
    std::vector<world::StrategyBlock*> machines_;
};

TEST_F(WarMachineWayTest, AMissingEntryPointLeavesAReturningKurvanthWaitingAndTrying) {
    KurvanthData k;
    world::StrategyBlock* b = Machine(static_cast<int32_t>(world::BehaviourKind::KurvanthNPC), k, kKurvanthReturning);
    ASSERT_EQ(GetKurvanthData(b), &k);
    k.Flags &= ~kKurvFar;
    shell::Vector3 point;
    EXPECT_FALSE(FindWarMachineEntryPoint(b, &lone_, point));
    for (int frame = 0; frame < 3; ++frame) {
        b->DynPtr->LinVelocity = {500, 0, 500};
        RunKurvanthState(b);
        EXPECT_EQ(k.State, kKurvanthReturning) << frame;
        EXPECT_EQ(b->DynPtr->LinVelocity, (shell::Vector3{0, 0, 0})) << frame;
    }
}

TEST_F(WarMachineWayTest, AMissingEntryPointLeavesAReturningSentinelWaitingAndTrying) {
    SentinelData s;
    world::StrategyBlock* b = Machine(static_cast<int32_t>(world::BehaviourKind::SentinelBot), s, kSentinelReturning);
    ASSERT_EQ(GetSentinelData(b), &s);
    for (int frame = 0; frame < 3; ++frame) {
        b->DynPtr->LinVelocity = {500, 0, 500};
        RunSentinelState(b);
        EXPECT_EQ(s.State, kSentinelReturning) << frame;
        EXPECT_EQ(b->DynPtr->LinVelocity, (shell::Vector3{0, 0, 0})) << frame;
    }
}

TEST_F(WarMachineWayTest, AHomeBeyondReachIsAdoptedWhereItStands) {
    KurvanthData k;
    world::StrategyBlock* b = Machine(static_cast<int32_t>(world::BehaviourKind::KurvanthNPC), k, kKurvanthReturning);
    k.Flags &= ~kKurvFar;
    // Cut off from home entirely: no step leads there within leash + 5.
    here_->Adjacency = nullptr;
    RunKurvanthState(b);
    EXPECT_EQ(k.HomeModule, here_);
    EXPECT_EQ(k.HomePosition, b->DynPtr->Position);
}

TEST_F(WarMachineWayTest, AShotReachesAFarTargetOnlyAlongItsLineWithNothingNearerInTheWay) {
    world::StrategyBlock* far = Npc(4, room_, {0, 0, 5000});
    world::DestroyDisplayBlock(far->DisplayPtr);
    far->DisplayPtr = nullptr;
    const shell::Vector3 north{0, 0, 65536}, east{65536, 0, 0};
    world::ResetRayHit();
    EXPECT_TRUE(RayReachesFarTarget(far, {0, 0, 0}, north));
    EXPECT_FALSE(RayReachesFarTarget(far, {0, 0, 0}, east));
    EXPECT_FALSE(RayReachesFarTarget(far, {0, 0, 6000}, north));  // behind the muzzle
    // The room's north wall, 3000 ahead of a shot from z 1000, stands before a target moved beyond it.
    far->DynPtr->Position = {0, -1000, 6000};
    world::FindNearestRayHit(north, {0, -1000, 1000}, false, nullptr);
    ASSERT_LT(world::NearestRayHit().HitDistance, 5000);
    EXPECT_FALSE(RayReachesFarTarget(far, {0, -1000, 1000}, north));
    // A drawn target is the ray's to meet, never reached this way (no second hit).
    world::StrategyBlock* drawn = Npc(4, room_, {0, 0, 5000}, 0, 300);
    world::ResetRayHit();
    EXPECT_FALSE(RayReachesFarTarget(drawn, {0, 0, 0}, north));
}

}  // namespace
}  // namespace kov::npc::test
