/*
 * Drives the window code through scripted frames on a headless window and checks the state it
 * leaves in the shell, input, frame clock and render code. A typical test sets the windowed flag,
 * fills the script, hands it to the window, calls InitialiseWindow and pumps. Other tests pass a
 * hand-made event straight to WindowProc. The two modes differ throughout: a windowed pump plays
 * one frame and returns, while a full-screen pump with an inactive window plays on until an
 * activation or a quit. Tests with several rounds reset both shell and headless window, which the
 * fixture sets up once per test.
 */
#include "shell/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render/render_test_seam.h"
#include "tests/shell/window_test_support.h"

namespace kov::shell {
namespace {

using platform::VirtualKey::Capital;
using platform::VirtualKey::Scroll;

class Window : public test::ScriptedWindowTest {
protected:
    // Looks at the whole table rather than one entry, so a key stored under an unexpected
    // character is noticed too.
    bool CharKeysAllUp() const {
        const KeyTable& table = CharKeyTable();
        return std::all_of(table.begin(), table.end(), [](uint8_t v) { return v == 0; });
    }
};

// The windowed flag takes 0 or 1. With 2 or -1 InitialiseWindow returns 0 before it makes any call
// to the platform window, which the empty call list shows.
TEST_F(Window, CreatedWindowedOrFullScreenWithTheCursorHidden) {
    const struct {
        int32_t windowed;
        int result;
        const char* create;
    } cases[] = {
        {1, 1, "Create 800x600 windowed \"Veltrane\""},
        {0, 1, "Create 1024x768 fullscreen \"Veltrane\""},
        {2, 0, nullptr},
        {-1, 0, nullptr},
    };
    for (const auto& c : cases) {
        // The shell values and the headless window's record are separate, so both are cleared, and
        // the flag is set after the reset and before the window is created.
        ResetShell();
        window.Reset();
        SetWindowed(c.windowed);
        EXPECT_EQ(InitialiseWindow(nullptr, kShowNormal, 0), c.result) << c.windowed;
        EXPECT_EQ(GameWindowExists(), c.result == 1);
        const std::vector<std::string>& calls = window.Calls();
        if (!c.create) {
            EXPECT_TRUE(calls.empty()) << c.windowed;
            continue;
        }
        // Stops the test here on a wrong count, because the next lines index the first two calls.
        ASSERT_EQ(calls.size(), 2u) << c.windowed;
        EXPECT_EQ(calls[0], c.create);
        EXPECT_EQ(calls[1], "SetCursorVisible 0");
        // The mouse-centring thread reads the rectangle the window code keeps.
        const platform::Rect r = window.WindowRect();
        const WindowRectangle kept = GetWindowRectangle();
        EXPECT_EQ(kept.left, r.left);
        EXPECT_EQ(kept.top, r.top);
        EXPECT_EQ(kept.right, r.right);
        EXPECT_EQ(kept.bottom, r.bottom);
    }
}

// The failure of the platform's create call must come back as 0 and leave no window on record, so
// that GameWindowExists does not report one.
TEST_F(Window, CreationFailureIsReportedToTheCaller) {
    SetWindowed(1);
    window.FailNextCreate();
    EXPECT_EQ(InitialiseWindow(nullptr, kShowNormal, 0), 0);
    EXPECT_FALSE(GameWindowExists());
}

// Frame 1 carries the window's own activation, and the script adds a deactivation in frame 2 and
// an activation in frame 3. In windowed mode each pump plays one frame, which gives true, false,
// true. Both bActive and IsWindowActive are read after each pump, so they have to change within
// the same pump.
TEST_F(Window, ActivationComesFromTheWindowsEventsAndReachesTheMouseThread) {
    SetWindowed(1);
    script.Activate(2, false);
    script.Activate(3, true);
    window.SetScript(script);
    ASSERT_EQ(InitialiseWindow(nullptr, kShowNormal, 0), 1);
    EXPECT_FALSE(bActive());  // until the system's activation arrives
    const bool expected[] = {true, false, true};
    for (bool active : expected) {
        PumpWindowsMessages();
        EXPECT_EQ(bActive(), active);
        EXPECT_EQ(IsWindowActive(), active);
    }
}

TEST_F(Window, FullScreenFreezesWhileInactiveAndTheFrameClockRestarts) {
    SetWindowed(0);
    script.Activate(2, false);
    script.Activate(7, true);
    window.SetScript(script);
    ASSERT_EQ(InitialiseWindow(nullptr, kShowNormal, 0), 1);
    PumpWindowsMessages();  // frame 1: the window's own activation
    ASSERT_TRUE(bActive());

    clock.Advance(100);
    UpdateFrameCounter();
    // Frame time is in 65536ths of a second: 100 ms is 6553.6 of them, cut to 6553.
    ASSERT_EQ(FrameTime(), 6553);
    ASSERT_EQ(FrameCount(), 1);

    // A long time inactive: the pump does not return until frame 7 activates the game again.
    clock.Advance(30000);
    // Switched on just before the pump, so that the resets counted below are those of the freeze.
    EnableServiceCallLog(true);
    PumpWindowsMessages();
    EXPECT_EQ(window.Frame(), 7u);
    EXPECT_TRUE(bActive());
    EXPECT_EQ(window.YieldCount(), 5u);  // frames 2..6 gave the processor away
    const std::vector<std::string> calls = TakeServiceCalls();
    // One reset for each frame that ended inactive, 2 to 6, so the clock keeps restarting during
    // the wait and the 30 seconds never show up as one huge frame.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "ResetFrameCounter"), 5);

    // The first frame after the pause is a sixteenth of a second, and the next is measured from the restart.
    EXPECT_EQ(FrameTime(), 4096);
    EXPECT_EQ(RealFrameTime(), 4096);
    EXPECT_EQ(FramesPerSecond(), 16);
    EXPECT_EQ(FrameCount(), 0);
    clock.Advance(20);
    UpdateFrameCounter();
    // 1000 ms / 20 ms is 50 frames a second. Measured from before the pause, the frame would have
    // lasted over 30 seconds.
    EXPECT_EQ(FramesPerSecond(), 50);
}

// The script's deactivation shares frame 1 with the window's own activation and takes effect after
// it, so bActive is already false when the first pump returns. Each pump still plays exactly one
// frame and never yields the processor.
TEST_F(Window, WindowedKeepsRunningWhileInactive) {
    SetWindowed(1);
    script.Activate(1, false);
    window.SetScript(script);
    ASSERT_EQ(InitialiseWindow(nullptr, kShowNormal, 0), 1);
    for (uint32_t frame = 1; frame <= 3; ++frame) {
        PumpWindowsMessages();
        EXPECT_EQ(window.Frame(), frame);
        EXPECT_FALSE(bActive());
    }
    EXPECT_EQ(window.YieldCount(), 0u);
}

// Both events belong to frame 1, with the quit first. The pump stops at the quit and leaves the
// character unread. The request itself is a flag that outlasts later pumps until ClearQuitRequest
// is called, so the game flow can look at it when it is ready.
TEST_F(Window, AQuitEndsThePumpCallOnlyAndIsKeptForTheGameFlow) {
    SetWindowed(1);
    script.Quit(1);
    script.Character(1, 'x');
    window.SetScript(script);
    ASSERT_EQ(InitialiseWindow(nullptr, kShowNormal, 0), 1);
    PumpWindowsMessages();
    EXPECT_TRUE(QuitRequested());
    // The character after the quit waits for the next pump, which runs as usual.
    EXPECT_EQ(player::TypedKeyQueueLength(), 0);
    PumpWindowsMessages();
    EXPECT_EQ(player::TypedKeyQueueLength(), 1);
    EXPECT_TRUE(QuitRequested());
    ClearQuitRequest();
    EXPECT_FALSE(QuitRequested());
}

// The window goes inactive in frame 1 and no activation follows, so the quit in frame 4 is what
// ends the wait. The first pump therefore plays frames 1 to 4, and the second plays frame 5 alone
// although the window is still inactive.
TEST_F(Window, AQuitEndsTheFullScreenFreeze) {
    SetWindowed(0);
    script.Activate(1, false);
    script.Quit(4);
    window.SetScript(script);
    ASSERT_EQ(InitialiseWindow(nullptr, kShowNormal, 0), 1);
    PumpWindowsMessages();
    EXPECT_EQ(window.Frame(), 4u);
    EXPECT_TRUE(QuitRequested());
    EXPECT_FALSE(bActive());
    // Once quitting, an inactive full-screen pump no longer waits: the shut-down must go on.
    PumpWindowsMessages();
    EXPECT_EQ(window.Frame(), 5u);
}

// Full-screen mode with no activation received would meet the conditions for waiting, but without
// a window no activation could come to end it. The pump has to return after one frame; otherwise
// the fixture's alarm would end the test program.
TEST_F(Window, NoWindowMeansNoFreeze) {
    SetWindowed(0);
    PumpWindowsMessages();
    EXPECT_EQ(window.Frame(), 1u);
}

TEST_F(Window, TheMusicFinishedNoticeGoesToCdAudio) {
    SetWindowed(1);
    script.MusicFinished(1, 7);
    window.SetScript(script);
    ASSERT_EQ(InitialiseWindow(nullptr, kShowNormal, 0), 1);
    EnableServiceCallLog(true);
    PumpWindowsMessages();
    const std::vector<std::string> calls = TakeServiceCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "CDDA_HandleNotify"), 1);
}

// The delta is replaced, not added up: 120 followed by -240 in one frame leaves -240, not -120. It
// lasts for one pump, so a frame without a wheel message reads 0.
TEST_F(Window, TwoWheelMessagesLeaveTheLastDeltaAndTheNextPumpClearsIt) {
    SetWindowed(1);
    script.Wheel(1, 120);
    script.Wheel(1, -240);
    window.SetScript(script);
    ASSERT_EQ(InitialiseWindow(nullptr, kShowNormal, 0), 1);
    PumpWindowsMessages();
    EXPECT_EQ(WheelDelta(), -240);
    PumpWindowsMessages();
    EXPECT_EQ(WheelDelta(), 0);
}

// The table is indexed by the character a key types, not by its virtual key: 'A' with scan code
// 0x1E marks the entry for 'a'. The events go straight to WindowProc, so each step can be checked
// without a pump in between.
TEST_F(Window, KeysSetTheCharacterTableByVirtualKeyAndScanCode) {
    SetWindowed(1);
    window.SetScript(script);
    ASSERT_EQ(InitialiseWindow(nullptr, kShowNormal, 0), 1);
    // The US layout: scan code 0x1E is the key that types 'a'.
    ASSERT_EQ(KeyCharacter('A', 0x1E), 'a');

    platform::WindowEvent down;
    down.type = platform::WindowEventType::KeyDown;
    down.virtualKey = 'A';
    down.scanCode = 0x1E;
    EXPECT_EQ(WindowProc(down), 0);
    EXPECT_EQ(CharKeyTable()['a'], 1);
    EXPECT_EQ(player::TypedKeyQueueLength(), 1);

    // A system key (Alt held) reaches the character table but not the typed-key queue.
    platform::WindowEvent system = down;
    // The copied event keeps the key-down type; another key is used so that its entry can be told
    // from the one for 'a', which is still down.
    system.virtualKey = 'S';
    system.scanCode = 0x1F;
    system.system = true;
    WindowProc(system);
    EXPECT_EQ(CharKeyTable()['s'], 1);
    EXPECT_EQ(player::TypedKeyQueueLength(), 1);

    // Releasing 'a' must clear that entry alone, so 's' stays down. The queue is not touched by
    // the table's key-up.
    platform::WindowEvent up = down;
    up.type = platform::WindowEventType::KeyUp;
    WindowProc(up);
    EXPECT_EQ(CharKeyTable()['a'], 0);
    EXPECT_EQ(CharKeyTable()['s'], 1);

    platform::WindowEvent typed;
    typed.type = platform::WindowEventType::Character;
    typed.character = 'A';
    WindowProc(typed);
    // A character message adds its own entry to the queue, on top of the one from the key-down of
    // 'A'.
    EXPECT_EQ(player::TypedKeyQueueLength(), 2);
}

// The lock keys are turned away by their virtual key. The script tries this through the pump, and
// the loops then try both keys with three scan codes each. One of these is 0x1E, which types 'a'
// under the 'A' key, so a check of the scan code alone would let it in.
TEST_F(Window, CapsLockAndScrollLockNeverReachTheCharacterTable) {
    SetWindowed(1);
    // Even a layout that gave the lock keys' scan codes a character does not let them in.
    script.Layout(0, 0x3A, 'c');
    script.Layout(0, 0x46, 'k');
    script.Key(1, Capital, 0x3A, true);
    script.Key(1, Scroll, 0x46, true);
    window.SetScript(script);
    ASSERT_EQ(InitialiseWindow(nullptr, kShowNormal, 0), 1);
    PumpWindowsMessages();
    EXPECT_TRUE(CharKeysAllUp());
    for (uint32_t key : {Capital, Scroll}) {
        for (uint32_t scan : {0x3Au, 0x46u, 0x1Eu}) {
            platform::WindowEvent event;
            event.type = platform::WindowEventType::KeyDown;
            event.virtualKey = key;
            event.scanCode = scan;
            WindowProc(event);
        }
    }
    EXPECT_TRUE(CharKeysAllUp());
}

// The script has a key-down in frame 1 and no key-up. In windowed mode the second pump plays only
// the deactivation of frame 2; in full-screen mode it runs on to the activation of frame 3. The
// table must be empty after either path.
TEST_F(Window, ActivationChangesReleaseTheCharacterKeysInEitherMode) {
    for (int32_t windowed : {0, 1}) {
        ResetShell();
        window.Reset();
        SetWindowed(windowed);
        // The script is a member of the fixture and would otherwise carry the previous round's
        // events into this one.
        script.Clear();
        script.Key(1, 'A', 0x1E, true);
        script.Activate(2, false);
        script.Activate(3, true);
        window.SetScript(script);
        ASSERT_EQ(InitialiseWindow(nullptr, kShowNormal, 0), 1);
        PumpWindowsMessages();
        EXPECT_EQ(CharKeyTable()['a'], 1) << windowed;
        // The key-up goes to whichever window has the focus then; the table must not keep the key.
        PumpWindowsMessages();
        EXPECT_TRUE(CharKeysAllUp()) << windowed;
    }
}

// In full-screen mode an activation brings the lost surfaces back and writes to the log; in
// windowed mode the same events leave them lost and log nothing about it.
TEST_F(Window, FullScreenActivationRestoresLostSurfaces) {
    const struct {
        int32_t windowed;
        bool restored;
    } cases[] = {{0, true}, {1, false}};
    for (const auto& c : cases) {
        ResetShell();
        // Without this the log lines of the full-screen round could still be found in the windowed
        // round, which expects none.
        files.Remove(kDxLogFileName);
        window.Reset();
        SetWindowed(c.windowed);
        ASSERT_TRUE(render::CreateDirectDrawObject());
        // A video mode with a z-buffer: the surfaces another program can take.
        render::SetZBufferOption(1);
        ASSERT_TRUE(render::SetUpVideoMode(6));
        script.Clear();
        script.Activate(2, false);
        script.Activate(3, true);
        window.SetScript(script);
        ASSERT_EQ(InitialiseWindow(nullptr, kShowNormal, 0), 1);
        PumpWindowsMessages();
        // Another program takes the video memory while the game is in the background (frame 2).
        render::SimulateLostSurfaces();
        EnableServiceCallLog(true);
        // Windowed, these two pumps play frames 2 and 3. In full-screen mode the first one already
        // plays both, because it waits for the activation, and the second plays frame 4.
        PumpWindowsMessages();
        PumpWindowsMessages();
        const std::vector<std::string> calls = TakeServiceCalls();
        const bool restoredAll = std::find(calls.begin(), calls.end(), "RestoreAllLostSurfaces") != calls.end();
        EXPECT_EQ(restoredAll, c.restored) << c.windowed;
        const int32_t expected = c.restored ? render::DD_OK : render::DDERR_SURFACELOST;
        EXPECT_EQ(render::IsSurfaceLost(render::lpDDSPrimary()), expected) << c.windowed;
        EXPECT_EQ(render::IsSurfaceLost(render::lpDDSBack()), expected) << c.windowed;
        EXPECT_EQ(render::IsSurfaceLost(render::lpZBuffer()), expected) << c.windowed;

        const std::string log = DebugLog();
        if (c.restored) {
            EXPECT_NE(log.find("WM_ACTIVATEAPP msg: bActive = 0"), std::string::npos) << log;
            EXPECT_NE(log.find("WM_ACTIVATEAPP msg: bActive = 1"), std::string::npos) << log;
            EXPECT_NE(log.find("Primary surface was restored"), std::string::npos) << log;
            EXPECT_NE(log.find("ZBuffer surface was restored"), std::string::npos) << log;
            // The menu backdrop does not exist during a game.
            EXPECT_NE(log.find("?&@#! no Backdrop surface"), std::string::npos) << log;
        } else {
            EXPECT_EQ(log.find("WM_ACTIVATEAPP"), std::string::npos) << log;
        }
    }
}

// The same activation event is sent twice. First every restore fails, so the log has the error
// text and no restored surface. Then three surfaces are restored by hand and the backdrop is left
// lost, so the second activation finds both kinds: one that was not lost and one it can restore.
TEST_F(Window, ASurfaceThatWasNotLostOrCannotBeRestoredIsLogged) {
    SetWindowed(0);
    ASSERT_TRUE(render::CreateDirectDrawObject());
    render::SetZBufferOption(1);
    ASSERT_TRUE(render::SetUpVideoMode(6));
    render::SetBackdropSurfaceForTesting(true);
    ASSERT_EQ(InitialiseWindow(nullptr, kShowNormal, 0), 1);
    render::SimulateLostSurfaces();
    render::FailSurfaceRestoreForTesting(true);
    platform::WindowEvent activate;
    activate.type = platform::WindowEventType::Activate;
    activate.active = true;
    WindowProc(activate);
    std::string log = DebugLog();
    EXPECT_NE(log.find("Generic failure."), std::string::npos) << log;
    EXPECT_EQ(log.find("surface was restored"), std::string::npos) << log;

    render::FailSurfaceRestoreForTesting(false);
    render::RestoreSurface(render::lpDDSPrimary());
    render::RestoreSurface(render::lpDDSBack());
    render::RestoreSurface(render::lpZBuffer());
    WindowProc(activate);
    log = DebugLog();
    EXPECT_NE(log.find("Primary surface wasn't lost"), std::string::npos) << log;
    // The earlier check found no restored surface in the log, so this line must come from the
    // second activation.
    EXPECT_NE(log.find("Backdrop surface was restored"), std::string::npos) << log;
}

// The new rectangle is 808 by 624, larger than the 800 by 600 client area, so the client rectangle
// cannot be a copy of it and is compared with the platform's own answer. In full-screen mode the
// move is ignored and both rectangles keep the values they had after creation.
TEST_F(Window, MovesUpdateTheRectanglesInWindowedModeOnly) {
    for (int32_t windowed : {1, 0}) {
        ResetShell();
        window.Reset();
        SetWindowed(windowed);
        script.Clear();
        script.Moved(1, {100, 50, 908, 674});
        window.SetScript(script);
        ASSERT_EQ(InitialiseWindow(nullptr, kShowNormal, 0), 1);
        const WindowRectangle before = WindowRectangleOnScreen();
        PumpWindowsMessages();
        const WindowRectangle after = WindowRectangleOnScreen();
        const WindowRectangle shared = GetWindowRectangle();
        if (windowed) {
            EXPECT_EQ(after.left, 100);
            EXPECT_EQ(after.top, 50);
            EXPECT_EQ(after.right, 908);
            EXPECT_EQ(after.bottom, 674);
            EXPECT_EQ(shared.left, 100);
            EXPECT_EQ(shared.bottom, 674);
            const platform::Rect client = window.ClientRectOnScreen();
            EXPECT_EQ(ClientRectangleOnScreen().left, client.left);
            EXPECT_EQ(ClientRectangleOnScreen().bottom, client.bottom);
        } else {
            EXPECT_EQ(after.left, before.left);
            EXPECT_EQ(after.right, before.right);
            EXPECT_EQ(shared.right, before.right);
        }
    }
}

// The return value tells whether the rectangle was filled in. Without a window it is 0 and the
// caller's values stay as they were, which the 1 left in r shows. Destroying the window brings
// back the same refusal.
TEST_F(Window, ClientRectangleNeedsAWindow) {
    WindowRectangle r{1, 2, 3, 4};
    EXPECT_EQ(GetClientRectOnScreen(r), 0);
    EXPECT_EQ(r.left, 1);
    SetWindowed(1);
    ASSERT_EQ(InitialiseWindow(nullptr, kShowNormal, 0), 1);
    EXPECT_EQ(GetClientRectOnScreen(r), 1);
    EXPECT_EQ(r.right - r.left, 800);
    EXPECT_EQ(r.bottom - r.top, 600);
    DestroyGameWindow();
    EXPECT_FALSE(window.IsOpen());
    EXPECT_EQ(GetClientRectOnScreen(r), 0);
}

}  // namespace
}  // namespace kov::shell
