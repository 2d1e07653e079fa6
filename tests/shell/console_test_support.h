// Shared set-up of the console tests: a fresh headless platform, empty console state, and a HUD gadget
// whose text report collects what the console prints.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "player/console_hud.h"
#include "player/fonts.h"
#include "player/hud_gadgets.h"
#include "player/language_texts.h"
#include "player/text_expansions.h"
#include "shell/console.h"
#include "shell/console_bindings.h"
#include "shell/console_hook.h"
#include "shell/console_hud.h"
#include "shell/console_state.h"
#include "shell/core/refstring.h"
#include "shell/daemon.h"
#include "shell/keys.h"
#include "shell/shell_test_seam.h"
#include "tests/support/test_platform.h"
#include "world/game_options.h"

namespace kov::test {

class ConsoleTest : public ::testing::Test {
protected:
    ConsoleTest() {
        ResetConsoleState();
        liveStrings_ = shell::CountLiveRefCountedStrings();
        player::CreateRootGadget();
        player::RecreateHUDGadget();
    }

    ~ConsoleTest() override {
        ResetConsoleState();
        // Every reference the console took has been given back.
        EXPECT_EQ(shell::CountLiveRefCountedStrings(), liveStrings_);
    }

    static void ResetConsoleState() {
        player::RegisterConsoleHud();
        shell::ResetConsoleHook();
        shell::ResetKeyBindings();
        shell::ResetConsole();
        shell::ResetKeyTables();
        shell::ResetDaemons();
        player::ResetHUDGadgets();
        player::ResetTextExpansions();
        player::ResetLanguageTextObjects();
        world::ResetMenuFontWidths();
    }

    static void Run(const char* line) {
        shell::RefCountedString* text = shell::RefCountedString::ConstructFromText(line);
        shell::ExecuteConsoleLine(*text);
        text->R_Release();
    }

    // What the console printed since the last call; the report starts empty again.
    static std::vector<std::string> TakeOutput() {
        std::vector<std::string> lines = player::TextReportLines();
        player::RecreateHUDGadget();
        return lines;
    }

    // Language texts 0..1208, empty except the key names given by key code.
    static void LoadKeyNames(const std::map<int, std::string>& names) {
        player::ResetLanguageTextObjects();
        for (int id = 0; id <= 1208; ++id) {
            auto found = names.find(id - 1084);
            player::AddLanguageText(found != names.end() && id >= 1121 ? found->second.c_str() : "");
        }
    }

    // One frame in which only the given keys went down.
    static void PressOnly(std::vector<int> codes) {
        for (int code = 0; code < shell::kKeyTableSize; ++code)
            shell::SetKeyStateForTesting(code, false, false);
        for (int code : codes) shell::SetKeyStateForTesting(code, true, true);
    }

    ScopedHeadlessPlatform platform;

private:
    int liveStrings_ = 0;
};

}  // namespace kov::test
