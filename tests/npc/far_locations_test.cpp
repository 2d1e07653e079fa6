/*
 * Checks how InitialiseFarModuleLocs picks the places where a distant NPC may stand, and how the
 * small queries on AI modules answer. The picking tests build rooms from a floor and a ceiling
 * polygon, so that the floor's extent decides which grid cells are valid. They put the room in an
 * AI module, finish the world, run the initialiser and read the places back by the AI module's
 * number. That order matters, since the initialiser works from the finished world. The last test
 * needs no places: it links modules and reads back neighbours, entry points, doors and bounds.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "level/load_memory.h"
#include "shell/core/memory.h"
#include "tests/npc/navigation_fixture.h"
#include "world/behaviour_kinds.h"

namespace kov::npc::test {
namespace {

constexpr int32_t one = shell::kFixedOne;

class FarLocationsTest : public NavigationTest {
protected:
    // A 6000 by 6000 room 3000 high (floor at y 1500) whose ceiling covers it all and whose floor covers
    // only the strip of x given: the grid's cells run from 500 inside one wall to 500 inside the other,
    // 1000 apart.
    world::Module* StripRoom(const Vector3& at, int32_t x0, int32_t x1) {
        // Half sizes: the room reaches this far to either side of its middle, which gives 6000 by
        // 3000 by 6000.
        constexpr int32_t h = 3000, hy = 1500;
        // Points are relative to the room's middle and y grows downwards, so the floor lies at +hy
        // and the ceiling at -hy. The first four make the floor strip, the last four the full
        // ceiling.
        std::vector<Vector3> points = {{x0, hy, -h}, {x1, hy, -h}, {x1, hy, h}, {x0, hy, h},
                                       {-h, -hy, -h}, {h, -hy, -h}, {h, -hy, h}, {-h, -hy, h}};
        // Both normals point into the room: the floor's along -y, which is up, and the ceiling's
        // along +y.
        std::vector<TestShape::Polygon> polygons = {{{0, 1, 2, 3}, {0, -one, 0}}, {{4, 5, 6, 7}, {0, one, 0}}};
        world::Module* m = world.AddModule(at, h, hy, h, world.AddShape(std::make_unique<TestShape>(points, polygons)));
        rooms_.push_back(m);
        return m;
    }
    // The places are copied into a vector because a span has no equality operator to compare with
    // the expected list.
    static std::vector<Vector3> Locations(const world::AIModule* ai) {
        const auto span = FarModuleLocationsOf(ai->Number);
        return {span.begin(), span.end()};
    }
};

// Six valid cells are one more than the five places kept, the smallest case in which one must be
// dropped. Here it is the fifth, at z 1500, while the last valid cell stays in.
TEST_F(FarLocationsTest, WithSixValidCellsTheFirstToFourthAndTheSixthAreKept) {
    // Only the cells of the first grid column (x = -2500) stand on the floor: cells 0 to 5.
    world::Module* room = StripRoom({10000, 0, 20000}, -2700, -2300);
    world::AIModule* ai = world.AddAIModule({room});
    Finish();
    InitialiseFarModuleLocs();
    // The places are relative to the room, not to the world: the room stands at x 10000 and z
    // 20000, yet the first place is at -2500, -2500. The height 1490 is ten units above the floor
    // at 1500.
    EXPECT_EQ(Locations(ai), (std::vector<Vector3>{{-2500, 1490, -2500},
                                                   {-2500, 1490, -1500},
                                                   {-2500, 1490, -500},
                                                   {-2500, 1490, 500},
                                                   {-2500, 1490, 2500}}));
}

TEST_F(FarLocationsTest, WithAllCellsValidTheSeventhFourteenthAndSoOnAreKept) {
    world::Module* room = StripRoom({0, 0, 0}, -3000, 3000);
    // Cells are numbered along z first, six to a column. Cell 13 is therefore column 2, row 1,
    // which gives x = -2500 + 2 * 1000 = -500 and z = -2500 + 1000 = -1500.
    world::AIModule* ai = world.AddAIModule({room});
    Finish();
    InitialiseFarModuleLocs();
    // Valid cells 7, 14, 21, 28, 36 of 36: cell numbers 6, 13, 20, 27, 35.
    EXPECT_EQ(Locations(ai), (std::vector<Vector3>{{-1500, 1490, -2500},
                                                   {-500, 1490, -1500},
                                                   {500, 1490, -500},
                                                   {1500, 1490, 500},
                                                   {2500, 1490, 2500}}));
}

TEST_F(FarLocationsTest, FewValidCellsAreKeptAllInFallingCellOrder) {
    // A floor under the first column's last two cells only: cells 4 and 5.
    constexpr int32_t h = 3000, hy = 1500;
    // The floor starts at z 1000 and so takes in the cell centres at z 1500 and 2500 but not the
    // one at 500. StripRoom can't make this shape, as its strip runs the whole length in z.
    std::vector<Vector3> points = {{-2700, hy, 1000}, {-2300, hy, 1000}, {-2300, hy, h}, {-2700, hy, h},
                                   {-h, -hy, -h}, {h, -hy, -h}, {h, -hy, h}, {-h, -hy, h}};
    std::vector<TestShape::Polygon> polygons = {{{0, 1, 2, 3}, {0, -one, 0}}, {{4, 5, 6, 7}, {0, one, 0}}};
    world::Module* room = world.AddModule({0, 0, 0}, h, hy, h, world.AddShape(std::make_unique<TestShape>(points, polygons)));
    rooms_.push_back(room);
    world::AIModule* ai = world.AddAIModule({room});
    Finish();
    InitialiseFarModuleLocs();
    // With fewer than five valid cells the order turns round: cell 5 at z 2500 comes before cell 4
    // at z 1500.
    EXPECT_EQ(Locations(ai), (std::vector<Vector3>{{-2500, 1490, 2500}, {-2500, 1490, 1500}}));
}

// The rows go in pairs on either side of a limit, so a changed limit shows up in one row of a
// pair. The middle pair has the same size twice and differs only in the flag.
TEST_F(FarLocationsTest, NarrowRoomsGetNoneAndLowRoomsNeedTheLowHeadRoomFlag) {
    struct Row {
        const char* name;
        int32_t hx, hy, hz;
        uint32_t flags;
        size_t expected;
    } rows[] = {{"1000 wide", 500, 1500, 3000, 0, 0},
                {"1001 wide", 501, 1500, 3000, 0, 5},
                {"1500 high", 3000, 750, 3000, 0, 0},
                {"1500 high, low head room", 3000, 750, 3000, kModuleLowHeadRoom, 5},
                {"2000 high: the ceiling cuts the clearance box", 3000, 1000, 3000, 0, 0},
                {"2022 high", 3000, 1011, 3000, 0, 5}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row gets a world of its own, so no room of an earlier row can add places to a later
        // one.
        world::test::TestWorld local;
        world::Module* m = local.AddModule({0, 0, 0}, r.hx, r.hy, r.hz,
                                           local.AddShape(BoxShape(r.hx, r.hy, r.hz, kFloor | kCeiling)));
        m->Flags |= r.flags;
        world::AIModule* ai = local.AddAIModule({m});
        local.Finish();
        InitialiseFarModuleLocs();
        EXPECT_EQ(FarModuleLocationsOf(ai->Number).size(), r.expected);
        // The places are dropped before this row's world goes out of scope, and the next row
        // starts with none.
        KillFarModuleLocs();
    }
}

TEST_F(FarLocationsTest, AModuleListedInNoAIModuleListNeverOverrunsThePlaces) {
    // Two full rooms point at one AI module whose list names only the first: it has places for five.
    world::Module* a = StripRoom({0, 0, 0}, -3000, 3000);
    world::Module* b = StripRoom({10000, 0, 0}, -3000, 3000);
    world::AIModule* ai = world.AddAIModule({a});
    // Set by hand, because AddAIModule was given only the first room. Either room alone has 36
    // valid cells and would fill all five places, so counting both would give ten.
    b->AIModulePtr = ai;
    Finish();
    InitialiseFarModuleLocs();
    EXPECT_EQ(FarModuleLocationsOf(ai->Number).size(), 5u);
}

TEST_F(FarLocationsTest, AnAllocationFailureSetsTheOutOfMemoryFlagAndLeavesNoLocations) {
    world::Module* room = StripRoom({0, 0, 0}, -3000, 3000);
    world::AIModule* ai = world.AddAIModule({room});
    Finish();
    level::SetOutOfLevelMemory(0);
    // Armed right before the call, so that the failure falls on the initialiser's own allocation
    // and not on the building of the world.
    shell::FailNextAllocations(1);
    InitialiseFarModuleLocs();
    EXPECT_EQ(level::OutOfLevelMemory(), 1);
    EXPECT_TRUE(FarModuleLocationsOf(ai->Number).empty());
    // The flag is not part of the fixture, so it is cleared again for the tests that follow.
    level::SetOutOfLevelMemory(0);
}

TEST_F(FarLocationsTest, TheModuleQueriesReadDoorsListsAndEntryPoints) {
    world::AIModule* a = Place({0, 0, 0}, 2000, 1500, 2000);
    world::AIModule* b = Place({4000, 0, 0}, 2000, 1500, 2000);
    world::AIModule* c = Place({8000, 0, 0}, 2000, 1500, 2000);
    // One link serves both directions: b counts two neighbours below, though it is the second
    // module in this link and the first in the next.
    Link(a, b);
    Link(b, c, kEntryPointRestricted);
    Finish();
    EXPECT_EQ(CountAdjacentModules(b), 2);
    EXPECT_EQ(CountAdjacentModules(nullptr), 0);
    EXPECT_EQ(AIModuleHasModules(a), 1);
    EXPECT_EQ(AIModuleHasModules(nullptr), 0);
    // The first argument is the module entered, the second the one come from. The position is
    // relative to the module entered: b's wall toward a is at x -2000, and the point lies 100
    // inside it.
    const level::AIModuleEntryPoint* into = FindModuleEntryPoint(b, a);
    ASSERT_NE(into, nullptr);
    EXPECT_EQ(into->Position, (Vector3{-1900, 0, 0}));
    EXPECT_EQ(FindModuleEntryPoint(a, c), nullptr);
    EXPECT_EQ(FindModuleEntryPoint(c, b)->Flags & kEntryPointRestricted, kEntryPointRestricted);
    // The first of two entry points from the same neighbour.
    SetModuleEntryPointForTesting(a, c, {{1, 2, 3}, c->Number, 0});
    EXPECT_EQ(FindModuleEntryPoint(a, c)->Position, (Vector3{1, 2, 3}));

    EXPECT_EQ(GetAIModuleDoorKind(a), 0);
    Door(b, static_cast<int32_t>(world::BehaviourKind::LiftDoor));
    EXPECT_EQ(GetAIModuleDoorKind(b), 2);
    EXPECT_EQ(GetModuleDoorKind(b->ModuleList[0]), 2);
    EXPECT_EQ(GetAIModuleDoorKind(nullptr), 0);

    const world::Module* m = a->ModuleList[0];
    // The margin is 50 on each side: 2000 + 50 = 2050 and 1500 + 50 = 1550 still count as inside,
    // while 2051 does not.
    EXPECT_EQ(IsPointInModuleWithMargin(m, {2050, -1550, -2050}), 1);
    EXPECT_EQ(IsPointInModuleWithMargin(m, {2051, 0, 0}), 0);
    EXPECT_EQ(IsPointInModuleWithMargin(nullptr, {0, 0, 0}), 0);
}

}  // namespace
}  // namespace kov::npc::test
