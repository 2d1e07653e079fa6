// A world of three modules in a row, the middle one a door, walked through by a scripted camera: which
// modules are visible, which objects are near, and what the door does at each step.
#include "tests/world/world_builder.h"

namespace kov::world::test {
namespace {

// These are half extents. With the centres 8000 apart, neighbouring modules share a face: A and
// the door meet at x = 4000, the door and C at x = 12000.
constexpr int32_t kHalfX = 4000, kHalfY = 2000, kHalfZ = 4000;

// Builds the scene in dependency order: shapes, modules, visibility lists, then the blocks that
// refer to modules by their Reference, and last the player and the near and far blocks, which need
// the objects to exist.
class ScriptedWorldTest : public WorldSceneTest {
protected:
    void SetUp() override {
        WorldSceneTest::SetUp();
        // Module A and the animated object below both use this shape, whose polygons are flagged
        // as having a texture animation. That is how the object's animation list comes to belong
        // in A's display block.
        const int32_t animatedShape =
            world.AddShape(TestShape::Box(kHalfX, kHalfY, kHalfZ, kPolygonHasTxAnim));
        a = world.AddModule({0, 0, 0}, kHalfX, kHalfY, kHalfZ, animatedShape);
        b = world.AddModule({8000, 0, 0}, kHalfX, kHalfY, kHalfZ);
        c = world.AddModule({16000, 0, 0}, kHalfX, kHalfY, kHalfZ);
        // The door module sees both sides; from either side, what lies behind the door is seen only while
        // it is open.
        world.SetVisibility(a, {{a}, {b, true, -1}, {c}});
        // The door's own lists carry no door condition, so with the camera in the doorway both A
        // and C are visible.
        world.SetVisibility(b, {{b}, {a}, {c}});
        world.SetVisibility(c, {{c}, {b, true, -1}, {a}});
        world.Finish();

        ProximityDoorSetup doorSetup;
        doorSetup.ModuleName = b->Reference;
        // Both states use the module's own shape, so opening changes the door's state and what is
        // seen through it, but not the geometry.
        doorSetup.ClosedShape = doorSetup.OpenShape = b->MapBlockPtr->ShapeIndex;
        doorSetup.Name.bytes[0] = 'D';
        // At this speed the eight frames that the tests allow are enough for a full opening or
        // closing.
        doorSetup.OpeningSpeed = doorSetup.ClosingSpeed = 2 * shell::kFixedOne;
        door = TestWorld::Create(12, &doorSetup);

        AnimatedTextureObjectSetup animatedSetup;
        animatedSetup.ShapeIndex = animatedShape;
        animatedSetup.ModuleName = a->Reference;
        animatedSetup.Name.bytes[0] = 'T';
        animated = TestWorld::Create(15, &animatedSetup);

        const int32_t objectShape = world.AddShape(TestShape::Box(100, 100, 100));
        UsableObjectSetup objectSetup;
        objectSetup.ShapeIndex = objectShape;
        // The setup is used twice with only the position changed. The first position lies within
        // A's bounds of 4000 by 2000 by 4000, the second is the centre of C.
        objectSetup.Position = {1000, 0, 1000};
        objectInA = TestWorld::Create(22, &objectSetup);
        objectSetup.Position = {16000, 0, 0};
        objectInC = TestWorld::Create(22, &objectSetup);

        player = TestWorld::AddActor(1, {});
        SetPlayerDisplayBlock(player->DisplayPtr);
        SetUpNearFarBlocks();
    }

    // The cast holds only while the door block exists and keeps its door data, so this must not be
    // called after the door is destroyed.
    int32_t DoorState() const { return static_cast<ProximityDoorData*>(door->BehaviourData)->State; }

    Module* a = nullptr;
    Module* b = nullptr;
    Module* c = nullptr;
    StrategyBlock* door = nullptr;
    StrategyBlock* animated = nullptr;
    StrategyBlock* objectInA = nullptr;
    StrategyBlock* objectInC = nullptr;
    StrategyBlock* player = nullptr;
};

// The rows are one continuous walk and not separate cases. The door's state carries over from row
// to row, so changing the order or the frame counts changes what later rows should expect.
TEST_F(ScriptedWorldTest, TheCameraWalksThroughTheDoor) {
    struct Row {
        const char* step;
        shell::Vector3 camera;
        shell::Vector3 player;
        int frames;
        uint8_t visibility[3];  // modules A, B (the door), C
        bool nearA, nearC;      // the objects in A and in C have display blocks
        int32_t door;
    };
    // Far outside the modules' height of 2000 to either side, so this point is in none of them.
    const shell::Vector3 outside{0, -50000, 0};
    // C is 0 while the door is shut and the view is from A; A is 0 in the same way from C. When
    // the camera is in no module, the player's module is used instead, which is why the fifth row
    // sees the same as the first. With neither inside a module, nothing is visible.
    const Row rows[] = {
        {"in A, the door shut", {0, 0, 0}, {0, 0, 0}, 2, {2, 2, 0}, true, false, kDoorClosed},
        {"beside the door, which opens", {3600, 0, 0}, {3600, 0, 0}, 8, {2, 2, 2}, true, true, kDoorOpen},
        {"in the doorway", {8000, 0, 0}, {8000, 0, 0}, 4, {2, 2, 2}, true, true, kDoorOpen},
        {"in C, the door shuts behind", {16000, 0, 0}, {16000, 0, 0}, 8, {0, 2, 2}, false, true, kDoorClosed},
        {"the camera lost, the player in A", outside, {0, 0, 0}, 2, {2, 2, 0}, true, false, kDoorClosed},
        {"nobody in any module", outside, outside, 2, {0, 0, 0}, false, false, kDoorClosed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.step);
        // Both positions are set before the frames run, because visibility can come from either of
        // them.
        render::SetMainViewPosition(row.camera);
        TestWorld::MoveActor(player, row.player);
        for (int f = 0; f < row.frames; ++f) RunFrame();

        const Module* modules[] = {a, b, c};
        for (int m = 0; m < 3; ++m) {
            EXPECT_EQ(ModuleVisibility(modules[m]), row.visibility[m]) << "module " << m;
            // A module has a display block exactly while it is visible.
            EXPECT_EQ(modules[m]->DisplayPtr != nullptr, row.visibility[m] != 0) << "module " << m;
        }
        EXPECT_EQ(objectInA->DisplayPtr != nullptr, row.nearA);
        EXPECT_EQ(objectInC->DisplayPtr != nullptr, row.nearC);
        EXPECT_EQ(DoorState(), row.door);
        // The door is drawn with its module; the animated object's list hangs in its module's block.
        EXPECT_EQ(door->DisplayPtr, b->DisplayPtr);
        // The animated object shares A's display block and has none of its own, so it has one only
        // while A does.
        if (a->DisplayPtr != nullptr) {
            EXPECT_EQ(a->DisplayPtr->SBptr, animated);
            // Without this check two null lists would compare equal below and hide a missing
            // animation.
            ASSERT_NE(a->DisplayPtr->ObTxAnimList, nullptr);
            EXPECT_EQ(a->DisplayPtr->ObTxAnimList,
                      static_cast<AnimatedTextureObjectData*>(animated->BehaviourData)->TxAnimList);
        } else {
            EXPECT_EQ(animated->DisplayPtr, nullptr);
        }
    }
}

TEST_F(ScriptedWorldTest, ADrawnDoorSoundsAsItOpensAndCloses) {
    render::SetMainViewPosition({3600, 0, 0});
    TestWorld::MoveActor(player, {3600, 0, 0});
    for (int f = 0; f < 8; ++f) RunFrame();
    // The first eight frames open the door. Moving both the camera and the player back to the
    // middle of A lets it close in the next eight.
    render::SetMainViewPosition({0, 0, 0});
    TestWorld::MoveActor(player, {0, 0, 0});
    for (int f = 0; f < 8; ++f) RunFrame();
    using sound::PlayedSound;
    // The sounds are taken once at the end, so the list holds both movements in the order played.
    // Closing repeats the three sounds of opening, which makes six entries.
    EXPECT_EQ(sound::TakeSoundsPlayedForTesting(), (std::vector<PlayedSound>{{60, "dp"},
                                                                             {61, "delp"},
                                                                             {62, "dp"},  // opening
                                                                             {60, "dp"},
                                                                             {61, "delp"},
                                                                             {62, "dp"}}));  // closing
    EXPECT_EQ(static_cast<ProximityDoorData*>(door->BehaviourData)->SoundHandle, sound::kNoSound);
}

TEST_F(ScriptedWorldTest, DestroyingTheDoorLeavesItsModuleItsDisplayBlock) {
    // Display blocks are handed out as modules become visible, so a frame has to run before there
    // is one to look at.
    RunFrame();
    DisplayBlock* block = b->DisplayPtr;
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->SBptr, door);
    const int32_t active = NumActiveDisplayBlocks();
    DestroyStrategyBlock(door);
    // The block belongs to the module and the door only borrows it. Destroying the door must cut
    // the links in both directions but neither free nor replace the block, hence the unchanged
    // count.
    EXPECT_EQ(b->DisplayPtr, block);
    EXPECT_EQ(NumActiveDisplayBlocks(), active);
    EXPECT_EQ(block->SBptr, nullptr);
    EXPECT_EQ(block->ObMorphCtrl, nullptr);
    EXPECT_EQ(GetModuleBoundBlock(b), nullptr);
    // The module still comes and goes with the view, with no block bound to it.
    render::SetMainViewPosition({0, -50000, 0});
    // Moving the camera alone would not do: a player left in A would still make the door module
    // visible.
    TestWorld::MoveActor(player, {0, -50000, 0});
    RunFrame();
    EXPECT_EQ(b->DisplayPtr, nullptr);
    render::SetMainViewPosition({8000, 0, 0});
    RunFrame();
    ASSERT_NE(b->DisplayPtr, nullptr);
    EXPECT_EQ(b->DisplayPtr->SBptr, nullptr);
}

TEST_F(ScriptedWorldTest, DestroyingTheAnimatedObjectTakesItsListOutOfItsModulesBlock) {
    RunFrame();
    ASSERT_NE(a->DisplayPtr, nullptr);
    // Counted after the frame, so that what the frame itself allocates does not enter the
    // difference.
    const int64_t before = shell::OutstandingAllocations();
    DestroyStrategyBlock(animated);
    // The list's record is freed with the object, so a pointer left here would dangle while the
    // module goes on being drawn.
    EXPECT_EQ(a->DisplayPtr->ObTxAnimList, nullptr);
    EXPECT_EQ(a->DisplayPtr->SBptr, nullptr);
    // The record, its one texture-animation record: both freed.
    EXPECT_EQ(shell::OutstandingAllocations(), before - 2);
}

}  // namespace
}  // namespace kov::world::test
