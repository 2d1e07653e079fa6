// The console open over the demo room: the text report's green panel with its typed-out lines, the
// yellow entry panel under it with the typed line and its caret, drawn by the HUD's pass of the frame.
#include <gtest/gtest.h>

#include <string>

#include "frontend/menus.h"
#include "player/console_hud.h"
#include "player/hud_gadgets.h"
#include "player/text_gadgets.h"
#include "render/display.h"
#include "shell/daemon.h"
#include "tests/render/console_scene.h"
#include "tests/render/demo_scene.h"
#include "world/game_options.h"

namespace kov::test {
namespace {

constexpr int kWidth = kConsolePictureWidth;
constexpr int kHeight = kConsolePictureHeight;
constexpr int kGoldenTolerance = 8;

class ConsolePictureTest : public DemoSceneFixture {
protected:
    ~ConsolePictureTest() override { CloseDemoConsole(); }
};

TEST_F(ConsolePictureTest, TheConsoleOpenOverTheDemoRoomMatchesItsGolden) {
    ASSERT_TRUE(OpenDemo(kWidth, kHeight));
    OpenDemoConsole();
    ASSERT_NE(player::CurrentTextReport(), nullptr);
    EXPECT_EQ(player::HUDScreenExtent().right, kWidth);
    AimDemoCamera(kDemoCameras[0]);
    // The entry fades in over the frames it is drawn in.
    DrawDemoFrame(false);
    RunDemoConsoleDaemons(2 << 16);
    DrawDemoFrame(false);
    const Picture picture = ReadSurface(render::lpDDSBack());
    SaveForViewing("console_open", picture);
    EXPECT_EQ(player::CurrentTextReport()->VerticalOffset(), 0);

    // The report panel tints the room green between its edges; outside them the room is as it was.
    player::ResetHUDGadgets();
    DrawDemoFrame(false);
    const Picture bare = ReadSurface(render::lpDDSBack());
    const int panelLeft = (kWidth - player::TextReportGadget::kWidth) / 2;
    const int y = 100;
    const uint32_t inside = picture.At(kWidth / 2, y), bareInside = bare.At(kWidth / 2, y);
    EXPECT_GT(static_cast<int>((inside >> 8) & 0xFF), static_cast<int>((bareInside >> 8) & 0xFF));
    EXPECT_EQ(picture.At(panelLeft - 3, y), bare.At(panelLeft - 3, y));
    // The entry panel under the report is yellower than the room behind it.
    const int entryY = 20 * player::ConsoleFont::kHeight + 5;
    ASSERT_LT(entryY, kHeight);
    const uint32_t entry = picture.At(kWidth / 2 + 40, entryY), bareEntry = bare.At(kWidth / 2 + 40, entryY);
    EXPECT_GT(static_cast<int>(entry >> 16), static_cast<int>(bareEntry >> 16));

    // The typed lines show their letters: light grey on the green panel, row by row of the newest line.
    const Picture region = ConsoleRegion(picture);
    int letterPixels = 0;
    for (uint32_t c : region.rgb) {
        if (((c >> 16) & 0xFF) >= 150 && ((c >> 8) & 0xFF) >= 150 && (c & 0xFF) >= 150) ++letterPixels;
    }
    EXPECT_GT(letterPixels, 200);

    if (RefreshGolden("console_open", region)) {
        ADD_FAILURE() << "golden refreshed";
        return;
    }
    const std::optional<Picture> golden = LoadGolden("console_open");
    ASSERT_TRUE(golden) << "no golden; run with KOV_REFRESH_GOLDEN=1";
    const PictureDifference d = Compare(region, *golden, kGoldenTolerance);
    EXPECT_LE(d.pixelsBeyond, region.width * region.height / 200) << "largest " << d.largest;
}

// A line being typed out: the revealed part and the white caret running ahead of it, in the newest
// line's rows of the report.
TEST_F(ConsolePictureTest, ATeletypeLineHalfTypedMatchesItsGolden) {
    ASSERT_TRUE(OpenDemo(kWidth, kHeight));
    OpenDemoConsole();
    AimDemoCamera(kDemoCameras[0]);
    DrawDemoFrame(false);
    RunDemoConsoleDaemons(2 << 16);
    // 30 characters with a pixel between, of which 122 pixels show after 10 ms.
    ASSERT_GT(world::MenuFontWidths()['M'], 0);
    PostHalfTypedLine();
    const player::TextReportGadget& report = *player::CurrentTextReport();
    const player::TeletypeGadget& line = report.LineAt(report.LineCount() - 1);
    ASSERT_FALSE(line.IsFinished());
    const int revealed = line.RevealedWidth() >> 16;
    EXPECT_NEAR(revealed, 122, 1);
    DrawDemoFrame(false);
    const Picture picture = TeletypeRegion(ReadSurface(render::lpDDSBack()));
    SaveForViewing("console_teletype", picture);
    // The caret: brighter than the panel on both sides of it.
    const int mid = player::ConsoleFont::kHeight / 2;
    EXPECT_GT(picture.At(revealed + 5, mid) & 0xFF, picture.At(revealed + 20, mid) & 0xFF);
    EXPECT_GT(picture.At(revealed + 5, mid) & 0xFF, picture.At(revealed - 20, mid) & 0xFF);

    if (RefreshGolden("console_teletype", picture)) {
        ADD_FAILURE() << "golden refreshed";
        return;
    }
    const std::optional<Picture> golden = LoadGolden("console_teletype");
    ASSERT_TRUE(golden) << "no golden; run with KOV_REFRESH_GOLDEN=1";
    const PictureDifference d = Compare(picture, *golden, kGoldenTolerance);
    EXPECT_LE(d.pixelsBeyond, picture.width * picture.height / 200) << "largest " << d.largest;
}

}  // namespace
}  // namespace kov::test
