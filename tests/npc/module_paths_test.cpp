#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "npc/module_paths.h"
#include "npc/movement_monitor.h"
#include "player/player_status.h"
#include "shell/core/dx_log.h"
#include "tests/npc/navigation_fixture.h"
#include "tests/support/test_platform.h"
#include "world/behaviour_kinds.h"

namespace kov::npc::test {
namespace {

using world::AIModule;

constexpr int32_t kLiftDoor = static_cast<int32_t>(world::BehaviourKind::LiftDoor);

// A row a - b - c - d, with a side room e off b.
class ModulePathsTest : public NavigationTest {
protected:
    void SetUp() override {
        NavigationTest::SetUp();
        for (int32_t i = 0; i < 4; ++i) row_.push_back(Place({4000 * i, 0, 0}, 2000, 1500, 2000));
        side_ = Place({4000, 0, 4000}, 2000, 1500, 2000);
        for (int32_t i = 0; i < 3; ++i) Link(row_[i], row_[i + 1]);
        Link(row_[1], side_);
    }
    std::vector<AIModule*> row_;
    AIModule* side_ = nullptr;
};

TEST_F(ModulePathsTest, TheStepTowardATargetIsTheFirstModuleOfAShortestWay) {
    Finish();
    EXPECT_EQ(GetNextModuleToward(row_[0], row_[3], 7, 0), row_[1]);
    EXPECT_EQ(GetNextModuleToward(row_[3], side_, 7, 0), row_[2]);
    // A neighbour is its own first step; the start is the answer for the start.
    EXPECT_EQ(GetNextModuleToward(row_[0], row_[1], 7, 0), row_[1]);
    const int32_t searches = ModuleSearchNumber();
    EXPECT_EQ(GetNextModuleToward(row_[2], row_[2], 7, 0), row_[2]);
    EXPECT_EQ(ModuleSearchNumber(), searches);
    EXPECT_EQ(GetNextModuleToward(nullptr, row_[2], 7, 0), nullptr);
}

TEST_F(ModulePathsTest, TheDepthLimitStillFindsATargetOneLinkBeyondIt) {
    Finish();
    EXPECT_EQ(GetNextModuleToward(row_[0], row_[1], 0, 0), row_[1]);
    EXPECT_EQ(GetNextModuleToward(row_[0], row_[2], 0, 0), nullptr);
    EXPECT_EQ(GetNextModuleToward(row_[0], row_[2], 1, 0), row_[1]);
    EXPECT_EQ(GetNextModuleToward(row_[0], row_[3], 1, 0), nullptr);
}

TEST_F(ModulePathsTest, RestrictedAndClosedDoorLinksAreNeverFollowed) {
    // c is entered from b only through a restricted passage; the side room is behind a closed lift door.
    SetModuleEntryPointForTesting(row_[2], row_[1], {{-1900, 0, 0}, row_[1]->Number, kEntryPointRestricted});
    Door(side_, kLiftDoor);
    Finish();
    EXPECT_EQ(GetNextModuleToward(row_[0], row_[3], 7, 0), nullptr);
    EXPECT_EQ(GetNextModuleToward(row_[0], row_[3], 7, 1), row_[1]);
    EXPECT_EQ(GetNextModuleToward(row_[0], side_, 7, 1), nullptr);
    EXPECT_EQ(GetNextModuleToward(row_[1], side_, 7, 1), nullptr);
    EXPECT_EQ(IsModuleLinkPassable(row_[2], row_[1], 0), 0);
    EXPECT_EQ(IsModuleLinkPassable(row_[2], row_[1], 1), 1);
    EXPECT_EQ(IsModuleLinkPassable(row_[3], row_[0], 1), 0);
}

TEST_F(ModulePathsTest, OnlyVisibleModulesAreCrossedWhenAskedFor) {
    Finish();
    // a sees b only.
    world.SetVisibility(row_[0]->ModuleList[0], {{row_[0]->ModuleList[0]}, {row_[1]->ModuleList[0]}});
    world::NumberModules(world::CurrentModuleList());
    EXPECT_EQ(FindModulePathStep(row_[0], row_[1], 7, 1, 0), row_[1]);
    EXPECT_EQ(FindModulePathStep(row_[0], row_[2], 7, 1, 0), nullptr);
    EXPECT_EQ(FindModulePathStep(row_[0], row_[2], 7, 0, 0), row_[1]);
}

TEST_F(ModulePathsTest, AModuleAtDepthAndAWayAwayFromAThreat) {
    Finish();
    // Depth 0: the start's first passable neighbour.
    EXPECT_EQ(FindModuleAtDepth(nullptr, row_[1], 0), row_[0]);
    EXPECT_EQ(FindModuleAtDepth(nullptr, row_[0], 1), row_[0]);
    EXPECT_EQ(FindModuleAtDepth(nullptr, nullptr, 1), nullptr);
    world::StrategyBlock* npc = Npc(9, row_[1]->ModuleList[0], row_[1]->Position);
    EXPECT_EQ(FindNextModuleForNPC(npc, nullptr, 3), nullptr);
    // From the threat's own module: its first neighbour.
    EXPECT_EQ(FindNextModuleForNPC(npc, row_[1], 0), row_[0]);
    // The threat next door in a: a counts as visited, so the first module found one link from b is c,
    // and the answer is c's first passable neighbour, b itself (it may lie nearer than the module found).
    EXPECT_EQ(FindNextModuleForNPC(npc, row_[0], 1), row_[1]);
    // A threat out of reach: nowhere to go.
    world::StrategyBlock* far = Npc(9, row_[3]->ModuleList[0], row_[3]->Position);
    EXPECT_EQ(FindNextModuleForNPC(far, row_[0], 1), nullptr);
}

TEST_F(ModulePathsTest, AFullQueueIsLoggedAndEndsTheSearchCleanly) {
    // A hub with 120 rooms round it, the target behind the last of them.
    AIModule* hub = Place({0, 0, 100000}, 2000, 1500, 2000);
    std::vector<AIModule*> spokes;
    for (int32_t i = 0; i < 120; ++i) {
        spokes.push_back(Place({4000 * i, 0, 110000}, 1000, 1500, 1000));
        Link(hub, spokes.back());
    }
    AIModule* beyond = Place({0, 0, 120000}, 1000, 1500, 1000);
    Link(spokes.back(), beyond);
    Finish();
    std::string log;
    {
        kov::test::ScopedHeadlessPlatform platform;
        shell::ResetDxLog();
        EXPECT_EQ(GetNextModuleToward(hub, beyond, 7, 0), nullptr);
        shell::ResetDxLog();
        log = platform.files.Contents(shell::kDxLogFileName).value_or("");
    }
    EXPECT_NE(log.find("Oh, no.  NearLinkQueue screwed.  NL_Queue_End=99, depth = 0"), std::string::npos) << log;
    // The search after it starts afresh.
    EXPECT_EQ(GetNextModuleToward(hub, spokes[5], 7, 0), spokes[5]);
}

TEST_F(ModulePathsTest, ARetreatingVraskTakesTheNeighbourOfTheLeastTrail) {
    world::StrategyBlock* player = Npc(1, row_[0]->ModuleList[0], row_[0]->Position);
    player->BehaviourData = &player::GetPlayerStatus();
    player::AdoptPlayerStrategyBlock(player);
    Finish();
    InitialisePheromoneSystem();
    for (int i = 0; i < 4; ++i) UpdatePheromoneSystem();
    world::StrategyBlock* vrask = Npc(4, row_[1]->ModuleList[0], row_[1]->Position);
    // a holds the trail; c and the side room tie, and the last direction (toward +z) breaks it.
    MovementMonitor monitor;
    monitor.LastDirection = {0, 0, 30000};
    EXPECT_EQ(FindNearVraskModuleStep(vrask, &monitor), side_);
    monitor.LastDirection = {30000, 0, 0};
    EXPECT_EQ(FindNearVraskModuleStep(vrask, &monitor), row_[2]);
    world::StrategyBlock* lost = Npc(4, nullptr, {0, 0, 0});
    EXPECT_EQ(FindNearVraskModuleStep(lost, &monitor), nullptr);
}

TEST_F(ModulePathsTest, PathIndicesOfAMissingPathNeverDivideByZero) {
    EXPECT_EQ(NextPathIndex(3, -1), 0);
    EXPECT_EQ(GetPathModule(0, -1), nullptr);
    EXPECT_EQ(FindModulePathCount(-1), 0);
    EXPECT_EQ(FindModuleInPath(-1, nullptr), 0);
}

}  // namespace
}  // namespace kov::npc::test
