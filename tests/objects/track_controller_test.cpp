// Track controllers made in code: the walk over section ends, where the owner stands and how it is
// turned, the three sounds, and the save block.
#include <gtest/gtest.h>

#include <cmath>

#include "objects/track_controller.h"
#include "shell/core/bytes.h"
#include "tests/objects/track_test_support.h"
#include "world/hmodel.h"

namespace kov::objects::test {
namespace {

// One in 16.16 fixed point: one second as a time, and a factor of one as a speed.
constexpr int32_t kOne = 65536;

// Three sections of a second each along x: 0 -> 1000 -> 2000 -> 3000.
TrackShape Line(uint32_t flags) {
    // Four points make three sections, and the duration is for each section, not for the whole
    // track. The fixed-orientation flag leaves only the position to follow the path.
    return TrackShape{{{0, 0, 0}, {1000, 0, 0}, {2000, 0, 0}, {3000, 0, 0}}, kOne, kTrackFixedOrientation | flags};
}

// A start state whose time may lie outside its section, and the state expected once it has been
// settled. A time past the duration has run off the end, and a negative one has run off the start
// while going backwards.
struct WalkCase {
    const char* name;
    uint32_t flags;
    int32_t section;
    int32_t time;
    int32_t wantSection;
    int32_t wantTime;
    bool wantPlaying;
    bool wantReverse;
};

// Takes the track fixture and adds the table row, so each row runs as a test of its own with a
// fresh set-up.
class TrackWalkTest : public TrackTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(TrackWalkTest, SettlesTheTimeIntoASection) {
    const WalkCase& c = GetParam();
    TrackController* track = MakeTrack(Line(c.flags | kTrackPlaying));
    track->CurrentSection = c.section;
    track->TimeInSection = c.time;
    // Evaluating adds no frame time, so the result comes from the given time alone.
    EvaluateTrackController(track);
    EXPECT_EQ(track->CurrentSection, c.wantSection);
    EXPECT_EQ(track->TimeInSection, c.wantTime);
    EXPECT_EQ((track->Flags & kTrackPlaying) != 0, c.wantPlaying);
    EXPECT_EQ((track->Flags & kTrackReverse) != 0, c.wantReverse);
}

// An overshoot is carried over, not lost: 100 past the end of a loop becomes 100 into section 0,
// and in ping-pong it becomes 65536 - 100 with the direction turned. A track with neither flag is
// clamped to the end it reached and stops, with its direction already turned for the next start.
// The row names become test names, so they use only letters, digits and underscores and must
// differ.
INSTANTIATE_TEST_SUITE_P(
    Tracks, TrackWalkTest,
    ::testing::Values(
        WalkCase{"within_a_section", 0, 1, kOne / 2, 1, kOne / 2, true, false},
        WalkCase{"on_into_the_next_section", 0, 0, kOne + 100, 1, 100, true, false},
        WalkCase{"stops_at_the_last_end_with_reverse_set", 0, 2, kOne + 100, 2, kOne, false, true},
        WalkCase{"stops_at_the_first_start_with_reverse_clear", kTrackReverse, 0, -100, 0, 0, false, false},
        WalkCase{"ping_pong_reflects_the_overshoot", kTrackBackAndForth, 2, kOne + 100, 2, kOne - 100, true, true},
        WalkCase{"ping_pong_reflects_at_the_start", kTrackBackAndForth | kTrackReverse, 0, -100, 0, 100, true, false},
        WalkCase{"loop_wraps_into_section_0_with_the_overshoot", kTrackLoops, 2, kOne + 100, 0, 100, true, false},
        WalkCase{"loop_wraps_backwards_into_the_last_section", kTrackLoops | kTrackReverse, 0, -100, 2, kOne - 100,
                 true, true},
        // 1000.5 s on a 3 s loop is 1.5 s round: the middle of section 1, found without a thousand laps.
        WalkCase{"loop_takes_whole_rounds_off_a_long_time", kTrackLoops, 0, 1000 * kOne + kOne / 2, 1, kOne / 2, true,
                 false},
        // 999.5 s back from the start of a 3 s loop is half a second back from it: into the last section.
        WalkCase{"loop_takes_whole_rounds_off_backwards", kTrackLoops | kTrackReverse, 0, -(999 * kOne + kOne / 2), 2,
                 kOne / 2, true, true},
        // 7 s of ping-pong on 3 s: out to the end (3 s), back to the start (3 s), 1 s forwards again.
        WalkCase{"ping_pong_takes_whole_rounds_off", kTrackBackAndForth, 0, 7 * kOne, 0, kOne, true, false}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

// A walk that takes each section's duration off the time gets nowhere when the duration is 0, so a
// loop or ping-pong would go round without end. A break of this rule would hang the test instead
// of failing an expectation.
TEST_F(TrackTest, ATrackOfZeroLengthSectionsNeverWalksForEver) {
    for (uint32_t flags : {kTrackLoops, kTrackBackAndForth, kTrackLoops | kTrackReverse, 0u}) {
        SCOPED_TRACE(flags);
        TrackShape shape = Line(flags | kTrackPlaying);
        shape.duration = 0;
        TrackController* track = MakeTrack(shape);
        // The reciprocal of a zero duration is stored as 0, which keeps the division out of the
        // interpolation.
        EXPECT_EQ(track->Sections[0].ReciprocalDuration, 0);
        // The time is put on the side the track runs towards, so that the walk has a section end
        // to cross.
        track->TimeInSection = (flags & kTrackReverse) ? -5000 : 5000;
        EvaluateTrackController(track);
        // Together the two bounds say the time is exactly 0, the only time a section of no length
        // has.
        EXPECT_GE(track->TimeInSection, 0);
        EXPECT_LE(track->TimeInSection, 0);
        EXPECT_GE(track->CurrentSection, 0);
        EXPECT_LT(track->CurrentSection, 3);
        // The owner stands on the track, at some point of it: no division by a zero duration moved it away.
        const shell::Vector3 at = PositionOf(track);
        EXPECT_EQ(at.y, 0);
        EXPECT_GE(at.x, 0);
        EXPECT_LE(at.x, 3000);
    }
}

// The duration is clamped when the track is made, so the walk does not have to deal with negative
// lengths. The time of 100 then settles to 0 as on a track of zero length.
TEST_F(TrackTest, ANegativeDurationFromTheFileCountsAsZero) {
    TrackShape shape = Line(kTrackLoops | kTrackPlaying);
    shape.duration = -kOne;
    TrackController* track = MakeTrack(shape);
    EXPECT_EQ(track->Sections[1].Duration, 0);
    track->TimeInSection = 100;
    EvaluateTrackController(track);
    EXPECT_EQ(track->TimeInSection, 0);
}

// Arriving turns the direction flag, so the same start call sends the track out the first time and
// back the second. That is how one track can serve both ways of a door or lift.
TEST_F(TrackTest, RunForwardItStopsAtTheEndAndStartedAgainRunsBack) {
    TrackController* track = MakeTrack(Line(0));
    StartTrackController(track);
    int frames = 0;
    // The limit turns a track that does not stop into a failed count.
    while ((track->Flags & kTrackPlaying) && frames < 1000) {
        UpdateTrackController(track);
        ++frames;
    }
    EXPECT_EQ(frames, 3 * 20 + 1);  // 3 s of 1/20 s frames; 65536 / 20 rounds down, so one more
    EXPECT_EQ(track->CurrentSection, 2);
    EXPECT_EQ(track->TimeInSection, kOne);
    EXPECT_NE(track->Flags & kTrackReverse, 0u);
    EXPECT_EQ(PositionOf(track), (shell::Vector3{3000, 0, 0}));

    StartTrackController(track);
    UpdateTrackController(track);
    // The first update after the restart already moves the owner back from the end.
    EXPECT_LT(PositionOf(track).x, 3000);
    while ((track->Flags & kTrackPlaying) && frames < 2000) {
        UpdateTrackController(track);
        ++frames;
    }
    EXPECT_EQ(track->CurrentSection, 0);
    EXPECT_EQ(track->TimeInSection, 0);
    EXPECT_EQ(track->Flags & kTrackReverse, 0u);
    EXPECT_EQ(PositionOf(track), (shell::Vector3{0, 0, 0}));
}

// 64536 plus a frame of 3000 is 67536. Taking off the section's 65536 leaves 2000 in section 0,
// which puts the owner about 30 units along x.
TEST_F(TrackTest, ALoopingTrackCarriesTheOvershootIntoSectionZero) {
    TrackController* track = MakeTrack(Line(kTrackLoops));
    track->CurrentSection = 2;
    track->TimeInSection = kOne - 1000;
    StartTrackController(track);
    shell::SetFrameTimeForTesting(3000);
    UpdateTrackController(track);
    EXPECT_EQ(track->CurrentSection, 0);
    EXPECT_EQ(track->TimeInSection, 2000);
    EXPECT_EQ(PositionOf(track).x, shell::MultiplyFixed(1000, 2000));
}

// An eighth of a second at a quarter of the speed is 1/32 of a second on the track, 2048 in fixed
// point. All three numbers are powers of two, so the product is exact.
TEST_F(TrackTest, ASpeedScaledTrackAdvancesByFrameTimeTimesSpeed) {
    TrackController* track = MakeTrack(Line(kTrackSpeedScaled));
    track->Speed = kOne / 4;
    StartTrackController(track);
    shell::SetFrameTimeForTesting(kOne / 8);
    UpdateTrackController(track);
    EXPECT_EQ(track->TimeInSection, kOne / 32);
}

TEST_F(TrackTest, AQuarterTurnHalfWayTurnsAnEighthAndTurnsThePivotWithIt) {
    // Both path points are the same, so any movement of the owner comes from the turning pivot and
    // not from the path.
    TrackShape shape{{{0, 0, 0}, {0, 0, 0}}, kOne, 0};
    TrackController* track = MakeTrack(shape);
    // A quarter turn about y, and the object's reference point 1000 along x from the path point.
    track->Sections[0].EndOrientation = {46341, 0, 46341, 0};
    track->Sections[0].ThirdPosition = {1000, 0, 0};
    // The section's angle is worked out from its orientations here, so this has to run again after
    // they are changed by hand.
    PrepareTrackController(track);
    EXPECT_NEAR(track->Sections[0].Angle, 512, 2);  // the quaternions' half-angle: an eighth of a turn
    track->TimeInSection = kOne / 2;
    EvaluateTrackController(track);
    const shell::Matrix3& m = track->Owner->DynPtr->OrientMat;
    shell::Matrix3 expected;
    shell::QuaternionToMatrix({60547, 0, 25080, 0}, expected);  // cos and sin of an eighth turn's half
    // The bounds allow for rounding in the fixed-point interpolation: 64 is about a thousandth of
    // one.
    EXPECT_NEAR(m.m11, expected.m11, 64);
    EXPECT_NEAR(m.m13, expected.m13, 64);
    EXPECT_NEAR(m.m31, expected.m31, 64);
    // The pivot turned by an eighth: about 707 along each of x and z.
    const shell::Vector3 at = PositionOf(track);
    // Only the size is checked, so the test does not depend on which way a positive turn goes.
    // 1000 times the cosine of 45 degrees is 707.
    EXPECT_NEAR(std::abs(at.x), 707, 3);
    EXPECT_NEAR(std::abs(at.z), 707, 3);
    EXPECT_EQ(at.y, 0);
}

// The owner is given a quarter turn first (1024 of 4096 units), because an untouched identity
// matrix could not be told from one the track had written.
TEST_F(TrackTest, APositionOnlyTrackLeavesTheOrientationAlone) {
    TrackController* track = MakeTrack(Line(0));
    shell::Matrix3 turned;
    shell::CreateEulerMatrix({0, 1024, 0}, turned);
    track->Owner->DynPtr->OrientMat = turned;
    track->TimeInSection = kOne / 4;
    EvaluateTrackController(track);
    EXPECT_EQ(track->Owner->DynPtr->OrientMat, turned);
    EXPECT_EQ(PositionOf(track), (shell::Vector3{250, 0, 0}));
}

// The curve needs points beyond the section it is on, so the smooth flag has no effect on a track
// of two sections. With three, each section still begins exactly at its own start point.
TEST_F(TrackTest, ASmoothPathNeedsThreeSectionsAndPassesThroughItsPoints) {
    TrackController* two = MakeTrack(TrackShape{{{0, 0, 0}, {1000, 0, 0}, {1000, 0, 1000}}, kOne, kTrackSmoothPath});
    two->TimeInSection = kOne / 2;
    EvaluateTrackController(two);
    EXPECT_EQ(PositionOf(two), (shell::Vector3{500, 0, 0})) << "two sections stay linear";

    TrackController* three = MakeTrack(
        TrackShape{{{0, 0, 0}, {1000, 0, 0}, {1000, 0, 1000}, {0, 0, 1000}}, kOne, kTrackSmoothPath});
    for (int32_t section = 0; section < 3; ++section) {
        three->CurrentSection = section;
        three->TimeInSection = 0;
        EvaluateTrackController(three);
        EXPECT_EQ(PositionOf(three), three->Sections[section].StartPosition) << section;
    }
    // Half-way along the middle section the curve bulges outwards, past the straight line x = 1000.
    three->CurrentSection = 1;
    three->TimeInSection = kOne / 2;
    EvaluateTrackController(three);
    EXPECT_GT(PositionOf(three).x, 1000);
    // The path is symmetrical about z = 500, so the middle of the curve lies on that line however
    // far it bulges.
    EXPECT_EQ(PositionOf(three).z, 500);
}

// While the start sound holds its channel, updates pass without adding to the track's time. The
// track is playing during this phase even though its owner stands still.
TEST_F(TrackTest, TheMotionWaitsForTheStartSoundThenTheLoopSoundPlays) {
    TrackController* track = MakeTrack(Line(0));
    track->StartSound = MakeSound(20, false);
    track->MovingSound = MakeSound(21, true);
    StartTrackController(track);
    EXPECT_NE(track->Flags & kTrackStartSoundPhase, 0u);
    // Reading the list also empties it, so the later check sees only sounds started since.
    EXPECT_EQ(SoundsPlayed(), (std::vector<int32_t>{20}));
    ASSERT_NE(track->StartSound->SoundHandle, kNoTrackSoundHandle);
    for (int i = 0; i < 5; ++i) UpdateTrackController(track);
    EXPECT_EQ(track->TimeInSection, 0);
    EXPECT_EQ(PositionOf(track).x, 0);
    // The start sound ends: its channel is freed.
    sound::Sound_StopChannel(track->StartSound->SoundHandle);
    // One update does three things once the channel is free: it ends the phase, starts the loop
    // sound and takes the first step. No frame is lost between the sound and the motion.
    UpdateTrackController(track);
    EXPECT_EQ(track->Flags & kTrackStartSoundPhase, 0u);
    EXPECT_EQ(SoundsPlayed(), (std::vector<int32_t>{21}));
    EXPECT_EQ(track->TimeInSection, kFrame);
    EXPECT_GT(PositionOf(track).x, 0);
}

// Two tracks make the same run and differ only in the loop sound. The run takes 61 frames, so the
// limit of 100 is enough for both to arrive.
TEST_F(TrackTest, TheEndSoundNeedsALoopSoundOnArrivalButAStopAlwaysPlaysIt) {
    TrackController* silent = MakeTrack(Line(0));
    silent->EndSound = MakeSound(22, false);
    StartTrackController(silent);
    for (int i = 0; i < 100 && (silent->Flags & kTrackPlaying); ++i) UpdateTrackController(silent);
    EXPECT_TRUE(SoundsPlayed().empty()) << "no loop sound: the arrival is silent";

    TrackController* looped = MakeTrack(Line(0));
    looped->EndSound = MakeSound(22, false);
    looped->MovingSound = MakeSound(21, true);
    StartTrackController(looped);
    for (int i = 0; i < 100 && (looped->Flags & kTrackPlaying); ++i) UpdateTrackController(looped);
    EXPECT_EQ(SoundsPlayed(), (std::vector<int32_t>{21, 22}));
    // Arriving also ends the loop sound, which gives up its handle.
    EXPECT_EQ(looped->MovingSound->SoundHandle, kNoTrackSoundHandle);

    // The track without a loop sound stayed silent when it arrived, yet an explicit stop plays its
    // end sound.
    StartTrackController(silent);
    StopTrackController(silent);
    EXPECT_EQ(SoundsPlayed(), (std::vector<int32_t>{22}));
}

// The time goes back to InitialTime, not to 0, and the playing flag comes back because the track
// was made with it. The section, direction and sound are changed first so that the reset has
// something to undo.
TEST_F(TrackTest, AResetReturnsToTheSetUpStateAndStopsItsSounds) {
    TrackController* track = MakeTrack(Line(kTrackPlaying));
    track->MovingSound = MakeSound(21, true);
    track->InitialTime = 500;
    UpdateTrackController(track);
    track->CurrentSection = 2;
    track->Flags |= kTrackReverse;
    // Makes sure the loop sound is running, so the cleared handle below shows that the reset
    // stopped it.
    StartTrackSound(track->MovingSound, &track->Owner->DynPtr->Position);
    ResetTrackController(track);
    EXPECT_EQ(track->TimeInSection, 500);
    EXPECT_EQ(track->CurrentSection, 0);
    EXPECT_NE(track->Flags & kTrackPlaying, 0u);
    EXPECT_EQ(track->Flags & kTrackReverse, 0u);
    EXPECT_EQ(track->MovingSound->SoundHandle, kNoTrackSoundHandle);
    // The sound keeps its playing flag although its handle is gone.
    EXPECT_NE(track->MovingSound->Flags & kTrackSoundPlaying, 0) << "it starts again when next in range";
}

// The save buffer's blocks after the header of the first.
std::vector<uint8_t> SavedBlocks() {
    const std::span<const uint8_t> saved = world::SaveBufferContents();
    return {saved.begin(), saved.end()};
}

// The fields are first read back from the raw bytes, which fixes their order, and then loaded into
// a track whose state has been wiped.
TEST_F(TrackTest, TheSaveBlockBringsTheOwnerBackWhereItStood) {
    TrackController* track = MakeTrack(Line(kTrackSpeedScaled));
    track->Speed = kOne / 2;
    track->CurrentSection = 1;
    track->TimeInSection = kOne / 4;
    track->Flags |= kTrackPlaying | kTrackReverse;
    SaveTrackController(track);
    const std::vector<uint8_t> saved = SavedBlocks();
    ASSERT_EQ(saved.size(), 36u);
    shell::ByteReader r(saved);
    EXPECT_EQ(r.I32(), 3);
    // The second word is the block's own size in bytes. The time, speed, section and flags follow.
    EXPECT_EQ(r.I32(), 36);
    EXPECT_EQ(r.I32(), kOne / 4);
    EXPECT_EQ(r.I32(), kOne / 2);
    EXPECT_EQ(r.I32(), 1);
    // Written as plain bits and not with the track's constants, so renumbering those cannot change
    // the save format unnoticed.
    EXPECT_EQ(r.U32(), 0x1u | 0x2u | 0x4u | 0x8u);

    track->CurrentSection = 0;
    track->TimeInSection = 0;
    track->Speed = 0;
    // The flags are cleared so that the load must set them again; leaving them would let a load
    // that ignores flags pass.
    track->Flags &= ~(kTrackPlaying | kTrackReverse | kTrackSpeedScaled);
    LoadTrackController(saved, track);
    EXPECT_EQ(track->CurrentSection, 1);
    EXPECT_EQ(track->Speed, kOne / 2);
    EXPECT_EQ(track->Flags & (kTrackPlaying | kTrackReverse | kTrackSpeedScaled),
              kTrackPlaying | kTrackReverse | kTrackSpeedScaled);
    // A quarter of the way along section 1, from 1000 to 2000. No evaluate call is made here, so
    // the load itself has placed the owner.
    EXPECT_EQ(PositionOf(track), (shell::Vector3{1250, 0, 0}));
}

// A refused block must leave the track as it was. The test looks at the current section, which
// stays 0 while the blocks carry another value.
TEST_F(TrackTest, ALoadIgnoresABlockOfTheWrongSizeOrASectionTheTrackLacks) {
    TrackController* track = MakeTrack(Line(0));
    // The track has sections 0 to 2: 3 is the first one past the end, -1 is below the start and
    // 1000000 is far outside.
    for (int32_t section : {3, -1, 1000000}) {
        world::ResetSaveBuffer();
        // The bad section goes into a copy, so the block can be written without changing the track
        // it will be loaded into.
        TrackController other = *track;
        other.CurrentSection = section;
        SaveTrackController(&other);
        const std::vector<uint8_t> saved = SavedBlocks();
        EXPECT_NE(CheckTrackControllerSave(saved, track), nullptr) << section;
        LoadTrackController(saved, track);
        EXPECT_EQ(track->CurrentSection, 0) << section;
    }
    // From here on the block is valid, with section 1, and only its length is wrong, so the size
    // check alone has to refuse it.
    world::ResetSaveBuffer();
    track->CurrentSection = 1;
    SaveTrackController(track);
    std::vector<uint8_t> saved = SavedBlocks();
    track->CurrentSection = 0;
    saved.push_back(0);
    LoadTrackController(saved, track);
    EXPECT_EQ(track->CurrentSection, 0) << "37 bytes";
    saved.resize(32);
    LoadTrackController(saved, track);
    EXPECT_EQ(track->CurrentSection, 0) << "32 bytes";
    // With no track to load into, the call only has to return.
    LoadTrackController(saved, nullptr);
}

}  // namespace
}  // namespace kov::objects::test
