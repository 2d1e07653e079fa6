/*
 * Checks how the visible set of modules is worked out from the module the camera stands in, and
 * what depends on that set. Five modules are laid out, lists and flags are written into them,
 * Finish resolves the links, and a camera update then marks modules whose state is read back
 * through ModuleVisibility. List entries and link numbers have to be in place before Finish, while
 * the see-through flag is read on each walk and can change between updates. The later cases build
 * on the marks: display blocks made for modules, blocks bound to modules, modules kept alive by
 * objects or ghosts, and the queries between modules and AI modules.
 */
#include <set>

#include "net/net_ghosts.h"
#include "tests/world/world_builder.h"
#include "world/game_state.h"

namespace kov::world::test {
namespace {

// Five modules side by side, each 2000 across; the camera's list is set per test.
class ModuleVisibilityTest : public WorldSceneTest {
protected:
    void SetUp() override {
        WorldSceneTest::SetUp();
        // Module i spans x from 4000 * i - 1000 to 4000 * i + 1000, which leaves gaps of 2000, so
        // a camera at one centre is in that module alone.
        for (int i = 0; i < 5; ++i) m[i] = world.AddModule({4000 * i, 0, 0}, 1000, 1000, 1000);
    }
    // The modules the camera's module's list marks, by number.
    std::set<int> Marked() {
        std::set<int> marked;
        // Any nonzero mark counts, so the set does not tell kinds of mark apart; tests that need
        // the difference read ModuleVisibility themselves.
        for (int i = 0; i < 5; ++i)
            if (ModuleVisibility(m[i]) != 0) marked.insert(i);
        return marked;
    }
    // The position has to be set before the update, which finds the camera's module from it. A
    // flag changed on a module shows in the marks after the next call.
    void LookFrom(int i) {
        render::SetMainViewPosition(m[i]->Position);
        UpdateVisibleModules();
    }
    // The place in this array is also the module's Index after Finish, and its reference number is
    // kModuleReferenceBase plus that place.
    Module* m[5] = {};
};

TEST_F(ModuleVisibilityTest, ConditionalEntriesFollowTheDoorModule) {
    // 0 sees 1; 2 is a door; 3 is behind it; the closed door's link jumps to 4.
    world.SetVisibility(m[0], {{m[0]}, {m[1]}, {m[2], true, 4}, {m[3]}, {m[4]}});
    world.Finish();
    LookFrom(0);
    EXPECT_EQ(Marked(), (std::set<int>{0, 1, 2, 4}));
    // With the door module see-through the link is not taken: the walk steps from entry 2 to entry
    // 3 and then 4, so module 3 joins the set. No second Finish is needed for this.
    m[2]->Flags |= kModuleSeeThrough;
    LookFrom(0);
    EXPECT_EQ(Marked(), (std::set<int>{0, 1, 2, 3, 4}));
}

TEST_F(ModuleVisibilityTest, ANullLinkEndsTheWalkUnlessItsModuleIsSeeThrough) {
    world.SetVisibility(m[0], {{m[0]}, {m[2], true, -1}, {m[3]}});
    world.Finish();
    LookFrom(0);
    // The door is marked before its link is looked at, so 2 is in the set although the walk ends
    // there and 3 is not reached.
    EXPECT_EQ(Marked(), (std::set<int>{0, 2}));
    m[2]->Flags |= kModuleSeeThrough;
    LookFrom(0);
    EXPECT_EQ(Marked(), (std::set<int>{0, 2, 3}));
}

TEST_F(ModuleVisibilityTest, ALinkToANumberNoEntryHasEndsTheWalk) {
    world.SetVisibility(m[0], {{m[0]}, {m[2], true, -1}, {m[3]}});
    m[0]->VisibilityList[1].LinkNumber = ModuleReference::FromNumber(77777);
    world.Finish();
    // The unmatched number resolves to the slot just after the three entries given, not to null.
    // Following that link therefore ends the walk in the same way as having no link.
    EXPECT_EQ(m[0]->VisibilityList[1].Link, &m[0]->VisibilityList[3]);
    LookFrom(0);
    EXPECT_EQ(Marked(), (std::set<int>{0, 2}));
}

TEST_F(ModuleVisibilityTest, ListsThatLoopOnThemselvesAreWalkedBounded) {
    // A closed door whose link names itself, and one whose link leads back to the list's start.
    world.SetVisibility(m[0], {{m[0]}, {m[1]}, {m[2], true, 2}, {m[3]}});
    world.SetVisibility(m[4], {{m[4]}, {m[1], true, 0}, {m[3]}});
    world.Finish();
    LookFrom(0);
    // Entry 2 links to itself, so following the link makes no progress; the walk has to give up
    // and module 3 must stay unmarked.
    EXPECT_EQ(Marked(), (std::set<int>{0, 1, 2}));
    LookFrom(4);
    EXPECT_EQ(Marked(), (std::set<int>{1, 4}));
    // This query walks the same looping lists, so it needs a bound as well; it must return false
    // instead of going round without end.
    EXPECT_FALSE(IsModuleVisibleFromModule(m[0], m[3]));
    EXPECT_FALSE(IsModuleVisibleFromModule(m[4], m[3]));
}

TEST_F(ModuleVisibilityTest, AModuleOutsideTheArrayIsPassedOver) {
    Module stray;
    stray.Index = 100000;
    world.SetVisibility(m[0], {{m[0]}, {&stray}, {m[1]}});
    world.Finish();
    stray.Index = 100000;  // numbering the environment does not reach it
    LookFrom(0);
    // The stray entry is skipped and does not end the walk, since module 1 comes after it in the
    // list.
    EXPECT_EQ(Marked(), (std::set<int>{0, 1}));
    // An index beyond the visibility array reads as not visible instead of reaching outside the
    // array.
    EXPECT_EQ(ModuleVisibility(&stray), 0);
}

TEST_F(ModuleVisibilityTest, ListsAreResolvedOnce) {
    world.SetVisibility(m[0], {{m[0]}, {m[2], true, 2}, {m[3]}});
    world.Finish();
    VisibilityEntry& door = m[0]->VisibilityList[1];
    EXPECT_EQ(door.Link, &m[0]->VisibilityList[2]);
    EXPECT_TRUE(door.EntryFlags & kVisibilityLinkResolved);
    EXPECT_TRUE(m[0]->Flags & kModuleListResolved);
    // With the number wiped, resolving again could not lead back to entry 2. Link staying as it
    // was shows that NumberModules leaves a resolved list alone.
    door.LinkNumber = ModuleReference{};
    NumberModules(CurrentModuleList());
    EXPECT_EQ(door.Link, &m[0]->VisibilityList[2]);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(m[i]->Index, i);
}

TEST_F(ModuleVisibilityTest, ModulesAreFoundByTheirReference) {
    world.Finish();
    EXPECT_EQ(FindModuleByName(m[3]->Reference, CurrentModuleList()), m[3]);
    EXPECT_EQ(FindModuleByName(ModuleReference{}, CurrentModuleList()), nullptr);
    // Reference numbers start at kModuleReferenceBase, so a bare 5 names no module.
    EXPECT_EQ(FindModuleByName(ModuleReference::FromNumber(5), CurrentModuleList()), nullptr);
    EXPECT_TRUE(CompareModuleName(m[1]->Reference, ModuleReference::FromNumber(kModuleReferenceBase + 1)));
}

TEST_F(ModuleVisibilityTest, TheVisibilityArrayCoversTheModules) {
    world.Finish();
    EXPECT_EQ(ModuleVisibilityLength(), 5);
    // A failed allocation must also bring the length to 0, so that no index passes as valid for an
    // array that is not there. The next call recovers without further set-up.
    shell::FailNextAllocations(1);
    EXPECT_EQ(AllocateModuleVisArrays(), 0);
    EXPECT_EQ(ModuleVisibilityLength(), 0);
    EXPECT_EQ(AllocateModuleVisArrays(), 1);
    world::GameState().Environment = 3;  // an environment without modules
    EXPECT_EQ(AllocateModuleVisArrays(), 0);
}

TEST_F(ModuleVisibilityTest, ModulesWithoutAShapeOrWithFlagEightGetNoDisplayBlock) {
    world.SetVisibility(m[0], {{m[0]}, {m[1]}, {m[2]}, {m[3]}});
    m[1]->MapBlockPtr->ShapeIndex = -1;
    m[2]->MapBlockPtr = nullptr;
    m[3]->Flags |= kModuleNoDisplayBlock;
    world.Finish();
    LookFrom(0);
    // Being marked and having a display block are separate: all four modules are visible, yet just
    // module 0 can be drawn.
    EXPECT_EQ(Marked(), (std::set<int>{0, 1, 2, 3}));
    EXPECT_NE(m[0]->DisplayPtr, nullptr);
    EXPECT_EQ(m[1]->DisplayPtr, nullptr);
    EXPECT_EQ(m[2]->DisplayPtr, nullptr);
    EXPECT_EQ(m[3]->DisplayPtr, nullptr);
    EXPECT_EQ(NumActiveDisplayBlocks(), 1);
}

TEST_F(ModuleVisibilityTest, AnEmptyDisplayPoolIsTriedAgainNextFrame) {
    world.Finish();
    std::vector<DisplayBlock*> taken;
    while (DisplayBlock* b = AllocateDisplayBlock()) taken.push_back(b);
    LookFrom(0);
    EXPECT_EQ(ModuleVisibility(m[0]), kCameraVisible);
    EXPECT_EQ(m[0]->DisplayPtr, nullptr);
    // Module 0 was already visible in the previous update, so the retry cannot depend on a module
    // turning visible; a visible module without a block has to be tried again each time.
    DestroyDisplayBlock(taken.back());
    LookFrom(0);
    EXPECT_NE(m[0]->DisplayPtr, nullptr);
}

TEST_F(ModuleVisibilityTest, TheModuleBlockCopiesTheMapBlockAndTheModule) {
    MorphFrame pair{1, 2};
    MorphFrameTable table{1, shell::kFixedOne, &pair};
    MorphController morph;
    LightBlock lights[2];
    m[0]->StaticLights = lights;
    m[0]->StaticLightCount = 2;
    m[0]->ModuleWord = 42;
    m[0]->Name = "hall";
    m[0]->MapBlockPtr->Angles = {100, 200, 300};
    m[0]->MapBlockPtr->MorphHeader = &table;
    m[0]->MapBlockPtr->KindWord = 0;
    world.Finish();
    StrategyBlock* bound = MakeBlock(50);
    bound->MorphCtrl = &morph;
    BindStrategyBlockToModule(bound, m[0]);

    CreateModuleDisplayBlock(m[0]);
    DisplayBlock* block = m[0]->DisplayPtr;
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(LastDisplayBlockMade(), block);
    EXPECT_EQ(block->ObOwnerModule, m[0]);
    EXPECT_EQ(block->SBptr, bound);
    EXPECT_EQ(bound->DisplayPtr, block);
    EXPECT_EQ(block->ObMorphCtrl, &morph);
    // The controller comes from the bound strategy block and its table from the map block; making
    // the display block joins the two.
    EXPECT_EQ(morph.Header, &table);
    // The matrix starts as identity even though the map block has angles; those are carried
    // separately in ObAngles.
    EXPECT_EQ(block->ObMatrix,
              (shell::Matrix3{shell::kFixedOne, 0, 0, 0, shell::kFixedOne, 0, 0, 0, shell::kFixedOne}));
    EXPECT_EQ(block->ObAngles, (shell::EulerAngles{100, 200, 300}));
    EXPECT_EQ(block->ObFlagsA, 0x60000u | kObFlagStatic | kObFlagShapeAttached);
    // A KindWord of 0 in the map block becomes 1 in the display block.
    EXPECT_EQ(block->ObKindWord, 1);
    EXPECT_EQ(block->ObModuleWord, 42);
    EXPECT_STREQ(block->ObLabel, "hall");
    ASSERT_EQ(block->ObLightCount, 2);
    EXPECT_EQ(block->ObLightList[1], &lights[1]);
    EXPECT_TRUE(lights[0].LightFlags0 & kLightIsModuleStatic);

    const int32_t freeLights = NumFreeLightBlocks();
    RemoveModuleDisplayBlock(m[0]);
    EXPECT_EQ(m[0]->DisplayPtr, nullptr);
    EXPECT_EQ(bound->DisplayPtr, nullptr);
    EXPECT_EQ(NumFreeLightBlocks(), freeLights);  // the module's lights never join the pool
    EXPECT_EQ(NumActiveDisplayBlocks(), 0);
}

TEST_F(ModuleVisibilityTest, AStaleBoundBlockIsNotBound) {
    world.Finish();
    StrategyBlock* bound = MakeBlock(50);
    BindStrategyBlockToModule(bound, m[1]);
    EXPECT_EQ(GetModuleBoundBlock(m[1]), bound);
    DestroyStrategyBlock(bound);
    EXPECT_EQ(GetModuleBoundBlock(m[1]), nullptr);
    // The slot comes back as another block, bound elsewhere or nowhere.
    StrategyBlock* reused = MakeBlock(50);
    // The pool hands back the same address, so comparing pointers cannot reveal that the binding
    // is stale. The module must still refuse the new block, or it would be given a display block
    // that is not its own.
    ASSERT_EQ(reused, bound);
    EXPECT_EQ(GetModuleBoundBlock(m[1]), nullptr);
    CreateModuleDisplayBlock(m[1]);
    EXPECT_EQ(m[1]->DisplayPtr->SBptr, nullptr);
    EXPECT_EQ(reused->DisplayPtr, nullptr);
}

TEST_F(ModuleVisibilityTest, ObjectsKeepTheirModulesAlive) {
    world.SetVisibility(m[3], {{m[3]}, {m[4]}});
    world.Finish();
    StrategyBlock* keeper = MakeBlock(50);
    DisplayBlock* display = AllocateDisplayBlock();
    display->SBptr = keeper;
    keeper->DisplayPtr = display;
    display->ObFlagsC = kObFlagCKeepsModuleVisible;
    // The object's place comes from its display block here, as it has no dynamics block. The
    // update finds module 3 from this point and stores it as the containing module.
    display->ObWorld = m[3]->Position;
    LookFrom(0);
    EXPECT_EQ(ModuleVisibility(m[0]), kCameraVisible);
    EXPECT_EQ(ModuleVisibility(m[3]), kVisible);
    // Keeping a module also brings in the modules its own list names, with the weaker mark
    // kVisible.
    EXPECT_EQ(ModuleVisibility(m[4]), kVisible);
    EXPECT_EQ(keeper->ContainingModule, m[3]);
    // Named again by the camera's list, a kept module is the camera's.
    world.SetVisibility(m[0], {{m[0]}, {m[4]}});
    world.Finish();
    LookFrom(0);
    // Module 4 is reached both by the camera's list and through the kept module 3; the camera's
    // mark must win whichever is applied first.
    EXPECT_EQ(ModuleVisibility(m[4]), kCameraVisible);
}

TEST_F(ModuleVisibilityTest, TheCamerasAIModuleBringsItsModules) {
    world.AddAIModule({m[0], m[2], m[3]});
    world.Finish();
    LookFrom(0);
    EXPECT_EQ(ModuleVisibility(m[0]), kCameraVisible);
    // No visibility lists are set here, so modules 2 and 3 come in purely by sharing an AI module
    // with the camera's module, and get kVisible instead of kCameraVisible.
    EXPECT_EQ(ModuleVisibility(m[2]), kVisible);
    EXPECT_EQ(ModuleVisibility(m[3]), kVisible);
    EXPECT_EQ(ModuleVisibility(m[1]), kNotVisible);
}

TEST_F(ModuleVisibilityTest, TheCameraSearchStartsAtLastFramesModule) {
    // Modules 0 and 1 overlap; the camera stays in the one it was found in.
    m[1]->Position = {1500, 0, 0};
    world.Finish();
    render::SetMainViewPosition({-500, 0, 0});
    UpdateVisibleModules();
    EXPECT_EQ(CameraModule(), m[0]);
    render::SetMainViewPosition({2000, 0, 0});
    UpdateVisibleModules();
    EXPECT_EQ(CameraModule(), m[1]);
    // Module 0 spans -1000 to 1000 and module 1 now spans 500 to 2500, so 900 is in both. A search
    // from the start of the array would give module 0; starting at last frame's module gives 1.
    render::SetMainViewPosition({900, 0, 0});
    UpdateVisibleModules();
    EXPECT_EQ(CameraModule(), m[1]);
}

TEST_F(ModuleVisibilityTest, ACoOperativeHostKeepsTheModulesOfGhostsThatSeeItsNPCs) {
    world.SetVisibility(m[3], {{m[3]}, {m[4]}});
    world.Finish();
    net::NetGhostData ghostData;
    ghostData.ghostKind = net::kGhostTypeMarine;
    StrategyBlock* ghost = MakeBlock(40);
    ghost->BehaviourData = &ghostData;
    ghost->ContainingModule = m[3];
    StrategyBlock* npc = MakeBlock(4);
    npc->ContainingModule = m[4];

    LookFrom(0);
    EXPECT_EQ(ModuleVisibility(m[3]), kNotVisible);  // single player
    world::GameState().NetworkMode = world::kNetworkModeHost;
    LookFrom(0);
    EXPECT_EQ(ModuleVisibility(m[3]), kNotVisible);  // the host does not run the NPCs
    world::SetGameFlagBits(world::kGameRunsNetworkNPCs);
    LookFrom(0);
    // The NPC stands in module 4, which the list of the ghost's module 3 names. That sight is what
    // keeps both modules, now that the host runs the NPCs.
    EXPECT_EQ(ModuleVisibility(m[3]), kVisible);
    EXPECT_EQ(ModuleVisibility(m[4]), kVisible);
    ghostData.ghostKind = net::kGhostTypeCameraOnly;
    LookFrom(0);
    EXPECT_EQ(ModuleVisibility(m[3]), kNotVisible);
    // The ghost data is a local of this test, so the block must let go of it before it goes out of
    // scope.
    ghost->BehaviourData = nullptr;
    world::ClearGameFlagBits(world::kGameRunsNetworkNPCs);
}

TEST_F(ModuleVisibilityTest, WhatTheCameraSees) {
    world.SetVisibility(m[1], {{m[1]}, {m[0]}, {m[2], true, -1}});
    world.SetVisibility(m[2], {{m[2]}, {m[3], true, -1}});
    world.Finish();
    StrategyBlock* inOne = MakeBlock(60);
    inOne->ContainingModule = m[1];
    StrategyBlock* inTwo = MakeBlock(60);
    inTwo->ContainingModule = m[2];
    StrategyBlock* nowhere = MakeBlock(60);
    LookFrom(0);
    // The walk starts from the block's module, not the camera's: module 1 lists module 0, while
    // module 0 has been given no list.
    EXPECT_TRUE(IsModuleCameraVisible(inOne));
    LookFrom(3);
    // Module 2 names the camera's module through a conditional entry of a closed door.
    EXPECT_FALSE(IsModuleCameraVisible(inTwo));
    m[3]->Flags |= kModuleSeeThrough;
    // The flag is read at the time of the question, so the answer changes without another camera
    // update.
    EXPECT_TRUE(IsModuleCameraVisible(inTwo));
    EXPECT_FALSE(IsModuleCameraVisible(nowhere));

    EXPECT_TRUE(IsModuleVisibleFromModule(m[1], m[1]));
    EXPECT_TRUE(IsModuleVisibleFromModule(m[1], m[0]));
    EXPECT_TRUE(IsModuleVisibleFromModule(m[1], m[2]));  // the closed door itself is seen
    EXPECT_FALSE(IsModuleVisibleFromModule(m[2], m[0]));
    // Sight is one-way: module 1 lists module 0, but not the other way round.
    EXPECT_FALSE(IsModuleVisibleFromModule(m[0], m[1]));
    EXPECT_FALSE(IsModuleVisibleFromModule(nullptr, m[1]));
}

TEST_F(ModuleVisibilityTest, AIModulesSeeEachOtherThroughTheirModules) {
    AIModule* a = world.AddAIModule({m[0], m[1]});
    AIModule* b = world.AddAIModule({m[2]});
    AIModule* c = world.AddAIModule({m[4]});
    world.SetVisibility(m[1], {{m[1]}, {m[2]}});
    world.Finish();
    // One pair is enough: module 1 of a sees module 2 of b. The reverse fails because module 2 has
    // been given no list.
    EXPECT_TRUE(IsAIModuleVisibleFromAIModule(a, b));
    EXPECT_FALSE(IsAIModuleVisibleFromAIModule(b, a));
    EXPECT_FALSE(IsAIModuleVisibleFromAIModule(a, c));
    EXPECT_TRUE(IsAIModuleVisibleFromAIModule(c, c));
    EXPECT_FALSE(IsAIModuleVisibleFromAIModule(a, nullptr));
}

}  // namespace
}  // namespace kov::world::test
