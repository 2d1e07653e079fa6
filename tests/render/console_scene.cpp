#include "tests/render/console_scene.h"

#include <string>

#include "player/console_hud.h"
#include "player/hud_gadgets.h"
#include "shell/daemon.h"
#include "shell/keys.h"
#include "world/game_options.h"

namespace kov::test {

void RunDemoConsoleDaemons(int32_t time) {
    constexpr int32_t kStep = (1 << 16) / 10;
    for (int32_t t = 0; t < time; t += kStep) shell::UpdateDaemons(kStep);
}

void OpenDemoConsole() {
    for (int c = 0; c < 256; ++c) world::SetMenuFontWidth(static_cast<unsigned char>(c), 7);
    player::CreateConsoleFont();
    player::CreateRootGadget();
    player::SetHUDScreenExtent();
    player::RecreateHUDGadget();
    shell::SetTextEntryActive(true);
    for (const char* line : {"LEVEL STARTED", "WELCOME TO THE DEMO ROOM", "TYPE HELP FOR COMMANDS"}) {
        player::PostTextReport(line);
    }
    for (char c : std::string("LISTCMD")) player::QueueTypedCharacter(c);
    player::FlushTypedKeysToHUD();
    // Long enough for every line to be typed and the panel to slide down.
    RunDemoConsoleDaemons(2 << 16);
}

void CloseDemoConsole() {
    shell::SetTextEntryActive(false);
    player::ResetHUDGadgets();
    player::DeleteConsoleFont();
    world::ResetMenuFontWidths();
    shell::ResetDaemons();
}

}  // namespace kov::test
