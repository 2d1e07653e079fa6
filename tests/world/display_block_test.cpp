/*
 * Checks how display blocks and the records they hold are handed out, filled in and given back,
 * then how morphing shapes are timed and read. Blocks, lights and texture animations come from
 * fixed pools reached through free functions, so tests that compare free counts with the pool
 * sizes need the scene fixture to start them with full pools. Map blocks are turned into display
 * blocks from the same pool. A morph controller's position selects a pair of shapes and a fraction
 * between them, and the polygon walk uses both to blend points. A walk has to be selected first,
 * then read and advanced, because the current polygon is kept between calls and not passed in.
 */
#include <cstring>

#include "objects/sfx_blocks.h"
#include "tests/world/world_builder.h"
#include "shell/shell_test_seam.h"

namespace kov::world::test {
namespace {

using DisplayBlockPoolTest = WorldSceneTest;

TEST_F(DisplayBlockPoolTest, TheSevenHundredAndFiftyFirstBlockIsRefusedAndAFreedOneComesBackZeroed) {
    DisplayBlock* blocks[kMaxDisplayBlocks];
    for (DisplayBlock*& b : blocks) ASSERT_NE(b = AllocateDisplayBlock(), nullptr);
    EXPECT_EQ(AllocateDisplayBlock(), nullptr);
    EXPECT_EQ(NumActiveDisplayBlocks(), kMaxDisplayBlocks);
    // Fields are dirtied before the release, so the later comparison shows that the old contents
    // were cleared.
    blocks[10]->ObShapeIndex = 7;
    blocks[10]->ObFlagsA = 0xffff;
    blocks[10]->ObKindWord = 3;
    ASSERT_EQ(DestroyDisplayBlock(blocks[10]), 0);
    DisplayBlock* again = AllocateDisplayBlock();
    // The pool was empty before the release, so this block is the only one it can hand out,
    // whatever order it keeps free blocks in.
    ASSERT_EQ(again, blocks[10]);
    const DisplayBlock zero{};
    EXPECT_EQ(std::memcmp(static_cast<const void*>(again), static_cast<const void*>(&zero), sizeof zero), 0);
}

// The active list stays dense by moving its last entry into the gap: removing b[1] from five gives
// b[0], b[4], b[2], b[3]. Active order is therefore not creation order, and an index kept across a
// destroy may name another block.
TEST_F(DisplayBlockPoolTest, DestroyingFromTheMiddleMovesTheLastIntoItsPlace) {
    DisplayBlock* b[5];
    for (DisplayBlock*& x : b) x = AllocateDisplayBlock();
    ASSERT_EQ(DestroyDisplayBlock(b[1]), 0);
    const DisplayBlock* expected[] = {b[0], b[4], b[2], b[3]};
    ASSERT_EQ(NumActiveDisplayBlocks(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ActiveDisplayBlock(i), expected[i]);
}

TEST_F(DisplayBlockPoolTest, DestroyingWhatIsNotActiveChangesNothing) {
    DisplayBlock* block = AllocateDisplayBlock();
    DisplayBlock outside;
    EXPECT_EQ(DestroyDisplayBlock(nullptr), -1);
    EXPECT_EQ(DestroyDisplayBlock(&outside), -1);
    ASSERT_EQ(DestroyDisplayBlock(block), 0);
    // Taken after the valid destroy, so whatever the repeated and foreign releases below add to
    // the pool would show as a difference.
    const int32_t freeCount = NumFreeDisplayBlocks();
    EXPECT_EQ(DestroyDisplayBlock(block), -1);
    PushDisplayBlock(block);  // already free
    PushDisplayBlock(&outside);
    EXPECT_EQ(NumFreeDisplayBlocks(), freeCount);
}

// The block has no SBptr, so its texture animations count as its own and go back with it. The
// final counts equal the full pool sizes, which means that everything taken from a pool here has
// to return, while the local light and the local animation record must not be added.
TEST_F(DisplayBlockPoolTest, DestroyingReleasesTheViewTheLightsTheEffectAndUnownedAnimations) {
    DisplayBlock* block = AllocateDisplayBlock();
    block->ObViewBlock = render::AddActiveVDB();
    AttachLightBlock(block, nullptr);
    AttachLightBlock(block, nullptr);
    LightBlock moduleLight;
    moduleLight.LightFlags0 = kLightIsModuleStatic;
    AttachLightBlock(block, &moduleLight);
    TxAnimBlock* first = AllocateTxAnimBlock();
    first->Next = AllocateTxAnimBlock();
    TxAnimBlock onHeap;  // a record the pool does not own is left alone
    // The foreign record ends a chain of two pooled ones, so the release has to judge each record
    // by itself and not the list by its head.
    first->Next->Next = &onHeap;
    block->ObTxAnimList = first;
    // Refilled first so that the count after the destroy can be compared with the whole pool.
    objects::ResetSfxBlocks();
    block->ObEffect = objects::AllocateSfxBlock();
    ASSERT_NE(block->ObEffect, nullptr);
    // Switched on only after the view was added, so that the log holds just the calls made by the
    // destroy.
    shell::EnableServiceCallLog(true);

    ASSERT_EQ(DestroyDisplayBlock(block), 0);
    EXPECT_EQ(render::NumActiveVDBs(), 0);
    EXPECT_EQ(NumFreeLightBlocks(), kMaxLightBlocks);
    EXPECT_EQ(NumFreeTxAnimBlocks(), kMaxTxAnimBlocks);
    EXPECT_EQ(objects::NumFreeSfxBlocks(), objects::kMaxSfxBlocks);
    EXPECT_EQ(shell::TakeServiceCalls(), (std::vector<std::string>{"RemoveActiveVDB"}));
}

// With SBptr set, destroying the block leaves its animation list allocated, and the pool stays one
// short. Freeing the list here as well would pull records from under the behaviour that still uses
// them.
TEST_F(DisplayBlockPoolTest, AStrategyBlocksAnimationsStayWithItsBehaviour) {
    DisplayBlock* block = AllocateDisplayBlock();
    StrategyBlock owner;
    block->SBptr = &owner;
    block->ObTxAnimList = AllocateTxAnimBlock();
    DestroyDisplayBlock(block);
    EXPECT_EQ(NumFreeTxAnimBlocks(), kMaxTxAnimBlocks - 1);
}

// A destroyed block's storage is handed out again, so a global still pointing at it would soon
// name an unrelated object.
TEST_F(DisplayBlockPoolTest, TheGlobalsForgetADestroyedBlock) {
    DisplayBlock* block = AllocateDisplayBlock();
    SetPlayerDisplayBlock(block);
    SetLastDisplayBlockMade(block);
    DestroyDisplayBlock(block);
    EXPECT_EQ(PlayerDisplayBlock(), nullptr);
    EXPECT_EQ(LastDisplayBlockMade(), nullptr);
}

using LightBlockTest = WorldSceneTest;

TEST_F(LightBlockTest, FiftyLightsABlockAndAHundredInThePool) {
    DisplayBlock* first = AllocateDisplayBlock();
    DisplayBlock* second = AllocateDisplayBlock();
    for (int i = 0; i < kMaxLightsPerBlock; ++i) ASSERT_NE(AttachLightBlock(first, nullptr), nullptr);
    EXPECT_EQ(AttachLightBlock(first, nullptr), nullptr);
    EXPECT_EQ(first->ObLightCount, kMaxLightsPerBlock);
    // The pool still has lights at this point, so the refusal above came from the block's own
    // limit.
    EXPECT_EQ(NumFreeLightBlocks(), kMaxLightBlocks - kMaxLightsPerBlock);
    for (int i = 0; i < kMaxLightBlocks - kMaxLightsPerBlock; ++i)
        ASSERT_NE(AttachLightBlock(second, nullptr), nullptr);
    EXPECT_EQ(AttachLightBlock(second, nullptr), nullptr);
    // With no light to be had, attaching by kind reports 0.
    EXPECT_EQ(render::AttachLightOfKind(second, 5), 0);
}

// The return value is the number of lights still attached. The last light fills the hole, so {l0,
// l1, l2} becomes {l2, l1, null}: the used entries stay contiguous and the vacated slot is
// cleared.
TEST_F(LightBlockTest, DetachingMovesTheLastLightIntoTheHole) {
    DisplayBlock* block = AllocateDisplayBlock();
    LightBlock* l[3];
    for (LightBlock*& x : l) x = AttachLightBlock(block, nullptr);
    EXPECT_EQ(DetachLightBlock(l[0], block), 2);
    EXPECT_EQ(block->ObLightList[0], l[2]);
    EXPECT_EQ(block->ObLightList[1], l[1]);
    EXPECT_EQ(block->ObLightList[2], nullptr);
    EXPECT_EQ(NumFreeLightBlocks(), kMaxLightBlocks - 2);
}

TEST_F(LightBlockTest, DetachingTwiceOrDetachingALightNotAttachedIsHarmless) {
    DisplayBlock* block = AllocateDisplayBlock();
    DisplayBlock* other = AllocateDisplayBlock();
    LightBlock* kept = AttachLightBlock(block, nullptr);
    LightBlock* light = AttachLightBlock(block, nullptr);
    LightBlock* elsewhere = AttachLightBlock(other, nullptr);
    ASSERT_EQ(DetachLightBlock(light, block), 1);
    const int32_t freeCount = NumFreeLightBlocks();
    // The second detach neither frees the light again nor touches the block's other light.
    EXPECT_EQ(DetachLightBlock(light, block), 1);
    EXPECT_EQ(NumFreeLightBlocks(), freeCount);
    EXPECT_EQ(block->ObLightList[0], kept);
    // A light held by another block only goes back to the pool, once.
    EXPECT_EQ(DetachLightBlock(elsewhere, block), 1);
    EXPECT_EQ(DetachLightBlock(elsewhere, block), 1);
    EXPECT_EQ(NumFreeLightBlocks(), freeCount + 1);
    // Two allocations never hand out the same light.
    LightBlock* x = AllocateLightBlock();
    LightBlock* y = AllocateLightBlock();
    // A light entered twice in the free list would be handed out twice, and two owners would then
    // overwrite each other.
    EXPECT_NE(x, y);
}

// The flag marks storage the pool does not own. Detaching still removes the light from the block,
// leaving 0 attached, but adding it to the free list would let the pool hand out memory belonging
// to someone else.
TEST_F(LightBlockTest, AModulesStaticLightNeverGoesToThePool) {
    DisplayBlock* block = AllocateDisplayBlock();
    LightBlock moduleLight;
    moduleLight.LightFlags0 = kLightIsModuleStatic;
    ASSERT_EQ(AttachLightBlock(block, &moduleLight), &moduleLight);
    const int32_t freeCount = NumFreeLightBlocks();
    EXPECT_EQ(DetachLightBlock(&moduleLight, block), 0);
    EXPECT_EQ(NumFreeLightBlocks(), freeCount);
}

TEST_F(LightBlockTest, AFreedTextureAnimationComesBackOnce) {
    TxAnimBlock* record = AllocateTxAnimBlock();
    FreeTxAnimBlock(record);
    FreeTxAnimBlock(record);
    TxAnimBlock onHeap;
    FreeTxAnimBlock(&onHeap);
    EXPECT_EQ(NumFreeTxAnimBlocks(), kMaxTxAnimBlocks);
    // Draining the pool checks more than the count: exactly kMaxTxAnimBlocks allocations succeed
    // and the next fails, so neither the repeated free nor the foreign record added an entry.
    for (int i = 0; i < kMaxTxAnimBlocks; ++i) ASSERT_NE(AllocateTxAnimBlock(), nullptr);
    EXPECT_EQ(AllocateTxAnimBlock(), nullptr);
}

using MapBlockTest = WorldSceneTest;

// The four map blocks cover the player, an ordinary object with a view, an object whose shape is
// missing, and the end mark, which makes no block. A kind word of 0 stays 0 for the player but
// becomes 1 for the ordinary object, while a kind word of 2 is kept. The static flag goes on the
// two objects and not on the player.
TEST_F(MapBlockTest, LevelObjectsAndThePlayerFromTheMapBlocks) {
    auto shaped = TestShape::Box(300, 200, 100);
    shaped->Shape().Flags = kShapeFlagForFlagsB;
    const int32_t shape = world.AddShape(std::move(shaped));
    // Each word holds its own index, so a setting's value tells which word it was copied from.
    // Word 14 is skipped, and words 15 and 16 move down to settings 14 and 15.
    const int32_t view[kViewSetupWords] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    MapBlock maps[4];
    maps[0].Type = kMapBlockPlayer;
    maps[0].ShapeIndex = shape;
    maps[0].KindWord = 0;
    maps[1].Type = 0;
    maps[1].ShapeIndex = shape;
    maps[1].Position = {5, 6, 7};
    maps[1].Angles = {0, 1024, 0};
    maps[1].FlagsC = 0x106;
    maps[1].KindWord = 0;
    maps[1].ViewSetup = view;
    maps[2].Type = 2;
    maps[2].ShapeIndex = 999;  // no such shape
    maps[2].KindWord = 2;
    maps[3].Type = kMapBlockEnd;

    DisplayBlock* last = CreateObjectsFromMapBlocks({maps, 4});
    ASSERT_EQ(NumActiveDisplayBlocks(), 3);
    DisplayBlock* player = ActiveDisplayBlock(0);
    DisplayBlock* monitor = ActiveDisplayBlock(1);
    EXPECT_EQ(last, ActiveDisplayBlock(2));
    EXPECT_EQ(LastDisplayBlockMade(), last);
    EXPECT_EQ(PlayerDisplayBlock(), player);

    EXPECT_EQ(player->ObFlagsA, kObFlagShapeAttached);
    EXPECT_EQ(player->ObKindWord, 0);
    EXPECT_EQ(monitor->ObFlagsA, kObFlagShapeAttached | kObFlagStatic);
    EXPECT_EQ(monitor->ObFlagsB, kObFlagBShapeFlag);
    EXPECT_EQ(monitor->ObFlagsC, 0x106u);
    EXPECT_EQ(monitor->ObKindWord, 1);
    EXPECT_EQ(monitor->ObWorld, (shell::Vector3{5, 6, 7}));
    // The radius is the largest half-size, 300, and not the distance to a corner, which would be
    // about 374.
    EXPECT_EQ(monitor->ObRadius, 300);
    EXPECT_EQ(monitor->ObExtents.MaxX, 300);
    EXPECT_EQ(monitor->ObExtents.MinZ, -100);
    shell::Matrix3 turned;
    shell::CreateEulerMatrix({0, 1024, 0}, turned);
    // The block stores the transpose of the matrix built from the map angles, so code that
    // compares or rebuilds ObMatrix has to transpose too.
    shell::TransposeMatrix(turned);
    EXPECT_EQ(monitor->ObMatrix, turned);
    // The view gets every set-up word but the 15th, and points back at its block.
    ASSERT_NE(monitor->ObViewBlock, nullptr);
    EXPECT_EQ(monitor->ObViewBlock->DisplayBlock, monitor);
    EXPECT_EQ(monitor->ObViewBlock->Settings[13], 13);
    EXPECT_EQ(monitor->ObViewBlock->Settings[14], 15);
    EXPECT_EQ(monitor->ObViewBlock->Settings[15], 16);
    EXPECT_TRUE(monitor->ObViewBlock->PlatformNoted);
    // A shape the list lacks leaves the block unattached.
    EXPECT_EQ(last->ObShapeHeader, nullptr);
    EXPECT_EQ(last->ObFlagsA, kObFlagStatic);
    EXPECT_EQ(last->ObKindWord, 2);
}

// Neither entry is an end mark, so only the length passed in stops the loop. Both default entries
// still make a block.
TEST_F(MapBlockTest, AnArrayWithoutItsEndBlockIsReadNoFurtherThanItsLength) {
    MapBlock maps[2];
    EXPECT_NE(CreateObjectsFromMapBlocks({maps, 2}), nullptr);
    EXPECT_EQ(NumActiveDisplayBlocks(), 2);
}

TEST_F(MapBlockTest, AnEmptyPoolSkipsTheRest) {
    while (AllocateDisplayBlock() != nullptr) {
    }
    MapBlock maps[2];
    maps[1].Type = kMapBlockEnd;
    EXPECT_EQ(CreateObjectsFromMapBlocks({maps, 2}), nullptr);
    EXPECT_EQ(LastDisplayBlockMade(), nullptr);
}

// ---- Morph control ----

class MorphControlTest : public WorldSceneTest {
protected:
    MorphFrame frames[2] = {{1, 2}, {2, 3}};
    // Two frames of kFixedOne each give a length of 2 * kFixedOne. The upper part of a position
    // picks the frame and the low 16 bits are the fraction within it.
    MorphFrameTable table{2, 2 * shell::kFixedOne, frames};
    MorphController morph{0, 0, shell::kFixedOne, &table};
};

// A step is frame time times speed in 16.16 fixed point, so 5000 at double speed moves 100 to
// 10100. Playing once pins the position at 0 or L - 1; looping wraps it, so L - 10 + 5000 becomes
// 4990. For the long step, 100 + 480000 = 480100, and taking off three lengths of 131072 leaves
// 86884. The end flags of the pinned rows share bit 0x20, those of the wrapped rows share 0x40.
TEST_F(MorphControlTest, RunsAndStopsByTheTable) {
    struct Row {
        const char* what;
        int32_t start;
        uint32_t flags;
        int32_t speed;
        int32_t frameTime;
        int32_t position;
        uint32_t endFlags;
    };
    const int32_t L = 2 * shell::kFixedOne;
    const Row rows[] = {
        {"stopped: nothing", 100, 0, shell::kFixedOne, 50000, 100, 0},
        {"forwards", 100, kMorphPlaying, shell::kFixedOne, 5000, 5100, 0},
        {"forwards at double speed", 100, kMorphPlaying, 2 * shell::kFixedOne, 5000, 10100, 0},
        {"forwards once to the end", L - 10, kMorphPlayForwardOnce, shell::kFixedOne, 5000, L - 1, 0x30},
        {"backwards once to the start", 10, kMorphPlayBackwardOnce, shell::kFixedOne, 5000, 0, 0x28},
        {"looping forwards", L - 10, kMorphPlaying, shell::kFixedOne, 5000, 4990, 0x48},
        {"looping backwards", 10, kMorphPlaying | kMorphBackwards, shell::kFixedOne, 5000, L - 4990, 0x50},
        // Steps longer than the sequence wrap by the remainder instead of leaving it.
        {"a long step forwards", 100, kMorphPlaying, 16 * shell::kFixedOne, 30000, (100 + 16 * 30000) % L,
         0x48},
        {"a long step backwards", 100, kMorphPlaying | kMorphBackwards, 16 * shell::kFixedOne, 30000,
         ((100 - 16 * 30000) % L + L) % L, 0x50},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        morph.Position = row.start;
        morph.Flags = row.flags;
        morph.Speed = row.speed;
        shell::SetFrameTimeForTesting(row.frameTime);
        UpdateMorphController(&morph);
        EXPECT_EQ(morph.Position, row.position);
        // End flags are added to the play flags and do not replace them, so the mode survives
        // reaching an end.
        EXPECT_EQ(morph.Flags, row.flags | row.endFlags);
        EXPECT_GE(morph.Position, 0);
        // L itself is out of range: it would select a frame one past the table, which is why
        // playing forwards stops at L - 1.
        EXPECT_LT(morph.Position, L);
    }
}

TEST_F(MorphControlTest, AStoppedMorphStaysPinnedAndReportsItsEndEveryFrame) {
    morph.Position = 2 * shell::kFixedOne - 1;
    PlayMorphForward(&morph, shell::kFixedOne);
    UpdateMorphController(&morph);
    EXPECT_EQ(morph.Flags, kMorphPlayForwardOnce | kMorphAtEnd | kMorphStopped);
    // Both report flags are cleared by hand, so the second update has to raise them again by
    // itself. A caller may therefore consume them each frame without losing the stopped state.
    morph.Flags &= ~(kMorphAtEnd | kMorphStopped);
    UpdateMorphController(&morph);
    EXPECT_EQ(morph.Position, 2 * shell::kFixedOne - 1);
    EXPECT_EQ(morph.Flags, kMorphPlayForwardOnce | kMorphAtEnd | kMorphStopped);
}

TEST_F(MorphControlTest, TheBlendNamesTheFramePairAndItsFraction) {
    DisplayBlock block;
    block.ObMorphCtrl = &morph;
    MorphBlend blend;
    // One whole frame plus 0x4000 selects the second pair, {2, 3}, a quarter of the way across;
    // fraction and complement add up to kFixedOne.
    morph.Position = shell::kFixedOne + 0x4000;
    GetMorphBlend(&blend, &block);
    EXPECT_EQ(blend.Fraction, 0x4000);
    EXPECT_EQ(blend.Complement, shell::kFixedOne - 0x4000);
    EXPECT_EQ(blend.ShapeA, 2);
    EXPECT_EQ(blend.ShapeB, 3);
    // A position beyond the table (a corrupted save) stays on its last pair.
    morph.Position = 40 * shell::kFixedOne;
    GetMorphBlend(&blend, &block);
    EXPECT_EQ(blend.ShapeA, 2);
    // A negative position falls back to the first pair, so no index before the table is used.
    morph.Position = -3;
    GetMorphBlend(&blend, &block);
    EXPECT_EQ(blend.ShapeA, 1);
}

// ---- The polygon walk ----

class PolygonWalkTest : public WorldSceneTest {
protected:
    void SetUp() override {
        // The base set-up comes first because the shapes are added to the world it prepares.
        WorldSceneTest::SetUp();
        // Two frames of one quadrilateral and one triangle; point 0 does not move, the others do.
        auto first = std::make_unique<TestShape>(
            std::vector<shell::Vector3>{
                {0, 0, 0}, {1000, 0, 0}, {1000, 0, 1000}, {0, 0, 1000}, {0, -1000, 0}},
            std::vector<TestShape::Polygon>{{{0, 1, 2, 3}, {0, -shell::kFixedOne, 0}, 0},
                                            {{0, 1, 4}, {0, 0, -shell::kFixedOne}, kPolygonHasTxAnim}});
        auto second = std::make_unique<TestShape>(
            std::vector<shell::Vector3>{
                {0, 0, 0}, {3000, 0, 0}, {3000, 0, 3000}, {0, 0, 3000}, {0, 0, -1000}},
            std::vector<TestShape::Polygon>{{{0, 1, 2, 3}, {0, -shell::kFixedOne, 0}, 0},
                                            {{0, 1, 4}, {0, -shell::kFixedOne, 0}, kPolygonHasTxAnim}});
        shapeA = world.AddShape(std::move(first));
        shapeB = world.AddShape(std::move(second));
        // The table holds the address of this member, so assigning to it redirects the morph
        // without rebuilding the table or the controller.
        frame = {shapeA, shapeB};
        block.ObShapeIndex = shapeA;
        block.ObMorphCtrl = &morph;
    }

    int32_t shapeA = -1, shapeB = -1;
    MorphFrame frame;
    MorphFrameTable table{1, shell::kFixedOne, &frame};
    MorphController morph{0, 0, shell::kFixedOne, &table};
    DisplayBlock block;
};

// Selecting returns the polygon count and puts the walk on polygon 0. The vertex reads follow that
// current polygon, whereas the flags are looked up by index, so polygon 1 can be queried before
// the walk gets there. Reading past the end gives zero vertices.
TEST_F(PolygonWalkTest, AWalkOverAShapeReadsEachPolygon) {
    ASSERT_EQ(SelectShapeForPolygonWalk(shapeA), 2);
    PolygonRecord p;
    ReadPolygonVertices(&p);
    EXPECT_EQ(p.VertexCount, 4);
    EXPECT_EQ(p.Vertices[2], (shell::Vector3{1000, 0, 1000}));
    ReadPolygonNormal(&p);
    EXPECT_EQ(p.Normal, (shell::Vector3{0, -shell::kFixedOne, 0}));
    EXPECT_EQ(GetPolygonFlags(1), kPolygonHasTxAnim);
    NextShapePolygon();
    ReadPolygonVertices(&p);
    EXPECT_EQ(p.VertexCount, 3);  // the fourth slot is -1
    EXPECT_EQ(p.Vertices[2], (shell::Vector3{0, -1000, 0}));
    NextShapePolygon();
    ReadPolygonVertices(&p);
    EXPECT_EQ(p.VertexCount, 0);  // the walk is over
}

TEST_F(PolygonWalkTest, TheEndsOfAMorphReadTheirFramesAndTheMiddleIsBlended) {
    PolygonRecord p;
    morph.Position = 0;
    ASSERT_EQ(SelectObjectForPolygonWalk(&block), 2);
    EXPECT_FALSE(PolygonWalkIsMorphing());
    ReadPolygonVertices(&p);
    EXPECT_EQ(p.Vertices[1], (shell::Vector3{1000, 0, 0}));

    // A one-frame morph never gets beyond 0xffff, so that fraction is taken as the second frame
    // itself; otherwise its final shape would never be shown exactly. The block's own shape index
    // still names the first shape, so the walk follows the morph.
    morph.Position = 0xffff;
    SelectObjectForPolygonWalk(&block);
    EXPECT_FALSE(PolygonWalkIsMorphing());
    ReadPolygonVertices(&p);
    EXPECT_EQ(p.Vertices[1], (shell::Vector3{3000, 0, 0}));

    morph.Position = 0x8000;
    SelectObjectForPolygonWalk(&block);
    EXPECT_TRUE(PolygonWalkIsMorphing());
    ReadPolygonVertices(&p);
    EXPECT_EQ(p.Vertices[0], (shell::Vector3{0, 0, 0}));  // identical in both frames: copied
    EXPECT_EQ(p.Vertices[1], (shell::Vector3{2000, 0, 0}));
    EXPECT_EQ(p.Vertices[2], (shell::Vector3{2000, 0, 2000}));
    // Normals that agree are the first frame's; others are made from the blended polygon.
    ReadPolygonNormal(&p);
    EXPECT_EQ(p.Normal, (shell::Vector3{0, -shell::kFixedOne, 0}));
    NextShapePolygon();
    ReadPolygonVertices(&p);
    // Halfway between (0, -1000, 0) and (0, 0, -1000). The two frames' normals differ for this
    // triangle, so neither stored one would fit the blended plane.
    EXPECT_EQ(p.Vertices[2], (shell::Vector3{0, -500, -500}));
    ReadPolygonNormal(&p);
    shell::Vector3 made;
    shell::MakeNormal(p.Vertices[0], p.Vertices[1], p.Vertices[2], made);
    EXPECT_EQ(p.Normal, made);
}

TEST_F(PolygonWalkTest, FramesFarApartBlendWithoutOverflow) {
    world.ShapeRecord(1).Points()[1] = {2000000, 0, 0};
    morph.Position = 0xc000;
    SelectObjectForPolygonWalk(&block);
    PolygonRecord p;
    ReadPolygonVertices(&p);
    // The difference of 1999000 times 0xc000 is about 98 thousand million, far beyond 32 bits, so
    // the product needs 64. Three quarters of it is 1499250, giving x = 1500250.
    EXPECT_EQ(p.Vertices[1].x, 1000 + static_cast<int32_t>((int64_t{2000000 - 1000} * 0xc000) >> 16));
}

// One point above the limit means no blending. The walk falls back to a whole frame chosen by the
// fraction: 0x3000 is below half and reads the first, 0xc000 is above and reads the second.
TEST_F(PolygonWalkTest, AShapeTooLargeForTheWorkBufferIsWalkedOnItsNearerFrame) {
    std::vector<shell::Vector3> many(kMaxMorphedPoints + 1, shell::Vector3{7, 7, 7});
    // Point 1 is (1, 2, 3) in the first shape and (9, 9, 9) in the second, so reading it shows
    // which frame was walked.
    many[1] = {1, 2, 3};
    auto big = std::make_unique<TestShape>(many, std::vector<TestShape::Polygon>{{{0, 1, 2}}});
    for (shell::Vector3& v : many) v = {9, 9, 9};
    auto bigB = std::make_unique<TestShape>(many, std::vector<TestShape::Polygon>{{{0, 1, 2}}});
    frame = {world.AddShape(std::move(big)), world.AddShape(std::move(bigB))};
    PolygonRecord p;
    morph.Position = 0x3000;
    EXPECT_EQ(SelectObjectForPolygonWalk(&block), 1);
    EXPECT_FALSE(PolygonWalkIsMorphing());
    ReadPolygonVertices(&p);
    EXPECT_EQ(p.Vertices[1], (shell::Vector3{1, 2, 3}));
    morph.Position = 0xc000;
    SelectObjectForPolygonWalk(&block);
    ReadPolygonVertices(&p);
    EXPECT_EQ(p.Vertices[1], (shell::Vector3{9, 9, 9}));
}

TEST_F(PolygonWalkTest, APolygonNamingAPointOutsideItsShapeReadsAsNoVertices) {
    // The shape has only five points, so index 40 lies outside it. The whole polygon then reads as
    // empty, and the bad normal offset reads as a zero vector. Zero vertices also mark the end of
    // a walk, so loops should go by the count returned on selection and not stop at the first
    // empty polygon.
    world.ShapeRecord(0).Polygons()[1].Vertices[2] = 40;
    world.ShapeRecord(0).Polygons()[1].NormalOffset = 300;
    SelectShapeForPolygonWalk(shapeA);
    NextShapePolygon();
    PolygonRecord p;
    ReadPolygonVertices(&p);
    EXPECT_EQ(p.VertexCount, 0);
    ReadPolygonNormal(&p);
    EXPECT_EQ(p.Normal, (shell::Vector3{}));
}

// A missing shape, an index of -1 and a null block each select an empty walk. The flags query must
// still be answerable afterwards, giving 0 and not the flags of a shape selected earlier.
TEST_F(PolygonWalkTest, NoShapeNoPolygons) {
    EXPECT_EQ(SelectShapeForPolygonWalk(998), 0);
    DisplayBlock shapeless;
    shapeless.ObShapeIndex = -1;
    EXPECT_EQ(SelectObjectForPolygonWalk(&shapeless), 0);
    EXPECT_EQ(SelectObjectForPolygonWalk(nullptr), 0);
    EXPECT_EQ(GetPolygonFlags(0), 0u);
}

}  // namespace
}  // namespace kov::world::test
