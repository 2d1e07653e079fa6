/*
 * Exercises three kinds of world object, made through the behaviour dispatch in a small world
 * built in memory: proximity doors (kind 12), animated-texture objects (15) and usable objects
 * (22). A fixture builds one module, calls Finish so that its reference can be looked up, and
 * fills a set-up record, which a test may change before it creates the block. Door tests then step
 * the block by 0.125 s frames and read the data record, the morph, the module's flags and the
 * sounds recorded. Actors placed by hand decide whether a door opens. Save tests compare the
 * stream word by word and load it back into the same block.
 */
#include "shell/core/bytes.h"
#include "tests/world/world_builder.h"
#include "world/save_game.h"
#include "world/game_state.h"

namespace kov::world::test {
namespace {

// A door module on its own, with the player somewhere; nothing is drawn unless a test looks at it.
class ProximityDoorTest : public WorldSceneTest {
protected:
    // Finish has to come before any door is made, because the door finds its module by reference
    // in the list that Finish installs. The pointer kept in module stays valid afterwards, since
    // the world holds its modules in a deque.
    void SetUp() override {
        WorldSceneTest::SetUp();
        module = world.AddModule({0, 0, 0}, 500, 1000, 500);
        world.Finish();
        setup.ModuleName = module->Reference;
        // Both ends of the morph are the same shape, so the module's look never matters here; the
        // morph's position and timing still run as for a real door.
        setup.ClosedShape = setup.OpenShape = module->MapBlockPtr->ShapeIndex;
        setup.Name.bytes[0] = 'D';
        // A speed of two sequence lengths per second moves a drawn door by a quarter of its
        // sequence in a 0.125 s frame, so a full movement takes four frames.
        setup.OpeningSpeed = setup.ClosingSpeed = 2 * shell::kFixedOne;
        // At 20000 along z the player is outside the reach of both zone tests, so a door stays
        // closed until a test moves the player or adds another actor.
        player = TestWorld::AddActor(1, {0, 0, 20000});
    }
    // Reads setup as it is at the time of the call, so changes made afterwards do not reach the
    // door. The door pointer is the block's own data and must not be used once the block is
    // destroyed.
    StrategyBlock* MakeDoor() {
        StrategyBlock* block = TestWorld::Create(12, &setup);
        door = static_cast<ProximityDoorData*>(block->BehaviourData);
        return block;
    }
    // Runs frames of the door alone; the module drawn or not as asked.
    void Run(StrategyBlock* block, int frames) {
        for (int f = 0; f < frames; ++f) RunBehaviour(block);
    }
    // Gives the module a display block, which switches the door from its undrawn to its drawn
    // behaviour. Run does not update visibility, so the module stays drawn for the rest of the
    // test.
    void Draw() { CreateModuleDisplayBlock(module); }

    Module* module = nullptr;
    ProximityDoorSetup setup;
    ProximityDoorData* door = nullptr;
    StrategyBlock* player = nullptr;
};

TEST_F(ProximityDoorTest, CreationBindsTheDoorToItsModuleClosed) {
    setup.HasExtraFrames = 1;
    setup.ExtraWords[0] = 11;
    setup.ExtraWords[1] = 12;
    setup.Locked = 1;
    StrategyBlock* block = MakeDoor();
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->Kind, 12);
    EXPECT_EQ(door->State, kDoorClosed);
    EXPECT_EQ(door->Locked, 1);
    EXPECT_EQ(door->ExtraWords[1], 12);
    EXPECT_EQ(door->SoundHandle, sound::kNoSound);
    EXPECT_EQ(block->Name, setup.Name);
    EXPECT_EQ(GetModuleBoundBlock(module), block);
    EXPECT_EQ(block->SourceMapBlock, module->MapBlockPtr);
    EXPECT_TRUE(block->Flags & kSBModuleBound);
    EXPECT_FALSE(module->Flags & kModuleDoorOpen);  // the dispatch closes it again
    // The block and the door data point to one morph controller, and the module's map block points
    // to that controller's header. Tear-down therefore has to clear the map block's pointer as
    // well as free the records.
    ASSERT_EQ(block->MorphCtrl, door->Morph);
    EXPECT_EQ(door->Morph->Flags, kMorphPlayForwardOnce);
    EXPECT_EQ(door->Morph->Speed, kDoorUndrawnSpeed);
    ASSERT_EQ(module->MapBlockPtr->MorphHeader, door->Morph->Header);
    EXPECT_EQ(door->Morph->Header->Word0, 1);
    EXPECT_EQ(door->Morph->Header->SequenceLength, shell::kFixedOne);
    EXPECT_EQ(door->Morph->Header->Frames->StartShape, setup.ClosedShape);
    // Drawn, its module's block carries the door's morph.
    Draw();
    EXPECT_EQ(block->DisplayPtr, module->DisplayPtr);
    EXPECT_EQ(module->DisplayPtr->ObMorphCtrl, door->Morph);
}

TEST_F(ProximityDoorTest, ADoorWithoutItsModuleStaysInert) {
    // No module in this world has this reference, so the lookup fails, yet the door still gets its
    // data and its morph.
    setup.ModuleName = ModuleReference::FromNumber(12345);
    StrategyBlock* block = MakeDoor();
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(block->OwnerModule, nullptr);
    door->Flags |= kDoorOpenRequest;
    const MorphController before = *door->Morph;
    Run(block, 10);
    EXPECT_EQ(door->State, kDoorClosed);
    // The request is still set after ten frames, which shows that the per-frame code leaves before
    // it reads requests when there is no owner module.
    EXPECT_EQ(door->Flags, kDoorOpenRequest);
    EXPECT_EQ(door->Morph->Position, before.Position);
    EXPECT_EQ(GetBehaviourState(block), 0);
    DestroyStrategyBlock(block);  // and goes without touching a module
}

// With no display block on the module, the door ignores the set-up's speeds and is driven by the
// request flag, not by an actor standing near.
TEST_F(ProximityDoorTest, AnUndrawnDoorMovesAtSixteenSilentlyAndHoldsAnOpenRequestFourSeconds) {
    StrategyBlock* block = MakeDoor();
    Run(block, 1);
    door->Flags |= kDoorOpenRequest;
    Run(block, 1);
    EXPECT_EQ(door->State, kDoorOpening);
    EXPECT_EQ(door->Morph->Speed, kDoorUndrawnSpeed);
    EXPECT_TRUE(module->Flags & kModuleDoorOpen);
    // At a speed of 16, one 0.125 s frame covers two whole sequence lengths, so the frame after
    // the door starts moving already ends the movement.
    Run(block, 1);
    EXPECT_EQ(door->State, kDoorOpen);
    EXPECT_EQ(GetBehaviourState(block), 1);
    // 4 s are 32 frames of 0.125 s; the door starts closing in the frame the timer runs out.
    Run(block, 31);
    EXPECT_EQ(door->State, kDoorOpen);
    Run(block, 1);
    EXPECT_EQ(door->State, kDoorClosing);
    Run(block, 1);
    EXPECT_EQ(door->State, kDoorClosed);
    EXPECT_FALSE(module->Flags & kModuleDoorOpen);
    EXPECT_TRUE(sound::TakeSoundsPlayedForTesting().empty());
}

TEST_F(ProximityDoorTest, ALockedDoorNeverOpensUntilItIsTurnedOn) {
    setup.Locked = 1;
    StrategyBlock* block = MakeDoor();
    Draw();
    // The player stands at the module's centre, which would open an unlocked door, so the lock
    // alone keeps it closed.
    TestWorld::MoveActor(player, {0, 0, 0});
    Run(block, 10);
    EXPECT_EQ(door->State, kDoorClosed);
    // A request for state 1 unlocks the door and does not itself move it. It opens in the next
    // frame because the player is still there; a request for state 0 locks it again.
    RequestBehaviourState(block, 1, nullptr);
    EXPECT_EQ(door->Locked, 0);
    Run(block, 1);
    EXPECT_EQ(door->State, kDoorOpening);
    RequestBehaviourState(block, 0, nullptr);
    EXPECT_EQ(door->Locked, 1);
}

TEST_F(ProximityDoorTest, WhoOpensDoors) {
    StrategyBlock* block = MakeDoor();
    Draw();
    // Takes the fixture's player well out of range, so that each row is decided by its own actor.
    TestWorld::MoveActor(player, {0, 0, 30000});
    struct Row {
        int32_t kind;
        shell::Vector3 at;
        bool opens;
    };
    // The 5000 limit holds for x and z separately: (4999, -4999) opens the door although it is
    // about 7070 away in a straight line. In y the limit is the module's own half height of 1000,
    // so 999 counts and 1000 does not. Kinds 22, 12 and 58 do not open it even at the centre.
    const Row rows[] = {
        {9, {4999, 0, -4999}, true},                            // within 5000 of the module's position
        {9, {5000, 0, 0}, false},    {9, {0, 1000, 0}, false},  // the module's own y range, bounds excluded
        {4, {0, 999, 0}, true},      {27, {100, 0, 100}, true}, {72, {0, 0, 0}, true},
        {22, {0, 0, 0}, false},      {12, {0, 0, 0}, false},    {58, {0, 0, 0}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << row.kind << " at " << row.at.x << " " << row.at.y << " " << row.at.z);
        StrategyBlock* actor = TestWorld::AddActor(row.kind, row.at);
        EXPECT_EQ(IsActorNearModule(module, door), row.opens ? 1 : 0);
        // Each actor goes before the next row, or one that opens doors would make the later rows
        // succeed.
        DestroyStrategyBlock(actor);
    }
    EXPECT_EQ(door->Flags & kDoorMarineSounds, kDoorMarineSounds);  // a marine was there
    (void)block;
}

TEST_F(ProximityDoorTest, ABoxDoorLooksInItsWidenedBox) {
    // With this flag the zone is the module's box widened by 2500 on each side, bounds excluded.
    // The half sizes of 500 and 1000 give limits of 3000 in x and 3500 in y, hence the values one
    // below each.
    module->Flags |= kModuleDoorZoneIsBox;
    MakeDoor();
    StrategyBlock* actor = TestWorld::AddActor(1, {2999, 0, 0});
    EXPECT_EQ(IsActorNearModule(module, door), 1);
    TestWorld::MoveActor(actor, {3000, 0, 0});
    EXPECT_EQ(IsActorNearModule(module, door), 0);
    TestWorld::MoveActor(actor, {0, 3499, 0});
    EXPECT_EQ(IsActorNearModule(module, door), 1);
    // An actor that is not drawn does not count.
    TestWorld::MoveActor(actor, {0, 0, 0});
    DisplayBlock* shown = actor->DisplayPtr;
    // The actor is moved to the centre first, because MoveActor writes through DisplayPtr and
    // could not run with it null.
    actor->DisplayPtr = nullptr;
    EXPECT_EQ(IsActorNearModule(module, door), 0);
    actor->DisplayPtr = shown;
}

TEST_F(ProximityDoorTest, AMarineMakesTheDoorSoundItsOtherSoundsUntilItCloses) {
    StrategyBlock* block = MakeDoor();
    Draw();
    StrategyBlock* marine = TestWorld::AddActor(9, {0, 0, 0});
    // Six frames are enough for a whole movement: one to notice the actor and start, four to cover
    // the sequence at a quarter each, and one to spare.
    Run(block, 6);
    EXPECT_EQ(door->State, kDoorOpen);
    TestWorld::MoveActor(marine, {0, 0, 40000});
    // A drawn door does not wait four seconds as an undrawn one does; it starts closing as soon as
    // nobody is near, so six frames are enough here too.
    Run(block, 6);
    EXPECT_EQ(door->State, kDoorClosed);
    Run(block, 1);  // closed and nobody near: back to the plain sounds
    TestWorld::MoveActor(player, {0, 0, 0});
    Run(block, 1);
    using sound::PlayedSound;
    // A movement plays 60 and 61 when it starts and 62 when it ends. The marine's opening and
    // closing give three sounds each, while the player's opening has run for a single frame and
    // has no 62 yet. The closing keeps the marine's sounds although the marine has already left.
    EXPECT_EQ(sound::TakeSoundsPlayedForTesting(), (std::vector<PlayedSound>{{60, "dpm"},
                                                                             {61, "delpm"},
                                                                             {62, "dpm"},
                                                                             {60, "dpm"},
                                                                             {61, "delpm"},
                                                                             {62, "dpm"},
                                                                             {60, "dp"},
                                                                             {61, "delp"}}));
}

TEST_F(ProximityDoorTest, ADoorOpenedAgainWhileClosingKeepsItsMovementSound) {
    StrategyBlock* block = MakeDoor();
    Draw();
    TestWorld::MoveActor(player, {0, 0, 0});
    Run(block, 6);
    TestWorld::MoveActor(player, {0, 0, 40000});
    Run(block, 1);
    ASSERT_EQ(door->State, kDoorClosing);
    // Throws away the sounds of the opening and of the start of the closing, so that the check for
    // silence below covers just the change of direction.
    sound::TakeSoundsPlayedForTesting();
    TestWorld::MoveActor(player, {0, 0, 0});
    Run(block, 1);
    EXPECT_EQ(door->State, kDoorOpening);
    // The state is opening while the morph plays backward, so the direction of the morph cannot be
    // used to tell which way a door is moving.
    EXPECT_EQ(door->Morph->Flags, kMorphPlayBackwardOnce);
    EXPECT_TRUE(sound::TakeSoundsPlayedForTesting().empty());
}

TEST_F(ProximityDoorTest, ThePitchFollowsTheClosedShapesSize) {
    struct Row {
        int32_t x, y, z, pitch;
    };
    // The expected values fit the sum of the half sizes: what exceeds 3000 is divided by 16,
    // negated and rounded down. A sum of 3160 gives -10, and 8000 gives -312.5, so -313. The sum
    // of 27000 gives -313 as well, so the pitch stops falling there. Below 3000 it stays 0.
    const Row rows[] = {{1000, 1000, 999, 0},
                        {1000, 1000, 1000, 0},
                        {1000, 1000, 1160, -10},
                        {3000, 3000, 2000, -313},
                        {9000, 9000, 9000, -313}};
    for (const Row& row : rows) {
        const int32_t shape = world.AddShape(TestShape::Box(row.x, row.y, row.z));
        EXPECT_EQ(ProximityDoorPitch(shape), row.pitch) << row.x + row.y + row.z;
    }
    // A number that names no shape gives the neutral pitch.
    EXPECT_EQ(ProximityDoorPitch(-1), 0);
}

TEST_F(ProximityDoorTest, RunningOutOfMemoryMakesNoDoorAndLeaksNothing) {
    StrategyBlock* block = MakeBlock(12, false);
    // Counted after the block is made, so the comparison covers just what CreateProximityDoor
    // takes and gives back.
    const int64_t before = shell::OutstandingAllocations();
    // The first one to four of its four records cannot be had; the others are given back.
    for (int failing = 1; failing <= 4; ++failing) {
        SCOPED_TRACE(failing);
        shell::FailNextAllocations(failing);
        EXPECT_EQ(CreateProximityDoor(&setup, block), nullptr);
        // Cancels failures that were not used up; otherwise they would hit the next allocation
        // made by anyone.
        shell::FailNextAllocations(0);
        EXPECT_EQ(shell::OutstandingAllocations(), before);
    }
    // A failed creation must not leave the block pointing to a morph that has been given back.
    EXPECT_EQ(block->MorphCtrl, nullptr);
}

TEST_F(ProximityDoorTest, DestroyingADoorFreesItsMorphAndStopsItsSound) {
    // Counted before the door exists, so everything its creation takes has to be returned. The
    // module's display block outlives the door and does not show up in this count.
    const int64_t before = shell::OutstandingAllocations();
    StrategyBlock* block = MakeDoor();
    Draw();
    // Stands for a playing sound, so that tear-down has a handle to stop. The log is switched on
    // after this, just before the block is destroyed.
    door->SoundHandle = 5;
    shell::EnableServiceCallLog(true);
    DestroyStrategyBlock(block);
    EXPECT_EQ(shell::OutstandingAllocations(), before);
    EXPECT_EQ(module->MapBlockPtr->MorphHeader, nullptr);
    ASSERT_NE(module->DisplayPtr, nullptr);
    // The display block stays with the module, so its pointer to the freed morph has to be cleared
    // or drawing the module would follow it.
    EXPECT_EQ(module->DisplayPtr->ObMorphCtrl, nullptr);
    const auto calls = shell::TakeServiceCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "Sound_Stop"), calls.end());
}

TEST_F(ProximityDoorTest, ASavedDoorLoadsBack) {
    StrategyBlock* block = MakeDoor();
    door->State = kDoorOpening;
    door->Locked = 1;
    door->Flags = kDoorMarineSounds;
    *door->Morph = MorphController{0x1234, 0x27, 0x5678, door->Morph->Header};
    SaveProximityDoor(block);
    const std::vector<uint8_t> saved(SaveBufferContents().begin(), SaveBufferContents().end());
    ASSERT_EQ(saved.size(), 44u + 8u);  // the door's block, then its sound's: none plays
    shell::ByteReader r(saved);
    // The door's block is eleven words: type 2, size 44, kind, eight bytes of name, state, lock,
    // then the morph's position, flags and speed, and a last word that is 1 when the marine sounds
    // are on. The sound's block follows with type 19 and size 8.
    EXPECT_EQ(r.I32(), 2);
    EXPECT_EQ(r.I32(), 44);
    EXPECT_EQ(r.I32(), 12);
    r.Skip(8);
    EXPECT_EQ(r.I32(), kDoorOpening);
    EXPECT_EQ(r.I32(), 1);
    EXPECT_EQ(r.I32(), 0x1234);
    EXPECT_EQ(r.I32(), 0x27);
    EXPECT_EQ(r.I32(), 0x5678);
    EXPECT_EQ(r.I32(), 1);
    EXPECT_EQ(r.I32(), 19);
    EXPECT_EQ(r.I32(), 8);

    // Every saved field is changed, so that the values checked after loading can only have come
    // from the stream. The morph's header is a pointer and is kept, not saved.
    door->State = kDoorClosed;
    door->Locked = 0;
    door->Flags = 0;
    *door->Morph = MorphController{0, 0, 0, door->Morph->Header};
    EXPECT_EQ(LoadProximityDoor(saved), 1);
    EXPECT_EQ(door->State, kDoorOpening);
    EXPECT_EQ(door->Locked, 1);
    EXPECT_EQ(door->Flags, kDoorMarineSounds);
    EXPECT_EQ(door->Morph->Position, 0x1234);
    EXPECT_EQ(door->Morph->Flags, 0x27u);
    EXPECT_EQ(door->Morph->Speed, 0x5678);
}

TEST_F(ProximityDoorTest, TheSaveStreamReachesTheDoorThroughItsKind) {
    MakeDoor();
    door->State = kDoorOpen;
    ResetSaveBuffer();
    SaveStrategyBlocks();  // the player has no save hook yet: only the door writes
    const std::vector<uint8_t> saved(SaveBufferContents().begin(), SaveBufferContents().end());
    ASSERT_EQ(saved.size(), 44u + 8u);  // the door, then its sound's block (idle)
    door->State = kDoorClosed;
    // The order is begin, apply, end; the count of blocks left is read before the end.
    BeginLoadingSaveBlocks(saved);
    ApplyLoadedSaveBlocks();
    EXPECT_EQ(SaveBlocksRemaining(), 0u);  // the door's load took its sound's block
    EndLoadingSaveBlocks();
    EXPECT_EQ(door->State, kDoorOpen);
}

TEST_F(ProximityDoorTest, ADoorBlockThatDoesNotFitChangesNothing) {
    StrategyBlock* block = MakeDoor();
    SaveProximityDoor(block);
    ASSERT_EQ(SaveBufferContents().size(), 44u + 8u);  // the door's block, then its sound's
    // Keeps the door's 44 bytes and drops the sound's block, so that the replaced words lie at
    // fixed offsets: size at 4, name at 12, state at 20.
    const std::vector<uint8_t> good(SaveBufferContents().begin(), SaveBufferContents().begin() + 44);
    // The good block with one word replaced.
    auto with = [&](size_t offset, int32_t value) {
        shell::ByteWriter w;
        w.Bytes(good.data(), offset);
        w.I32(value);
        w.Bytes(good.data() + offset + 4, good.size() - offset - 4);
        return w.Take();
    };
    // The block was saved before this, so a load that wrote anything before refusing would replace
    // the 7. Checks must all come before the first write.
    door->Locked = 7;
    EXPECT_EQ(LoadProximityDoor(with(4, 40)), 0);           // another size
    EXPECT_EQ(LoadProximityDoor({good.data(), 40}), 0);     // cut short
    EXPECT_EQ(LoadProximityDoor(with(20, 9)), 0);           // a state doors do not have
    EXPECT_EQ(LoadProximityDoor(with(12, 0x55555555)), 0);  // names no block
    block->Kind = 13;                                       // the name is a lift door's now
    EXPECT_EQ(LoadProximityDoor(good), 0);
    // Restores the kind, since the dispatch chooses a block's hooks by it.
    block->Kind = 12;
    EXPECT_EQ(door->Locked, 7);
}

// ---- Animated-texture objects ----

class AnimatedTextureObjectTest : public WorldSceneTest {
protected:
    void SetUp() override {
        WorldSceneTest::SetUp();
        std::vector<shell::Vector3> points{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        // Three triangles over a square's corners, with the first and last animated. The last has
        // another flag bit set too, so the flag has to be tested as a bit and not by comparing the
        // whole word.
        shape = world.AddShape(std::make_unique<TestShape>(
            points, std::vector<TestShape::Polygon>{{{0, 1, 2}, {}, kPolygonHasTxAnim},
                                                    {{0, 2, 3}, {}, 0},
                                                    {{1, 2, 3}, {}, kPolygonHasTxAnim | 0x10}}));
        // Passing the shape makes the module use it instead of a box of its own, so the object and
        // its module share one shape.
        module = world.AddModule({0, 0, 0}, 100, 100, 100, shape);
        world.Finish();
        setup.ShapeIndex = shape;
        setup.ModuleName = module->Reference;
        setup.Name.bytes[0] = 'T';
    }
    int32_t shape = -1;
    Module* module = nullptr;
    AnimatedTextureObjectSetup setup;
};

TEST_F(AnimatedTextureObjectTest, EachAnimatedPolygonGetsARecordInOrder) {
    shell::EnableServiceCallLog(true);
    StrategyBlock* block = TestWorld::Create(15, &setup);
    auto* data = static_cast<AnimatedTextureObjectData*>(block->BehaviourData);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Kind, 15);
    ASSERT_NE(data->TxAnimList, nullptr);
    // The list follows polygon order and holds the polygon's index in the shape, so the plain
    // polygon 1 is skipped and not renumbered.
    EXPECT_EQ(data->TxAnimList->PolygonIndex, 0);
    ASSERT_NE(data->TxAnimList->Next, nullptr);
    EXPECT_EQ(data->TxAnimList->Next->PolygonIndex, 2);
    EXPECT_EQ(data->TxAnimList->Next->Next, nullptr);
    EXPECT_EQ(GetModuleBoundBlock(module), block);
    EXPECT_EQ(block->Name, setup.Name);
    const auto calls = shell::TakeServiceCalls();
    // One control set-up for each record in the list, none for the plain polygon.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetupTxAnimControl"), 2);
}

// An empty module name is not a failure: the object still gets its data but is bound to nothing.
TEST_F(AnimatedTextureObjectTest, AnObjectOfNoModuleIsBoundToNone) {
    setup.ModuleName = ModuleReference{};
    StrategyBlock* block = TestWorld::Create(15, &setup);
    EXPECT_NE(block->BehaviourData, nullptr);
    EXPECT_EQ(block->OwnerModule, nullptr);
    EXPECT_FALSE(block->Flags & kSBModuleBound);
    EXPECT_EQ(GetModuleBoundBlock(module), nullptr);
}

TEST_F(AnimatedTextureObjectTest, TheObjectHandsItsListToItsModulesBlock) {
    StrategyBlock* block = TestWorld::Create(15, &setup);
    auto* data = static_cast<AnimatedTextureObjectData*>(block->BehaviourData);
    CreateModuleDisplayBlock(module);
    ASSERT_NE(module->DisplayPtr, nullptr);
    // The display block borrows the same list and does not copy it; the behaviour's data stays the
    // owner.
    EXPECT_EQ(module->DisplayPtr->ObTxAnimList, data->TxAnimList);
    // A block that lost its list gets it back from the behaviour.
    module->DisplayPtr->ObTxAnimList = nullptr;
    RunBehaviour(block);
    EXPECT_EQ(module->DisplayPtr->ObTxAnimList, data->TxAnimList);
    // Going out of view leaves the list with the behaviour.
    RemoveModuleDisplayBlock(module);
    EXPECT_NE(data->TxAnimList, nullptr);
    // The pool is full while the object still holds two records, so these do not come from it, and
    // removing the display block must not hand them back to it.
    EXPECT_EQ(NumFreeTxAnimBlocks(), kMaxTxAnimBlocks);
}

TEST_F(AnimatedTextureObjectTest, RunningOutOfMemoryGivesNoData) {
    StrategyBlock* block = MakeBlock(15, false);
    shell::FailNextAllocations(1);
    // Called directly instead of through the dispatch, so that the creator's own null result can
    // be seen.
    EXPECT_EQ(CreateAnimatedTextureObject(&setup, block), nullptr);
}

// ---- Usable objects ----

using UsableObjectTest = WorldSceneTest;

TEST_F(UsableObjectTest, TheObjectStandsWhereItsSetUpSaysAndOperatingItSkipsAFrame) {
    UsableObjectSetup setup;
    setup.Value = 3;
    setup.Position = {10, 20, 30};
    // The turn must not be zero: zero angles give the identity matrix, which equals its transpose
    // and would hide a missing transposition in the check of OrientMat.
    setup.Angles = {0, 1024, 0};
    setup.ShapeIndex = 9;
    StrategyBlock* block = TestWorld::Create(22, &setup);
    auto* data = static_cast<UsableObjectData*>(block->BehaviourData);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Kind, 22);
    EXPECT_EQ(data->Value, 3);
    ASSERT_NE(block->DynPtr, nullptr);
    EXPECT_EQ(block->DynPtr->DynFlags, GetDynamicsTemplate(kStaticObjectDynamicsTemplate).DynFlags);
    EXPECT_EQ(block->DynPtr->Mass, GetDynamicsTemplate(kStaticObjectDynamicsTemplate).Mass);
    EXPECT_EQ(block->DynPtr->Position, setup.Position);
    // The previous position is set too, so a new object does not seem to have moved in its first
    // frame.
    EXPECT_EQ(block->DynPtr->PrevPosition, setup.Position);
    EXPECT_EQ(block->DynPtr->OrientEuler, setup.Angles);
    shell::Matrix3 turned;
    shell::CreateEulerMatrix(setup.Angles, turned);
    shell::TransposeMatrix(turned);
    EXPECT_EQ(block->DynPtr->OrientMat, turned);
    EXPECT_EQ(block->ShapeIndex, 9);

    OperateUsableObject(block);
    EXPECT_EQ(world::GameState().FrameSkip, 2);
    // FrameSkip is shared game state; it goes back to 0 so that the next check shows that
    // operating a block of another kind leaves it alone.
    world::GameState().FrameSkip = 0;
    StrategyBlock* other = MakeBlock(16);
    OperateUsableObject(other);
    EXPECT_EQ(world::GameState().FrameSkip, 0);
}

// The fixture's SetUp registers these hooks. A null hook means the kind has no part in that step:
// doors have no makeNear, textured objects take no requests, and usable objects do nothing per
// frame.
TEST_F(UsableObjectTest, TheHooksOfTheThreeKinds) {
    const BehaviourKindHooks& door = GetBehaviourKindHooks(12);
    EXPECT_NE(door.create, nullptr);
    EXPECT_NE(door.perFrame, nullptr);
    EXPECT_NE(door.request, nullptr);
    EXPECT_NE(door.isOn, nullptr);
    EXPECT_NE(door.tearDown, nullptr);
    EXPECT_EQ(door.makeNear, nullptr);
    const BehaviourKindHooks& textured = GetBehaviourKindHooks(15);
    EXPECT_NE(textured.perFrame, nullptr);
    EXPECT_NE(textured.tearDown, nullptr);
    EXPECT_EQ(textured.request, nullptr);
    const BehaviourKindHooks& usable = GetBehaviourKindHooks(22);
    EXPECT_NE(usable.makeNear, nullptr);
    EXPECT_EQ(usable.makeFar, MakeObjectFar);
    EXPECT_EQ(usable.perFrame, nullptr);
}

}  // namespace
}  // namespace kov::world::test
