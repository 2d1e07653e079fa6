// The frame pacer: a loop held to one pass per period, on a clock that moves only when told.
#include "platform/frame_pacer.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/headless/manual_clock.h"

namespace kov::platform {
namespace {

TEST(FramePacerTest, EachPassWaitsOutTheRestOfItsPeriod) {
    // Work done between passes, and the sleep the pass after it must make.
    const struct {
        const char* what;
        uint32_t work;
        uint32_t sleep;  // 0: no sleep at all
    } rows[] = {
        {"a short frame waits the rest", 5, 12},
        {"an idle frame waits the whole period", 0, 17},
        {"a frame that takes the period exactly", 17, 0},
        {"a late frame does not wait", 40, 0},
        // ...and the count starts again from it, so the next one is not short.
        {"after the late one", 2, 15},
        {"one millisecond before the due time", 16, 1},
    };
    ManualClock clock(0xFFFFFFF0u);  // across the wrap of the tick count
    FramePacer pacer(clock, FramePacer::PeriodOfRate(60));
    ASSERT_EQ(pacer.Period(), 17u);
    pacer.Wait();
    EXPECT_EQ(clock.SleepCount(), 0u) << "the first pass never waits";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        clock.ClearSleeps();
        clock.Advance(row.work);
        pacer.Wait();
        EXPECT_EQ(clock.Sleeps(), row.sleep ? std::vector<uint32_t>{row.sleep} : std::vector<uint32_t>{});
    }
}

TEST(FramePacerTest, AClockThatStepsBackRestartsTheCountAndAPeriodOfZeroNeverWaits) {
    ManualClock clock(1000);
    FramePacer pacer(clock, 10);
    pacer.Wait();
    clock.Set(500);
    pacer.Wait();
    EXPECT_EQ(clock.SleepCount(), 0u);
    pacer.Wait();
    EXPECT_EQ(clock.Sleeps(), std::vector<uint32_t>{10});

    pacer.SetPeriod(0);
    clock.ClearSleeps();
    for (int i = 0; i < 3; ++i) pacer.Wait();
    EXPECT_EQ(clock.SleepCount(), 0u);
}

TEST(FramePacerTest, PeriodOfARefreshRateIsItsNearestMillisecond) {
    const struct {
        int rate;
        uint32_t period;
    } rows[] = {{60, 17}, {75, 13}, {144, 7}, {50, 20}, {1000, 1}, {0, 17}, {-30, 17}};
    for (const auto& row : rows) EXPECT_EQ(FramePacer::PeriodOfRate(row.rate), row.period) << row.rate;
}

}  // namespace
}  // namespace kov::platform
