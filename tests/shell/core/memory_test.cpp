/*
 * Exercises the counted heap, the block pool built on it, path joining, whole-file loading and the
 * thread that keeps the cursor centred. These are free functions over process-wide state, so each
 * fixture resets that state before and after a test, and counters are compared with a reading
 * taken beforehand. Failures are injected before the call under test, which must then return null
 * and leave counts or pool state as they were. The thread tests install a counting clock and a
 * recording cursor, set the window state, start the thread, wait for a number of observed events,
 * stop it, and only then inspect what was recorded.
 */
#include "shell/core/memory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/cursor.h"
#include "platform/headless/recording_cursor.h"
#include "shell/core/dx_log.h"
#include "shell/mouse_thread.h"
#include "tests/support/test_platform.h"

namespace kov::shell {
namespace {

// The boundary size for the pool tests: a request of kBlock fills one block exactly, and kBlock +
// 1 is refused whatever the pool holds.
constexpr size_t kBlock = kPoolBlockSize;

// Resets at both ends keep one test's pool blocks and log text from reaching the next, even when
// an ASSERT leaves a test early, because TearDown still runs.
class MemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetMemory();
        ResetDxLog();
    }
    void TearDown() override {
        ResetMemory();
        ResetDxLog();
    }

    // As a member it is built before SetUp and destroyed after TearDown, so both resets run with
    // the headless platform in place.
    test::ScopedHeadlessPlatform platform_;
};

// ---- The counted heap ----

TEST_F(MemoryTest, HeapCountsLiveBlocksAndGivesDistinctZeroByteBlocks) {
    const int64_t before = OutstandingAllocations();
    void* a = AllocateMem(0);
    void* b = AllocateMem(0);
    void* c = AllocateMem(100);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    // Zero-byte blocks must be distinct and are counted like others, so each needs its own
    // release.
    EXPECT_NE(a, b);
    EXPECT_EQ(OutstandingAllocations(), before + 3);
    DeallocateMem(a);
    DeallocateMem(b);
    DeallocateMem(c);
    EXPECT_EQ(OutstandingAllocations(), before);
}

TEST_F(MemoryTest, InjectedFailuresHitExactlyTheNextCalls) {
    const int64_t before = OutstandingAllocations();
    // The two armed failures are used up by the next two calls; the third succeeds. Failed calls
    // add nothing to the outstanding count, so one release restores it.
    FailNextAllocations(2);
    EXPECT_EQ(AllocateMem(8), nullptr);
    EXPECT_EQ(AllocateMem(8), nullptr);
    void* p = AllocateMem(8);
    EXPECT_NE(p, nullptr);
    DeallocateMem(p);
    EXPECT_EQ(OutstandingAllocations(), before);
}

// A null release was a stop-and-wait-for-Return in the game; here it is counted and logged.
TEST_F(MemoryTest, NullReleaseIsIgnoredAndLogged) {
    const int64_t outstanding = OutstandingAllocations();
    const int64_t nulls = NullDeallocations();
    DeallocateMem(nullptr);
    EXPECT_EQ(NullDeallocations(), nulls + 1);
    EXPECT_EQ(OutstandingAllocations(), outstanding);
    const auto log = platform_.files.Contents(kDxLogFileName);
    ASSERT_TRUE(log.has_value());
    EXPECT_NE(log->find("DeallocateMem called with a null pointer"), std::string::npos) << *log;
    // rfind with position 0 can match only at the start, so this checks that the log begins with
    // "Line ".
    EXPECT_EQ(log->rfind("Line ", 0), 0u) << *log;
}

// ---- The level pool ----

TEST_F(MemoryTest, TwoRequestsOf600KBLandInTwoBlocks) {
    // The second request does not fit in what the first leaves, so it opens block 1.
    // bytesRemaining describes the current block only, hence kBlock - 614400 rather than a total
    // over both blocks.
    auto* a = static_cast<uint8_t*>(PoolAllocateMem(600 * 1024));
    auto* b = static_cast<uint8_t*>(PoolAllocateMem(600 * 1024));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const MemoryPoolState state = GetMemoryPoolState();
    EXPECT_EQ(state.currentBlock, 1);
    EXPECT_EQ(a, state.block[0]);
    EXPECT_EQ(b, state.block[1]);
    EXPECT_EQ(state.bytesRemaining, kBlock - 600 * 1024);
    // Both are whole, writable regions.
    std::memset(a, 0xA5, 600 * 1024);
    std::memset(b, 0x5A, 600 * 1024);
}

TEST_F(MemoryTest, RequestsAreContiguousAndExactRemainderStaysInTheBlock) {
    auto* a = static_cast<uint8_t*>(PoolAllocateMem(3));
    auto* b = static_cast<uint8_t*>(PoolAllocateMem(5));
    EXPECT_EQ(b, a + 3);  // no alignment added
    // 3 + 5 = 8 bytes are used, so kBlock - 8 takes the exact remainder. The pool stays on block 0
    // with 0 bytes left, and a new block is opened only by the following one-byte request.
    auto* rest = static_cast<uint8_t*>(PoolAllocateMem(kBlock - 8));
    EXPECT_EQ(rest, a + 8);
    MemoryPoolState state = GetMemoryPoolState();
    EXPECT_EQ(state.currentBlock, 0);
    EXPECT_EQ(state.bytesRemaining, 0u);
    auto* next = static_cast<uint8_t*>(PoolAllocateMem(1));
    state = GetMemoryPoolState();
    EXPECT_EQ(state.currentBlock, 1);
    EXPECT_EQ(next, state.block[1]);
}

TEST_F(MemoryTest, ClearReleasesEveryBlockAndTheNextRequestStartsAtIndexZero) {
    const int64_t before = OutstandingAllocations();
    const int64_t nulls = NullDeallocations();
    // Each full-block request uses up its block, so three of them cost three heap allocations.
    for (int i = 0; i < 3; ++i) ASSERT_NE(PoolAllocateMem(kBlock), nullptr);
    EXPECT_EQ(OutstandingAllocations(), before + 3);
    ClearMemoryPool();
    EXPECT_EQ(OutstandingAllocations(), before);
    // Slots that hold no block must not be passed to DeallocateMem, or the null counter would
    // rise.
    EXPECT_EQ(NullDeallocations(), nulls);
    MemoryPoolState state = GetMemoryPoolState();
    // -1 marks a pool with no block, which is why the next request opens index 0.
    EXPECT_EQ(state.currentBlock, -1);
    EXPECT_EQ(state.bytesRemaining, 0u);
    for (const void* block : state.block) EXPECT_EQ(block, nullptr);

    void* p = PoolAllocateMem(16);
    state = GetMemoryPoolState();
    EXPECT_EQ(state.currentBlock, 0);
    EXPECT_EQ(p, state.block[0]);
}

// Null means refusal, so even a zero-byte request must open the first block to have an address to
// return.
TEST_F(MemoryTest, ZeroByteRequestOnAnEmptyPoolGetsARealAddress) {
    void* p = PoolAllocateMem(0);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(GetMemoryPoolState().currentBlock, 0);
}

// Compares every slot, not just those in use, so a pointer left behind by a refused request is
// noticed.
bool SameState(const MemoryPoolState& a, const MemoryPoolState& b) {
    if (a.currentBlock != b.currentBlock || a.bytesRemaining != b.bytesRemaining) return false;
    for (int i = 0; i < kPoolMaxBlocks; ++i) {
        if (a.block[i] != b.block[i]) return false;
    }
    return true;
}

// Requests the pool must refuse: null, and the pool exactly as it was, still serving what fits.
struct RefusedRequest {
    const char* name;
    // Runs after the reset and before the state snapshot, so its own requests count as part of the
    // "before" state.
    std::function<void()> setUp;
    size_t request;
    size_t fitsAfterwards;  // the rest of the current block, which must still be served
};

TEST_F(MemoryTest, RefusedRequestsReturnNullAndChangeNothing) {
    const RefusedRequest rows[] = {
        {"larger than a block, empty pool", [] {}, kBlock + 1, 0},
        {"larger than a block, partly used", [] { PoolAllocateMem(100); }, kBlock + 1, kBlock - 100},
        {"far larger than a block", [] { PoolAllocateMem(100); }, size_t{1} << 40, kBlock - 100},
        {"a 41st block",
         [] {
             // Fills all blocks but the last, then leaves 64 bytes in that one. A request for 65
             // would need one block more than the table holds, while 64 still fits.
             for (int i = 0; i < kPoolMaxBlocks - 1; ++i) PoolAllocateMem(kBlock);
             PoolAllocateMem(kBlock - 64);
         },
         65, 64},
        {"a new block that cannot be allocated",
         [] {
             // Leaves 32 bytes, so the request for 33 must open a block and meets the armed
             // failure. The old block has to remain current to serve the last 32.
             PoolAllocateMem(kBlock - 32);
             FailNextAllocations(1);
         },
         33, 32},
        {"a first block that cannot be allocated", [] { FailNextAllocations(1); }, 1, 0},
    };
    for (const RefusedRequest& row : rows) {
        SCOPED_TRACE(row.name);
        ResetMemory();
        row.setUp();
        const MemoryPoolState before = GetMemoryPoolState();
        EXPECT_EQ(PoolAllocateMem(row.request), nullptr);
        EXPECT_TRUE(SameState(before, GetMemoryPoolState()));
        // Rows with 0 start from an empty pool, which has no current block whose remainder could
        // be served.
        if (row.fitsAfterwards > 0) {
            auto* p = static_cast<uint8_t*>(PoolAllocateMem(row.fitsAfterwards));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(GetMemoryPoolState().currentBlock, before.currentBlock);
            EXPECT_EQ(GetMemoryPoolState().bytesRemaining, 0u);
        }
    }
}

TEST_F(MemoryTest, PoolServesFortyFullBlocksAndRecoversAfterAFailedBlock) {
    for (int i = 0; i < kPoolMaxBlocks; ++i) ASSERT_NE(PoolAllocateMem(kBlock), nullptr) << i;
    // With every block full, even one byte is refused.
    EXPECT_EQ(PoolAllocateMem(1), nullptr);
    ClearMemoryPool();

    PoolAllocateMem(kBlock);
    // The failed attempt must not advance the index: the retry has to land in block[1], not
    // block[2].
    FailNextAllocations(1);
    EXPECT_EQ(PoolAllocateMem(10), nullptr);
    void* p = PoolAllocateMem(10);  // the heap is back: a new block
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(GetMemoryPoolState().currentBlock, 1);
    EXPECT_EQ(p, GetMemoryPoolState().block[1]);
}

// ---- AppendToPath ----

struct AppendCase {
    const char* path;
    const char* name;
    size_t capacity;  // 0: the whole test buffer
    bool ok;
    const char* result;
};

// The separator is added only when the path is non-empty, does not already end in a slash or
// backslash, and the name does not start with a dot. A join that does not fit with both NULs is
// refused whole, not truncated.
TEST_F(MemoryTest, AppendToPathJoinsWithOneBackslashAndNeverPassesTheCapacity) {
    const AppendCase rows[] = {
        {"kov_rifs", "level", 0, true, "kov_rifs\\level"},
        {"kov_rifs\\level", ".RIF", 0, true, "kov_rifs\\level.RIF"},
        {"", "file.txt", 0, true, "file.txt"},
        {"", ".hidden", 0, true, ".hidden"},
        {"dir/", "file", 0, true, "dir/file"},
        {"dir\\", "file", 0, true, "dir\\file"},
        {"dir", "", 0, true, "dir\\"},
        // "ab" + "\" + "cd" + two NULs is 7 bytes.
        {"ab", "cd", 7, true, "ab\\cd"},
        {"ab", "cd", 6, false, "ab"},
        {"ab", ".c", 6, true, "ab.c"},
        {"ab", ".c", 5, false, "ab"},
        {"", "x", 3, true, "x"},
        {"", "x", 2, false, ""},
    };
    for (const AppendCase& row : rows) {
        SCOPED_TRACE(std::string(row.path) + " + " + row.name);
        char buffer[64];
        // The filler makes stray writes visible. strcpy then sets only the path and one NUL, so a
        // second NUL found later must come from AppendToPath.
        std::memset(buffer, '#', sizeof buffer);
        std::strcpy(buffer, row.path);
        const size_t capacity = row.capacity ? row.capacity : sizeof buffer;
        EXPECT_EQ(AppendToPath(buffer, capacity, row.name), row.ok);
        EXPECT_STREQ(buffer, row.result);
        const size_t length = std::strlen(buffer);
        if (row.ok) {
            EXPECT_EQ(buffer[length + 1], '\0');  // the second NUL
        }
        // Bytes from the stated capacity onward must be untouched, though they belong to the same
        // array.
        for (size_t i = capacity; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], '#') << "byte " << i;
        if (!row.ok) {
            // After a refusal, everything beyond the original terminator must still be filler, so
            // no partial join was written.
            for (size_t i = length + 1; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], '#') << "byte " << i;
        }
    }
}

TEST_F(MemoryTest, AppendToPathRefusesAPathNotTerminatedInItsBuffer) {
    // Four characters fill the array with no NUL, so the end of the path must be sought within the
    // capacity only.
    char buffer[4] = {'a', 'b', 'c', 'd'};
    EXPECT_FALSE(AppendToPath(buffer, sizeof buffer, "x"));
    EXPECT_EQ(std::memcmp(buffer, "abcd", 4), 0);
    char array[16] = "folder";
    // This form is given no capacity. The result needs 11 characters and two NULs, 13 of the 16
    // bytes.
    EXPECT_TRUE(AppendToPath(array, "name"));
    EXPECT_STREQ(array, "folder\\name");
}

// ---- Whole files ----

TEST_F(MemoryTest, LoadWholeFileReadsTheFileIntoOneCountedBlock) {
    // The length is explicit because the text holds a NUL: 5 + 1 + 5 = 11 bytes. Without it the
    // string would end at the first five.
    ASSERT_TRUE(platform_.files.AddFile("Dravost\\language.txt", std::string("\"one\"\0\"two\"", 11)));
    const int64_t before = OutstandingAllocations();
    const int64_t nulls = NullDeallocations();
    size_t size = 0;
    // The name differs in case from the stored one, so the lookup must ignore case.
    void* block = LoadWholeFile("dravost\\LANGUAGE.TXT", &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 11u);
    EXPECT_EQ(std::string(static_cast<const char*>(block), size), std::string("\"one\"\0\"two\"", 11));
    // The guard byte lies past the reported size, so size remains the file's own length.
    EXPECT_EQ(static_cast<const char*>(block)[size], '\0');  // the guard byte
    EXPECT_EQ(OutstandingAllocations(), before + 1);
    UnloadWholeFile("ignored", block);
    EXPECT_EQ(OutstandingAllocations(), before);
    UnloadWholeFile("ignored", nullptr);
    // Unloading null is a quiet no-op: unlike DeallocateMem(nullptr), it does not raise the null
    // counter.
    EXPECT_EQ(NullDeallocations(), nulls);
}

TEST_F(MemoryTest, LoadWholeFileGivesNullForEveryFailure) {
    struct Row {
        const char* name;
        std::function<void(test::ScopedHeadlessPlatform&)> setUp;
    };
    const Row rows[] = {
        {"missing", [](test::ScopedHeadlessPlatform&) {}},
        {"empty", [](test::ScopedHeadlessPlatform& p) { p.files.AddFile("f.bin", ""); }},
        {"open fails",
         [](test::ScopedHeadlessPlatform& p) {
             p.files.AddFile("f.bin", "data");
             p.files.FailNextOpen("f.bin", platform::FileError::AccessDenied);
         }},
        {"allocation fails",
         [](test::ScopedHeadlessPlatform& p) {
             p.files.AddFile("f.bin", "data");
             FailNextAllocations(1);
         }},
        {"read fails",
         [](test::ScopedHeadlessPlatform& p) {
             p.files.AddFile("f.bin", "data");
             p.files.FailNextRead(platform::FileError::Io);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh platform for each row keeps files and armed file errors from carrying over to
        // the next.
        test::ScopedHeadlessPlatform platform;
        ResetMemory();
        row.setUp(platform);
        const int64_t before = OutstandingAllocations();
        // Starts at a non-zero value so that the 0 expected below proves the failure path wrote
        // it.
        size_t size = 99;
        EXPECT_EQ(LoadWholeFile("f.bin", &size), nullptr);
        EXPECT_EQ(size, 0u);
        // Matters most for the read failure, where a block may already be allocated and must be
        // released.
        EXPECT_EQ(OutstandingAllocations(), before);
    }
    EXPECT_EQ(LoadWholeFile(nullptr), nullptr);
}

// ---- The mouse-centring thread ----

// Sleeps return at once and are counted, so tests can wait for the thread's turns.
class SignallingClock final : public platform::Clock {
public:
    // Time stands still here; tests follow progress by counting sleeps instead.
    uint32_t Milliseconds() override { return 0; }
    void Sleep(uint32_t milliseconds) override {
        {
            // The inner scope drops the lock before notifying, so a woken waiter can take it at
            // once.
            std::lock_guard lock(mutex_);
            ++sleeps_;
            last_ = milliseconds;
        }
        changed_.notify_all();
        // Gives the main thread room on a busy machine; the thread never really waits 10 ms.
        std::this_thread::yield();
    }
    // Counts from the clock's creation, so it returns at once if the total was already reached.
    // False means ten seconds passed first.
    bool WaitForSleeps(size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return sleeps_ >= count; });
    }
    size_t Sleeps() {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }
    uint32_t LastSleep() {
        std::lock_guard lock(mutex_);
        return last_;
    }

private:
    // Guards sleeps_ and last_, which the centring thread writes while the test thread reads.
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t sleeps_ = 0;
    uint32_t last_ = 0;
};

// The platform receives raw pointers to clock_ and cursor_, so TearDown must put the previous ones
// back before these members are destroyed. The centring reset comes first, while the test doubles
// are still installed.
class MouseCentringTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetMouseCentring();
        previousServices_ = platform::Install({.clock = &clock_});
        previousCursor_ = platform::InstallCursor(&cursor_);
    }
    void TearDown() override {
        ResetMouseCentring();
        platform::InstallCursor(previousCursor_);
        platform::Install(previousServices_);
    }

    SignallingClock clock_;
    platform::RecordingCursor cursor_;
    platform::Services previousServices_;
    platform::Cursor* previousCursor_ = nullptr;
};

// An upper limit only: waits return as soon as their condition holds, so passing tests do not take
// this long.
constexpr auto kWait = std::chrono::seconds(10);

TEST_F(MouseCentringTest, CentresTheCursorOnTheWindowWhileActive) {
    struct Row {
        WindowRectangle rectangle;
        platform::CursorPosition centre;
    };
    // Row one: (100 + 900) / 2 = 500 and 701 / 2 gives 350. Row two: -802 / 2 = -401, where
    // halving each edge separately would give -400. Row three: the edges sum to 4294966600, beyond
    // a signed 32-bit integer, yet the centre is 2147483300.
    const Row rows[] = {
        {{100, 50, 900, 651}, {500, 350}},
        {{-801, -600, -1, 0}, {-401, -300}},                 // halves truncate toward zero
        {{2147483000, 0, 2147483600, 10}, {2147483300, 5}},  // no overflow in the sum
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rectangle.left);
        // Drops the previous row's positions, which would otherwise satisfy the wait and fail the
        // centre check.
        cursor_.Clear();
        SetWindowRectangle(row.rectangle);
        const WindowRectangle back = GetWindowRectangle();
        EXPECT_EQ(back.left, row.rectangle.left);
        EXPECT_EQ(back.bottom, row.rectangle.bottom);
        // Rectangle and active flag are set before the start, so the thread's first move already
        // uses this row's centre.
        SetWindowActive(true);
        StartMouseCentringThread();
        ASSERT_TRUE(cursor_.WaitForPositions(3, kWait));
        StopMouseCentringThread();
        EXPECT_FALSE(MouseCentringStopRequested());  // the thread saw the flag and cleared it
        const size_t count = cursor_.PositionCount();
        for (const platform::CursorPosition& p : cursor_.Positions()) EXPECT_EQ(p, row.centre);
        EXPECT_EQ(clock_.LastSleep(), 10u);
        // Stopped means stopped: nothing moves the cursor any more.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Sleeps return at once, so a thread still running would have added many positions during
        // the pause.
        EXPECT_EQ(cursor_.PositionCount(), count);
    }
}

TEST_F(MouseCentringTest, LeavesTheCursorAloneWhileCtrlIsHeld) {
    SetWindowRectangle({0, 0, 800, 600});
    SetWindowActive(true);
    cursor_.SetControlHeld(true);
    StartMouseCentringThread();
    // No position is expected, so the wait is on Ctrl queries; five of them show that the thread
    // kept taking turns without moving the cursor.
    ASSERT_TRUE(cursor_.WaitForControlQueries(5, kWait));
    StopMouseCentringThread();
    EXPECT_EQ(cursor_.PositionCount(), 0u);
}

TEST_F(MouseCentringTest, LeavesTheCursorAloneWhileInactive) {
    SetWindowRectangle({0, 0, 800, 600});
    SetWindowActive(false);
    StartMouseCentringThread();
    // With neither moves nor Ctrl queries expected, sleeps are the only sign that the thread is
    // running.
    ASSERT_TRUE(clock_.WaitForSleeps(5));
    StopMouseCentringThread();
    EXPECT_EQ(cursor_.PositionCount(), 0u);
    // The active flag is tested before Ctrl, so an inactive window causes no key query at all.
    EXPECT_EQ(cursor_.ControlQueries(), 0u);
}

TEST_F(MouseCentringTest, AStopWithNoThreadMakesTheNextThreadEndAtOnce) {
    StopMouseCentringThread();
    EXPECT_TRUE(MouseCentringStopRequested());
    SetWindowActive(true);
    StartMouseCentringThread();
    // The thread clears the flag and ends without a single turn.
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    // The thread is expected to end without a sleep or a cursor call, leaving the flag as the only
    // thing to watch. The deadline keeps a failure from hanging the test.
    while (MouseCentringStopRequested() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(MouseCentringStopRequested());
    EXPECT_EQ(clock_.Sleeps(), 0u);
    EXPECT_EQ(cursor_.PositionCount(), 0u);

    // The body run directly behaves the same.
    StopMouseCentringThread();
    // Has to be fatal: without the flag, the direct call below would loop on the test's own thread
    // and not return.
    ASSERT_TRUE(MouseCentringStopRequested());
    MouseCentringThread();
    EXPECT_FALSE(MouseCentringStopRequested());
    EXPECT_EQ(clock_.Sleeps(), 0u);
}

TEST_F(MouseCentringTest, ASecondStartWhileRunningKeepsOneThread) {
    SetWindowRectangle({0, 0, 10, 10});
    SetWindowActive(true);
    StartMouseCentringThread();
    StartMouseCentringThread();
    ASSERT_TRUE(cursor_.WaitForPositions(2, kWait));
    // One stop ends the only thread, so the flag it set is seen and cleared.
    StopMouseCentringThread();
    EXPECT_FALSE(MouseCentringStopRequested());
    // Taken after the stop; a second thread that survived it would raise the count during the
    // pause.
    const size_t count = cursor_.PositionCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(cursor_.PositionCount(), count);
    // And a new game can start it again.
    StartMouseCentringThread();
    // Positions are not cleared here, so count + 2 demands two new ones from the restarted thread.
    ASSERT_TRUE(cursor_.WaitForPositions(count + 2, kWait));
    StopMouseCentringThread();
}

}  // namespace
}  // namespace kov::shell
