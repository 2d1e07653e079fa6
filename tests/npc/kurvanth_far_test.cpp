// The war machines' way between AI modules: a neighbour the level gives no entry point into is no way
// home at all, so a returning Kurvanth or Sentinel never walks at it but takes up its home where it
// stands; with an entry point it heads there.
#include <gtest/gtest.h>

#include <memory>

#include "npc/far_locations.h"
#include "npc/kurvanth_npc.h"
#include "npc/kurvanth_targets.h"
#include "npc/sentinel_bot.h"
#include "tests/npc/navigation_fixture.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/line_of_sight.h"

namespace kov::npc::test {
namespace {

class WarMachineWayTest : public NavigationTest {
protected:
    void SetUp() override {
        NavigationTest::SetUp();
        RegisterKurvanthKind();
        RegisterSentinelKinds();
        here_ = Place({0, -2000, 0}, 4000, 2000, 4000);
        room_ = here_->ModuleList[0];
        there_ = Place({9000, -2000, 0}, 4000, 2000, 4000);
        Finish();
        // The entry point is there one way only: into this room from the neighbour, none into the
        // neighbour from here.
        OneWay(there_, here_);
        Adjacent(here_, there_);
    }
    void TearDown() override {
        for (world::StrategyBlock* b : machines_) b->BehaviourData = nullptr;
        for (world::BehaviourKind k : {world::BehaviourKind::KurvanthNPC, world::BehaviourKind::SentinelBot,
                                       world::BehaviourKind::SentinelMissile})
            world::RegisterBehaviourKindHooks(static_cast<int32_t>(k), {});
        NavigationTest::TearDown();
    }
    template <typename Record>
    world::StrategyBlock* Machine(int32_t kind, Record& record, int32_t returning) {
        world::StrategyBlock* b = Npc(kind, room_, {0, 0, 0});
        b->BehaviourData = &record;
        record.State = returning;
        record.HomeModule = there_;
        record.HomePosition = there_->Position;
        machines_.push_back(b);
        return b;
    }
    // A returning machine with no way into its home's module: it never heads there, takes up its home
    // where it stands and guards it (and may power down there).
    template <typename Record>
    void ExpectNoWayHome(world::StrategyBlock* b, Record& r, void (*run)(world::StrategyBlock*), int32_t guarding) {
        shell::Vector3 point;
        EXPECT_FALSE(FindWarMachineEntryPoint(b, there_, point));
        EXPECT_EQ(GetNextModuleToward(here_, there_, 10, 0), nullptr);
        const shell::Vector3 at = b->DynPtr->Position;
        bool guarded = false;
        for (int frame = 0; frame < 3; ++frame) {
            run(b);
            guarded = guarded || r.State == guarding;
            EXPECT_EQ(b->DynPtr->LinVelocity, (shell::Vector3{0, 0, 0})) << frame;
            EXPECT_EQ(r.HomeModule, here_) << frame;
            EXPECT_EQ(r.HomePosition, at) << frame;
        }
        EXPECT_TRUE(guarded);
    }
    // With the entry point there both ways it walks for the neighbour's entry point.
    template <typename Record>
    void ExpectHeadingHome(world::StrategyBlock* b, Record& r, void (*run)(world::StrategyBlock*), int32_t returning) {
        OneWay(here_, there_);
        shell::Vector3 entry;
        ASSERT_TRUE(FindWarMachineEntryPoint(b, there_, entry));
        EXPECT_GT(entry.x, 4000);
        EXPECT_LT(entry.x, 5000);
        run(b);
        EXPECT_EQ(r.State, returning);
        EXPECT_EQ(r.HomeModule, there_);
        EXPECT_EQ(r.Wander.Point, entry);
        EXPECT_GT(b->DynPtr->LinVelocity.x, 0);
    }

    world::AIModule* here_ = nullptr;
    world::Module* room_ = nullptr;
    world::AIModule* there_ = nullptr;
    std::vector<world::StrategyBlock*> machines_;
};

TEST_F(WarMachineWayTest, ANeighbourWithoutAnEntryPointIsNoWayHomeForAReturningKurvanth) {
    KurvanthData k;
    world::StrategyBlock* b = Machine(static_cast<int32_t>(world::BehaviourKind::KurvanthNPC), k, kKurvanthReturning);
    ASSERT_EQ(GetKurvanthData(b), &k);
    k.Flags &= ~kKurvFar;
    ExpectNoWayHome(b, k, RunKurvanthState, kKurvanthGuarding);
}

TEST_F(WarMachineWayTest, ANeighbourWithoutAnEntryPointIsNoWayHomeForAReturningSentinel) {
    SentinelData s;
    world::StrategyBlock* b = Machine(static_cast<int32_t>(world::BehaviourKind::SentinelBot), s, kSentinelReturning);
    ASSERT_EQ(GetSentinelData(b), &s);
    ExpectNoWayHome(b, s, RunSentinelState, kSentinelGuarding);
}

TEST_F(WarMachineWayTest, AReturningKurvanthHeadsForTheEntryPointIntoItsHome) {
    KurvanthData k;
    world::StrategyBlock* b = Machine(static_cast<int32_t>(world::BehaviourKind::KurvanthNPC), k, kKurvanthReturning);
    k.Flags &= ~kKurvFar;
    ExpectHeadingHome(b, k, RunKurvanthState, kKurvanthReturning);
}

TEST_F(WarMachineWayTest, AReturningSentinelHeadsForTheEntryPointIntoItsHome) {
    SentinelData s;
    world::StrategyBlock* b = Machine(static_cast<int32_t>(world::BehaviourKind::SentinelBot), s, kSentinelReturning);
    ExpectHeadingHome(b, s, RunSentinelState, kSentinelReturning);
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
