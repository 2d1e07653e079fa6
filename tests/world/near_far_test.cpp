/*
 * Checks how world objects are tied to modules and gain or lose display blocks as those modules
 * come into or drop out of view. SetUpNearFarBlocks first chooses the managed blocks and finds
 * their containing modules; each visibility update then makes objects near or far to match the
 * marks. The same pass deals with objects that have left their module, by moving them to a far
 * location, putting them back or flagging them for destruction. Some tests use real usable
 * objects, others register probes that record which hooks are called.
 */
#include "net/net_ghosts.h"
#include "tests/world/world_builder.h"

namespace kov::world::test {
namespace {

// Two rooms 10000 apart, each 2000 across, that do not see each other.
class NearFarTest : public WorldSceneTest {
protected:
    void SetUp() override {
        WorldSceneTest::SetUp();
        near = world.AddModule({0, 0, 0}, 1000, 1000, 1000);
        far = world.AddModule({10000, 0, 0}, 1000, 1000, 1000);
        objectShape = world.AddShape(TestShape::Box(50, 50, 50));
    }

    // A block of a kind with a static dynamics block at the point.
    static StrategyBlock* Placed(int32_t kind, const shell::Vector3& at) {
        StrategyBlock* block = MakeBlock(kind);
        block->DynPtr = AllocateDynamicsBlock(kStaticObjectDynamicsTemplate);
        // Both positions start equal, so the block does not look as if it had just moved. The
        // containing module is left unset for the set-up pass or the test to fill in.
        block->DynPtr->Position = block->DynPtr->PrevPosition = at;
        return block;
    }
    // A usable object, whose near and far hooks are the generic ones.
    StrategyBlock* Usable(const shell::Vector3& at) {
        UsableObjectSetup setup;
        setup.Position = at;
        setup.ShapeIndex = objectShape;
        return TestWorld::Create(22, &setup);
    }
    // The camera in the near room.
    static void Frame() {
        // The camera is put back in the near room on each call; a test that looks from the far
        // room has to set the position itself.
        render::SetMainViewPosition({0, 0, 0});
        UpdateVisibleModules();
    }

    Module* near = nullptr;
    Module* far = nullptr;
    int32_t objectShape = -1;
};

TEST_F(NearFarTest, PointsOnTheBoundsAreInsideAndTheLooseSearchReachesFiftyUnitsFurther) {
    world.Finish();
    struct Row {
        shell::Vector3 point;
        bool inside, nearby;
    };
    // The half-size is 1000 and the bounds are inclusive: 1000 is inside, 1050 is within the extra
    // 50, and 1051 is outside both.
    const Row rows[] = {
        {{1000, 0, 0}, true, true},   {{-1000, -1000, 1000}, true, true}, {{1050, 0, 0}, false, true},
        {{1051, 0, 0}, false, false}, {{0, 1050, -1050}, false, true},    {{0, 0, -1051}, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.point.x << " " << row.point.y << " " << row.point.z);
        EXPECT_EQ(IsPointInModule(near, row.point), row.inside ? 1 : 0);
        EXPECT_EQ(IsPointNearModule(near, row.point), row.nearby ? 1 : 0);
        // This search accepts the loose bounds too: at x = 1050 IsPointInModule gives 0, yet near
        // is still found.
        EXPECT_EQ(FindModuleContainingPoint(row.point, nullptr), row.nearby ? near : nullptr);
        EXPECT_EQ(FindModuleContainingPointLoosely(row.point, far), row.nearby ? near : nullptr);
    }
    EXPECT_EQ(IsPointInModule(nullptr, {}), 0);
}

TEST_F(NearFarTest, TheHintAndTheModulesItSeesComeFirstAndNonContainersNever) {
    Module* overlap = world.AddModule({500, 0, 0}, 1000, 1000, 1000);
    world.SetVisibility(far, {{far}, {overlap}});
    world.Finish();
    // The second room spans -500 to 1500, so x = 600 lies in both. Without a hint the first one
    // added wins.
    EXPECT_EQ(FindModuleContainingPoint({600, 0, 0}, nullptr), near);
    EXPECT_EQ(FindModuleContainingPoint({600, 0, 0}, overlap), overlap);
    // The far room does not contain the point, but its list names the overlapping room, which is
    // therefore tried before the general search would come to near.
    EXPECT_EQ(FindModuleContainingPoint({600, 0, 0}, far), overlap);
    near->Flags |= kModuleNotContainer;
    // The flag overrides even the hint: near contains the point and is named as the starting
    // place, but is passed over.
    EXPECT_EQ(FindModuleContainingPoint({0, 0, 0}, near), overlap);
    overlap->Type = kModuleTypeEnd;
    EXPECT_EQ(FindModuleContainingPoint({0, 0, 0}, nullptr), nullptr);
}

TEST_F(NearFarTest, SetUpChoosesTheManagedBlocks) {
    world.Finish();
    StrategyBlock* vrask = Placed(4, {0, 0, 0});
    StrategyBlock* switchWithShape = Placed(16, {10000, 0, 0});
    // The kind is the same as the block before; the missing dynamics block is what leaves this one
    // unmanaged.
    StrategyBlock* switchWithout = MakeBlock(16);
    StrategyBlock* player = Placed(1, {0, 0, 0});
    // The module deliberately disagrees with the position, so a set-up pass that placed the player
    // would be caught changing it to near.
    player->ContainingModule = far;
    StrategyBlock* generator = MakeBlock(21);
    generator->ContainingModule = far;
    StrategyBlock* projectile = Placed(27, {0, 0, 0});
    // This one is given a module in advance to show that the pass clears it, unlike those of the
    // player and the generator.
    projectile->ContainingModule = near;
    StrategyBlock* bodiless = MakeBlock(9);  // no dynamics block: nothing to place it by
    SetUpNearFarBlocks();
    EXPECT_EQ(vrask->NearFarManaged, 1);
    EXPECT_EQ(vrask->ContainingModule, near);
    EXPECT_EQ(switchWithShape->NearFarManaged, 1);
    EXPECT_EQ(switchWithShape->ContainingModule, far);
    EXPECT_EQ(switchWithout->NearFarManaged, 0);
    EXPECT_EQ(player->NearFarManaged, 0);
    EXPECT_EQ(player->ContainingModule, far);
    EXPECT_EQ(generator->ContainingModule, far);
    EXPECT_EQ(projectile->NearFarManaged, 0);
    EXPECT_EQ(projectile->ContainingModule, nullptr);
    EXPECT_EQ(bodiless->NearFarManaged, 0);
}

TEST_F(NearFarTest, ObjectsComeNearWithTheirModuleAndGoFarWithIt) {
    world.Finish();
    StrategyBlock* here = Usable({100, 0, 0});
    StrategyBlock* there = Usable({10000, 0, 0});
    here->DynPtr->OrientEuler = {0, 0, 7};
    SetUpNearFarBlocks();
    EXPECT_EQ(here->DisplayPtr, nullptr);  // nothing is visible before the first frame
    Frame();
    ASSERT_NE(here->DisplayPtr, nullptr);
    EXPECT_EQ(here->DisplayPtr->SBptr, here);
    EXPECT_EQ(here->DisplayPtr->ObShapeIndex, objectShape);
    EXPECT_EQ(here->DisplayPtr->ObWorld, (shell::Vector3{100, 0, 0}));
    EXPECT_EQ(here->DisplayPtr->ObAngles, (shell::EulerAngles{0, 0, 7}));
    // An owner module is set on blocks made for modules themselves; an object's block has none.
    EXPECT_EQ(here->DisplayPtr->ObOwnerModule, nullptr);
    EXPECT_EQ(there->DisplayPtr, nullptr);
    render::SetMainViewPosition({10000, 0, 0});
    // One update does both halves: it marks the new room and then brings the objects into step, so
    // no separate near/far call is needed.
    UpdateVisibleModules();
    EXPECT_EQ(here->DisplayPtr, nullptr);
    EXPECT_NE(there->DisplayPtr, nullptr);
}

// The pass alone, against the rooms the last frame chose: what is out of step with them is put right.
TEST_F(NearFarTest, ThePassPutsEachObjectBackInStepWithTheRoomsInView) {
    world.Finish();
    StrategyBlock* here = Usable({100, 0, 0});
    StrategyBlock* there = Usable({10000, 0, 0});
    SetUpNearFarBlocks();
    Frame();
    ASSERT_NE(here->DisplayPtr, nullptr);
    ASSERT_EQ(there->DisplayPtr, nullptr);
    // Both objects are deliberately put in the wrong state while the marks from the last frame
    // stay as they are. The pass must correct them from those marks alone.
    MakeObjectFar(here);
    ASSERT_NE(MakeObjectNear(there), nullptr);
    UpdateNearFarBlocks();
    EXPECT_NE(here->DisplayPtr, nullptr);
    EXPECT_EQ(there->DisplayPtr, nullptr);
}

TEST_F(NearFarTest, TheKindsHooksDecide) {
    RegisterProbe(4);
    RegisterProbe(60);
    RegisterProbe(40);
    world.Finish();
    StrategyBlock* vrask = Placed(4, {10000, 0, 0});
    StrategyBlock* light = Placed(60, {0, 0, 0});
    StrategyBlock* ghost = Placed(40, {0, 0, 0});
    net::NetGhostData cameraOnly;
    cameraOnly.ghostKind = net::kGhostTypeCameraOnly;
    ghost->BehaviourData = &cameraOnly;
    // SetUpNearFarBlocks is not run here, so the managed mark and the module it would have
    // supplied are filled in by hand.
    for (StrategyBlock* b : {vrask, light, ghost}) {
        b->NearFarManaged = 1;
        b->ContainingModule = FindModuleContainingPoint(b->DynPtr->Position, nullptr);
    }
    Frame();
    // The Vrask is far and stays so; the light and the ghost are in the camera's module.
    EXPECT_EQ(ProbeHooks(), (std::vector<std::string>{"makeNear", "makeNear"}));
    EXPECT_EQ(Probe().calls[0].block, IndexOf(light));
    EXPECT_EQ(Probe().calls[1].block, IndexOf(ghost));
    Probe().calls.clear();

    // Drawn, the Vrask goes far when its module is not visible; the light follows the camera's module.
    DisplayBlock shown[3];
    // A display pointer is how the pass knows that an object is already near. With all three set,
    // the light and the ghost need no call and the Vrask, in a hidden room, needs makeFar.
    vrask->DisplayPtr = &shown[0];
    light->DisplayPtr = &shown[1];
    ghost->DisplayPtr = &shown[2];
    Frame();
    EXPECT_EQ(ProbeHooks(), (std::vector<std::string>{"makeFar"}));
    EXPECT_EQ(Probe().calls[0].block, IndexOf(vrask));
    // The display blocks are locals of the test, so the pointers are cleared before they go out of
    // scope.
    for (StrategyBlock* b : {vrask, light, ghost}) b->DisplayPtr = nullptr;
    ghost->BehaviourData = nullptr;
}

TEST_F(NearFarTest, AVraskOutsideEveryModuleGoesToTheNearestHiddenFarLocation) {
    Module* third = world.AddModule({30000, 0, 0}, 1000, 1000, 1000);
    world.AddAIModule({near});
    AIModule* farAI = world.AddAIModule({far});
    AIModule* thirdAI = world.AddAIModule({third});
    world.Finish();
    const npc::FarModuleLocation spot{{200, 0, 300}};
    npc::SetFarModuleLocationsForTesting(farAI->Number, {&spot, 1});
    npc::SetFarModuleLocationsForTesting(thirdAI->Number, {&spot, 1});
    npc::SetFarModuleLocationsForTesting(1, {&spot, 1});  // the camera's: visible, so never chosen
    RegisterProbe(4);
    StrategyBlock* vrask = Placed(4, {0, 0, 0});
    SetUpNearFarBlocks();
    ASSERT_EQ(vrask->ContainingModule, near);
    DisplayBlock shown;
    vrask->DisplayPtr = &shown;
    Frame();
    // Pushed out toward the third room, with its old module still known.
    vrask->DynPtr->Position = {25000, 0, 0};
    Frame();
    // From x = 25000 the third room is 5000 away and the far room 15000, so the third is chosen.
    // The spot is relative to its module: 30000 + 200 gives 30200, with z at 300.
    EXPECT_EQ(vrask->DynPtr->Position, (shell::Vector3{30200, 0, 300}));
    // The previous position has to move as well, or a later put-back could return the Vrask to a
    // point outside its new room.
    EXPECT_EQ(vrask->DynPtr->PrevPosition, (shell::Vector3{30200, 0, 300}));
    EXPECT_EQ(vrask->ContainingModule, third);
    vrask->DisplayPtr = nullptr;
}

TEST_F(NearFarTest, AnObjectThatLeavesItsModuleIsPutBack) {
    world.Finish();
    StrategyBlock* door = Usable({100, 0, 0});
    SetUpNearFarBlocks();
    Frame();
    ASSERT_NE(door->DisplayPtr, nullptr);
    door->Kind = 16;  // a switch: put back, not sent to a far location
    door->DynPtr->PrevPosition = {200, 0, 0};
    // x = 5000 lies in the gap between the rooms, which end at 1000 and begin at 9000. No module
    // holds it, so the object goes back to its previous position, 200, which is still inside near.
    door->DynPtr->Position = {5000, 0, 0};
    Frame();
    EXPECT_EQ(door->DynPtr->Position, (shell::Vector3{200, 0, 0}));
    EXPECT_EQ(door->ContainingModule, near);
    EXPECT_NE(door->DisplayPtr, nullptr);
}

TEST_F(NearFarTest, ABlockThatCannotBePlacedIsDestroyedAtTheEndOfTheFrame) {
    world.Finish();
    StrategyBlock* lost = Usable({5000, 5000, 5000});
    SetUpNearFarBlocks();
    EXPECT_EQ(lost->ContainingModule, nullptr);
    EXPECT_TRUE(lost->Flags & kSBDestroyThisFrame);
    // The count is taken after flagging, because a flagged block stays active until
    // ProcessFlaggedStrategyBlocks releases it.
    const int32_t active = NumActiveStrategyBlocks();
    ProcessFlaggedStrategyBlocks();
    EXPECT_EQ(NumActiveStrategyBlocks(), active - 1);
}

TEST_F(NearFarTest, GhostsAndLiftsKeepThemselvesInside) {
    StrategyBlock* ghost = Placed(40, {5000, 0, 0});
    StrategyBlock* lift = Placed(18, {5000, 0, 0});
    StrategyBlock* vrask = Placed(4, {5000, 0, 0});
    // All three blocks stand in the gap at 5000 with no containing module. The ghost and the lift
    // are accepted as they are, while the Vrask, with no far location to go to, gets 0 and the
    // destroy flag.
    EXPECT_EQ(KeepBlockInsideModule(ghost), 1);
    EXPECT_EQ(KeepBlockInsideModule(lift), 1);
    EXPECT_FALSE(ghost->Flags & kSBDestroyThisFrame);
    EXPECT_EQ(KeepBlockInsideModule(vrask), 0);
    EXPECT_TRUE(vrask->Flags & kSBDestroyThisFrame);
}

TEST_F(NearFarTest, TheGenericHooksMakeAndReleaseTheBlock) {
    world.Finish();
    StrategyBlock* block = Placed(39, {10, 20, 30});
    block->ShapeIndex = objectShape;
    DisplayBlock* display = MakeObjectNear(block);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(block->DisplayPtr, display);
    EXPECT_EQ(display->ObWorld, (shell::Vector3{10, 20, 30}));
    EXPECT_EQ(display->ObShapeHeader, world::GetShapeByIndex(objectShape));
    MakeObjectFar(block);
    EXPECT_EQ(block->DisplayPtr, nullptr);
    EXPECT_EQ(NumActiveDisplayBlocks(), 0);
    // Emptying the pool makes the next allocation fail. MakeObjectNear must then return null and
    // leave the block without a display pointer, so a caller has to be ready for null.
    while (AllocateDisplayBlock() != nullptr) {
    }
    EXPECT_EQ(MakeObjectNear(block), nullptr);
    EXPECT_EQ(block->DisplayPtr, nullptr);
}

}  // namespace
}  // namespace kov::world::test
