/*
 * The window code publishes the active flag and the rectangle as atomics in one static state, and
 * the centring loop polls them, so neither side takes a lock. The thread object is created, joined
 * and dropped by the main thread, while the loop touches only the atomics. Stopping is a
 * handshake: the caller raises the flag and joins, and the loop lowers it as it leaves.
 */
#include "shell/mouse_thread.h"

#include <atomic>
#include <memory>

#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/platform.h"

namespace kov::shell {
namespace {

constexpr uint32_t kCentringIntervalMs = 10;

struct MouseState {
    std::atomic<int32_t> stopFlag{0};
    std::atomic<int32_t> active{0};

    // The rectangle's four words behind a sequence count (odd while the window code writes), so the
    // thread never centres on a mix of an old and a new rectangle.
    std::atomic<uint32_t> rectangleSequence{0};
    std::atomic<int32_t> left{0};
    std::atomic<int32_t> top{0};
    std::atomic<int32_t> right{0};
    std::atomic<int32_t> bottom{0};

    // Main thread only.
    std::unique_ptr<platform::Thread> thread;
    // The thread clears this as its last act, so a finished thread can be told from a running one
    // without joining it.
    std::atomic<bool> threadRunning{false};

    // A thread still running at exit is stopped rather than joined forever.
    ~MouseState() {
        if (thread) {
            stopFlag.store(1);
            thread->Join();
        }
    }
};

MouseState& State() {
    static MouseState state;
    return state;
}

// Blocks until the loop has returned, so a caller raises the stop flag first unless the thread has
// already finished.
void JoinThread(MouseState& s) {
    if (!s.thread) return;
    s.thread->Join();
    s.thread.reset();
}

}  // namespace

void SetWindowActive(bool active) {
    State().active.store(active ? 1 : 0);
}

bool IsWindowActive() {
    return State().active.load() != 0;
}

// The count goes from, say, 4 to 5 while the words change and to 6 afterwards. This needs a single
// writer: two overlapping ones would make it even in mid-write.
void SetWindowRectangle(const WindowRectangle& rectangle) {
    MouseState& s = State();
    s.rectangleSequence.fetch_add(1);
    s.left.store(rectangle.left);
    s.top.store(rectangle.top);
    s.right.store(rectangle.right);
    s.bottom.store(rectangle.bottom);
    s.rectangleSequence.fetch_add(1);
}

WindowRectangle GetWindowRectangle() {
    MouseState& s = State();
    WindowRectangle r;
    for (;;) {
        const uint32_t before = s.rectangleSequence.load();
        if (before & 1) continue;
        r.left = s.left.load();
        r.top = s.top.load();
        r.right = s.right.load();
        r.bottom = s.bottom.load();
        // An unchanged even count proves that no write fell between the four loads; otherwise all
        // four are read again.
        if (s.rectangleSequence.load() == before) return r;
    }
}

void StartMouseCentringThread() {
    MouseState& s = State();
    if (s.thread) {
        if (s.threadRunning.load()) return;
        JoinThread(s);
    }
    // Raised before the thread exists: raised afterwards, it could overwrite the clearing by a
    // thread that ends at once.
    s.threadRunning.store(true);
    s.thread = platform::StartThread([&s] {
        MouseCentringThread();
        s.threadRunning.store(false);
    });
    if (!s.thread) s.threadRunning.store(false);
}

void StopMouseCentringThread() {
    MouseState& s = State();
    s.stopFlag.store(1);
    JoinThread(s);
}

void MouseCentringThread() {
    MouseState& s = State();
    if (s.stopFlag.exchange(0) != 0) return;
    for (;;) {
        platform::GetClock().Sleep(kCentringIntervalMs);
        if (s.active.load() != 0) {
            platform::Cursor& cursor = platform::GetCursor();
            if (!cursor.IsControlHeld()) {
                const WindowRectangle r = GetWindowRectangle();
                // The sum is made in 64 bits so that it cannot overflow; edges 100 and 740 give
                // 420.
                const auto x = static_cast<int>((int64_t{r.left} + r.right) / 2);
                const auto y = static_cast<int>((int64_t{r.top} + r.bottom) / 2);
                cursor.SetCursorPosition(x, y);
            }
        }
        if (s.stopFlag.exchange(0) != 0) return;
    }
}

bool MouseCentringStopRequested() {
    return State().stopFlag.load() != 0;
}

void ResetMouseCentring() {
    MouseState& s = State();
    if (s.thread) {
        s.stopFlag.store(1);
        JoinThread(s);
    }
    // A thread that had already returned did not consume the flag, which would end the next one at
    // once.
    s.stopFlag.store(0);
    s.active.store(0);
    SetWindowRectangle({});
}

}  // namespace kov::shell
