// The shell on the real SDL2 backend: a key put on SDL's queue comes through the window procedure and the
// keyboard state into the key tables. Run by the ctest entry shell.sdl_key_tables_under_xvfb
// (scripts/with-xvfb with KOV_BACKEND=sdl); elsewhere it skips itself.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"
#include "player/hud_gadgets.h"
#include "render/display.h"
#include "shell/input_devices.h"
#include "shell/keys.h"
#include "shell/system.h"
#include "shell/window.h"

namespace kov::shell {
namespace {

// SDL scancodes (USB usages), so that this test needs no SDL header.
constexpr int kSdlScancodeA = 4;
constexpr int kSdlScancodeUp = 82;

class ShellUnderXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        const char* backend = std::getenv("KOV_BACKEND");
        if (!backend || std::strcmp(backend, "sdl") != 0) {
            GTEST_SKIP() << "runs on a display: ctest -R shell.sdl_key_tables_under_xvfb";
        }
        Reset();
        platform::Start(platform::Backend::Sdl);
        ASSERT_EQ(platform::CurrentBackend(), platform::Backend::Sdl)
            << "SDL did not start on DISPLAY=" << (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
        render::VideoSettings settings = render::GetVideoSettings();
        settings.windowed = 1;
        render::SetVideoSettings(settings);
        InitialiseSystem();
        started_ = true;
        // What the X server sends on its own about the new window comes first.
        for (int i = 0; i < 20; ++i) Frame();
    }

    void TearDown() override {
        if (started_) ExitSystem();
        Reset();
        platform::Start(platform::Backend::Headless);
    }

    static void Reset() {
        ResetWindow();
        ResetInputDevices();
        ResetKeyTables();
        ResetSystem();
        render::ResetDisplay();
        player::ResetHUDGadgets();
    }

    static void Frame() {
        PumpWindowsMessages();
        ReadUserInput();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // Runs frames until the condition holds; about two seconds at most.
    template <typename Condition>
    static bool FramesUntil(Condition condition) {
        for (int frame = 0; frame < 200; ++frame) {
            Frame();
            if (condition()) return true;
        }
        return false;
    }

    bool started_ = false;
};

TEST_F(ShellUnderXvfb, AKeyPushedThroughSdlReachesTheKeyTables) {
    ASSERT_TRUE(GameWindowExists());
    ASSERT_EQ(KeyDownTable()[KeyA], 0);

    // A letter (found by the character it types) and an extended key (found by its scan code).
    ASSERT_TRUE(platform::SdlInjectKey(kSdlScancodeA, true));
    ASSERT_TRUE(platform::SdlInjectKey(kSdlScancodeUp, true));
    // Each key is pressed in the frame it is first down.
    bool aDown = false, upDown = false, aPressed = false, upPressed = false;
    EXPECT_TRUE(FramesUntil([&] {
        if (!aDown && KeyDownTable()[KeyA]) {
            aDown = true;
            aPressed = KeyPressedTable()[KeyA] != 0;
        }
        if (!upDown && KeyDownTable()[KeyUp]) {
            upDown = true;
            upPressed = KeyPressedTable()[KeyUp] != 0;
        }
        return aDown && upDown;
    }));
    EXPECT_TRUE(aPressed);
    EXPECT_TRUE(upPressed);
    EXPECT_EQ(CharKeyTable()['a'], 1);
    EXPECT_TRUE(AnyKeyDown());
    // Held: down in the next frame too, but no longer pressed.
    Frame();
    EXPECT_EQ(KeyDownTable()[KeyA], 1);
    EXPECT_EQ(KeyPressedTable()[KeyA], 0);
    EXPECT_EQ(KeyDownTable()[KeyDown], 0);

    ASSERT_TRUE(platform::SdlInjectKey(kSdlScancodeA, false));
    ASSERT_TRUE(platform::SdlInjectKey(kSdlScancodeUp, false));
    EXPECT_TRUE(FramesUntil([] { return !KeyDownTable()[KeyA] && !KeyDownTable()[KeyUp]; }));
    EXPECT_FALSE(AnyKeyDown());
    EXPECT_EQ(CharKeyTable()['a'], 0);
}

}  // namespace
}  // namespace kov::shell
