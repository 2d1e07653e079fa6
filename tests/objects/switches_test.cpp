// Binary and link switches made from set-up records in an empty world: what they send their targets
// and when, in each mode, with and without a track; the trigger box; the link test; the network
// synchronisation; and their save blocks.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "level/setup_records.h"
#include "objects/switches.h"
#include "player/inventory.h"
#include "tests/objects/track_test_support.h"
#include "world/behaviour_kinds.h"
#include "world/game_state.h"

namespace kov::objects::test {
namespace {

using world::StrategyBlock;

// One in 16.16 fixed point. The times in the set-up records are seconds on this scale, so kOne / 2
// is 32768, half a second.
constexpr int32_t kOne = 65536;

// Each switch made here targets one recorder block, so a test presses a switch, runs frames and
// then reads which values the recorder heard. Set-up records hold raw pointers to their target and
// link arrays, and the fixture owns those arrays so that they outlive the record handed to the
// switch.
class SwitchesTest : public TrackTest {
protected:
    void SetUp() override {
        TrackTest::SetUp();
        // The target has to exist before a switch is made, because Make resolves names straight
        // after set-up. 99 is kept for it; the switches count up from 1.
        target_ = MakeRecorder(Name(99));
    }

    // The request value is what an on edge sends. The off edge arrives as one less for the odd
    // values used here: 3 gives 3 then 2, and 1 gives 1 then 0.
    level::BinarySwitchSetup Binary(int32_t mode, int32_t onTime = 0, int32_t value = 1) {
        level::BinarySwitchSetup setup;
        setup.Values[0] = mode;
        setup.Values[1] = onTime;
        setup.TargetCount = 1;
        names_.push_back(Name(99));
        // The address is taken after the push. A deque's push_back leaves references to its
        // existing elements valid, so records built earlier in the same test keep good pointers.
        setup.TargetNames = &names_.back();
        requests_.push_back(value);
        setup.TargetRequests = &requests_.back();
        setup.Name = Name(nextName_++);
        return setup;
    }
    level::LinkSwitchSetup Link(int32_t mode, std::vector<world::SBName> linked, int32_t value = 1) {
        level::LinkSwitchSetup setup;
        setup.Values[0] = mode;
        setup.TargetCount = 1;
        targets_.push_back({Name(99), value, 0});
        setup.Targets = &targets_.back();
        linked_.push_back(std::move(linked));
        // Count and data are read from the stored vector, since the parameter has been moved from
        // by now. An empty list gives a count of 0.
        setup.LinkedCount = static_cast<int32_t>(linked_.back().size());
        setup.Linked = linked_.back().data();
        setup.Name = Name(nextName_++);
        return setup;
    }
    // The record is taken by value and its address is good only during this call; the arrays it
    // points to live on in the fixture. Names are resolved at once, so a link switch's linked
    // switches are made before it.
    template <class Setup>
    StrategyBlock* Make(int32_t kind, Setup setup) {
        StrategyBlock* block = world::AllocateStrategyBlock();
        block->ShapeIndex = setup.ShapeIndex;
        world::InitialiseBehaviour(block, kind, &setup);
        world::ResolveStrategyBlockLinks();
        return block;
    }
    StrategyBlock* MakeBinary(const level::BinarySwitchSetup& setup) { return Make(16, setup); }
    StrategyBlock* MakeLink(const level::LinkSwitchSetup& setup) { return Make(46, setup); }
    // A one-second track of two sections for a switch.
    TrackController* SwitchTrack(uint32_t flags = 0) {
        TrackController* track = MakeTrack(TrackShape{{{0, 0, 0}, {0, -500, 0}, {0, -1000, 0}}, kOne / 2,
                                                      kTrackFixedOrientation | flags});
        // MakeTrack builds an owner block for the track. It is taken away here so that the
        // controller is free to be driven by the switch that gets it through its set-up record.
        world::DeallocateStrategyBlock(track->Owner);
        track->Owner = nullptr;
        return track;
    }

    // An on request with no sender. What it does depends on the mode: a toggle switch that is on
    // turns off at it.
    static void Press(StrategyBlock* block) { world::RequestBehaviourState(block, 1, nullptr); }
    static int32_t On(StrategyBlock* block) { return world::GetBehaviourState(block); }

    // The recorder block that hears the requests. It also serves as a sender that is not a linked
    // switch.
    StrategyBlock* target_ = nullptr;
    int32_t nextName_ = 1;
    // Deques and not vectors: growing a vector would move its elements and leave earlier set-up
    // records pointing at freed memory.
    std::deque<world::SBName> names_;
    std::deque<int32_t> requests_;
    std::deque<level::SwitchTargetEntry> targets_;
    std::deque<std::vector<world::SBName>> linked_;
};

// Each row presses a fresh switch with request value 3, runs one frame per entry, and compares the
// whole list heard at the end. The order and number of edges are checked, not the frame on which
// each one came.
TEST_F(SwitchesTest, EachModeSendsItsEdges) {
    struct Row {
        const char* name;
        int32_t mode;
        std::vector<int32_t> presses;  // 1 a press, 2 an off request, 0 nothing, one a frame
        std::vector<int32_t> heard;
    } rows[] = {
        {"toggle flips at every press", kSwitchToggle, {1, 0, 1, 0, 1}, {3, 2, 3}},
        {"on/off turns on once and off once", kSwitchOnOff, {1, 0, 1, 0, 2, 0, 2}, {3, 2}},
        // On for a tenth of a second: two frames of a twentieth, then off at once.
        {"timed turns off by itself", kSwitchTimed, {1, 0, 0, 0, 0}, {3, 2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StrategyBlock* s = MakeBinary(Binary(row.mode, kOne / 10, 3));
        for (int32_t press : row.presses) {
            // An entry of 2 becomes a request for state 0, and an entry of 0 sends nothing and
            // just lets a frame pass.
            if (press) world::RequestBehaviourState(s, press == 1 ? 1 : 0, nullptr);
            Frame();
        }
        EXPECT_EQ(TakeHeard(), row.heard);
        // Removed so that the next row's recorder hears only that row's switch.
        world::DestroyStrategyBlock(s);
    }
}

// The press comes from the step from outside to inside, not from being inside. In toggle mode a
// press on each of the ten frames would flip the switch ten times and the recorder would hear far
// more than one value.
TEST_F(SwitchesTest, StandingInTheTriggerBoxPressesOnceAndEnteringAgainPressesAgain) {
    level::BinarySwitchSetup setup = Binary(kSwitchToggle);
    setup.VolumeFlag = 1;
    setup.Corner = {1000, 1000, 1000};
    setup.OppositeCorner = {-1000, -1000, -1000};
    StrategyBlock* s = MakeBinary(setup);
    StrategyBlock* player = OwnerBlock();
    world::DisplayBlock display;
    // The player's block is recognised through its display block, so the same one is set globally
    // and on the block.
    world::SetPlayerDisplayBlock(&display);
    player->DisplayPtr = &display;
    player->DynPtr->Position = {0, 0, 0};
    Frames(10);
    EXPECT_EQ(TakeHeard(), (std::vector<int32_t>{1}));
    EXPECT_EQ(On(s), 1);
    player->DynPtr->Position = {0, 0, 1000};  // on the box's face: not strictly inside
    Frames(2);
    // One unit inside the face. Coming in again is a second press, which turns the toggle off and
    // sends 0.
    player->DynPtr->Position = {0, 0, 999};
    Frames(3);
    EXPECT_EQ(TakeHeard(), (std::vector<int32_t>{0}));
    EXPECT_EQ(On(s), 0);
    // The display block is a local variable, so both pointers to it are cleared before it goes out
    // of scope.
    player->DisplayPtr = nullptr;
    world::SetPlayerDisplayBlock(nullptr);
}

// Pressing starts the track and the on request waits for its end. The timer then runs, and the off
// request goes out as the track starts back, not when it arrives.
TEST_F(SwitchesTest, ATimedSwitchWithATrackSendsAtTheTracksEndAndOffAtOnceAsItRunsBack) {
    level::BinarySwitchSetup setup = Binary(kSwitchTimed, kOne / 2);
    TrackController* track = SwitchTrack();
    setup.Track = track;
    StrategyBlock* s = MakeBinary(setup);
    Press(s);
    Frame();
    EXPECT_EQ(GetBinarySwitchData(s)->Common.State, kSwitchTrackRunning);
    EXPECT_TRUE(TakeHeard().empty());
    // 2 is the synchronisation state of a switch whose track is running.
    EXPECT_EQ(GetBinarySwitchSynchState(s), 2);
    int frames = 0;
    // The limit of 100 frames makes a track that does not finish fail the count below instead of
    // hanging the test.
    while (GetBinarySwitchData(s)->Common.State == kSwitchTrackRunning && frames < 100) {
        EXPECT_TRUE(TakeHeard().empty());
        Frame();
        ++frames;
    }
    // A frame is 65536 / 20 rounded down, 3276. Twenty frames make 65520, 16 short of the second,
    // so the twenty-first is needed.
    EXPECT_EQ(frames, 21);  // the track's second
    EXPECT_EQ(TakeHeard(), (std::vector<int32_t>{1}));
    EXPECT_EQ(On(s), 1);
    EXPECT_EQ(track->CurrentSection, 1);
    // Half a second on, then the off request at once while the track runs back.
    Frames(10);
    EXPECT_TRUE(TakeHeard().empty());
    // The half second is 32768 and ten frames take off 32760. The 8 left over run out in this
    // eleventh frame.
    Frame();
    EXPECT_EQ(TakeHeard(), (std::vector<int32_t>{0}));
    EXPECT_EQ(On(s), 0);
    EXPECT_EQ(GetBinarySwitchData(s)->Common.State, kSwitchTrackRunning);
    Frames(30);
    EXPECT_TRUE(TakeHeard().empty()) << "the track's return sends nothing";
    EXPECT_EQ(GetBinarySwitchData(s)->Common.State, kSwitchTimed);
    EXPECT_EQ(track->CurrentSection, 0);
    EXPECT_EQ(track->TimeInSection, 0);
}

// A track with either flag does not stop at its end by itself, so a switch that simply waited for
// it to stop would stay in the track-running state. Forty frames are about two seconds, twice the
// track's length, and one on request is expected in that time.
TEST_F(SwitchesTest, ASwitchWhoseTrackLoopsOrPingPongsStillComesBackFromItsRun) {
    for (uint32_t flags : {kTrackLoops, kTrackBackAndForth}) {
        SCOPED_TRACE(flags);
        level::BinarySwitchSetup setup = Binary(kSwitchToggle);
        setup.Track = SwitchTrack(flags);
        StrategyBlock* s = MakeBinary(setup);
        Press(s);
        Frames(40);
        EXPECT_EQ(GetBinarySwitchData(s)->Common.State, kSwitchToggle);
        EXPECT_EQ(On(s), 1);
        EXPECT_EQ(TakeHeard(), (std::vector<int32_t>{1}));
        world::DestroyStrategyBlock(s);
    }
}

// The first frame takes the press and the next five count the delay down, so the request goes out
// on the sixth. The switch then turns itself off without sending an off request.
TEST_F(SwitchesTest, ADelayedSwitchSendsWhenItsTimeRunsOutAndAnOffRequestCancels) {
    StrategyBlock* s = MakeBinary(Binary(kSwitchDelayed, 5 * kFrame, 5));
    Press(s);
    Frame();
    EXPECT_EQ(On(s), 1);
    Frames(4);
    EXPECT_TRUE(TakeHeard().empty()) << "not when pressed";
    Frame();
    EXPECT_EQ(TakeHeard(), (std::vector<int32_t>{5}));
    EXPECT_EQ(On(s), 0);

    Press(s);
    Frame();
    // Sent while the delay is still running. Ten frames are twice the delay, so a request that was
    // only postponed would be heard.
    world::RequestBehaviourState(s, 0, nullptr);
    Frames(10);
    EXPECT_TRUE(TakeHeard().empty());
    EXPECT_EQ(On(s), 0);
}

// The set-up mode is replaced at once by the ordinary delayed mode with its timer already running,
// so the state read back is kSwitchDelayed.
TEST_F(SwitchesTest, SetUpModeFiveStartsTheDelayAtLevelStartWithoutAPress) {
    StrategyBlock* s = MakeBinary(Binary(kSwitchDelayedAtStart, 5 * kFrame));
    EXPECT_EQ(GetBinarySwitchData(s)->Common.State, kSwitchDelayed);
    Frames(6);
    EXPECT_EQ(TakeHeard(), (std::vector<int32_t>{1}));
}

TEST_F(SwitchesTest, ASwitchNeedingAPlayerBitIgnoresPressesWithoutIt) {
    level::BinarySwitchSetup setup = Binary(kSwitchToggle);
    // The third value is the number of the player flag the switch needs. The same press is tried
    // before and after flag 5 is set.
    setup.Values[2] = 5;
    StrategyBlock* s = MakeBinary(setup);
    Press(s);
    Frame();
    EXPECT_EQ(On(s), 0);
    player::SetPlayerFlag(5);
    Press(s);
    Frame();
    EXPECT_EQ(On(s), 1);
}

// The three are the link switch itself and the two switches linked to it. It sends 7 when the last
// of them turns on and 6 when the first turns off; changes between those edges are silent.
TEST_F(SwitchesTest, ALinkSwitchSendsOnlyTheEdgesOfAllThreeBeingOn) {
    StrategyBlock* a = MakeBinary(Binary(kSwitchOnOff));
    StrategyBlock* b = MakeBinary(Binary(kSwitchOnOff));
    // The binary switches' own target is the recorder too: count only the link switch's requests.
    StrategyBlock* link = MakeLink(Link(kSwitchOnOff, {a->Name, b->Name}, 7));
    auto linkHeard = [&] {
        std::vector<int32_t> values;
        // Keeps the values sent by the link switch, then clears the whole record, so each call
        // covers just what happened since the last one.
        for (const Heard& h : HeardRequests())
            if (h.sender == link) values.push_back(h.value);
        HeardRequests().clear();
        return values;
    };
    Press(link);
    Press(a);
    Frames(3);
    EXPECT_TRUE(linkHeard().empty());
    Press(b);
    Frames(3);
    EXPECT_EQ(linkHeard(), (std::vector<int32_t>{7}));
    // Switch a is on already and its mode ignores a second press, so the link condition does not
    // change and no new edge is sent.
    Press(a);
    Frames(3);
    EXPECT_TRUE(linkHeard().empty()) << "still all on";
    world::RequestBehaviourState(a, 0, nullptr);
    Frames(3);
    EXPECT_EQ(linkHeard(), (std::vector<int32_t>{6}));
    world::RequestBehaviourState(b, 0, nullptr);
    Frames(3);
    EXPECT_TRUE(linkHeard().empty()) << "only the first to turn off sends";
}

// The link switch is on itself, so the unresolved name is the one thing that holds the request
// back. Skipping such a name would make the condition true and send.
TEST_F(SwitchesTest, ALinkedNameThatFoundNoBlockCountsAsOff) {
    StrategyBlock* link = MakeLink(Link(kSwitchOnOff, {Name(4242)}));
    Press(link);
    Frames(3);
    EXPECT_EQ(On(link), 1);
    EXPECT_EQ(AreAllLinkedSwitchesOn(GetLinkSwitchData(link)), 0);
    EXPECT_TRUE(TakeHeard().empty());
}

// The sender decides: the same on request is dropped when it comes from the linked switch and
// taken when it comes from the recorder.
TEST_F(SwitchesTest, ALinkSwitchIgnoresRequestsFromItsLinkedSwitchesButObeysOthers) {
    StrategyBlock* a = MakeBinary(Binary(kSwitchOnOff));
    StrategyBlock* link = MakeLink(Link(kSwitchOnOff, {a->Name}));
    world::RequestBehaviourState(link, 1, a);
    Frame();
    EXPECT_EQ(On(link), 0);
    world::RequestBehaviourState(link, 1, target_);
    Frame();
    EXPECT_EQ(On(link), 1);
}

TEST_F(SwitchesTest, AForcedOnLinkSwitchIgnoresPressesAndIsAlwaysOn) {
    // With no linked switches the condition rests on the link switch alone, so forcing it on sends
    // the on request in the first frame without a press.
    level::LinkSwitchSetup setup = Link(kSwitchToggle, {});
    setup.Flags = kLinkSwitchForcedOn;
    StrategyBlock* link = MakeLink(setup);
    Frame();
    EXPECT_EQ(On(link), 1);
    EXPECT_EQ(TakeHeard(), (std::vector<int32_t>{1}));
    for (int i = 0; i < 4; ++i) {
        Press(link);
        world::RequestBehaviourState(link, 0, nullptr);
        Frame();
    }
    EXPECT_EQ(On(link), 1);
    EXPECT_TRUE(TakeHeard().empty());
}

// In synchronisation states 0 is on and 1 is off. The incoming off state is dropped right after
// the local press and accepted once the quiet time has passed.
TEST_F(SwitchesTest, SynchronisationIsIgnoredForFiveSecondsAfterActivityAndWhileATrackRuns) {
    world::GameState().NetworkMode = world::kNetworkModeHost;
    StrategyBlock* s = MakeBinary(Binary(kSwitchToggle));
    Press(s);
    Frame();
    EXPECT_EQ(GetBinarySwitchSynchState(s), 0);
    SetBinarySwitchSynchState(s, 1);
    Frame();
    EXPECT_EQ(On(s), 1) << "just active here";
    // The clock counts milliseconds, so this is just over the five seconds. The normal frame time
    // is put back afterwards, before the state is sent again.
    clock_.Advance(5100);
    shell::UpdateFrameCounter();
    Frame();
    shell::SetFrameTimeForTesting(kFrame);
    SetBinarySwitchSynchState(s, 1);
    Frame();
    EXPECT_EQ(On(s), 0);
    // The network mode is global, so it is put back for the tests that run after this one.
    world::GameState().NetworkMode = world::kNetworkModeSinglePlayer;
}

// The save buffer's contents, as a copy.
std::vector<uint8_t> Saved() {
    const std::span<const uint8_t> saved = world::SaveBufferContents();
    return {saved.begin(), saved.end()};
}

// The hold of ten seconds is far longer than the frames run below, so the switch is still on and
// timed when the older state is loaded over it.
TEST_F(SwitchesTest, TheSaveBlocksRestoreTheStateAndRefuseModesSwitchesDoNotHave) {
    level::BinarySwitchSetup setup = Binary(kSwitchTimed, 10 * kOne);
    setup.Track = SwitchTrack();
    StrategyBlock* s = MakeBinary(setup);
    Press(s);
    Frames(3);
    SaveBinarySwitchBehaviour(s);
    const std::vector<uint8_t> saved = Saved();
    // The switch's own block of 56 bytes comes first and its track's block of 36 follows.
    ASSERT_EQ(saved.size(), 56u + 36u);
    const std::span<const uint8_t> own(saved.data(), 56);
    const int32_t timer = GetBinarySwitchData(s)->Common.Timer;
    const int32_t trackTime = setup.Track->TimeInSection;
    Frames(30);
    ASSERT_EQ(GetBinarySwitchData(s)->Common.State, kSwitchTimed);

    // The switch's load takes its track's block from the blocks being loaded, so the bytes after
    // the first 56 are made available before it is called.
    world::BeginLoadingSaveBlocks(std::span<const uint8_t>(saved).subspan(56));
    EXPECT_EQ(CheckBinarySwitchSave(own), nullptr);
    LoadBinarySwitchBehaviour(own);
    world::EndLoadingSaveBlocks();
    EXPECT_EQ(GetBinarySwitchData(s)->Common.State, kSwitchTrackRunning);
    EXPECT_EQ(GetBinarySwitchData(s)->Common.Timer, timer);
    EXPECT_EQ(setup.Track->TimeInSection, trackTime);
    EXPECT_EQ(setup.Track->CurrentSection, 0);

    // The mode at offset 28 and the mode to go back to at 36.
    for (const auto& [offset, value] : std::vector<std::pair<size_t, int32_t>>{{28, 5}, {28, -1}, {36, 3}, {36, 9}}) {
        std::vector<uint8_t> bad(saved.begin(), saved.begin() + 56);
        // Writes the value low byte first over one field of a fresh copy, so each round has a
        // single bad field.
        for (int i = 0; i < 4; ++i) bad[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
        EXPECT_NE(CheckBinarySwitchSave(bad), nullptr) << offset << " " << value;
        LoadBinarySwitchBehaviour(bad);
        EXPECT_EQ(GetBinarySwitchData(s)->Common.State, kSwitchTrackRunning) << offset << " " << value;
    }
    // Mode 3 without a track to wait for would wait for ever.
    StrategyBlock* plain = MakeBinary(Binary(kSwitchToggle));
    // The buffer still holds the earlier blocks; without the reset Saved() would begin with those.
    world::ResetSaveBuffer();
    GetBinarySwitchData(plain)->Common.State = kSwitchTrackRunning;
    SaveBinarySwitchBehaviour(plain);
    // Put back after saving, so that a load which wrongly accepted the block would show as a
    // changed state.
    GetBinarySwitchData(plain)->Common.State = kSwitchToggle;
    EXPECT_NE(CheckBinarySwitchSave(Saved()), nullptr);
    LoadBinarySwitchBehaviour(Saved());
    EXPECT_EQ(GetBinarySwitchData(plain)->Common.State, kSwitchToggle);
}

TEST_F(SwitchesTest, ALinkSwitchsSaveBlockKeepsItsAllOnFlag) {
    StrategyBlock* link = MakeLink(Link(kSwitchOnOff, {}));
    Press(link);
    Frame();
    ASSERT_EQ(GetLinkSwitchData(link)->AllOn, 1);
    SaveLinkSwitchBehaviour(link);
    const std::vector<uint8_t> saved = Saved();
    ASSERT_EQ(saved.size(), 60u);
    // Both flags are cleared by hand, so the values seen after the load must come from the block.
    GetLinkSwitchData(link)->AllOn = 0;
    GetLinkSwitchData(link)->Common.On = 0;
    LoadLinkSwitchBehaviour(saved);
    EXPECT_EQ(GetLinkSwitchData(link)->AllOn, 1);
    EXPECT_EQ(On(link), 1);
    std::vector<uint8_t> wrongKind = saved;
    // Byte 8 holds the behaviour kind. 16 is the binary switch's and a link switch's is 46.
    wrongKind[8] = 16;
    EXPECT_NE(CheckLinkSwitchSave(wrongKind), nullptr);
}

}  // namespace
}  // namespace kov::objects::test
