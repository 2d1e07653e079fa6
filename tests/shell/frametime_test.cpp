/*
 * Drives the frame timer with a hand-moved clock and compares its results with 16.16 fixed-point
 * seconds worked out beforehand. A reset marks the start of a frame, the test advances the clock,
 * and UpdateFrameCounter turns the gap into frame rate, real time, game time and phase. The
 * installed clock, the game speed and the timer are shared state, so the fixture sets them before
 * each test and puts them back after it.
 */
#include "shell/core/frametime.h"

#include <gtest/gtest.h>

#include <climits>

#include "platform/headless/manual_clock.h"
#include "platform/platform.h"
#include "shell/shell_test_seam.h"

namespace kov::shell {
namespace {

class FrameTimer : public ::testing::Test {
protected:
    // The clock is installed before the reset, because the reset takes its starting mark from the
    // clock in force.
    void SetUp() override {
        platform::Services services;
        services.clock = &clock_;
        previous_ = platform::Install(services);
        SetGameSpeed(65536);
        ResetFrameCounter();
    }
    // The test's clock dies with the fixture, so the earlier services go back first and the last
    // reset then marks its start from them.
    void TearDown() override {
        SetGameSpeed(65536);
        platform::Install(previous_);
        ResetFrameCounter();
    }

    platform::ManualClock clock_{5000};
    platform::Services previous_;
};

TEST_F(FrameTimer, ResetStartsFromASixteenthOfASecond) {
    clock_.Advance(300);
    UpdateFrameCounter();
    ResetFrameCounter();
    EXPECT_EQ(FrameTime(), 4096);
    EXPECT_EQ(RealFrameTime(), 4096);
    EXPECT_EQ(PreviousFrameTime(), 4096);
    EXPECT_EQ(FramesPerSecond(), 16);
    EXPECT_EQ(FrameCount(), 0);
    EXPECT_EQ(FrameTimePhase(), 0);
    // The measurement restarts at the reset, so the time before it is not counted.
    clock_.Advance(20);
    UpdateFrameCounter();
    EXPECT_EQ(FramesPerSecond(), 50);
}

// Real time is milliseconds x 65536 / 1000, cut to a whole number: 16 ms gives 1048. Game time is
// that times the speed, held at 0x4000, a quarter of a second: 100 ms at double speed gives 6553 x
// 2 = 13106.
TEST_F(FrameTimer, OneFrame) {
    const struct {
        const char* what;
        int32_t speed;
        uint32_t milliseconds;
        int32_t framesPerSecond, realFrameTime, frameTime;
    } cases[] = {
        {"same millisecond counts as 1 ms", 65536, 0, 1000, 65, 65},
        {"one millisecond", 65536, 1, 1000, 65, 65},
        {"a 60 Hz frame", 65536, 16, 62, 1048, 1048},
        {"a quarter second is the cap", 65536, 250, 4, 16384, 0x4000},
        {"400 ms is held at 0.25 s", 65536, 400, 2, 26214, 0x4000},
        {"double speed", 131072, 100, 10, 6553, 13106},
        {"half speed", 32768, 100, 10, 6553, 3276},
        {"double speed is capped too", 131072, 200, 5, 13107, 0x4000},
        {"stopped game", 0, 100, 10, 6553, 0},
        {"ten seconds", 65536, 10000, 0, 655360, 0x4000},
    };
    for (const auto& c : cases) {
        SetGameSpeed(c.speed);
        ResetFrameCounter();
        clock_.Advance(c.milliseconds);
        UpdateFrameCounter();
        EXPECT_EQ(FramesPerSecond(), c.framesPerSecond) << c.what;
        EXPECT_EQ(RealFrameTime(), c.realFrameTime) << c.what;
        EXPECT_EQ(FrameTime(), c.frameTime) << c.what;
        EXPECT_EQ(PreviousFrameTime(), 4096) << c.what;
        EXPECT_EQ(FrameCount(), 1) << c.what;
        EXPECT_EQ(FrameTimePhase(), c.frameTime >> 5) << c.what;
    }
}

// Each frame's time is shifted before it is added, so fractions are lost per frame: 1048, 2162,
// 16384 and 1310 add 32, 67, 512 and 40, making 651.
TEST_F(FrameTimer, SuccessiveFramesCarryThePreviousTimeAndThePhase) {
    const uint32_t frames[] = {16, 33, 400, 20};
    int32_t previous = FrameTime();
    int32_t phase = 0;
    int32_t count = 0;
    for (uint32_t ms : frames) {
        clock_.Advance(ms);
        UpdateFrameCounter();
        EXPECT_EQ(PreviousFrameTime(), previous);
        phase += FrameTime() >> 5;
        EXPECT_EQ(FrameTimePhase(), phase);
        EXPECT_EQ(FrameCount(), ++count);
        previous = FrameTime();
    }
}

// Unsigned subtraction carries across the wrap: from 0xfffffff0 to 0x10 is 32 ms.
TEST_F(FrameTimer, TickCountWrapAroundIsAShortFrame) {
    clock_.Set(0xfffffff0u);
    ResetFrameCounter();
    clock_.Set(0x10u);
    UpdateFrameCounter();
    EXPECT_EQ(FramesPerSecond(), 1000 / 32);
    EXPECT_EQ(RealFrameTime(), 2097);
}

// One step back reads as 4294967295 ms, too long for a 32-bit fixed-point time, so the real time
// stops at INT32_MAX.
TEST_F(FrameTimer, AClockThatStepsBackIsAVeryLongFrameNotANegativeOne) {
    clock_.Set(1000);
    ResetFrameCounter();
    clock_.Set(999);
    UpdateFrameCounter();
    EXPECT_EQ(FramesPerSecond(), 0);
    EXPECT_EQ(RealFrameTime(), INT32_MAX);
    EXPECT_EQ(FrameTime(), 0x4000);
}

TEST_F(FrameTimer, AWaitMovedOutOfTheMeasurementDoesNotCount) {
    clock_.Advance(30);
    // A debugging stop of two seconds moves the start of the frame on by as much.
    const uint32_t waitStart = clock_.Milliseconds();
    clock_.Advance(2000);
    // The mark moves from 5000 to 7000 and the clock ends at 7040, leaving 30 + 10 = 40 ms.
    SetLastFrameMilliseconds(LastFrameMilliseconds() + (clock_.Milliseconds() - waitStart));
    clock_.Advance(10);
    UpdateFrameCounter();
    EXPECT_EQ(FramesPerSecond(), 25);
    EXPECT_EQ(RealFrameTime(), 2621);
}

TEST_F(FrameTimer, TestSettersSetTheTimesTheyName) {
    SetFrameTimeForTesting(1000);
    EXPECT_EQ(FrameTime(), 1000);
    EXPECT_EQ(RealFrameTime(), 4096);
    SetFrameTimesForTesting(2000, 3000);
    EXPECT_EQ(FrameTime(), 2000);
    EXPECT_EQ(RealFrameTime(), 3000);
    // The next measured frame replaces both.
    clock_.Advance(100);
    UpdateFrameCounter();
    // The previous time is the game time of 2000, not the real time of 3000.
    EXPECT_EQ(PreviousFrameTime(), 2000);
    EXPECT_EQ(RealFrameTime(), 6553);
}

}  // namespace
}  // namespace kov::shell
