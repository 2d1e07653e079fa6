// Lift doors and switch doors in a world of one doorway module: where they stand from their first frame,
// how they open and shut on requests, reverse for what stands in the doorway, shut by themselves, obey
// their interlock, and what their save blocks hold.
#include <gtest/gtest.h>

#include "level/setup_records.h"
#include "objects/lift_doors.h"
#include "shell/core/dx_log.h"
#include "sound/sound_test_seam.h"
#include "tests/support/test_platform.h"
#include "tests/world/world_builder.h"
#include "world/save_stream.h"

namespace kov::objects {
namespace {

using world::StrategyBlock;

// Builds one doorway module with an open and a shut shape, so that a test can set up a door on it
// and run that door alone, frame by frame.
class DoorTest : public world::test::WorldSceneTest {
protected:
    void SetUp() override {
        WorldSceneTest::SetUp();
        RegisterLiftDoorKinds();
        open_ = world.AddShape(world::test::TestShape::Box(500, 1000, 200));
        // Deliberately far larger than the open shape: its three extents, 4000 + 2000 + 2000, make
        // the 8000 that the sound test works its pitch out from.
        shut_ = world.AddShape(world::test::TestShape::Box(4000, 2000, 2000));
        module = world.AddModule({0, 0, 0}, 500, 1000, 200, open_);
        world.Finish();
    }
    StrategyBlock* LiftDoor(int32_t state, world::ModuleReference where = {}) {
        level::LiftDoorSetup setup;
        setup.InitialState = state;
        setup.ModuleName = where.IsNull() ? module->Reference : where;
        // The open shape is the start of the morph and the shut one its end, so position 0 is
        // fully open and kFixedOne - 1 fully shut.
        setup.ShapeIndex = open_;
        setup.MorphNumber = shut_;
        // The name lets a saved block find this door again when it is loaded.
        setup.Name.bytes[0] = 'L';
        // At 2 a second a whole travel takes half a second, which is four frames.
        setup.OpeningSpeed = setup.ClosingSpeed = 2 * shell::kFixedOne;
        return world::test::TestWorld::Create(13, &setup);
    }
    StrategyBlock* SwitchDoor(world::SBName interlock = {}, uint8_t name = 'S') {
        level::SwitchDoorSetup setup;
        setup.ModuleName = module->Reference;
        setup.ShapeIndex = open_;
        setup.MorphNumber = shut_;
        // The partner's eight-byte name travels as two integers, low byte first. The top byte is
        // made unsigned before the shift by 24, since a value of 128 or more would otherwise reach
        // the sign bit.
        setup.Values[0] = static_cast<int32_t>(interlock.bytes[0] | interlock.bytes[1] << 8 | interlock.bytes[2] << 16 |
                                               static_cast<uint32_t>(interlock.bytes[3]) << 24);
        setup.Values[1] = static_cast<int32_t>(interlock.bytes[4] | interlock.bytes[5] << 8 | interlock.bytes[6] << 16 |
                                               static_cast<uint32_t>(interlock.bytes[7]) << 24);
        setup.Name.bytes[0] = name;
        return world::test::TestWorld::Create(14, &setup);
    }
    // Runs this one block's behaviour and no other, so partners and actors stay as the test left
    // them. Eight frames are one second.
    static void Run(StrategyBlock* block, int frames) {
        for (int f = 0; f < frames; ++f) world::RunBehaviour(block);
    }
    // The cast is not checked: a switch door passed here, or a lift door passed to Switch, would
    // be read as the wrong type.
    static LiftDoorData& Lift(StrategyBlock* b) { return *static_cast<LiftDoorData*>(b->BehaviourData); }
    static SwitchDoorData& Switch(StrategyBlock* b) { return *static_cast<SwitchDoorData*>(b->BehaviourData); }
    // Reads the module's flag and not the door's state, so the tests can see whether the two
    // agree.
    bool Open() const { return (module->Flags & world::kModuleDoorOpen) != 0; }

    int32_t open_ = -1;
    int32_t shut_ = -1;
    world::Module* module = nullptr;
};

TEST_F(DoorTest, ALiftDoorStandsAtTheEndItIsSetUpAtFromItsFirstFrame) {
    struct Row {
        int32_t state;
        int32_t morphTime;  // after one frame
        bool open;
    };
    for (const Row row : {Row{kDoorStateOpen, 0, true}, Row{kDoorStateShut, shell::kFixedOne - 1, false}}) {
        SCOPED_TRACE(row.state);
        StrategyBlock* door = LiftDoor(row.state);
        ASSERT_NE(door, nullptr);
        EXPECT_EQ(world::GetModuleBoundBlock(module), door);
        EXPECT_EQ(module->MapBlockPtr->MorphHeader, Lift(door).Morph->Header);
        EXPECT_EQ(Lift(door).Morph->Header->Frames[0].StartShape, open_);
        EXPECT_EQ(Lift(door).Morph->Header->Frames[0].EndShape, shut_);
        Run(door, 1);
        EXPECT_EQ(Lift(door).Morph->Position, row.morphTime);
        EXPECT_EQ(Lift(door).State, row.state);
        EXPECT_EQ(Open(), row.open);
        EXPECT_EQ(world::GetBehaviourState(door), row.open ? 1 : 0);
        // The door is bound to the one module, so it has to go and release its morph before the
        // next row can set up another there.
        world::DestroyStrategyBlock(door);
        EXPECT_EQ(module->MapBlockPtr->MorphHeader, nullptr);
    }
}

TEST_F(DoorTest, AShuttingLiftDoorReversesWhenSomethingIsInTheDoorwayAndKeepsOneMovingSound) {
    StrategyBlock* door = LiftDoor(kDoorStateOpen);
    Run(door, 1);
    // A request of 0 asks for shut and 1 for open.
    world::RequestBehaviourState(door, 0, nullptr);
    Run(door, 1);
    ASSERT_EQ(Lift(door).State, kDoorStateShutting);
    // The handle is kept so that the reversal can be told apart from stopping this sound and
    // starting another.
    const sound::SoundHandle moving = Lift(door).SoundHandle;
    EXPECT_NE(moving, sound::kNoSound);
    // Someone steps into the doorway: the door opens again, on the sound it had.
    StrategyBlock* player = world::test::TestWorld::AddActor(1, {0, 0, 0});
    Run(door, 1);
    EXPECT_EQ(Lift(door).State, kDoorStateOpening);
    EXPECT_EQ(Lift(door).SoundHandle, moving);
    // The shut request stands: the door tries again and again, but never shuts on someone.
    for (int f = 0; f < 40; ++f) {
        // Forty frames are five seconds, time for many attempts. The state is checked after each
        // one, as a door shut for a single frame would already be a failure.
        Run(door, 1);
        ASSERT_NE(Lift(door).State, kDoorStateShut) << f;
        EXPECT_TRUE(Open());
    }
    // The doorway clear again, it shuts.
    world::test::TestWorld::MoveActor(player, {0, 0, 5000});
    // The door may be caught while still opening. At its set-up speed that takes up to four frames
    // and shutting another four, so twelve leave some over.
    Run(door, 12);
    EXPECT_EQ(Lift(door).State, kDoorStateShut);
    EXPECT_FALSE(Open());
}

TEST_F(DoorTest, ADoorWhoseDoorwayTheLevelDoesNotHaveIsInertAndSaysSo) {
    // Gives the test a file store of its own, so the log can be read back without touching the
    // disk.
    test::ScopedHeadlessPlatform platform;
    shell::ResetDxLog();
    StrategyBlock* door = LiftDoor(kDoorStateShut, world::ModuleReference::FromNumber(4242));
    ASSERT_NE(door, nullptr);
    // The door is still made, but it is bound to no module, and the module that does exist stays
    // untouched.
    EXPECT_EQ(door->OwnerModule, nullptr);
    EXPECT_EQ(module->MapBlockPtr->MorphHeader, nullptr);
    world::RequestBehaviourState(door, 1, nullptr);
    Run(door, 10);
    EXPECT_EQ(Lift(door).State, kDoorStateShut);
    shell::ResetDxLog();
    // A log that was never written reads as empty text, so the test fails on the search and not on
    // a missing file.
    EXPECT_NE(platform.files.Contents(shell::kDxLogFileName).value_or("").find("doorway the level does not have"),
              std::string::npos);
    world::DestroyStrategyBlock(door);
}

TEST_F(DoorTest, ASwitchDoorShutsFourSecondsAfterItOpenedOrAtOnceWhenAskedButNeverOnSomeone) {
    StrategyBlock* door = SwitchDoor();
    Run(door, 1);
    EXPECT_EQ(Switch(door).State, kDoorStateShut);
    EXPECT_FALSE(Open());
    world::RequestBehaviourState(door, 1, nullptr);
    Run(door, 1);
    EXPECT_EQ(Switch(door).State, kDoorStateOpening);
    // The doorway counts as open from the moment the door starts to move, not when it arrives.
    EXPECT_TRUE(Open());
    // Undrawn it moves at 16: open the next frame (1/8 s).
    Run(door, 1);
    // At 16 a second one frame of 1/8 s covers two whole travels, so a single frame is enough to
    // arrive.
    ASSERT_EQ(Switch(door).State, kDoorStateOpen);
    EXPECT_EQ(world::GetBehaviourState(door), 1);
    // 4 s are 32 frames; the frame after the timer reaches 0 starts shutting.
    Run(door, 32);
    EXPECT_EQ(Switch(door).State, kDoorStateOpen);
    Run(door, 1);
    EXPECT_EQ(Switch(door).State, kDoorStateShutting);
    Run(door, 1);
    EXPECT_EQ(Switch(door).State, kDoorStateShut);

    // A shut request ends the wait at once, but someone in the doorway keeps it open.
    world::RequestBehaviourState(door, 1, nullptr);
    // One frame takes the request and starts the door, and the second brings it fully open.
    Run(door, 2);
    ASSERT_EQ(Switch(door).State, kDoorStateOpen);
    StrategyBlock* player = world::test::TestWorld::AddActor(1, {0, 0, 0});
    world::RequestBehaviourState(door, 0, nullptr);
    Run(door, 1);
    // Forty frames are five seconds, longer than the four-second wait, so neither the shut request
    // nor the timer running out may shut the door on the player.
    Run(door, 40);
    EXPECT_EQ(Switch(door).State, kDoorStateOpen);
    world::test::TestWorld::MoveActor(player, {0, 0, 5000});
    Run(door, 1);
    EXPECT_EQ(Switch(door).State, kDoorStateShutting);
}

TEST_F(DoorTest, ASwitchDoorOpensOnlyWhileItsInterlockPartnerIsShut) {
    StrategyBlock* partner = SwitchDoor({}, 'P');
    StrategyBlock* door = SwitchDoor(partner->Name);
    // The door was set up with its partner's name. The name becomes a pointer here, once both
    // blocks exist.
    world::ResolveStrategyBlockLinks();
    ASSERT_EQ(Switch(door).Interlock, partner);
    // The state is set by hand and the partner is not run, so nothing but the interlock decides
    // the result.
    Switch(partner).State = kDoorStateOpen;
    world::RequestBehaviourState(door, 1, nullptr);
    Run(door, 1);
    EXPECT_EQ(Switch(door).State, kDoorStateShut);
    // A refused request is dropped and not kept waiting, so the door does not open by itself once
    // the partner shuts and has to be asked again.
    EXPECT_EQ(Switch(door).Requests, 0u);
    Switch(partner).State = kDoorStateShut;
    world::RequestBehaviourState(door, 1, nullptr);
    Run(door, 1);
    EXPECT_EQ(Switch(door).State, kDoorStateOpening);
}

TEST_F(DoorTest, ADrawnSwitchDoorMovesAtItsOwnSpeedsWithPitchedSounds) {
    StrategyBlock* door = SwitchDoor();
    // Drawing the module gives the door a display block, and with it the door uses its own speed
    // in place of the fast undrawn one.
    world::CreateModuleDisplayBlock(module);
    ASSERT_NE(door->DisplayPtr, nullptr);
    // Empties the list of played sounds, so what is counted later comes from the opening alone.
    sound::TakeSoundsPlayedForTesting();
    world::RequestBehaviourState(door, 1, nullptr);
    Run(door, 1);
    EXPECT_EQ(Switch(door).Morph->Speed, shell::kFixedOne);
    // The shut shape's extents sum to 8000: the pitch is (3000 - 8000) >> 4.
    EXPECT_EQ(Switch(door).Pitch, -313);
    const auto played = sound::TakeSoundsPlayedForTesting();
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0], (sound::PlayedSound{world::kDoorStartSound, "dp"}));
    EXPECT_EQ(played[1], (sound::PlayedSound{world::kDoorMoveSound, "delp"}));
    // One second of frames of 1/8 s opens it.
    Run(door, 8);
    EXPECT_EQ(Switch(door).State, kDoorStateOpen);
}

TEST_F(DoorTest, SavedDoorsComeBackAsTheyWere) {
    StrategyBlock* lift = LiftDoor(kDoorStateOpen);
    StrategyBlock* sw = SwitchDoor();
    Run(lift, 1);
    world::RequestBehaviourState(lift, 0, nullptr);
    // The lift door is stopped part of the way through shutting and the switch door during its
    // open wait, so the saved values differ from those of a freshly made door.
    Run(lift, 2);
    world::RequestBehaviourState(sw, 1, nullptr);
    Run(sw, 2);
    Run(sw, 3);
    const LiftDoorData liftBefore = Lift(lift);
    // The door's data holds a pointer to its morph, so copying the data alone would share the live
    // controller. The morph is copied by itself to keep its old position.
    const world::MorphController liftMorph = *Lift(lift).Morph;
    const SwitchDoorData swBefore = Switch(sw);
    world::ResetSaveBuffer();
    SaveLiftDoorBehaviour(lift);
    const std::vector<uint8_t> liftBlock(world::SaveBufferContents().begin(), world::SaveBufferContents().begin() + kLiftDoorSaveSize);
    world::ResetSaveBuffer();
    SaveSwitchDoorBehaviour(sw);
    const std::vector<uint8_t> swBlock(world::SaveBufferContents().begin(), world::SaveBufferContents().begin() + kSwitchDoorSaveSize);
    ASSERT_EQ(liftBlock[4], kLiftDoorSaveSize);
    ASSERT_EQ(swBlock[4], kSwitchDoorSaveSize);

    // Both doors are changed away from what was saved, so the later matches can come from nothing
    // but the load.
    Lift(lift).State = kDoorStateShut;
    Lift(lift).RequestedState = kDoorStateOpen;
    Lift(lift).Morph->Position = 7;
    Switch(sw).State = kDoorStateShut;
    Switch(sw).OpenTimer = 0;
    LoadLiftDoorBehaviour(liftBlock);
    LoadSwitchDoorBehaviour(swBlock);
    EXPECT_EQ(Lift(lift).State, liftBefore.State);
    EXPECT_EQ(Lift(lift).RequestedState, liftBefore.RequestedState);
    EXPECT_EQ(Lift(lift).Morph->Position, liftMorph.Position);
    EXPECT_EQ(Lift(lift).Morph->Flags, liftMorph.Flags);
    EXPECT_EQ(Switch(sw).State, swBefore.State);
    EXPECT_EQ(Switch(sw).OpenTimer, swBefore.OpenTimer);

    // A block of the wrong size or kind changes nothing.
    std::vector<uint8_t> wrong = liftBlock;
    // Byte 8 holds the kind. Turning 13 into 14 makes a lift door's data claim to be a switch
    // door's, with the size still right.
    wrong[8] = 14;
    Lift(lift).State = kDoorStateShut;
    LoadLiftDoorBehaviour(wrong);
    EXPECT_EQ(Lift(lift).State, kDoorStateShut);
    // The check answers null for data it accepts and something else for data it refuses.
    EXPECT_NE(world::GetBehaviourKindHooks(13).checkSave(wrong), nullptr);
    EXPECT_EQ(world::GetBehaviourKindHooks(13).checkSave(liftBlock), nullptr);
}

}  // namespace
}  // namespace kov::objects
