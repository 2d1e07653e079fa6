/*
 * Sets up the open console for the picture tests, moves its typing on and cuts the compared
 * regions out of a drawn frame. Opening makes the font first, then the gadgets, then posts and
 * types the text; closing takes the same things down. The font, gadgets, text entry and daemons
 * are shared state, so each opening needs its closing.
 */
#include "tests/render/console_scene.h"

#include <string>

#include "frontend/menus.h"
#include "level/image_names.h"
#include "level/loading_screen.h"
#include "player/console_hud.h"
#include "render/hud_graphics.h"
#include "player/hud_gadgets.h"
#include "player/text_gadgets.h"
#include "render/hud_graphics_test_seam.h"
#include "shell/daemon.h"
#include "shell/keys.h"
#include "world/game_options.h"

namespace kov::test {

void RunDemoConsoleDaemons(int32_t time) {
    constexpr int32_t kStep = (1 << 16) / 10;
    // The step is 65536 / 10 = 6553, rounded down, so two seconds (131072) take 21 passes and run
    // slightly over, never short.
    for (int32_t t = 0; t < time; t += kStep) shell::UpdateDaemons(kStep);
}

void OpenDemoConsole() {
    // The loading screen's font, as the game draws the console with it.
    const int32_t font = level::LoadImageByName(
        level::kLoadingFontImage, level::kImageRestorable | level::kImagePathGraphics | level::kImageKindTexture);
    // The image is set and measured before the console font is created from it; keep this order.
    render::SetSmallFontImageForTesting(font);
    render::MeasureMenuFontWidths(font);
    player::CreateConsoleFont();
    player::CreateRootGadget();
    player::SetHUDScreenExtent();
    player::RecreateHUDGadget();
    shell::SetTextEntryActive(true);
    for (const char* line : {"LEVEL STARTED", "WELCOME TO THE DEMO ROOM", "TYPE HELP FOR COMMANDS"}) {
        player::PostTextReport(line);
    }
    for (char c : std::string("LISTCMD")) player::QueueTypedCharacter(c);
    // The typed characters wait in a queue until this hands them to the HUD.
    player::FlushTypedKeysToHUD();
    // Long enough for every line to be typed and the panel to slide down.
    RunDemoConsoleDaemons(2 << 16);
}

void CloseDemoConsole() {
    shell::SetTextEntryActive(false);
    player::ResetHUDGadgets();
    player::DeleteConsoleFont();
    world::ResetMenuFontWidths();
    render::SetSmallFontImageForTesting(-1);
    shell::ResetDaemons();
}

Picture TeletypeRegion(const Picture& frame) {
    const int left = (kConsolePictureWidth - player::TextReportGadget::kWidth) / 2;
    // The report has 20 rows of 17 pixels and the newest is at the bottom, so row 19 starts at
    // 323.
    const int top = 19 * player::ConsoleFont::kHeight;
    Picture region;
    region.width = player::TextReportGadget::kWidth;
    region.height = player::ConsoleFont::kHeight;
    for (int y = 0; y < region.height; ++y) {
        for (int x = 0; x < region.width; ++x) region.rgb.push_back(frame.At(left + x, top + y));
    }
    return region;
}

void PostHalfTypedLine() {
    player::PostTextReport(std::string(30, 'M').c_str());
    // One update of 655, just under 10 ms; RunDemoConsoleDaemons would pass at least a tenth of a
    // second.
    shell::UpdateDaemons((1 << 16) / 100);
}

Picture ConsoleRegion(const Picture& frame) {
    Picture region;
    // Right and bottom are exclusive, which gives 308 by 80 pixels.
    region.width = kConsoleRegionRight - kConsoleRegionLeft;
    region.height = kConsoleRegionBottom - kConsoleRegionTop;
    for (int y = kConsoleRegionTop; y < kConsoleRegionBottom; ++y) {
        for (int x = kConsoleRegionLeft; x < kConsoleRegionRight; ++x) region.rgb.push_back(frame.At(x, y));
    }
    return region;
}

}  // namespace kov::test
