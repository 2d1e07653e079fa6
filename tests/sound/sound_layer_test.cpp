// The device layer: the volume and pitch curves, positional channels around the camera (fall-off,
// pausing far loops, stereo pan), the listener and the reverb.
#include "tests/sound/sound_test_support.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/game_options.h"
#include "world/strategy_block.h"
#include "shell/shell_test_seam.h"
#include "world/game_state.h"

namespace kov::sound::test {
namespace {

// Values are in hundredths of a decibel. Each doubling of the volume adds about 1420, as from
// -5663 at 8 to -4243 at 16. Volume 0 has no place on such a curve and sits at the floor of
// -10000.
TEST(SoundCurves, TheAttenuationTableHalvesTheVolumeEveryFourteenDecibels) {
    const std::pair<int, int32_t> rows[] = {{0, -10000}, {1, -9922},  {2, -8502},  {4, -7083},
                                            {8, -5663},  {16, -4243}, {32, -2824}, {64, -1404},
                                            {96, -574},  {126, -17},  {127, 0}};
    for (const auto& [volume, attenuation] : rows)
        EXPECT_EQ(AttenuationTable()[volume], attenuation) << volume;
}

// From 63 to 127 the curve climbs 1000 in 64 steps, so 64 gives -984.4, rounded down to -985.
// Between 1 and 6 each step is worth 375. Volumes outside 0 to 127 take the value of the nearer
// end: -3 counts as 0 and 200 as 127.
TEST(SoundCurves, TheMasterVolumeFollowsItsPiecewiseCurve) {
    const std::pair<int32_t, int32_t> rows[] = {{0, -10000}, {1, -6625},  {6, -4750},   {7, -4000},
                                                {15, -3000}, {31, -2000}, {63, -1000},  {64, -985},
                                                {126, -16},  {127, 0},    {-3, -10000}, {200, 0}};
    for (const auto& [volume, attenuation] : rows)
        EXPECT_EQ(MasterVolumeAttenuation(volume), attenuation) << volume;
}

// 1536 units make an octave and only the difference between the two pitches counts, so 300 to 1836
// doubles the rate just as 0 to 1536 does. Half an octave up from 11025 is 15591.7, cut to 15591.
// Results stay within 100 and 100000: four octaves up from 22050 would be 352800, and four down
// from 1000 would be 62.
TEST(SoundCurves, PitchMovesTheFrequencyByOctavesAndRatiosWithinItsLimits) {
    struct Row {
        int32_t frequency, from, to, expected;
    } rows[] = {
        {22050, 0, 0, 22050},     {22050, 0, 1536, 44100},   {22050, 300, 1836, 44100},
        {22050, 0, -1536, 11025}, {22050, 0, 6144, 100000},  {5000, 0, 6144, 80000},
        {22050, 0, -6144, 1378},  {1000, 0, -6144, 100},     {11025, 0, 768, 15591},
        {11025, 0, -768, 7795},   {22050, 0, 99999, 100000}, {44100, 6144, -6144, 172},
    };
    for (const Row& r : rows)
        EXPECT_EQ(PitchToFrequency(r.frequency, r.from, r.to), r.expected)
            << r.frequency << " " << r.from << " " << r.to;
}

class SoundLayerTest : public SoundTest {
protected:
    // A slot at 22050 Hz with a default pitch; volume 127.
    void SetUp() override {
        Init();
        Load(1, "one.wav", ToneImage(22050, 1.0));
    }
    // The voice is dereferenced unchecked, so the channel must hold one; a test whose sound may
    // not have started asserts its handle first.
    const platform::RecordingSoundDevice::Voice& VoiceOf(int32_t c) {
        return *device.FindVoice(Channel(c).voice);
    }
    // The new position reaches the playing channels in the update, so the two calls belong
    // together.
    void Listen(int32_t x, int32_t z) {
        sound::SetListenerPosition({x, 0, z});
        SoundSys_Update();
    }
};

TEST_F(SoundLayerTest, ADefaultPitchIsTheSlotsBaseFrequencyAndChannelsStartFromIt) {
    // The default pitch of 1536 is one octave, which makes the slot's base frequency twice the
    // file's 22050.
    ASSERT_EQ(Load(2, "two.wav", ToneImage(22050), 1536), 2);
    EXPECT_EQ(GetLoadedSound(2)->frequency, 44100);
    SoundHandle same = kNoSound;
    SoundHandle other = kNoSound;
    Sound_Play(2, "e", &same);
    Sound_Play(2, "ep", &other, 0);
    EXPECT_EQ(VoiceOf(same).frequency, 44100);
    EXPECT_EQ(VoiceOf(other).frequency, 22050) << "pitch 0 is the sample's own rate";
    // 3072 is two octaves, counted from the sample's own 22050 and not from the slot's raised
    // 44100.
    Sound_ChangePitch(other, 3072);
    EXPECT_EQ(VoiceOf(other).frequency, 88200);
}

// The full-screen window's end takes the sound device with it: the output is closed, and opened again
// by the next start.
TEST_F(SoundLayerTest, ReleasingTheSoundClosesTheDeviceAndTheNextStartOpensIt) {
    ASSERT_TRUE(device.IsOpen());
    SoundSys_ReleaseDirectSound();
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(SoundSys_CreateDirectSound(), 1);
    EXPECT_TRUE(device.IsOpen());
}

TEST_F(SoundLayerTest, AFarLoopFallsSilentThenPausesAndComesBackAsTheListenerReturns) {
    // Full volume reaches out to 1000 and falls in a straight line to nothing at 5000. At 3000
    // that leaves 2000 / 4000 of 127, cut to 63, and at 2000 it leaves 3000 / 4000, cut to 95.
    const Sound3DRecord record{{0, 0, 0}, {}, 1000, 5000};
    SoundHandle h = kNoSound;
    Sound_Play(1, "nel", &record, &h);
    struct Step {
        int32_t distance;
        int32_t volume;  // -1: the channel is paused
        bool playing;
    } steps[] = {
        {0, 127, true},   {500, 127, true},   {3000, 63, true},   {4999, 0, true},  {5000, 0, true},
        {14999, 0, true}, {15000, -1, false}, {40000, -1, false}, {14000, 0, true}, {2000, 95, true},
    };
    for (const Step& step : steps) {
        Listen(0, step.distance);
        // A paused loop keeps its channel and handle; without them it could not come back when the
        // listener returns.
        ASSERT_NE(h, kNoSound) << step.distance;
        const bool paused = Channel(h).flags & kChannelPaused;
        EXPECT_EQ(paused, step.volume < 0) << step.distance;
        EXPECT_EQ(VoiceOf(h).playing, step.playing) << step.distance;
        // A paused channel has no volume to compare, as -1 is only the table's mark for it and
        // would index before the attenuation table.
        if (step.volume >= 0) {
            EXPECT_EQ(VoiceOf(h).attenuation, AttenuationTable()[step.volume]) << step.distance;
        }
    }
}

TEST_F(SoundLayerTest, AFarOneShotPlaysOnSilentlyAndEndsAsItWould) {
    const shell::Vector3 at{0, 0, 40000};
    SoundHandle h = kNoSound;
    Sound_Play(1, "de", &at, &h);
    ASSERT_NE(h, kNoSound);
    EXPECT_TRUE(VoiceOf(h).playing);
    EXPECT_EQ(VoiceOf(h).attenuation, -10000);
    // The tone lasts one second, so 1100 ms takes it past its end. Had distance paused it as it
    // pauses a loop, it would still hold its channel here.
    device.Advance(1100);
    SoundSys_Update();
    EXPECT_EQ(h, kNoSound);
}

TEST_F(SoundLayerTest, FallOffDistancesFromAcrossTheWorldNeitherOverflowNorTurnNegative) {
    // The two points are 4000000000 apart, more than a signed 32-bit integer can hold, so the
    // difference has to be taken in a wider type.
    const Sound3DRecord record{{2000000000, 0, 0}, {}, 0, 2100000000};
    SoundHandle h = kNoSound;
    Sound_Play(1, "nel", &record, &h);
    Listen(-2000000000, 0);
    ASSERT_NE(h, kNoSound);
    EXPECT_EQ(VoiceOf(h).attenuation, -10000) << "4e9 away, beyond 2.1e9";
    Listen(1000000000, 0);
    // 1e9 of 2.1e9 away: (1.1e9 / 2.1e9) of 127 is 66.
    EXPECT_EQ(VoiceOf(h).attenuation, AttenuationTable()[66]);
    // With the outer range inside the inner one, the width of the fall-off is 1000 - 5000, a
    // negative number that must not reach the volume. The inner range decides: 3000 is still full,
    // 6000 is silent.
    const Sound3DRecord backwards{{0, 0, 0}, {}, 5000, 1000};
    SoundHandle b = kNoSound;
    Sound_Play(1, "nel", &backwards, &b);
    Listen(0, 3000);
    EXPECT_EQ(VoiceOf(b).attenuation, 0) << "an outer range inside the inner: full inside the inner";
    Listen(0, 6000);
    EXPECT_EQ(VoiceOf(b).attenuation, -10000) << "and silent beyond both";
}

TEST_F(SoundLayerTest, WithoutThreeDVoicesTheSoundIsPannedAroundThePlayersHeading) {
    // The device's abilities are taken up at Init, so the system SetUp started is ended and the
    // services reset before the new caps are set.
    SoundSys_End();
    ResetSoundServices();
    device.SetCaps({256, 256, 0, false, false});
    Init();
    Load(1, "one.wav", ToneImage(22050, 1.0));
    world::DisplayBlock player;
    world::SetPlayerDisplayBlock(&player);
    // A full turn is 4096 units and the pan grows evenly with the angle from straight ahead, up to
    // 1200 at a quarter turn. Behind the player the angle is mirrored, so 135 degrees counts as 45
    // and gives 600. Inside the inner range of 1000 the pan shrinks with the distance: 500 / 1000
    // of 1200 is 600.
    struct Row {
        const char* where;
        shell::Vector3 at;
        int32_t heading;
        int32_t pan;
    } rows[] = {
        {"in front", {0, 0, 3000}, 0, 0},
        {"to the right", {3000, 0, 0}, 0, 1200},
        {"to the left", {-3000, 0, 0}, 0, -1200},
        {"behind mirrors to the front", {0, 0, -3000}, 0, 0},
        {"behind on the right", {3000, 0, -3000}, 0, 600},
        {"ahead once the player turns right", {3000, 0, 0}, 1024, 0},
        {"halfway inside the inner range", {500, 0, 0}, 0, 600},
    };
    for (const Row& row : rows) {
        player.ObAngles.y = row.heading;
        const Sound3DRecord record{row.at, {}, 1000, 20000};
        SoundHandle h = kNoSound;
        Sound_Play(1, "ne", &record, &h);
        ASSERT_NE(h, kNoSound) << row.where;
        EXPECT_FALSE(Channel(h).has3D);
        EXPECT_EQ(VoiceOf(h).pan, row.pan) << row.where;
        Sound_Stop(h);
    }
    // The block is a local variable, so the world's pointer to it is cleared before it goes out of
    // scope.
    world::SetPlayerDisplayBlock(nullptr);
}

TEST_F(SoundLayerTest, TheListenerFacesTheCameraAndMovesForDopplerOnlyForAVraskPlayer) {
    // Facing +x: the camera's third column.
    sound::SetListenerOrientation({0, 0, shell::kFixedOne, 0, shell::kFixedOne, 0, -shell::kFixedOne, 0, 0});
    SoundSys_Update();
    EXPECT_EQ(device.Listener().front, (platform::SoundVector{1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(device.Listener().top, (platform::SoundVector{0.0f, -1.0f, 0.0f}));
    EXPECT_EQ(device.Listener().velocity, platform::SoundVector{});

    // A Vrask on a wall: the camera's own up, and its movement.
    world::GameState().Species = world::kSpeciesVrask;
    // The third column, (0, 1, 0), is the front again, but the top is now the second column
    // negated: (0, 0, -1) becomes (0, 0, 1).
    sound::SetListenerOrientation({shell::kFixedOne, 0, 0, 0, 0, shell::kFixedOne, 0, -shell::kFixedOne, 0});
    world::DYNBLOCK dynamics;
    dynamics.PrevPosition = {0, 0, 0};
    dynamics.Position = {65536, 0, -131072};
    world::StrategyBlock block;
    block.DynPtr = &dynamics;
    world::DisplayBlock shown;
    shown.SBptr = &block;
    world::SetPlayerDisplayBlock(&shown);
    // With a frame time of kFixedOne, the step of 65536 along x gives a velocity of 100000, and
    // -131072 along z gives -200000.
    shell::SetFrameTimeForTesting(shell::kFixedOne);
    SoundSys_Update();
    EXPECT_EQ(device.Listener().front, (platform::SoundVector{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(device.Listener().top, (platform::SoundVector{0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(device.Listener().velocity, (platform::SoundVector{100000.0f, 0.0f, -200000.0f}));
    SetDopplerShift(0);
    SoundSys_Update();
    EXPECT_EQ(device.Listener().velocity, platform::SoundVector{});
    world::SetPlayerDisplayBlock(nullptr);
}

TEST_F(SoundLayerTest, LookingStraightUpOrDownKeepsTheLastGoodFacing) {
    const int32_t one = shell::kFixedOne;
    sound::SetListenerOrientation({0, 0, one, 0, one, 0, -one, 0, 0});
    SoundSys_Update();
    const platform::SoundVector facingX{1.0f, 0.0f, 0.0f};
    ASSERT_EQ(device.Listener().front, facingX);
    // For this player the top stays vertical, so a front that points straight up or down would lie
    // along it and the two would no longer fix a direction. The all-zero matrix has no front at
    // all. In each case the facing from before the loop stays.
    struct Row {
        const char* view;
        shell::Matrix3 matrix;
    } rows[] = {
        {"straight up", {one, 0, 0, 0, 0, -one, 0, one, 0}},
        {"straight down", {one, 0, 0, 0, 0, one, 0, -one, 0}},
        {"no camera yet", {}},
    };
    for (const Row& row : rows) {
        sound::SetListenerOrientation(row.matrix);
        SoundSys_Update();
        EXPECT_EQ(device.Listener().front, facingX) << row.view;
        EXPECT_EQ(device.Listener().top, (platform::SoundVector{0.0f, -1.0f, 0.0f})) << row.view;
    }
    // A Vrask's own up is kept with its front.
    world::GameState().Species = world::kSpeciesVrask;
    // This is the "straight down" matrix from above. It is accepted now, because the Vrask's top
    // turns with the camera and stays at right angles to the front.
    sound::SetListenerOrientation({one, 0, 0, 0, 0, one, 0, -one, 0});
    SoundSys_Update();
    sound::SetListenerOrientation({});
    SoundSys_Update();
    EXPECT_EQ(device.Listener().front, (platform::SoundVector{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(device.Listener().top, (platform::SoundVector{0.0f, 0.0f, 1.0f}));
}

TEST_F(SoundLayerTest, TheReverbChangesOnlyWhenItsRowOrMixDoes) {
    // Counts the device's recorded calls, so a repeated setting that is filtered out before the
    // device does not show.
    auto reverbCalls = [&] {
        return std::count_if(device.Calls().begin(), device.Calls().end(),
                             [](const std::string& line) { return line.rfind("SetReverb ", 0) == 0; });
    };
    EXPECT_EQ(CurrentReverbRow(), kDefaultReverbRow);
    SoundHandle h = kNoSound;
    Sound_Play(1, "el", &h);
    SoundSys_SetReverb(10, 0.5f);
    SoundSys_SetReverb(10, 0.5f);
    EXPECT_EQ(reverbCalls(), 1);
    EXPECT_EQ(device.Reverb(), (platform::ReverbPreset{10, 0.5f, 10.0f, 0.3f}));
    SoundSys_Update();
    EXPECT_EQ(VoiceOf(h).reverbMix, 0.5f) << "the listener update hands a new mix to every channel";
    // Rows 27 and -1 don't exist, so both calls are dropped whole and row 10 stays.
    SoundSys_SetReverb(27, 0.2f);
    SoundSys_SetReverb(-1, 0.2f);
    EXPECT_EQ(CurrentReverbRow(), 10);
    SoundSys_SetReverb(10, 3.0f);
    // A mix out of range does not cancel the call as a bad row does: 3.0 is replaced by -1.
    EXPECT_EQ(CurrentReverbMix(), -1.0f);
    SoundSys_ResetReverb();
    EXPECT_EQ(device.Reverb(), (platform::ReverbPreset{19, 0.0f, 0.1f, 0.5f}));
}

TEST(SoundLayerWithoutReverb, SetReverbDoesNothing) {
    platform::RecordingSoundDevice device;
    device.SetCaps({256, 256, 256, false, false});
    const platform::Services previous = platform::Install(platform::Services{.sound = &device});
    ResetSoundServices();
    SoundSys_Init();
    SoundSys_SetReverb(3, 0.5f);
    EXPECT_EQ(CurrentReverbRow(), kNoReverbRow);
    EXPECT_EQ(device.Reverb(), platform::ReverbPreset{});
    // The sound system lets go of the local device before the previous services return and the
    // device is destroyed.
    ResetSoundServices();
    platform::Install(previous);
}

TEST_F(SoundLayerTest, PitchFollowsTheGameSpeedInTheSlowMotionModes) {
    SoundHandle h = kNoSound;
    Sound_Play(1, "e", &h);
    // Half speed alone leaves the pitch as it is. Only with bonus mode 12 set does the next update
    // halve the rate, from 22050 to 11025.
    shell::SetGameSpeed(shell::kFixedOne / 2);
    SoundSys_Update();
    EXPECT_EQ(VoiceOf(h).frequency, 22050);
    world::SetBonusMode(12);
    SoundSys_Update();
    EXPECT_EQ(VoiceOf(h).frequency, 11025);
    // Mode and speed are global and outlive the test, so both are put back.
    world::SetBonusMode(world::kBonusModeNone);
    shell::SetGameSpeed(shell::kFixedOne);
}

}  // namespace
}  // namespace kov::sound::test
