// Shared set-up of the window, input and system tests: a headless window and input devices playing an
// InputScript, a manual clock, and every shell value the window and input code keep, fresh per test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/headless/headless_input.h"
#include "platform/headless/headless_window.h"
#include "platform/headless/input_script.h"
#include "platform/headless/manual_clock.h"
#include "platform/headless/memory_files.h"
#include "platform/platform.h"
#include "player/hud_gadgets.h"
#include "render/display.h"
#include "shell/core/call_log.h"
#include "shell/core/dx_log.h"
#include "shell/core/frametime.h"
#include "shell/input_devices.h"
#include "shell/keys.h"
#include "shell/mouse_thread.h"
#include "shell/system.h"
#include "shell/window.h"
#include "tests/shell/flow_table_log.h"

namespace kov::test {

class ScriptedWindowTest : public ::testing::Test {
protected:
    // A pump that never returns (a freeze that is not woken) ends the test program instead of hanging it.
    static constexpr unsigned kHangSeconds = 60;

    ScriptedWindowTest() {
        platform::Services services;
        services.window = &window;
        services.input = &input;
        services.clock = &clock;
        services.files = &files;
        previous_ = platform::Install(services);
        ResetShell();
        ::alarm(kHangSeconds);
    }

    ~ScriptedWindowTest() override {
        ::alarm(0);
        ResetShell();
        platform::Install(previous_);
    }

    static void ResetShell() {
        shell::ResetWindow();
        shell::ResetInputDevices();
        shell::ResetKeyTables();
        shell::ResetSystem();
        shell::ResetMouseCentring();
        shell::ResetDxLog();
        render::ResetDisplay();
        player::ResetHUDGadgets();
        shell::ResetFrameTime();
        shell::ResetFrameCounter();
        shell::EnableServiceCallLog(false);
    }

    // Video settings with the windowed flag, the rest as at start-up.
    static void SetWindowed(int32_t windowed) {
        render::VideoSettings settings = render::GetVideoSettings();
        settings.windowed = windowed;
        render::SetVideoSettings(settings);
    }

    // The devices and the window as InitialiseSystem leaves them.
    void StartSystem(int32_t windowed) {
        SetWindowed(windowed);
        shell::InitialiseSystem();
    }

    // One frame's input: the pump, then the devices.
    static void Frame() {
        shell::PumpWindowsMessages();
        shell::ReadUserInput();
    }

    // What the debug log holds so far.
    std::string DebugLog() const {
        auto text = files.Contents(shell::kDxLogFileName);
        return text ? *text : std::string();
    }

    platform::HeadlessInput input;
    platform::HeadlessWindow window{&input};
    platform::ManualClock clock{10000};
    platform::MemoryFileSystem files;
    platform::InputScript script;
    LoggedFlowServices flow;

private:
    platform::Services previous_;
};

}  // namespace kov::test
