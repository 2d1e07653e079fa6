/*
 * Runs the scent maps over a straight row of four linked rooms and checks how the player's trail,
 * the plain scent and the squad scent move between modules, how NPCs are counted and what the
 * readers answer after a failed allocation. A test adds its doors or entry points, calls Start,
 * then lays marks and runs UpdatePheromoneSystem once a frame. The maps belong to the system, not
 * the fixture, so results come back through its per-module readers.
 */
#include <gtest/gtest.h>

#include <vector>

#include "level/load_memory.h"
#include "player/player_status.h"
#include "shell/core/memory.h"
#include "tests/npc/navigation_fixture.h"
#include "world/behaviour_kinds.h"
#include "world/world_objects.h"

namespace kov::npc::test {
namespace {

constexpr int32_t kVrask = static_cast<int32_t>(world::BehaviourKind::VraskNPC);
constexpr int32_t kMarine = static_cast<int32_t>(world::BehaviourKind::MarineNPC);

// A row of four rooms a - b - c - d, the player standing in a.
class ScentMapsTest : public NavigationTest {
protected:
    void SetUp() override {
        NavigationTest::SetUp();
        // Rooms stand at x = 0, 4000, 8000 and 12000 and only neighbours are linked, so whatever
        // reaches c from a has come through b.
        for (int32_t i = 0; i < 4; ++i) row_.push_back(Place({4000 * i, 0, 0}, 2000, 1500, 2000));
        for (int32_t i = 0; i < 3; ++i) Link(row_[i], row_[i + 1]);
    }
    // Kept apart from SetUp so that a test can still add doors and entry points. The scent maps
    // are set up last, once the modules and the player are in place.
    void Start() {
        Finish();
        player_ = Npc(static_cast<int32_t>(world::BehaviourKind::Player), row_[0]->ModuleList[0], {0, 0, 0});
        player_->BehaviourData = &player::GetPlayerStatus();
        player::AdoptPlayerStrategyBlock(player_);
        InitialisePheromoneSystem();
    }
    std::vector<uint32_t> Stamps() const {
        std::vector<uint32_t> out;
        for (const world::AIModule* ai : row_) out.push_back(PheromoneStampOf(ai));
        return out;
    }
    std::vector<uint32_t> Scents() const {
        std::vector<uint32_t> out;
        for (const world::AIModule* ai : row_) out.push_back(PheromoneOf(ai));
        return out;
    }

    std::vector<world::AIModule*> row_;
    world::StrategyBlock* player_ = nullptr;
};

// An update gives a the frame stamp, which begins at 3 and rises by one; a room further on takes
// its neighbour's stamp of the frame before, less one. So a's 3 gives b 2, b's 3 gives c 2, and
// after four frames the counter stands at 7.
TEST_F(ScentMapsTest, TheTrailSpreadsOneModuleAFrameAndNeverPassesThePlayersModule) {
    Start();
    EXPECT_EQ(Stamps(), (std::vector<uint32_t>{1, 1, 1, 1}));
    UpdatePheromoneSystem();
    EXPECT_EQ(PlayerModule(), row_[0]->ModuleList[0]);
    EXPECT_EQ(Stamps(), (std::vector<uint32_t>{3, 1, 1, 1}));
    UpdatePheromoneSystem();
    EXPECT_EQ(Stamps(), (std::vector<uint32_t>{4, 2, 1, 1}));
    UpdatePheromoneSystem();
    EXPECT_EQ(Stamps(), (std::vector<uint32_t>{5, 3, 1, 1}));
    UpdatePheromoneSystem();
    EXPECT_EQ(Stamps(), (std::vector<uint32_t>{6, 4, 2, 1}));
    EXPECT_EQ(PheromoneFrameStamp(), 7u);
}

TEST_F(ScentMapsTest, ScentSpreadsOneModuleAFrameAndFades) {
    Start();
    // Ten marks read 29 in a after one update, then 27 in b and 25 in c: two less for each room
    // crossed.
    for (int i = 0; i < 10; ++i) AddPheromoneToModule(row_[0]);
    UpdatePheromoneSystem();
    EXPECT_EQ(Scents(), (std::vector<uint32_t>{29, 0, 0, 0}));
    UpdatePheromoneSystem();
    EXPECT_EQ(Scents(), (std::vector<uint32_t>{0, 27, 0, 0}));
    UpdatePheromoneSystem();
    EXPECT_EQ(Scents(), (std::vector<uint32_t>{28, 0, 25, 0}));
}

TEST_F(ScentMapsTest, AClosedDoorStopsWhatComesInButTheModuleStillFadesAndIsRead) {
    world::StrategyBlock* door = Door(row_[2], static_cast<int32_t>(world::BehaviourKind::LiftDoor));
    Start();
    EXPECT_EQ(IsModuleDoorPassable(row_[2]), 0);
    for (int frame = 0; frame < 8; ++frame) {
        AddPheromoneToModule(row_[0]);
        AddPheromoneToModule(row_[2]);
        UpdatePheromoneSystem();
    }
    // Nothing passed into c or beyond it; c's own marks still reach d.
    EXPECT_EQ(PheromoneStampOf(row_[2]), 1u);
    EXPECT_EQ(PheromoneStampOf(row_[3]), 1u);
    EXPECT_GT(PheromoneOf(row_[3]), 0u);
    EXPECT_EQ(world::GetModuleBoundBlock(row_[2]->ModuleList[0]), door);
}

TEST_F(ScentMapsTest, DoorsArePassableByTheirKindAndState) {
    world::StrategyBlock* proximity = Door(row_[1], static_cast<int32_t>(world::BehaviourKind::ProximityDoor));
    world::ProximityDoorData data;
    proximity->BehaviourData = &data;
    Start();
    EXPECT_EQ(IsModuleDoorPassable(row_[0]), 1);
    EXPECT_EQ(IsModuleDoorPassable(row_[1]), 1);
    data.Locked = 1;
    EXPECT_EQ(IsModuleDoorPassable(row_[1]), 0);
    world::AIModule listless;
    EXPECT_EQ(IsModuleDoorPassable(&listless), 0);
    EXPECT_EQ(IsModuleDoorPassable(nullptr), 0);
    // data is a local of this test and is gone before the fixture is torn down, so the door must
    // not keep pointing at it.
    proximity->BehaviourData = nullptr;
}

TEST_F(ScentMapsTest, TheSquadScentDoesNotCrossARestrictedEntryPoint) {
    // b's entry point from c is restricted: the squad scent does not pass from b into c.
    SetModuleEntryPointForTesting(row_[1], row_[2], {{1900, 0, 0}, row_[2]->Number, kEntryPointRestricted});
    Start();
    for (int frame = 0; frame < 6; ++frame) {
        for (int i = 0; i < 10; ++i) AddSquadPheromoneToModule(row_[0]);
        // The plain scent is the control: it reaches c, so the link is open and only the
        // restriction holds the squad scent back.
        for (int i = 0; i < 10; ++i) AddPheromoneToModule(row_[0]);
        UpdatePheromoneSystem();
    }
    EXPECT_GT(SquadPheromoneOf(row_[1]), 0u);
    EXPECT_EQ(SquadPheromoneOf(row_[2]), 0u);
    EXPECT_GT(PheromoneOf(row_[2]), 0u);
}

TEST_F(ScentMapsTest, NPCsAreCountedByKindAndModuleAndTheCountStopsAtItsTop) {
    Start();
    world::Module* b = row_[1]->ModuleList[0];
    // 300 is past the top of 255; a count wrapping at eight bits would read 300 - 256 = 44.
    for (int i = 0; i < 300; ++i) Npc(kVrask, b, b->Position);
    Npc(kMarine, row_[2]->ModuleList[0], row_[2]->Position);
    // The Zharkrin is not counted, so c reads 1 for its marine. The marine below has no module and
    // adds nothing to d, though it stands there.
    Npc(static_cast<int32_t>(world::BehaviourKind::ZharkrinNPC), row_[2]->ModuleList[0], row_[2]->Position);
    Npc(kMarine, nullptr, row_[3]->Position);
    CountNPCsPerModule();
    EXPECT_EQ(NPCCountOf(row_[1]), 255);
    EXPECT_EQ(NPCCountOf(row_[2]), 1);
    EXPECT_EQ(NPCCountOf(row_[3]), 0);
}

TEST_F(ScentMapsTest, AnAllocationFailureLeavesTheSystemOffAndEveryReaderAnsweringZero) {
    Start();
    UpdatePheromoneSystem();
    ASSERT_EQ(PheromoneStampOf(row_[0]), 3u);
    level::SetOutOfLevelMemory(0);
    // Taken while the first start's maps are still held, so the count after the clean-up may be
    // lower, not just equal.
    const int64_t before = shell::OutstandingAllocations();
    shell::FailNextAllocations(1);
    InitialisePheromoneSystem();
    EXPECT_EQ(level::OutOfLevelMemory(), 1);
    // Nothing that the frame calls reads a missing array.
    AddPheromoneToModule(row_[0]);
    AddSquadPheromoneToModule(row_[0]);
    UpdatePheromoneSystem();
    CountNPCsPerModule();
    EXPECT_EQ(Stamps(), (std::vector<uint32_t>{0, 0, 0, 0}));
    EXPECT_EQ(SquadPheromoneOf(row_[0]), 0u);
    EXPECT_EQ(NPCCountOf(row_[0]), 0);
    CleanUpPheromoneSystem();
    EXPECT_LE(shell::OutstandingAllocations(), before);
    level::SetOutOfLevelMemory(0);
}

}  // namespace
}  // namespace kov::npc::test
