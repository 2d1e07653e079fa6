/*
 * Exercises the pool of strategy blocks and what depends on it: names, handles, destruction and
 * the carrying of players across a level change. A block moves from the free stack to the active
 * list and back, and its slot is soon reused, so handles compare names as well as addresses.
 * Destruction can be deferred by flagging a block during a frame and processing the flags later.
 * Players to be carried over are preserved, moved to the new module, and restored after the old
 * level's blocks are gone. The pools, the name counter and the preserved copies are shared state,
 * so tests that loop over cases clean up after each one.
 */
#include <set>

#include "tests/world/world_test_support.h"
#include "world/game_state.h"

namespace kov::world::test {
namespace {

using StrategyBlockPoolTest = WorldTest;

TEST_F(StrategyBlockPoolTest, AllocatesToExhaustionAndBack) {
    ASSERT_EQ(NumFreeStrategyBlocks(), kMaxStrategyBlocks);
    std::vector<StrategyBlock*> blocks;
    for (int i = 0; i < kMaxStrategyBlocks; ++i) {
        StrategyBlock* b = AllocateStrategyBlock();
        ASSERT_NE(b, nullptr) << i;
        // The free stack gives the pool's records from the last one down.
        EXPECT_EQ(StrategyBlockIndex(b), kMaxStrategyBlocks - 1 - i);
        EXPECT_EQ(b->InUse, 1);
        // The active list is in order of allocation as long as nothing has been removed, although
        // the pool slots run the other way.
        EXPECT_EQ(ActiveStrategyBlock(i), b);
        // Every record is dirtied, so whichever slot is reused at the end of the test has old
        // values that must be gone.
        b->Kind = 7;
        b->Health = 123;
        AssignNewSBName(b);
        blocks.push_back(b);
    }
    EXPECT_EQ(NumActiveStrategyBlocks(), kMaxStrategyBlocks);
    EXPECT_EQ(NumFreeStrategyBlocks(), 0);
    // Exhaustion is reported as null by both calls, so callers have to check the result.
    EXPECT_EQ(AllocateStrategyBlock(), nullptr);
    EXPECT_EQ(PopStrategyBlock(), nullptr);

    for (StrategyBlock* b : blocks) ASSERT_EQ(DeallocateStrategyBlock(b), 0);
    EXPECT_EQ(NumActiveStrategyBlocks(), 0);
    EXPECT_EQ(NumFreeStrategyBlocks(), kMaxStrategyBlocks);
    // A second release and a null release change nothing.
    EXPECT_EQ(DeallocateStrategyBlock(blocks[0]), -1);
    EXPECT_EQ(DeallocateStrategyBlock(nullptr), -1);
    EXPECT_EQ(NumFreeStrategyBlocks(), kMaxStrategyBlocks);

    // Reused records come back whole zeroed.
    StrategyBlock* again = AllocateStrategyBlock();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Kind, 0);
    EXPECT_EQ(again->Health, 0);
    EXPECT_TRUE(again->Name.IsNull());
    EXPECT_EQ(again->InUse, 1);
}

TEST_F(StrategyBlockPoolTest, RemovalMovesTheLastEntryIntoTheHole) {
    StrategyBlock* b[4];
    for (auto*& p : b) p = AllocateStrategyBlock();
    // The list is b0, b1, b2, b3. Removing b1 puts b3 at index 1 and leaves b2 at index 2. A loop
    // that removes blocks while counting upward would therefore step past the one that was moved.
    ASSERT_EQ(DeallocateStrategyBlock(b[1]), 0);
    ASSERT_EQ(NumActiveStrategyBlocks(), 3);
    EXPECT_EQ(ActiveStrategyBlock(0), b[0]);
    EXPECT_EQ(ActiveStrategyBlock(1), b[3]);
    EXPECT_EQ(ActiveStrategyBlock(2), b[2]);
    EXPECT_EQ(ActiveStrategyBlock(3), nullptr);
    EXPECT_EQ(b[1]->InUse, 0);
}

TEST_F(StrategyBlockPoolTest, ResetClearsExactlyItsFields) {
    StrategyBlock* b = AllocateStrategyBlock();
    DYNBLOCK* dyn = AllocateDynamicsBlock(0);
    // Only its address matters: it gives the pointer fields something that is not null. The test
    // compares these pointers and does not follow them.
    int data = 0;
    Module owner;
    b->Kind = 9;
    b->BehaviourData = &data;
    b->DisplayPtr = reinterpret_cast<DisplayBlock*>(&data);
    b->DynPtr = dyn;
    b->BehaviourWord1 = 11;
    b->Health = 12;
    b->Armour = 13;
    b->BehaviourWord2 = 14;
    b->DamageFlags = 0xFFFFFFFFu;
    b->Flags = 0xFFFFFFFFu;
    AssignNewSBName(b);
    const SBName name = b->Name;
    b->OwnerModule = &owner;
    b->SourceMapBlock = reinterpret_cast<MapBlock*>(&data);
    b->MorphCtrl = &data;
    b->NearFarManaged = 1;
    b->ContainingModule = &owner;
    b->ShapeIndex = 40;
    b->ObjectName = "door";

    ResetStrategyBlock(b);
    EXPECT_EQ(b->Kind, 0);
    EXPECT_EQ(b->BehaviourData, nullptr);
    EXPECT_EQ(b->DisplayPtr, nullptr);
    // The dynamics block stays attached after a reset, so it is still the caller's to release, as
    // the last line of the test does.
    EXPECT_EQ(b->DynPtr, dyn);
    EXPECT_EQ(b->BehaviourWord1, 0);
    EXPECT_EQ(b->Health, 0);
    EXPECT_EQ(b->Armour, 0);
    EXPECT_EQ(b->BehaviourWord2, 14);
    // The mask cleared is 0x9F, that is bits 0 to 4 and bit 7.
    EXPECT_EQ(b->DamageFlags, 0xFFFFFF60u);  // bits 5, 6 and 8-31 kept
    EXPECT_EQ(b->Flags, 0xFFFFFFC0u);        // bits 0-5 cleared
    // A reset also leaves the name alone, so a lookup by that name can still find the block.
    EXPECT_EQ(b->Name, name);
    EXPECT_EQ(b->OwnerModule, nullptr);
    EXPECT_EQ(b->SourceMapBlock, nullptr);
    EXPECT_EQ(b->MorphCtrl, nullptr);
    EXPECT_EQ(b->NearFarManaged, 0);
    EXPECT_EQ(b->ContainingModule, nullptr);
    EXPECT_EQ(b->ShapeIndex, 0);
    EXPECT_EQ(b->ObjectName, nullptr);
    // A reset clears fields but does not release the slot; the block is still allocated.
    EXPECT_EQ(b->InUse, 1);
    DeallocateDynamicsBlock(dyn);
}

TEST_F(StrategyBlockPoolTest, BoundBlocksLinkToOwnerAndDisplayBlock) {
    MapBlock map;
    Module owner;
    DisplayBlock* display = AllocateDisplayBlock();
    StrategyBlock* withDisplay = CreateBoundStrategyBlock(&owner, &map, display);
    ASSERT_NE(withDisplay, nullptr);
    EXPECT_EQ(owner.BoundBlock, withDisplay);
    EXPECT_EQ(withDisplay->OwnerModule, &owner);
    EXPECT_EQ(withDisplay->SourceMapBlock, &map);
    EXPECT_EQ(withDisplay->DisplayPtr, display);
    // The link has to be set on both sides, as code that starts from the display block reaches the
    // strategy block through SBptr.
    EXPECT_EQ(display->SBptr, withDisplay);
    EXPECT_EQ(withDisplay->Flags & kSBModuleBound, 0u);

    StrategyBlock* bare = CreateBoundStrategyBlock(nullptr, &map, nullptr);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->OwnerModule, nullptr);
    EXPECT_EQ(bare->DisplayPtr, nullptr);
    // The flag is set here, where there is neither an owner nor a display block, and clear above,
    // where both were given. The test does not try one without the other.
    EXPECT_EQ(bare->Flags & kSBModuleBound, kSBModuleBound);
}

using SBNameTest = WorldTest;

TEST_F(SBNameTest, GeneratedNamesCarryCounterAndOwner) {
    struct Row {
        int32_t networkMode;
        bool slotHook;
        uint8_t owner;
    };
    // The owner byte is 1 in single player and 10 plus the player's slot otherwise, so slot 3
    // gives 13. With no hook the slot counts as -1, which gives 9.
    const Row rows[] = {
        {world::kNetworkModeSinglePlayer, true, 1},
        {world::kNetworkModeHost, true, 13},    // slot 3
        {world::kNetworkModeClient, true, 13},
        {world::kNetworkModeHost, false, 9},     // no player slot known: 10 + -1
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.networkMode);
        world::GameState().NetworkMode = row.networkMode;
        StrategyBlockNetHooks net;
        if (row.slotHook) net.findLocalPlayerSlot = [] { return int32_t{3}; };
        // Registering replaces the hooks of the row before. The last row depends on this: with the
        // old hook still in place it would get 13 and not 9.
        RegisterStrategyBlockNetHooks(net);
        SetSBNameCounter(0x12344);
        StrategyBlock* b = AllocateStrategyBlock();
        b->Name.bytes[0] = 0xAA;  // bytes 0-3 stay as the block has them
        AssignNewSBName(b);
        // The counter is stepped before it is used, so 0x12344 becomes 0x12345 and goes into bytes
        // 4 to 6 low byte first: 0x45, 0x23, 0x01. Byte 7 is the owner.
        const uint8_t expected[8] = {0xAA, 0, 0, 0, 0x45, 0x23, 0x01, row.owner};
        for (int i = 0; i < 8; ++i) EXPECT_EQ(b->Name.bytes[i], expected[i]) << i;
        EXPECT_EQ(SBNameCounter(), 0x12345u);
        DeallocateStrategyBlock(b);
    }
}

TEST_F(SBNameTest, CounterWrapsToOneNeverZero) {
    StrategyBlock* b = AllocateStrategyBlock();
    // One step below the limit, so the first name uses the largest counter and the second wraps.
    // The wrap goes to 1 and must not carry into byte 7, which still holds the single-player
    // owner.
    SetSBNameCounter(kMaxSBNameCounter - 1);
    AssignNewSBName(b);
    EXPECT_EQ(SBNameCounter(), kMaxSBNameCounter);
    EXPECT_EQ(b->Name.bytes[4], 0xFF);
    EXPECT_EQ(b->Name.bytes[6], 0xFF);
    AssignNewSBName(b);
    EXPECT_EQ(SBNameCounter(), 1u);
    EXPECT_EQ(b->Name.bytes[4], 1);
    EXPECT_EQ(b->Name.bytes[5], 0);
    EXPECT_EQ(b->Name.bytes[6], 0);
    EXPECT_EQ(b->Name.bytes[7], 1);
}

TEST_F(SBNameTest, FindByNameSkipsTheNullNameAndSearchesFromTheEnd) {
    // This block is active and has the null name, so a plain comparison would match it. The lookup
    // has to refuse the null name before it searches.
    StrategyBlock* unnamed = AllocateStrategyBlock();
    ASSERT_TRUE(unnamed->Name.IsNull());
    const SBName null{};
    EXPECT_EQ(FindStrategyBlockByName(&null), nullptr);
    EXPECT_EQ(FindStrategyBlockByName(nullptr), nullptr);

    const SBName shared = SBName::FromHalves(0x1234, 0x5678);
    StrategyBlock* first = AllocateStrategyBlock();
    StrategyBlock* second = AllocateStrategyBlock();
    first->Name = shared;
    second->Name = shared;
    // Names are not forced to be unique. With a duplicate the later entry in the active list wins,
    // and the earlier one is found once that is gone.
    EXPECT_EQ(FindStrategyBlockByName(&shared), second);
    DeallocateStrategyBlock(second);
    EXPECT_EQ(FindStrategyBlockByName(&shared), first);
    // Differs from the shared name by one in the second half only, so both halves have to be
    // compared.
    const SBName other = SBName::FromHalves(0x1234, 0x5679);
    EXPECT_EQ(FindStrategyBlockByName(&other), nullptr);
}

TEST_F(SBNameTest, HandlesFailOnceTheSlotIsReused) {
    StrategyBlock* b = MakeBlock(20);
    SBHandle handle;
    // The handle records the block's address together with its name at this moment, and is valid
    // only while the block still carries that name.
    SetSBHandle(&handle, b);
    EXPECT_EQ(IsSBHandleValid(&handle), 1);
    EXPECT_EQ(GetSBFromHandle(&handle), b);

    ASSERT_EQ(DestroyStrategyBlock(b), 0);
    // Freed: the name is cleared, so the handle fails even before reuse.
    EXPECT_EQ(IsSBHandleValid(&handle), 0);
    StrategyBlock* reused = MakeBlock(21);
    ASSERT_EQ(reused, b);  // the top of the free stack is the slot just freed
    // The address matches again, but the new block was given another name, so the old handle must
    // not reach it.
    EXPECT_EQ(IsSBHandleValid(&handle), 0);
    EXPECT_EQ(GetSBFromHandle(&handle), nullptr);

    SBHandle fresh;
    SetSBHandle(&fresh, reused);
    EXPECT_EQ(GetSBFromHandle(&fresh), reused);
    // Setting a handle to null clears the name too, so nothing of the former target is left in it.
    SetSBHandle(&fresh, nullptr);
    EXPECT_EQ(fresh.Block, nullptr);
    EXPECT_TRUE(fresh.Name.IsNull());

    // A handle to a block with the null name is never valid.
    StrategyBlock* unnamed = MakeBlock(21, false);
    // Here the stored name and the block's name are equal, both null, so equality alone is not
    // enough for a valid handle.
    SetSBHandle(&fresh, unnamed);
    EXPECT_EQ(IsSBHandleValid(&fresh), 0);
    ClearSBHandle(&fresh);
    EXPECT_EQ(IsSBHandleValid(&fresh), 0);
    EXPECT_EQ(IsSBHandleValid(nullptr), 0);
}

using DestructionTest = WorldTest;

TEST_F(DestructionTest, LevelBlocksKeepTheirSlotAndNameUntilDestroyAll) {
    StrategyBlock* level = MakeBlock(39);
    level->Flags |= kSBLevelBlock;
    const SBName name = level->Name;
    // Taken after the allocation, so an unchanged count later means that the slot was not given
    // back.
    const int32_t freeBefore = NumFreeStrategyBlocks();
    ASSERT_EQ(DestroyStrategyBlock(level), 0);
    // The block is now in neither count: no longer active, but not free either. The slot stays out
    // of use until all blocks are destroyed, which keeps its name from being lost to a new block.
    EXPECT_EQ(NumFreeStrategyBlocks(), freeBefore);
    EXPECT_EQ(NumActiveStrategyBlocks(), 0);
    EXPECT_EQ(level->Name, name);
    EXPECT_EQ(level->Flags & kSBDestroyedButKept, kSBDestroyedButKept);
    EXPECT_EQ(FindStrategyBlockByName(&name), nullptr);  // not active any more

    DestroyAllStrategyBlocks();
    EXPECT_EQ(NumFreeStrategyBlocks(), kMaxStrategyBlocks);
    EXPECT_EQ(level->Flags & (kSBLevelBlock | kSBDestroyedButKept), 0u);
    EXPECT_TRUE(level->Name.IsNull());
}

// Blocks flagged during a pass over all blocks die once each at the fixed point, wherever they are.
TEST_F(DestructionTest, FlaggedDuringThePassDieOnceAtTheFixedPoint) {
    // The numbers are positions in the active list. Because removal moves the last entry into the
    // hole, the last position and neighbouring pairs matter most. With {0, 5}, removing the first
    // block brings the sixth to position 0, and a pass that went straight on to position 1 would
    // miss it.
    const std::vector<std::vector<int>> cases = {{0}, {5}, {0, 5}, {4, 5}, {0, 1}, {2, 3}, {0, 1, 2, 3, 4, 5}, {1, 3, 5}};
    RegisterProbe(66);
    for (const auto& flagged : cases) {
        SCOPED_TRACE(::testing::PrintToString(flagged));
        Probe() = ProbeLog{};
        std::vector<StrategyBlock*> blocks;
        for (int i = 0; i < 6; ++i) blocks.push_back(MakeBlock(66));
        // Static so that the hook can use it without a capture. It therefore survives from one
        // case to the next and has to be cleared.
        static std::set<int32_t> toFlag;
        toFlag.clear();
        // Pool indices are stored and not list positions, since positions change as blocks are
        // removed.
        for (int i : flagged) toFlag.insert(IndexOf(blocks[i]));
        // Each block flags itself from its per-frame hook; the destruction comes later.
        Probe().onFrame = [](StrategyBlock* b) {
            if (toFlag.count(IndexOf(b))) FlagStrategyBlockForDestruction(b);
        };
        RunAllBehaviours();
        // Flagging removes nothing by itself; all six are still active after the frame.
        EXPECT_EQ(NumActiveStrategyBlocks(), 6);
        // Drops the calls logged during the frame, so that only those made by the processing are
        // counted.
        Probe().calls.clear();
        ProcessFlaggedStrategyBlocks();

        // A multiset keeps repeats, so a block torn down twice would show up as an extra entry.
        std::multiset<int32_t> tornDown;
        for (const ProbeCall& c : Probe().calls)
            if (c.hook == "tearDown") tornDown.insert(c.block);
        EXPECT_EQ(tornDown, std::multiset<int32_t>(toFlag.begin(), toFlag.end()));
        EXPECT_EQ(NumActiveStrategyBlocks(), 6 - static_cast<int32_t>(flagged.size()));
        for (int32_t i = 0; i < NumActiveStrategyBlocks(); ++i)
            EXPECT_EQ(toFlag.count(IndexOf(ActiveStrategyBlock(i))), 0u);
        DestroyAllStrategyBlocks();
    }
}

TEST_F(DestructionTest, PendingGibbingIsCarriedOutAndCleared) {
    struct Row {
        int32_t kind;
        int32_t value;
        const char* call;  // null: nothing
        bool toPeers;
    };
    // The sign picks the action: below zero the sections' health is zeroed, above zero sections
    // are detached, and zero does nothing. Of these kinds only 57 passes the value on to the
    // peers, even though the network mode is host for every row.
    const Row rows[] = {
        {57, -32768, "ZeroSectionHealthAtRandom", true},
        {57, 40000, "DetachSectionsAtRandom", true},
        {57, 0, nullptr, false},
        {4, 1000, "DetachSectionsAtRandom", false},
        {72, -5, "ZeroSectionHealthAtRandom", false},
        {23, 7, "DetachSectionsAtRandom", false},
        {5, 7, nullptr, false},  // a kind without a pending value is left alone
    };
    static int32_t peerValue;
    static int32_t peerSeed;
    StrategyBlockNetHooks net;
    net.addGibbingMessage = [](StrategyBlock*, int32_t value, int32_t seed) {
        peerValue = value;
        peerSeed = seed;
    };
    RegisterStrategyBlockNetHooks(net);
    world::GameState().NetworkMode = world::kNetworkModeHost;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        SCOPED_TRACE(row.value);
        RegisterProbe(row.kind);
        StrategyBlock* b = MakeBlock(row.kind);
        int32_t data = row.kind;
        // Points at a local of this loop pass, so it is taken out again before the block is
        // released and must not outlast the pass.
        b->BehaviourData = &data;
        Probe().pendingGibbing = row.value;
        // No row has the value -1, so finding it afterwards means that no message was sent.
        peerValue = peerSeed = -1;
        shell::EnableServiceCallLog(true);
        ProcessFlaggedStrategyBlocks();
        std::vector<std::string> expected;
        if (row.call) expected.push_back(row.call);
        EXPECT_EQ(shell::TakeServiceCalls(), expected);
        shell::EnableServiceCallLog(false);
        const bool hasValue = GetBehaviourKindRules(row.kind).hasPendingGibbing;
        // The pending value is used up once carried out, so a second pass would not repeat it.
        // Kind 5 has no such value in its rules, and its 7 must survive.
        EXPECT_EQ(Probe().pendingGibbing, hasValue ? 0 : row.value);
        if (row.toPeers) {
            EXPECT_EQ(peerValue, row.value);
            // The seed reseeds the second generator, so the peers replay the same break-up.
            const int next = shell::SeededFastRandom();
            shell::SetSeededFastRandom(peerSeed);
            EXPECT_EQ(shell::SeededFastRandom(), next);
        } else {
            EXPECT_EQ(peerValue, -1);
        }
        b->BehaviourData = nullptr;
        DeallocateStrategyBlock(b);
    }
}

using PreservedBlocksTest = WorldTest;

// Two modules of equal size in different places. The bounds are relative to the position, so the
// old lift spans 500 to 1500 in x, 1500 to 2500 in y and 2500 to 3500 in z. The extents are set
// before the copy so that the new lift gets them too.
struct LiftModules {
    Module oldLift;
    Module newLift;
    LiftModules() {
        oldLift.Position = {1000, 2000, 3000};
        oldLift.MaxX = 500, oldLift.MinX = -500, oldLift.MaxY = 500, oldLift.MinY = -500;
        oldLift.MaxZ = 500, oldLift.MinZ = -500;
        newLift = oldLift;
        newLift.Position = {-4000, 0, 8000};
    }
};

// The block has no name and no display block; tests that need either add it themselves. Kind 1
// together with a dynamics block is what makes it a candidate for preserving.
StrategyBlock* MakePlayerAt(const shell::Vector3& p) {
    StrategyBlock* b = AllocateStrategyBlock();
    b->Kind = 1;
    b->DynPtr = AllocateDynamicsBlock(0);
    b->DynPtr->Position = p;
    return b;
}

TEST_F(PreservedBlocksTest, KeepsPlayersStrictlyInsideTheModuleUpToTwenty) {
    LiftModules lift;
    MakePlayerAt({1499, 2000, 3000});  // inside
    MakePlayerAt({1500, 2000, 3000});  // on the face: outside
    MakePlayerAt({1000, 1501, 3000});  // just inside the bottom face
    MakePlayerAt({1000, 2000, 2500});  // on the face: outside
    // It stands in the middle of the lift, so only its kind can keep it out.
    StrategyBlock* npc = MakeBlock(4);
    npc->DynPtr = AllocateDynamicsBlock(0);
    npc->DynPtr->Position = {1000, 2000, 3000};
    // A player without a dynamics block has no position to test, so it has to be skipped and not
    // followed through a null pointer.
    StrategyBlock* noDyn = AllocateStrategyBlock();
    noDyn->Kind = 1;
    PreservePlayerBlocksInModule(&lift.oldLift);
    EXPECT_EQ(NumPreservedBlocks(), 2);

    ClearPreservedBlocks();
    EXPECT_EQ(NumPreservedBlocks(), 0);
    // Together with the two players from above, more blocks qualify than there is room for. The
    // surplus is left out and nothing is written past the limit.
    for (int i = 0; i < 25; ++i) MakePlayerAt({1000, 2000, 3000});
    PreservePlayerBlocksInModule(&lift.oldLift);
    EXPECT_EQ(NumPreservedBlocks(), kMaxPreservedBlocks);
}

TEST_F(PreservedBlocksTest, DestroyingAKeptPlayerLeavesItsDisplayAndDynamicsBlocks) {
    LiftModules lift;
    StrategyBlock* player = MakePlayerAt({1000, 2000, 3000});
    player->DisplayPtr = AllocateDisplayBlock();
    player->DisplayPtr->SBptr = player;
    StrategyBlock* other = MakePlayerAt({0, 0, 0});  // outside the lift
    // The first player still has the null name, so this name sets the two apart.
    other->Name = SBName::FromHalves(1, 2);
    EXPECT_EQ(IsPreservedBlock(player), 0);  // nothing kept yet
    PreservePlayerBlocksInModule(&lift.oldLift);
    ASSERT_EQ(NumPreservedBlocks(), 1);
    EXPECT_EQ(IsPreservedBlock(player), 1);
    EXPECT_EQ(IsPreservedBlock(other), 0);

    RegisterProbe(1);
    const int32_t displays = NumActiveDisplayBlocks();
    const int32_t dynamicsFree = NumFreeDynamicsBlocks();
    ASSERT_EQ(DestroyStrategyBlock(player), 0);
    // The preserved copy goes on using these two blocks, so destroying the original must not give
    // them back to their pools.
    EXPECT_EQ(NumActiveDisplayBlocks(), displays);
    EXPECT_EQ(NumFreeDynamicsBlocks(), dynamicsFree);
    EXPECT_TRUE(Probe().calls.empty());  // no tear-down
    ASSERT_EQ(DestroyStrategyBlock(other), 0);
    // The player outside the lift is destroyed in the usual way, and its dynamics block returns to
    // the pool.
    EXPECT_EQ(NumFreeDynamicsBlocks(), dynamicsFree + 1);
}

TEST_F(PreservedBlocksTest, MovesByQuarterTurns) {
    struct Row {
        int32_t quarterTurns;
        shell::Vector3 position;
        shell::Matrix3 orientation;
    };
    const shell::Matrix3 none{65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
    // Rows (cos, 0, -sin), (0, 1, 0), (sin, 0, cos) from the tables, whose quarter-turn sine is 65535
    // and three-quarter-turn cosine -1.
    const shell::Matrix3 quarter{0, 0, -65535, 0, 65536, 0, 65535, 0, 0};
    const shell::Matrix3 half{-65536, 0, 0, 0, 65536, 0, 0, 0, -65536};
    const shell::Matrix3 threeQuarters{-1, 0, 65536, 0, 65536, 0, -65536, 0, -1};
    // The offset (100, 50, 200) from the old lift, turned about the vertical axis as v * M; the
    // products round toward minus infinity.
    const Row rows[] = {
        {0, {-3900, 50, 8200}, none},           {4, {-3900, 50, 8200}, none},
        {1, {-3801, 50, 7900}, quarter},     {-3, {-3801, 50, 7900}, quarter},
        {2, {-4100, 50, 7800}, half},        {-2, {-4100, 50, 7800}, half},
        {3, {-4201, 50, 8099}, threeQuarters}, {-1, {-4201, 50, 8099}, threeQuarters},
    };
    // For one quarter turn, x is 200 * 65535 / 65536, rounded down to 199, and -4000 + 199 =
    // -3801. For z, 100 * -65535 / 65536 rounds down to -100, and 8000 - 100 = 7900. Turns count
    // modulo four, so -3 gives the same as 1, and 4 the same as 0.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quarterTurns);
        LiftModules lift;
        ClearPreservedBlocks();
        StrategyBlock* player = MakePlayerAt({1100, 2050, 3200});
        const shell::Matrix3 identity{65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
        player->DynPtr->OrientMat = identity;
        PreservePlayerBlocksInModule(&lift.oldLift);
        ASSERT_EQ(NumPreservedBlocks(), 1);
        MovePreservedBlocksToModule(&lift.newLift, &lift.oldLift, row.quarterTurns);
        const DYNBLOCK* dyn = PreservedBlock(0)->DynPtr;
        EXPECT_EQ(dyn->Position, row.position);
        shell::Vector3 rotated = row.position;
        // SubtractVector takes its first argument away from its second in place, so this leaves
        // the turned offset from the new lift.
        shell::SubtractVector(lift.newLift.Position, rotated);
        shell::Vector3 previous = lift.oldLift.Position;
        shell::SubtractVector(rotated, previous);
        EXPECT_EQ(dyn->PrevPosition, previous);
        EXPECT_EQ(dyn->OrientMat, row.orientation);
        shell::EulerAngles expected;
        shell::MatrixToEuler(row.orientation, expected);
        EXPECT_EQ(dyn->OrientEuler, expected);
        // The player has to go before the next row, or the next call to preserve would find two
        // players in the lift and not one.
        DeallocateDynamicsBlock(player->DynPtr);
        DeallocateStrategyBlock(player);
    }
}

TEST_F(PreservedBlocksTest, RestoreBindsToTheNewPlayerDisplayBlock) {
    LiftModules lift;
    StrategyBlock* player = MakePlayerAt({1000, 2000, 3000});
    player->DisplayPtr = AllocateDisplayBlock();
    DYNBLOCK* dyn = player->DynPtr;
    // All the motion fields start out nonzero, so the zeros expected after the restore must come
    // from the restore itself.
    dyn->LinVelocity = {1, 2, 3};
    dyn->LinImpulse = {4, 5, 6};
    dyn->AngularVelocity = {7, 8, 9};
    dyn->Reserved[1] = 10;
    dyn->OrientEuler = {0, 1024, 0};
    dyn->OrientMat = {0, 0, -65536, 0, 65536, 0, 65536, 0, 0};
    player->ContainingModule = &lift.oldLift;
    PreservePlayerBlocksInModule(&lift.oldLift);
    // The copy keeps nothing of the old level's modules, which go with it.
    EXPECT_EQ(PreservedBlock(0)->ContainingModule, nullptr);
    // The player stands at the old lift's centre and there is no turn, so it lands exactly on the
    // new lift's position, (-4000, 0, 8000).
    MovePreservedBlocksToModule(&lift.newLift, &lift.oldLift, 0);
    // The level change tears the old level down and the new level makes a new player display block.
    DestroyAllStrategyBlocks();
    // The order matters: the pool is set up afresh first, then the new display block is taken from
    // it and made the player's, and only then can the restore bind to it.
    InitialiseDisplayBlockPool();
    DisplayBlock* newDisplay = AllocateDisplayBlock();
    SetPlayerDisplayBlock(newDisplay);

    RestorePreservedBlocks();
    ASSERT_EQ(NumActiveStrategyBlocks(), 1);
    StrategyBlock* restored = ActiveStrategyBlock(0);
    EXPECT_EQ(restored->Kind, 1);
    // The dynamics block is the same one as before the level change; only the strategy block and
    // the display block are new.
    EXPECT_EQ(restored->DynPtr, dyn);
    EXPECT_EQ(restored->DisplayPtr, newDisplay);
    EXPECT_EQ(restored->ContainingModule, &lift.newLift);
    EXPECT_EQ(newDisplay->SBptr, restored);
    EXPECT_EQ(newDisplay->ObWorld, (shell::Vector3{-4000, 0, 8000}));
    EXPECT_EQ(newDisplay->ObMatrix, dyn->OrientMat);
    EXPECT_EQ(newDisplay->ObAngles, dyn->OrientEuler);
    EXPECT_EQ(dyn->LinVelocity, shell::Vector3{});
    EXPECT_EQ(dyn->LinImpulse, shell::Vector3{});
    EXPECT_EQ(dyn->AngularVelocity, shell::EulerAngles{});
    EXPECT_EQ(dyn->Reserved[1], 0);
    // The previous pose is made equal to the current one, so the change of place does not look
    // like movement over one frame.
    EXPECT_EQ(dyn->PrevPosition, dyn->Position);
    EXPECT_EQ(dyn->PrevOrientMat, dyn->OrientMat);
    EXPECT_EQ(dyn->PrevOrientEuler, dyn->OrientEuler);
}

TEST_F(PreservedBlocksTest, RestoreIntoAFullPoolDropsTheCopies) {
    LiftModules lift;
    MakePlayerAt({1000, 2000, 3000});
    MakePlayerAt({1001, 2000, 3000});
    PreservePlayerBlocksInModule(&lift.oldLift);
    ASSERT_EQ(NumPreservedBlocks(), 2);
    // Takes every slot that is left. The two players hold theirs as well, so the restore has none
    // to use.
    while (AllocateStrategyBlock() != nullptr) {
    }
    RestorePreservedBlocks();
    // A restore without free slots must leave the active blocks as they are; the two copies do not
    // push anything out.
    EXPECT_EQ(NumActiveStrategyBlocks(), kMaxStrategyBlocks);
}

}  // namespace
}  // namespace kov::world::test
