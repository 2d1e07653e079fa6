// The real SDL2 backend on a virtual display: keys, text, focus, mouse and quit put on SDL's queue come
// out of the window's events and the input devices. Run by the ctest entry platform.sdl_under_xvfb
// (scripts/with-xvfb with KOV_BACKEND=sdl); elsewhere these tests skip themselves.
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "platform/cursor.h"
#include "platform/headless/headless_input.h"
#include "platform/headless/headless_window.h"
#include "platform/headless/input_recorder.h"
#include "platform/keyboard_layout.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"
#include "tests/support/test_platform.h"

namespace kov::platform {
namespace {

class SdlUnderXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        const char* backend = std::getenv("KOV_BACKEND");
        if (!backend || std::strcmp(backend, "sdl") != 0) {
            GTEST_SKIP() << "runs on a display: ctest -R platform.sdl_under_xvfb";
        }
        Start(Backend::Sdl);
        ASSERT_EQ(CurrentBackend(), Backend::Sdl)
            << "SDL did not start on DISPLAY=" << std::getenv("DISPLAY");
        ASSERT_TRUE(GetWindow().Create(WindowSettings{}));
        // What the X server sends on its own about the new window comes first, so that it cannot fall
        // between the events a test puts on the queue.
        Settle();
    }
    void TearDown() override { Start(Backend::Headless); }

    static void Settle() {
        for (int i = 0; i < 20; ++i) {
            Drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    static std::vector<WindowEvent> Drain() {
        GetWindow().BeginPump();
        std::vector<WindowEvent> events;
        WindowEvent e;
        while (GetWindow().PollEvent(e)) events.push_back(e);
        return events;
    }

    // The next event of a type, skipping others; pumps until it comes (bounded: about two seconds).
    WindowEvent NextOfType(WindowEventType type) {
        for (int attempt = 0; attempt < 200; ++attempt) {
            while (!pending_.empty()) {
                const WindowEvent e = pending_.front();
                pending_.pop_front();
                if (e.type == type) return e;
            }
            for (const WindowEvent& e : Drain()) pending_.push_back(e);
            if (pending_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "no event of type " << static_cast<int>(type) << " came";
        return WindowEvent{};
    }

    std::deque<WindowEvent> pending_;
};

TEST_F(SdlUnderXvfb, OpensAWindowedWindowOfTheClientSizeAsked) {
    EXPECT_TRUE(GetWindow().IsOpen());
    const Rect client = GetWindow().ClientRectOnScreen();
    EXPECT_EQ(client.right - client.left, 800);
    EXPECT_EQ(client.bottom - client.top, 600);
    const Rect outer = GetWindow().WindowRect();
    EXPECT_LE(outer.left, client.left);
    EXPECT_GE(outer.right, client.right);
    EXPECT_GT(GetWindow().ScreenWidth(), 0);
    EXPECT_GT(GetWindow().ScreenHeight(), 0);
    GetWindow().SetCursorVisible(false);
    GetWindow().YieldProcessor();
    GetWindow().Destroy();
    EXPECT_FALSE(GetWindow().IsOpen());
}

TEST_F(SdlUnderXvfb, PresentsArePacedToTheDisplay) {
    // Nothing bounds a loop that only presents but the present itself: eleven presents are ten
    // periods, 40 ms even at 240 frames a second, where a present that does not wait takes next to none.
    GetWindow().Present();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i) GetWindow().Present();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
}

TEST_F(SdlUnderXvfb, KeyCharactersComeFromTheSystemLayout) {
    // Xvfb starts with the US layout, which the headless backend copies; only the 102nd key differs,
    // where X's US keymap has '<' and the headless one the backslash of the game's own system.
    const KeyCharacterLayout& us = UsKeyCharacterLayout();
    for (uint32_t scan = 0; scan < 0x80; ++scan) {
        if (scan == 0x56) continue;
        EXPECT_EQ(GetWindow().KeyCharacter(VirtualKey::LetterA, scan), us[scan]) << "scan " << scan;
    }
    EXPECT_EQ(GetWindow().KeyCharacter(VirtualKey::Numpad0 + 3, 0x51), '3');
    EXPECT_EQ(GetWindow().KeyCharacter(VirtualKey::Home, 0x47), 0);
}

TEST_F(SdlUnderXvfb, AnInjectedKeyReachesTheEventsAndTheKeyboardState) {
    InputDevices& input = GetInput();
    ASSERT_TRUE(input.OpenKeyboard());
    ASSERT_TRUE(input.AcquireKeyboard());

    ASSERT_TRUE(SdlInjectKey(SDL_SCANCODE_A, true));
    ASSERT_TRUE(SdlInjectText("a\xC3\xA9"));
    WindowEvent down = NextOfType(WindowEventType::KeyDown);
    EXPECT_EQ(down.virtualKey, 'A');
    EXPECT_EQ(down.scanCode, 0x1Eu);
    EXPECT_FALSE(down.extended);
    EXPECT_FALSE(down.system);
    EXPECT_EQ(NextOfType(WindowEventType::Character).character, static_cast<uint32_t>('a'));
    EXPECT_EQ(NextOfType(WindowEventType::Character).character, 0xE9u);
    KeyboardState state;
    ASSERT_EQ(input.ReadKeyboard(state), DeviceRead::Ok);
    EXPECT_EQ(state[0x1E], 0x80);

    // An extended key, seen by the cursor's Ctrl too.
    ASSERT_TRUE(SdlInjectKey(SDL_SCANCODE_RCTRL, true));
    down = NextOfType(WindowEventType::KeyDown);
    EXPECT_EQ(down.virtualKey, VirtualKey::Control);
    EXPECT_EQ(down.scanCode, 0x1Du);
    EXPECT_TRUE(down.extended);
    ASSERT_EQ(input.ReadKeyboard(state), DeviceRead::Ok);
    EXPECT_EQ(state[0x9D], 0x80);
    EXPECT_EQ(state[0x1D], 0);
    EXPECT_TRUE(GetCursor().IsControlHeld());

    ASSERT_TRUE(SdlInjectKey(SDL_SCANCODE_A, false));
    ASSERT_TRUE(SdlInjectKey(SDL_SCANCODE_RCTRL, false));
    WindowEvent up = NextOfType(WindowEventType::KeyUp);
    EXPECT_EQ(up.virtualKey, 'A');
    up = NextOfType(WindowEventType::KeyUp);
    EXPECT_EQ(up.virtualKey, VirtualKey::Control);
    ASSERT_EQ(input.ReadKeyboard(state), DeviceRead::Ok);
    EXPECT_EQ(state[0x1E], 0);
    EXPECT_EQ(state[0x9D], 0);
    EXPECT_FALSE(GetCursor().IsControlHeld());

    // Return types its control character, as the system's key translation does.
    ASSERT_TRUE(SdlInjectKey(SDL_SCANCODE_RETURN, true));
    EXPECT_EQ(NextOfType(WindowEventType::Character).character, 13u);
}

TEST_F(SdlUnderXvfb, TheMouseFollowsTheFocusAndBuffersMotion) {
    InputDevices& input = GetInput();
    ASSERT_TRUE(input.OpenMouse());
    ASSERT_TRUE(SdlInjectFocus(true));
    EXPECT_TRUE(NextOfType(WindowEventType::Activate).active);
    ASSERT_TRUE(input.AcquireMouse());
    std::vector<MouseEvent> events;
    ASSERT_EQ(input.ReadMouse(events, kMouseBufferSize), DeviceRead::Ok);  // drops what came before

    events.clear();
    ASSERT_TRUE(SdlInjectMouseMotion(5, -3));
    ASSERT_TRUE(SdlInjectQuit());
    NextOfType(WindowEventType::Quit);
    ASSERT_EQ(input.ReadMouse(events, kMouseBufferSize), DeviceRead::Ok);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], (MouseEvent{MouseAxis::X, 5, 0, false}));
    EXPECT_EQ(events[1], (MouseEvent{MouseAxis::Y, -3, 0, false}));

    ASSERT_TRUE(SdlInjectFocus(false));
    EXPECT_FALSE(NextOfType(WindowEventType::Activate).active);
    EXPECT_EQ(input.ReadMouse(events, kMouseBufferSize), DeviceRead::Lost);
    EXPECT_EQ(input.ReadMouse(events, kMouseBufferSize), DeviceRead::NotAcquired);
    EXPECT_FALSE(input.AcquireMouse()) << "a foreground device waits for the focus";
}

TEST_F(SdlUnderXvfb, ARunRecordedOnSdlReplaysHeadless) {
    InputRecorder recorder(GetWindow(), GetInput());
    Window& window = recorder.RecordingWindow();
    InputDevices& input = recorder.RecordingInput();
    ASSERT_TRUE(input.OpenKeyboard());
    ASSERT_TRUE(input.AcquireKeyboard());
    std::vector<std::string> live;
    auto frame = [&](Window& w, InputDevices& in, std::vector<std::string>& log) {
        w.BeginPump();
        WindowEvent e;
        while (w.PollEvent(e)) {
            log.push_back("event " + std::to_string(static_cast<int>(e.type)) + " " +
                          std::to_string(e.virtualKey) + " " + std::to_string(e.character));
        }
        KeyboardState state;
        const DeviceRead read = in.ReadKeyboard(state);
        std::string keys = "keys " + std::to_string(static_cast<int>(read));
        for (int i = 0; i < 256; ++i) {
            if (state[i] & 0x80) {
                keys += ' ';
                keys += std::to_string(i);
            }
        }
        log.push_back(keys);
    };
    ASSERT_TRUE(SdlInjectKey(SDL_SCANCODE_LEFT, true));
    ASSERT_TRUE(SdlInjectText("q"));
    frame(window, input, live);
    ASSERT_TRUE(SdlInjectKey(SDL_SCANCODE_LEFT, false));
    frame(window, input, live);
    frame(window, input, live);
    ASSERT_NE(std::find(live.begin(), live.end(), "keys 0 203"), live.end()) << "cursor left is 0xCB";

    HeadlessInput replayInput;
    HeadlessWindow replay(&replayInput);
    replay.SetScript(recorder.Script());
    ASSERT_TRUE(replayInput.OpenKeyboard());
    ASSERT_TRUE(replayInput.AcquireKeyboard());
    std::vector<std::string> replayed;
    for (int i = 0; i < 3; ++i) frame(replay, replayInput, replayed);
    EXPECT_EQ(replayed, live);
    EXPECT_EQ(replay.ScreenWidth(), GetWindow().ScreenWidth());
}

// An input script given to a real window: the game reads the scripted keys in place of the keyboard
// and gets the scripted events before the window's own, from the first game frame on.
TEST_F(SdlUnderXvfb, AnInputScriptPlaysOverTheRealWindow) {
    test::TempFolder folder;
    folder.WriteFile("in.txt", "1 press 0xcb\n1 char 65\n2 release 0xcb\n3 quit\n");
    StartOptions options(folder.Path());
    options.inputScriptPath = folder.Join("in.txt");
    Start(Backend::Sdl, options);
    ASSERT_EQ(CurrentBackend(), Backend::Sdl);
    ASSERT_TRUE(GetWindow().Create(WindowSettings{}));
    Settle();
    BeginGameInput();
    InputDevices& input = GetInput();
    ASSERT_TRUE(input.OpenKeyboard());
    ASSERT_TRUE(input.AcquireKeyboard());
    const auto frame = [&] {
        std::vector<WindowEvent> events = Drain();
        KeyboardState state;
        EXPECT_EQ(input.ReadKeyboard(state), DeviceRead::Ok);
        return std::make_pair(events, (state[0xCB] & 0x80) != 0);
    };
    auto [first, leftHeld] = frame();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front().type, WindowEventType::Character);
    EXPECT_EQ(first.front().character, 65u);
    EXPECT_TRUE(leftHeld);
    auto [second, stillHeld] = frame();
    EXPECT_FALSE(stillHeld);
    auto [third, released] = frame();
    EXPECT_FALSE(released);
    EXPECT_NE(std::find_if(third.begin(), third.end(), [](const WindowEvent& e) { return e.type == WindowEventType::Quit; }),
              third.end());
    // The real window is still the one shown.
    EXPECT_TRUE(GetWindow().IsOpen());
}

}  // namespace
}  // namespace kov::platform
