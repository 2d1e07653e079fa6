// The faceklemth of the tower's nest: it leaps at the player's face and clings there, biting every
// quarter second until it dies; only one clings at once, every way it goes frees the face, a weave that
// has no distance divides by nothing, and its save block brings the cling back.
#include <gtest/gtest.h>

#include "level/setup_records.h"
#include "player/player_damage.h"
#include "shell/core/bytes.h"
#include "tests/npc/boss_fixture.h"
#include "world/behaviour_dispatch.h"

namespace kov::test {
namespace {

constexpr int32_t kOne = shell::kFixedOne;
constexpr int32_t kFaceklemth = 6;
// In the nest, a little west of the faceklemth, facing it.
const shell::Vector3 kBesideIt{12800 + 1000, -4001, 4500};

class FaceklemthScenario : public BossScenario {
protected:
    void SetUp() override {
        StartLevel(world::kSpeciesMarine, "demo_tower");
        ClearOtherNPCs();
        klemth_ = FirstOfKind(kFaceklemth);
        ASSERT_NE(klemth_, nullptr);
        f_ = npc::GetFaceklemthData(klemth_);
        ASSERT_NE(f_, nullptr);
        Place(kBesideIt, 1024);
    }
    static world::StrategyBlock*& Clinging() { return player::GetPlayerStatus().ClingingFaceklemth; }

    // Frames until it clings to the player; false when it never does within the limit.
    bool FramesUntilItClings(int limit) {
        for (int i = 0; i < limit; ++i) {
            Frame();
            if (Clinging() == klemth_) return true;
        }
        return false;
    }

    // Another faceklemth made as the level makes one.
    world::StrategyBlock* AnotherFaceklemth(const shell::Vector3& at) {
        world::StrategyBlock* b = world::AllocateStrategyBlock();
        b->Kind = kFaceklemth;
        world::AssignNewSBName(b);
        level::PlacedFaceklemthSetup setup;
        setup.Position = at;
        setup.Name = b->Name;
        world::InitialiseBehaviour(b, kFaceklemth, &setup);
        return b;
    }

    world::StrategyBlock* klemth_ = nullptr;
    npc::FaceklemthData* f_ = nullptr;
};

TEST_F(FaceklemthScenario, ItClingsForFiveSecondsBitingAboutTwentyTimesAndThenDies) {
    ASSERT_TRUE(FramesUntilItClings(300));
    EXPECT_EQ(f_->State, npc::kFaceklemthClinging);
    const world::SBName name = klemth_->Name;
    int bites = 0;
    int clung = 0;
    // Enough health to outlast twenty bites.
    Player()->Health = 20000 << 16;
    int32_t health = Player()->Health;
    while (Clinging() == klemth_ && clung < 300) {
        Frame();
        ++clung;
        if (Player()->Health < health) ++bites;
        health = Player()->Health;
    }
    // 5 s at 30 frames a second, a bite every quarter second.
    EXPECT_NEAR(clung, 150, 3);
    EXPECT_NEAR(bites, 20, 1);
    EXPECT_EQ(Clinging(), nullptr);
    EXPECT_EQ(f_->State, npc::kFaceklemthDying);
    Frames(5 * 30);
    EXPECT_EQ(world::FindStrategyBlockByName(&name), nullptr);
}

TEST_F(FaceklemthScenario, KillingOrDestroyingTheClingingOneFreesTheFace) {
    ASSERT_TRUE(FramesUntilItClings(300));
    klemth_->Health = 0;
    npc::FaceklemthIsDamaged(klemth_, nullptr, kOne, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(Clinging(), nullptr);
    EXPECT_EQ(f_->State, npc::kFaceklemthDying);

    // Another on the face, removed by the destruction pass, leaves no pointer behind either.
    world::StrategyBlock* other = AnotherFaceklemth({14000, -4000, 3500});
    ASSERT_NE(npc::GetFaceklemthData(other), nullptr);
    npc::GetFaceklemthData(other)->State = npc::kFaceklemthClinging;
    Clinging() = other;
    world::FlagStrategyBlockForDestruction(other);
    world::ProcessFlaggedStrategyBlocks();
    EXPECT_EQ(Clinging(), nullptr);
}

TEST_F(FaceklemthScenario, ASecondNeverTakesTheFaceFromTheOneClinging) {
    ASSERT_TRUE(FramesUntilItClings(300));
    world::StrategyBlock* other = AnotherFaceklemth({14500, -4000, 4500});
    Frames(2);
    npc::FaceklemthData* g = npc::GetFaceklemthData(other);
    ASSERT_NE(g, nullptr);
    ASSERT_NE(other->DisplayPtr, nullptr);
    // It is in flight and meets the player this frame.
    g->State = npc::kFaceklemthLeaping;
    g->StateTimer = 2;
    world::ResetCollisionReports();
    other->DynPtr->CollisionReports = nullptr;
    world::CollisionReport* r = world::AllocateCollisionReport(other->DynPtr);
    ASSERT_NE(r, nullptr);
    r->ObstacleSBPtr = Player();
    r->ObstacleNormal = {kOne, 0, 0};
    npc::FaceklemthBehaviour(other);
    EXPECT_EQ(Clinging(), klemth_);
    EXPECT_EQ(g->State, npc::kFaceklemthRunning);
    EXPECT_EQ(npc::IsPlayerFaceklemthPrey(), 0);
}

TEST_F(FaceklemthScenario, AWeaveWithNoDistanceDividesByNothing) {
    Frames(2);
    ASSERT_NE(klemth_->DisplayPtr, nullptr);
    // Standing on the player's own point, on a weave begun there.
    klemth_->DynPtr->Position = Player()->DynPtr->Position;
    klemth_->DynPtr->DynFlags |= world::kDynOnSurface;
    f_->State = npc::kFaceklemthRunning;
    f_->WeaveTimer = kOne;
    f_->WeaveDistance = 0;
    npc::FaceklemthBehaviour(klemth_);
    const shell::Vector3 v = klemth_->DynPtr->LinVelocity;
    EXPECT_LE(shell::ApproximateMagnitude(v), 4100);
    // A weave begun at no distance, run from elsewhere.
    klemth_->DynPtr->Position = {15000, -4000, 4500};
    f_->State = npc::kFaceklemthRunning;
    f_->WeaveTimer = kOne;
    f_->WeaveDistance = 0;
    npc::FaceklemthBehaviour(klemth_);
    EXPECT_NEAR(shell::Magnitude(klemth_->DynPtr->LinVelocity), 4000, 40);
}

TEST_F(FaceklemthScenario, ADormantOneWaitsUntilARequestWakesIt) {
    world::StrategyBlock* b = world::AllocateStrategyBlock();
    b->Kind = kFaceklemth;
    world::AssignNewSBName(b);
    level::PlacedFaceklemthSetup setup;
    setup.Position = {16000, -4000, 4000};
    setup.Flag31 = 1;
    world::InitialiseBehaviour(b, kFaceklemth, &setup);
    npc::FaceklemthData* d = npc::GetFaceklemthData(b);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->State, npc::kFaceklemthDormant);
    Frames(30);
    EXPECT_EQ(d->State, npc::kFaceklemthDormant);
    EXPECT_EQ(b->DynPtr->Position.x, 16000);
    world::RequestBehaviourState(b, 0, nullptr);
    EXPECT_EQ(d->State, npc::kFaceklemthRunning);
}

TEST_F(FaceklemthScenario, ItsSaveBlockBringsTheClingBack) {
    ASSERT_TRUE(FramesUntilItClings(300));
    Frames(10);
    const int32_t clingTime = f_->ClingTime;
    const std::vector<uint8_t> blocks = SaveOf(klemth_);
    ASSERT_GE(blocks.size(), 400u);
    shell::ByteReader r(blocks);
    EXPECT_EQ(r.I32(), 2);
    EXPECT_EQ(r.I32(), 400);
    EXPECT_EQ(r.I32(), kFaceklemth);

    Clinging() = nullptr;
    f_->State = npc::kFaceklemthWaiting;
    f_->ClingTime = 0;
    LoadInto(kFaceklemth, blocks);
    EXPECT_EQ(f_->State, npc::kFaceklemthClinging);
    EXPECT_EQ(f_->ClingTime, clingTime);
    EXPECT_EQ(Clinging(), klemth_);
    EXPECT_EQ(klemth_->NearFarManaged, 0);

    // A block of the wrong size is left alone.
    std::vector<uint8_t> cut(blocks.begin(), blocks.begin() + 396);
    cut[4] = 396 & 0xff;
    cut[5] = 396 >> 8;
    f_->ClingTime = 7;
    LoadInto(kFaceklemth, cut);
    EXPECT_EQ(f_->ClingTime, 7);
}

}  // namespace
}  // namespace kov::test
