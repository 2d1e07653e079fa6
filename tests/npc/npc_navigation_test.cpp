#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "npc/npc_navigation.h"
#include "player/player_status.h"
#include "player/targeting.h"
#include "tests/npc/navigation_fixture.h"
#include "world/dynamics_block.h"

namespace kov::npc::test {
namespace {

constexpr int32_t one = shell::kFixedOne;

// An L-shaped room 3000 high: a column x -4000..-1000, z -4000..1000 (floor polygon 0) under a bar
// x -4000..4000, z 1000..4000 (floor polygon 1), walled all round its outline.
std::unique_ptr<TestShape> LShape() {
    constexpr int32_t f = 1500, c = -1500;
    const std::vector<std::pair<int32_t, int32_t>> outline = {{-4000, -4000}, {-1000, -4000}, {-1000, 1000},
                                                              {4000, 1000},   {4000, 4000},   {-4000, 4000}};
    std::vector<Vector3> points = {{-4000, f, -4000}, {-1000, f, -4000}, {-1000, f, 1000}, {-4000, f, 1000},
                                   {-4000, f, 1000},  {4000, f, 1000},   {4000, f, 4000},  {-4000, f, 4000}};
    std::vector<TestShape::Polygon> polygons = {{{0, 1, 2, 3}, {0, -one, 0}}, {{4, 5, 6, 7}, {0, -one, 0}}};
    for (size_t i = 0; i < outline.size(); ++i) {
        const auto [ax, az] = outline[i];
        const auto [bx, bz] = outline[(i + 1) % outline.size()];
        const int32_t n = static_cast<int32_t>(points.size());
        for (const Vector3& v : {Vector3{ax, f, az}, Vector3{bx, f, bz}, Vector3{bx, c, bz}, Vector3{ax, c, az}})
            points.push_back(v);
        Vector3 normal = ax == bx ? Vector3{one, 0, 0} : Vector3{0, 0, one};
        polygons.push_back({{n, n + 1, n + 2, n + 3}, normal});
    }
    return std::make_unique<TestShape>(points, polygons);
}

class NPCNavigationTest : public NavigationTest {
protected:
    // The L room as the one AI module, with the player standing in its bar.
    void BuildL(const Vector3& playerAt = {3000, 1000, 2500}) {
        room_ = world.AddModule({0, 0, 0}, 4000, 1500, 4000, world.AddShape(LShape()));
        rooms_.push_back(room_);
        world.AddAIModule({room_});
        Finish();
        player_ = Npc(1, room_, playerAt);
        player_->BehaviourData = &player::GetPlayerStatus();
        player::AdoptPlayerStrategyBlock(player_);
        InitialisePheromoneSystem();
        UpdatePheromoneSystem();
        ASSERT_EQ(PlayerModule(), room_);
    }
    world::Module* room_ = nullptr;
    world::StrategyBlock* player_ = nullptr;
};

TEST_F(NPCNavigationTest, AnNPCLeavesAnLShapedRoomThroughItsOpenEdge) {
    BuildL();
    world::StrategyBlock* npc = Npc(9, room_, {-2500, 1000, -3000});
    Vector3 direction;
    NPCNavigateToPoint(npc, direction, {3000, 1000, 2500}, nullptr);
    // Straight would run into the column's inner wall; the way out is the column's open top edge.
    EXPECT_EQ(FindFloorPolygon(npc->DynPtr->Position, room_), 0);
    EXPECT_EQ(direction, (Vector3{0, 0, one}));
}

TEST_F(NPCNavigationTest, OnThePlayersFloorPolygonOrForATargetOnItsOwnTheNPCGoesStraight) {
    BuildL({-2500, 1000, -1000});
    world::StrategyBlock* npc = Npc(9, room_, {-2500, 1000, -3000});
    Vector3 direction;
    NPCNavigateToPoint(npc, direction, {3000, 1000, 2500}, nullptr);
    Vector3 straight{5500, 0, 5500};
    shell::Normalise(straight);
    EXPECT_EQ(direction, straight);
    // A target inside the NPC's own floor polygon, with the player elsewhere.
    player_->DynPtr->Position = {3000, 1000, 2500};
    NPCNavigateToPoint(npc, direction, {-1500, 0, -3000}, nullptr);
    EXPECT_EQ(direction, (Vector3{one, 0, 0}));
}

TEST_F(NPCNavigationTest, WithoutAContainingModuleTheWayIsStraightAndLevel) {
    BuildL();
    world::StrategyBlock* npc = Npc(9, nullptr, {0, 0, 0});
    Vector3 direction;
    NPCNavigateToPoint(npc, direction, {0, -9000, 5000}, nullptr);
    EXPECT_EQ(direction, (Vector3{0, 0, one}));
}

TEST_F(NPCNavigationTest, AShortEdgeOrTheNoExitsFlagSwitchesTheFloorExitOff) {
    BuildL();
    world::StrategyBlock* npc = Npc(9, room_, {-2500, 1000, -3000});
    Vector3 straight{5500, 0, 5500};
    shell::Normalise(straight);
    Vector3 direction;
    room_->Flags |= 0x40000000u;
    NPCNavigateToPoint(npc, direction, {3000, 1000, 2500}, nullptr);
    EXPECT_EQ(direction, straight);
    room_->Flags &= ~0x40000000u;
    // The column's floor made 900 wide: its top edge is short.
    TestShape& shape = world.ShapeRecord(world.ModuleCount() - 1);
    shape.Points()[0].x = shape.Points()[3].x = -1900;
    world::test::TestWorld::MoveActor(npc, {-1500, 1000, -3000});
    NPCNavigateToPoint(npc, direction, {3000, 1000, 2500}, nullptr);
    EXPECT_EQ(HasShortFloorEdge(), 1);
    Vector3 narrow{4500, 0, 5500};
    shell::Normalise(narrow);
    EXPECT_EQ(direction, narrow);
}

TEST_F(NPCNavigationTest, ADegenerateEdgeIsNeverAnExitAndNeverDividesByZero) {
    BuildL();
    // The column's quad made a triangle by doubling its last vertex: the closing edge has no length.
    TestShape& shape = world.ShapeRecord(world.ModuleCount() - 1);
    shape.Points()[3] = shape.Points()[2];
    world::StrategyBlock* npc = Npc(9, room_, {-1500, 1000, -3500});
    Vector3 direction;
    NPCNavigateToPoint(npc, direction, {3000, 1000, 2500}, nullptr);
    EXPECT_NE(direction, (Vector3{}));
}

TEST(SegmentCrossesEdgeTest, OnlyASegmentThatCrossesStrictlyInsideTheEdgeCounts) {
    struct Row {
        Vector3 a, b;
        int32_t expected;
    } rows[] = {
        {{-100, 0, 500}, {100, 0, 500}, 1},    // across the middle
        {{-100, 0, 500}, {-50, 0, 900}, 0},    // both inside
        {{100, 0, 500}, {50, 0, 900}, 0},      // both outside
        {{-100, 0, -10}, {100, 0, -10}, 0},    // before its start
        {{-100, 0, 1010}, {100, 0, 1010}, 0},  // past its end
        {{-100, 0, 0}, {100, 0, 0}, 0},        // exactly at its first vertex
        {{-100, 0, 1000}, {100, 0, 1000}, 0},  // exactly at its second
        {{-100, 0, 0}, {100, 0, 400}, 1},      // slanting across
        {{0, 0, 100}, {0, 0, 900}, 0},         // along the edge line: both x 0
        {{0, 0, -100}, {0, 0, 900}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.a.x << "," << r.a.z << " " << r.b.x << "," << r.b.z);
        EXPECT_EQ(SegmentCrossesEdge(r.a, r.b, 1000), r.expected);
    }
    EXPECT_EQ(SegmentCrossesEdge({-100, 0, 0}, {100, 0, 0}, 0), 0);
}

TEST_F(NPCNavigationTest, ANonPlayerTargetsPointIsItsAimPoint) {
    BuildL();
    world::StrategyBlock* npc = Npc(9, room_, {-2500, 1000, -3000});
    world::StrategyBlock* other = Npc(4, room_, {1000, 1000, 3000});
    Vector3 point, aim;
    int32_t flag = 7;
    GetNPCTargetPoint(npc, other, point, flag, 0);
    player::GetTargetingPointOfSB(other, aim);
    EXPECT_EQ(point, aim);
    EXPECT_EQ(flag, 0);
}

TEST_F(NPCNavigationTest, ThePlayerInAnotherAIModuleIsSoughtThroughTheDoorwayOfItsTrail) {
    world::AIModule* a = Place({0, 0, 0}, 2000, 1500, 2000);
    world::AIModule* b = Place({4000, 0, 0}, 2000, 1500, 2000);
    world::AIModule* c = Place({0, 0, 4000}, 2000, 1500, 2000);
    Link(a, b);
    Link(a, c);
    Finish();
    c->ModuleList[0]->Flags |= kModuleLowHeadRoom;
    world::StrategyBlock* player = Npc(1, c->ModuleList[0], c->Position);
    player->BehaviourData = &player::GetPlayerStatus();
    player::AdoptPlayerStrategyBlock(player);
    InitialisePheromoneSystem();
    for (int i = 0; i < 3; ++i) UpdatePheromoneSystem();
    Show({a, b, c});
    world::StrategyBlock* npc = Npc(9, a->ModuleList[0], a->Position);
    Vector3 point;
    int32_t flag = 0;
    GetNPCTargetPoint(npc, player, point, flag, 0);
    // c's entry point for arrivals from a, and c's low head room.
    EXPECT_EQ(point, (Vector3{0, 0, 2100}));
    EXPECT_EQ(flag, 1);
    // Out of view, the trail is not followed: the player's own aim point.
    Show({a});
    GetNPCTargetPoint(npc, player, point, flag, 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(point.z, c->Position.z);
}

}  // namespace
}  // namespace kov::npc::test
