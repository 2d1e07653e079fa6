// Shared set-up of the game-flow and entry-point tests: every subsystem the flow touches back to its
// start, a headless platform with scripted input and a manual clock, and helpers to read the call log.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "chunks/registry.h"
#include "frontend/menus.h"
#include "frontend/save_slots.h"
#include "frontend/user_profiles.h"
#include "net/network_game.h"
#include "level/current_level.h"
#include "objects/lifts.h"
#include "objects/particles.h"
#include "platform/cursor.h"
#include "platform/headless/headless_input.h"
#include "platform/headless/headless_window.h"
#include "platform/headless/input_script.h"
#include "player/hud_gadgets.h"
#include "player/language_texts.h"
#include "player/player_test_seam.h"
#include "render/display.h"
#include "render/images.h"
#include "render/video_modes.h"
#include "render/view_transform.h"
#include "shell/console.h"
#include "shell/console_bindings.h"
#include "shell/console_hook.h"
#include "shell/core/call_log.h"
#include "shell/core/fastfile.h"
#include "shell/core/language.h"
#include "shell/core/memory.h"
#include "shell/core/registry.h"
#include "shell/daemon.h"
#include "shell/core/frametime.h"
#include "shell/game_console.h"
#include "shell/game_flow.h"
#include "shell/headless_run.h"
#include "shell/input_devices.h"
#include "shell/keys.h"
#include "shell/lobby_launch.h"
#include "shell/mouse_thread.h"
#include "shell/shell_test_seam.h"
#include "shell/system.h"
#include "shell/win_main.h"
#include "shell/window.h"
#include "tests/support/level_files.h"
#include "tests/shell/flow_table_log.h"
#include "sound/sound_test_seam.h"
#include "tests/support/test_platform.h"
#include "world/game_options.h"
#include "world/world_test_seam.h"

namespace kov::test {

using CallList = std::vector<std::string>;

// Every subsystem the game flow reaches, back to the state before start-up.
inline void ResetGameSubsystems() {
    shell::ResetWinMain();
    shell::ResetHeadlessRun();
    shell::ResetLobbyLaunch();
    shell::ResetGameFlow();
    shell::ResetGameConsole();
    shell::ResetConsoleHook();
    shell::ResetKeyBindings();
    shell::ResetConsole();
    shell::ResetDaemons();
    shell::ResetKeyTables();
    shell::ResetInputDevices();
    shell::ResetWindow();
    shell::ResetSystem();
    shell::ResetFastFiles();
    shell::ResetLanguageTexts();
    shell::ResetMouseCentring();
    shell::ResetRegistrySettings();
    shell::ClearMemoryPool();
    shell::ResetFrameTime();
    player::ResetHUDGadgets();
    player::ResetLanguageTextObjects();
    player::ResetPlayerServices();
    frontend::ResetMenus();
    frontend::ResetUserProfiles();
    frontend::ResetSaveSlots();
    level::ResetLevelSubsystem();
    net::ResetNetServices();
    objects::ResetLifts();
    objects::ResetParticleSystem();
    render::ResetImages();
    render::ResetVideoModes();
    render::ResetViewTransform();
    render::ResetDisplay();
    sound::ResetSoundServices();
    world::ResetWorldServices();
}

// A headless game: in-memory files holding the few the start-up needs, a manual clock, and a window
// and input devices that play a script pump by pump.
class HeadlessGame {
public:
    HeadlessGame() = default;
    ~HeadlessGame() {
        if (!installed_) return;
        platform::InstallCursor(previousCursor_);
        platform::Install(previous_);
    }
    HeadlessGame(const HeadlessGame&) = delete;
    HeadlessGame& operator=(const HeadlessGame&) = delete;

    // Puts the window and input in force with a script; may be called again to replace the script.
    void Install(platform::InputScript script = {}) {
        window.SetScript(std::move(script));
        if (installed_) return;
        platform.files.AddFile("Dravost/language.txt", "\"First text\" \"Second text\"");
        // The menus refuse to start without their credits.
        platform.files.AddFile("credits.txt", "KOV\n}Kov\n#\n");
        // The levels the runs start, read by the game's chunk classes.
        chunks::RegisterAllChunkClasses();
        AddEmptyLevelFile(platform.files, "demo");
        AddEmptyLevelFile(platform.files, world::kInitialLevelName);
        AddEmptyPlayerModelFiles(platform.files);
        previous_ = platform::Install(platform::Services{.window = &window, .input = &input});
        previousCursor_ = platform::InstallCursor(&window);
        installed_ = true;
    }

    ScopedHeadlessPlatform platform;
    platform::HeadlessInput input;
    platform::HeadlessWindow window{&input};

private:
    bool installed_ = false;
    platform::Services previous_;
    platform::Cursor* previousCursor_ = nullptr;
};

// The calls whose names are among `names`, in order: the order check of one sequence, blind to what
// the services do inside.
inline CallList Only(const CallList& calls, std::initializer_list<std::string_view> names) {
    CallList kept;
    for (const std::string& call : calls) {
        if (std::find(names.begin(), names.end(), call) != names.end()) kept.push_back(call);
    }
    return kept;
}

inline CallList Only(const CallList& calls, const CallList& names) {
    CallList kept;
    for (const std::string& call : calls) {
        if (std::find(names.begin(), names.end(), call) != names.end()) kept.push_back(call);
    }
    return kept;
}

inline int Count(const CallList& calls, std::string_view name) {
    return static_cast<int>(std::count(calls.begin(), calls.end(), name));
}

}  // namespace kov::test
