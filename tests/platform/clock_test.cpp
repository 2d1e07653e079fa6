// Clocks and threads: the manual clock tests rely on, the system clock and std::thread behind StartThread.
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/headless/manual_clock.h"
#include "platform/posix/posix_clock.h"

namespace kov::platform {
namespace {

// Checks a hand-moved clock with exact figures, then a real clock and real threads with bounds
// only, because the scheduler decides how long those take. The manual clock's time changes through
// Set, Advance and Sleep, so a test can predict each reading to the millisecond. Thread bodies
// capture the tests' locals by reference, so each thread has to be joined before those locals go
// away.
TEST(ManualClockTest, MovesOnlyWhenTold) {
    ManualClock clock(100);
    EXPECT_EQ(clock.Milliseconds(), 100u);
    EXPECT_EQ(clock.Milliseconds(), 100u);
    clock.Advance(16);
    EXPECT_EQ(clock.Milliseconds(), 116u);
    // Set may move time backwards. From 5, the sleeps below add 10, 0 and 250, which gives 265.
    clock.Set(5);
    EXPECT_EQ(clock.Milliseconds(), 5u);
    clock.Sleep(10);
    clock.Sleep(0);
    clock.Sleep(250);
    EXPECT_EQ(clock.Milliseconds(), 265u);
    EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{10, 0, 250}));
    EXPECT_EQ(clock.SleepCount(), 3u);
    clock.ClearSleeps();
    EXPECT_TRUE(clock.Sleeps().empty());
    EXPECT_EQ(clock.Milliseconds(), 265u);
}

TEST(ManualClockTest, WrapsLikeTheTickCount) {
    ManualClock clock;
    clock.Set(0xFFFFFFF0u);
    uint32_t before = clock.Milliseconds();
    // 0xFFFFFFF0 + 0x20 passes 2^32 and leaves 0x10, yet the unsigned difference is still 0x20.
    clock.Advance(0x20);
    EXPECT_EQ(clock.Milliseconds(), 0x10u);
    EXPECT_EQ(static_cast<uint32_t>(clock.Milliseconds() - before), 0x20u);
    // Adding 0xFFFFFFFF is the same as subtracting one modulo 2^32, so 0x10 becomes 0x0F.
    clock.Sleep(0xFFFFFFFFu);
    EXPECT_EQ(clock.Milliseconds(), 0x0Fu);
}

TEST(ManualClockTest, APollingLoopCannotFillMemory) {
    ManualClock clock;
    const size_t sleeps = ManualClock::kMaxRecordedSleeps + 100;
    for (size_t i = 0; i < sleeps; ++i) clock.Sleep(10);
    // The list stops growing at its limit, while the count and the time still take in the 100
    // sleeps beyond it.
    EXPECT_EQ(clock.Sleeps().size(), ManualClock::kMaxRecordedSleeps);
    EXPECT_EQ(clock.SleepCount(), sleeps);
    EXPECT_EQ(clock.Milliseconds(), static_cast<uint32_t>(sleeps * 10));
}

TEST(SystemClockTest, SleepLastsAtLeastWhatWasAsked) {
    SystemClock clock;
    uint32_t start = clock.Milliseconds();
    clock.Sleep(20);
    uint32_t elapsed = clock.Milliseconds() - start;
    EXPECT_GE(elapsed, 20u);
    uint32_t a = clock.Milliseconds();
    uint32_t b = clock.Milliseconds();
    // Differences in unsigned arithmetic are never "negative" (huge) on a monotonic clock.
    EXPECT_LT(static_cast<uint32_t>(b - a), 1000u);
}

TEST(ThreadTest, RunsTheBodyAndJoins) {
    std::atomic<int> runs{0};
    std::unique_ptr<Thread> thread = StartThread([&] { runs.fetch_add(1); });
    ASSERT_TRUE(thread);
    thread->Join();
    EXPECT_FALSE(thread->Joinable());
    EXPECT_EQ(runs.load(), 1);
    thread->Join();  // a second join is harmless
}

TEST(ThreadTest, DestructorJoinsAThreadStoppedByAFlag) {
    AtomicFlag stop{false};
    std::atomic<int> rounds{0};
    // A plain bool is enough, since it is read only after the join.
    bool finished = false;
    {
        // Declared before the thread, so it is destroyed after it and outlives the body's last
        // Sleep.
        ManualClock clock;
        std::unique_ptr<Thread> thread = StartThread([&] {
            while (!stop.load()) {
                rounds.fetch_add(1);
                clock.Sleep(10);
            }
            finished = true;
        });
        EXPECT_TRUE(thread->Joinable());
        while (rounds.load() < 3) std::this_thread::yield();
        // Without this store the loop would not end and the destructor's join would wait forever.
        stop.store(true);
    }
    // Joined by the destructor: the body's last write is visible here.
    EXPECT_TRUE(finished);
    EXPECT_GE(rounds.load(), 3);
}

}  // namespace
}  // namespace kov::platform
