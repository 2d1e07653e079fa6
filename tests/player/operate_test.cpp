// The operate action on the drawn objects in reach and in sight, and the doors' test of a block in the way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/game_input.h"
#include "player/player_status.h"
#include "render/frame_render.h"
#include "tests/world/dynamics_test_support.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/game_state.h"

namespace kov::player {
namespace {

using world::BehaviourKind;
// Tests what the operate action picks and when an object counts as inside a box. A test builds a
// room with the player at the origin, puts objects in the on-screen list with view positions set
// by hand, and presses operate. FrameSkip is the signal: operating a usable object sets it to 2,
// so it has to be 0 before a press whose result is read.
constexpr int32_t K(BehaviourKind kind) {
    return static_cast<int32_t>(kind);
}

// A plane across the room at z, seen from both sides.
std::vector<world::test::Face> WallAt(int32_t z) {
    const std::vector<shell::Vector3> front = {{-5000, -5000, z}, {5000, -5000, z}, {5000, 5000, z}, {-5000, 5000, z}};
    return {{front, 0}, {{front[3], front[2], front[1], front[0]}, 0}};
}

class OperateTest : public world::test::DynamicsSceneTest {
protected:
    void SetUp() override {
        DynamicsSceneTest::SetUp();
        world::GameState().FrameSkip = 0;
    }
    void TearDown() override {
        // The list and the player pointer refer to blocks of the scene, so both are dropped before
        // the room and the scene go.
        render::SetOnScreenBlockList({});
        world::SetPlayerDisplayBlock(nullptr);
        ClearRoom();
        world::GameState().FrameSkip = 0;
        world::GameState().NetworkMode = world::kNetworkModeSinglePlayer;
        DynamicsSceneTest::TearDown();
    }

    // The room (with the faces), the player at the origin with a front that the rays from ahead meet,
    // and the objects, drawn this frame.
    void Build(const std::vector<world::test::Face>& faces) {
        BuildRoom(faces);
        const int32_t body = world.AddShape(world::test::ShapeOfFaces(
            {{{{-3000, -3000, 300}, {3000, -3000, 300}, {3000, 0, 300}, {-3000, 0, 300}}, 0}}));
        player = AddMover(K(BehaviourKind::Player), 0, {0, 0, 0});
        player->DisplayPtr->ObShapeIndex = body;
        // The test world's second shape record: the room's is the first.
        player->DisplayPtr->ObShapeHeader = &world.ShapeRecord(1).Shape();
        world::SetPlayerDisplayBlock(player->DisplayPtr);
        GetPlayerStatus().StatusFlags |= kPlayerAlive;
    }
    world::DisplayBlock* AddObject(BehaviourKind kind, const shell::Vector3& view) {
        // The world position matches the view position for an eye 1500 units along negative y from
        // the player: {0, 0, 2000} is placed at {0, -1500, 2000}.
        world::StrategyBlock* block = AddMover(K(kind), 8, {view.x, -1500 + view.y, view.z});
        block->DisplayPtr->ObViewPosition = view;
        drawn.push_back(block->DisplayPtr);
        render::SetOnScreenBlockList(drawn);
        return block->DisplayPtr;
    }

    world::StrategyBlock* player = nullptr;
    std::vector<world::DisplayBlock*> drawn;
};

TEST_F(OperateTest, AHeldKeyOperatesOnlyOnTheFrameItWasPressed) {
    Build({});
    AddObject(BehaviourKind::UsableObject, {0, 0, 2000});
    OperateObjectInView(true);
    EXPECT_EQ(world::GameState().FrameSkip, 2);
    // The frames after, the key still held: nothing more.
    world::GameState().FrameSkip = 0;
    // The object is still drawn and in reach, so only the argument keeps it from being operated
    // again.
    for (int frame = 0; frame < 3; ++frame) OperateObjectInView(false);
    EXPECT_EQ(world::GameState().FrameSkip, 0);
}

TEST_F(OperateTest, OnlyWhatIsInReachAheadIsOperated) {
    // The limits are exclusive: 2999 ahead is in reach and 3000 is not, and at 1000 ahead 999 to
    // the side passes and 1000 does not. Each axis is tested alone, as {999, 999, 1000} passes
    // although its offset from the axis is about 1413.
    struct Row {
        shell::Vector3 view;
        bool operated;
    } rows[] = {
        {{0, 0, 2999}, true},     {{0, 0, 3000}, false},   {{999, 0, 1000}, true},   {{1000, 0, 1000}, false},
        {{-999, 0, 1000}, true},  {{-1000, 0, 1000}, false}, {{0, 999, 1000}, true}, {{0, -1000, 1000}, false},
        {{0, 0, 400}, true},        {{0, 0, 0}, false},      {{0, 0, -500}, false},    {{999, 999, 1000}, true},
    };
    Build({});
    for (const Row& row : rows) {
        drawn.clear();
        AddObject(BehaviourKind::UsableObject, row.view);
        world::GameState().FrameSkip = 0;
        OperateObjectInView(true);
        EXPECT_EQ(world::GameState().FrameSkip == 2, row.operated)
            << row.view.x << "," << row.view.y << "," << row.view.z;
        // One object at a time: a block left over from an earlier row could be the one operated.
        world::DeallocateStrategyBlock(drawn.back()->SBptr);
    }
}

TEST_F(OperateTest, TheObjectNearestTheViewAxisIsTheOneOperated) {
    Build({});
    // A switch nearer the axis than the usable object: the switch is operated, no frame is skipped.
    AddObject(BehaviourKind::UsableObject, {300, 0, 2000});
    world::DisplayBlock* binary = AddObject(BehaviourKind::BinarySwitch, {-200, 0, 2000});
    OperateObjectInView(true);
    EXPECT_EQ(world::GameState().FrameSkip, 0);
    // Now the switch is 400 off the axis and the usable object 300, so the choice turns round
    // while the order in the list stays the same.
    binary->ObViewPosition = {-400, 0, 2000};
    OperateObjectInView(true);
    EXPECT_EQ(world::GameState().FrameSkip, 2);
}

TEST_F(OperateTest, NothingIsOperatedThroughAWall) {
    // The object is placed as in the held-key test, where it is operated, so the wall halfway to
    // it is what stops it here.
    Build(WallAt(1000));
    AddObject(BehaviourKind::UsableObject, {0, 0, 2000});
    OperateObjectInView(true);
    EXPECT_EQ(world::GameState().FrameSkip, 0);
}

TEST_F(OperateTest, TheOperableKinds) {
    struct Row {
        BehaviourKind kind;
        // withSentinels is the answer expected when the second argument is true; only the sentinel
        // bot's differs.
        bool operable, withSentinels;
    } rows[] = {
        {BehaviourKind::BinarySwitch, true, true}, {BehaviourKind::AutoGun, true, true},
        {BehaviourKind::UsableObject, true, true}, {BehaviourKind::LinkSwitch, true, true},
        {BehaviourKind::SentinelBot, false, true}, {BehaviourKind::Player, false, false},
    };
    for (const Row& row : rows) {
        world::StrategyBlock block;
        block.Kind = K(row.kind);
        EXPECT_EQ(IsOperableObjectType(&block, false), row.operable) << K(row.kind);
        EXPECT_EQ(IsOperableObjectType(&block, true), row.withSentinels) << K(row.kind);
    }
    EXPECT_FALSE(IsOperableObjectType(nullptr, true));
}

TEST_F(OperateTest, SomethingStandsInTheBoxOnlyStrictlyInside) {
    Build({});
    // The centre comes first, then the upper and lower offsets on each axis: x and z run from 9500
    // to 10500 and y from -2000 to 0. A position on a face counts as outside.
    const VolumeBox box{{10000, -1000, 10000}, 500, -500, 1000, -1000, 500, -500};
    struct Row {
        shell::Vector3 at;
        bool inside;
    } rows[] = {
        {{10000, -1000, 10000}, true}, {{10499, -1999, 9501}, true}, {{10500, -1000, 10000}, false},
        {{9500, -1000, 10000}, false}, {{10000, 0, 10000}, false},   {{10000, -2000, 10000}, false},
        {{10000, -1000, 10500}, false},
    };
    for (const Row& row : rows) {
        world::StrategyBlock* block = AddMover(K(BehaviourKind::Player), 8, row.at);
        EXPECT_EQ(IsAnyObjectInVolume(box), row.inside) << row.at.x << "," << row.at.y << "," << row.at.z;
        // Removed so that it can't answer for the next row; the player at the origin is outside
        // this box.
        world::DeallocateStrategyBlock(block);
    }
    // A room's box: the player stands in the test room.
    EXPECT_TRUE(IsAnyObjectInVolume(VolumeBoxOfModule(*room)));
}

}  // namespace
}  // namespace kov::player
