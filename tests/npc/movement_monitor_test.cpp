// The movement monitor: obstructions counted over frames, reversals, side-steps and wander targets.
#include "npc/movement_monitor.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/npc/npc_test_support.h"

namespace kov::npc::test {
namespace {

constexpr int32_t kVrask = 4;
constexpr int32_t kWallAhead = -shell::kFixedOne;  // a wall's normal facing an NPC that moves along +z

class MovementMonitorTest : public NPCWorldTest {
protected:
    world::StrategyBlock* Walker() {
        if (room_ == nullptr) {
            room_ = Room({0, 0, 0}, 10000, 3000, 10000);
            Finish();
        }
        world::StrategyBlock* npc = Npc(kVrask, room_, {0, 3000, 0});
        npc->DynPtr->LinVelocity = {0, 0, 8000};
        return npc;
    }
    // The frames, from the first, on which an obstruction was reported, over n frames of the contacts.
    std::vector<int> ReportFrames(world::StrategyBlock* npc, const std::vector<Contact>& contacts, int n,
                                  int32_t* lastFlags = nullptr, world::StrategyBlock** lastBreakable = nullptr) {
        std::vector<int> frames;
        int32_t count = 0;
        for (int f = 1; f <= n; ++f) {
            SetContacts(npc, contacts);
            int32_t flags = 0x30;
            world::StrategyBlock* breakable = nullptr;
            FindSameKindObstruction(npc, count, flags, breakable);
            EXPECT_EQ(flags & 0x30, 0x30) << "bits above the low four are the caller's";
            if (flags & (kObstructionBlocked | kObstructionBreakable)) {
                frames.push_back(f);
                if (lastFlags != nullptr) *lastFlags = flags & kObstructionBits;
                if (lastBreakable != nullptr) *lastBreakable = breakable;
            }
        }
        return frames;
    }
    world::Module* room_ = nullptr;
};

TEST_F(MovementMonitorTest, PushingIntoAWallFlagsAnObstructionOnTheEleventhFrame) {
    world::StrategyBlock* npc = Walker();
    int32_t flags = 0;
    EXPECT_EQ(ReportFrames(npc, {{nullptr, {0, 0, kWallAhead}}}, 25, &flags), (std::vector<int>{11, 22}));
    EXPECT_EQ(flags, kObstructionBlocked | kObstructionAny);
    // At a glancing angle (exactly cos 135 degrees) the wall never counts.
    EXPECT_TRUE(ReportFrames(npc, {{nullptr, {-46341, 0, -46341}}}, 25).empty());
    EXPECT_EQ(ReportFrames(npc, {{nullptr, {-46342, 0, -46342}}}, 11), (std::vector<int>{11}));
}

TEST_F(MovementMonitorTest, AFrameWithoutContactStartsTheCountAgain) {
    world::StrategyBlock* npc = Walker();
    int32_t count = 0, flags = 0;
    world::StrategyBlock* breakable = nullptr;
    for (int f = 0; f < 10; ++f) {
        SetContacts(npc, {{nullptr, {0, 0, kWallAhead}}});
        FindSameKindObstruction(npc, count, flags, breakable);
    }
    EXPECT_EQ(count, 10);
    SetContacts(npc, {});
    FindSameKindObstruction(npc, count, flags, breakable);
    EXPECT_EQ(count, 0);
    // Standing still clears it too.
    count = 5;
    npc->DynPtr->LinVelocity = {};
    SetContacts(npc, {{nullptr, {0, 0, kWallAhead}}});
    FindSameKindObstruction(npc, count, flags, breakable);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(flags & kObstructionBits, 0);
}

TEST_F(MovementMonitorTest, OwnKindThePlayerAndCrates) {
    world::StrategyBlock* npc = Walker();
    world::StrategyBlock* other = Npc(kVrask, room_, {0, 3000, 900});
    // Another Vrask never counts but raises bits 2 and 3 every frame.
    int32_t count = 0, flags = 0;
    world::StrategyBlock* breakable = nullptr;
    for (int f = 0; f < 20; ++f) {
        SetContacts(npc, {{other, {0, 0, kWallAhead}}});
        FindSameKindObstruction(npc, count, flags, breakable);
        EXPECT_EQ(flags, kObstructionSameKind | kObstructionAny);
    }
    EXPECT_EQ(count, 0);
    // The player is skipped.
    world::StrategyBlock* playerBlock = Npc(1, room_, {0, 3000, 900});
    playerBlock->BehaviourData = &player::GetPlayerStatus();
    player::AdoptPlayerStrategyBlock(playerBlock);
    ASSERT_EQ(player::PlayerStrategyBlock(), playerBlock);
    EXPECT_TRUE(ReportFrames(npc, {{playerBlock, {0, 0, kWallAhead}}}, 12).empty());
    // A breakable crate is returned and flagged as such; an indestructible one is an ordinary block.
    world::StrategyBlock* crate = Crate(room_, {0, 1500, 900});
    world::StrategyBlock* hard = Crate(room_, {0, 1500, 900}, 1);
    world::StrategyBlock* got = nullptr;
    EXPECT_EQ(ReportFrames(npc, {{crate, {0, 0, kWallAhead}}}, 11, &flags, &got), (std::vector<int>{11}));
    EXPECT_EQ(flags, kObstructionBreakable | kObstructionAny);
    EXPECT_EQ(got, crate);
    EXPECT_EQ(ReportFrames(npc, {{hard, {0, 0, kWallAhead}}}, 11, &flags, &got), (std::vector<int>{11}));
    EXPECT_EQ(flags, kObstructionBlocked | kObstructionAny);
    EXPECT_EQ(got, nullptr);
    // An object partner counts at any angle.
    EXPECT_EQ(ReportFrames(npc, {{hard, {65536, 0, 0}}}, 11), (std::vector<int>{11}));
}

TEST_F(MovementMonitorTest, TwoNearReversalsTowardOnePointAreAnOscillation) {
    MovementMonitor monitor;
    InitialiseMovementMonitor(&monitor);
    const Vector3 point{1000, 0, 0};
    const Vector3 east{65536, 0, 0}, west{-65536, 0, 0};
    struct Step {
        Vector3 target;
        Vector3 direction;
        int32_t result;
    } steps[] = {
        {point, east, 0},   {point, west, 0}, {point, east, 1}, {point, west, 0}, {point, east, 1},
        {point, east, 0},   {point, west, 0}, {point, west, 0}, {point, east, 0}, {{5, 5, 5}, west, 0},
        {{5, 5, 5}, east, 0}, {{5, 5, 5}, {}, 0}, {{5, 5, 5}, west, 0},
    };
    int i = 0;
    for (const Step& s : steps) {
        EXPECT_EQ(DetectMovementReversal(&monitor, s.target, s.direction), s.result) << "step " << i;
        EXPECT_EQ(monitor.LastDirection, s.direction);
        ++i;
    }
}

TEST_F(MovementMonitorTest, ASideStepGoesToTheFreerSide) {
    room_ = Room({0, 0, 0}, 10000, 3000, 10000);
    Finish();
    // Near the +x wall, facing +z: the side axis is +x, so the step goes to -x, a little back.
    world::StrategyBlock* npc = Npc(kVrask, room_, {9000, 3000, 0});
    Vector3 out;
    ChooseSidestepDirection(npc, out, kObstructionBlocked | kObstructionAny);
    EXPECT_LT(out.x, -60000);
    EXPECT_LT(out.z, 0);
    EXPECT_EQ(out.y, 0);
    world::test::TestWorld::MoveActor(npc, {-9000, 3000, 0});
    ChooseSidestepDirection(npc, out, kObstructionSameKind);
    EXPECT_GT(out.x, 60000);
    // Without an obstruction bit, or without a module, no step.
    ChooseSidestepDirection(npc, out, 0x30);
    EXPECT_EQ(out, (Vector3{}));
    npc->ContainingModule = nullptr;
    ChooseSidestepDirection(npc, out, kObstructionBlocked);
    EXPECT_EQ(out, (Vector3{}));
}

class WanderTest : public NPCWorldTest {
protected:
    // A room in the middle and neighbours east, north and west of it, each with an entry point
    // 1000 inside it from the middle.
    void SetUp() override {
        NPCWorldTest::SetUp();
        middle_ = Room({0, 0, 0}, 5000, 3000, 5000);
        east_ = Room({10000, 0, 0}, 5000, 3000, 5000);
        north_ = Room({0, 0, 10000}, 5000, 3000, 5000);
        west_ = Room({-10000, 0, 0}, 5000, 3000, 5000);
        ai_ = {world.AddAIModule({middle_}), world.AddAIModule({east_}), world.AddAIModule({north_}),
               world.AddAIModule({west_})};
        Finish();
        SetModuleEntryPointForTesting(ai_[1], ai_[0], {{-4000, 0, 0}, ai_[0]->Number, 0});
        SetModuleEntryPointForTesting(ai_[2], ai_[0], {{0, 0, -4000}, ai_[0]->Number, 0});
        SetModuleEntryPointForTesting(ai_[3], ai_[0], {{4000, 0, 0}, ai_[0]->Number, 0});
        for (world::Module* m : {middle_, east_, north_, west_}) Visible(m, true);
        npc_ = Npc(kVrask, middle_, {0, 3000, 0});
    }
    void Link(std::vector<world::AIModule*> neighbours) {
        adjacency_ = neighbours;
        adjacency_.push_back(nullptr);
        ai_[0]->Adjacency = adjacency_.data();
    }
    static void Visible(world::Module* m, bool on) {
        world::MarkVisibilityList(m, on ? world::kVisible : world::kNotVisible);
    }
    Vector3 Choose(MovementMonitor& monitor, int32_t allowRestricted = 0) {
        WanderData wander;
        ChooseWanderTarget(npc_, &wander, &monitor, allowRestricted);
        if (wander.ModuleIndex < 0) return {-1, -1, -1};
        EXPECT_EQ(wander.ModuleIndex, ai_[0]->Number);
        return wander.Point;
    }

    world::Module *middle_ = nullptr, *east_ = nullptr, *north_ = nullptr, *west_ = nullptr;
    std::vector<world::AIModule*> ai_;
    std::vector<world::AIModule*> adjacency_;
    world::StrategyBlock* npc_ = nullptr;
};

const Vector3 kEastPoint{6000, 0, 0}, kNorthPoint{0, 0, 6000}, kWestPoint{-6000, 0, 0}, kNone{-1, -1, -1};

TEST_F(WanderTest, OneCandidateIsTakenEvenBehindTheNPC) {
    Link({ai_[3]});
    MovementMonitor monitor;
    monitor.LastDirection = {65536, 0, 0};
    EXPECT_EQ(Choose(monitor), kWestPoint);
}

TEST_F(WanderTest, WithALastDirectionTheMostBackwardCandidateIsLeftOut) {
    Link({ai_[1], ai_[3]});
    MovementMonitor monitor;
    monitor.LastDirection = {65536, 0, 0};
    for (int i = 0; i < 50; ++i) EXPECT_EQ(Choose(monitor), kEastPoint);
    Link({ai_[3], ai_[1]});
    for (int i = 0; i < 50; ++i) EXPECT_EQ(Choose(monitor), kEastPoint);
    // Of three, the two ahead and to the side are both chosen at times, the one behind never.
    Link({ai_[3], ai_[1], ai_[2]});
    std::set<int32_t> xs;
    for (int i = 0; i < 100; ++i) xs.insert(Choose(monitor).x);
    EXPECT_EQ(xs, (std::set<int32_t>{6000, 0}));
}

TEST_F(WanderTest, WithoutALastDirectionEveryCandidateCanBeChosen) {
    Link({ai_[1], ai_[2], ai_[3]});
    MovementMonitor monitor;
    std::set<int32_t> seen;
    for (int i = 0; i < 200; ++i) {
        const Vector3 p = Choose(monitor);
        seen.insert(p.x * 3 + p.z);
    }
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(WanderTest, CandidatesThatAreSkipped) {
    Link({ai_[1], ai_[2], ai_[3]});
    MovementMonitor monitor;
    // Out of view, the way it came, and behind a restricted entry.
    Visible(east_, false);
    monitor.CameFromModule = ai_[2];
    SetModuleEntryPointForTesting(ai_[3], ai_[0], {{4000, 0, 0}, ai_[0]->Number, kEntryPointRestricted});
    EXPECT_EQ(Choose(monitor), kNone);
    EXPECT_EQ(Choose(monitor, 1), kWestPoint);
    // A low module is never entered.
    west_->Flags |= 0x80000000u;
    EXPECT_EQ(Choose(monitor, 1), kNone);
    west_->Flags &= ~0x80000000u;
    // Without an adjacency list nothing is chosen.
    ai_[0]->Adjacency = nullptr;
    EXPECT_EQ(Choose(monitor, 1), kNone);
}

}  // namespace
}  // namespace kov::npc::test
