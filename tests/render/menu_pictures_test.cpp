// The front end's pictures drawn from the demo data set: the main menu, a slider page, the primitives'
// blending and clipping. Goldens are refreshed with KOV_REFRESH_GOLDEN=1 (tests/render/picture.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "frontend/menu_framework.h"
#include "frontend/menu_gfx.h"
#include "frontend/menus.h"
#include "platform/display.h"
#include "render/display.h"
#include "tests/render/menu_scene.h"
#include "tools/levelkit/images.h"
#include "world/game_options.h"

namespace kov::frontend {
namespace {

void DrawFrame(int frames = 40) {
    // The items' brightness eases over frames; forty frames of 1/30 s settle it.
    for (int i = 0; i < frames; ++i) {
        DrawMenuBackground();
        DrawMenuPage();
    }
}

TEST(MenuPicturesTest, TheMainMenuShowsItsTitleItemsAndVersionOverTheStarfield) {
    test::MenuScene scene;
    ASSERT_TRUE(IsMenuImageLoaded(kMenuImageBackground));
    ASSERT_GT(world::MenuFontWidths()['A'], 0);
    SetUpMenuPage(kMenuPageMain);
    DrawFrame();
    scene.ExpectGolden("menu_main");
}

int32_t gVolume = 64;
MenuItem gSliderItems[] = {
    {.Type = kMenuItemSlider, .Label = 494, .Limit = 127, .Value = &gVolume},
    {.Type = kMenuItemQuit, .Label = 508},
    {.Type = kMenuItemEnd},
};

TEST(MenuPicturesTest, ASliderPageDrawsItsTrackAndItsKnobAtTheValue) {
    test::MenuScene scene;
    RegisterMenuPage(kMenuPageProfileOptions, {.FontKind = 0, .Title = 494, .Items = gSliderItems});
    SetUpMenuPage(kMenuPageProfileOptions);
    gVolume = 64;
    DrawFrame();
    scene.ExpectGolden("menu_slider");
}

}  // namespace
}  // namespace kov::frontend

namespace kov::frontend {
namespace {

uint32_t At(const test::Picture& p, int x, int y) {
    return p.At(x, y);
}

// An image of one colour made into a menu image slot from a BMP in the memory files.
void LoadSolidImage(test::MenuScene& scene, int32_t n, int width, int height, levelkit::Rgb colour) {
    const levelkit::Picture picture(width, height, colour);
    std::string path = std::string("Graphics/") + MenuImageFileName(n);
    for (char& c : path)
        if (c == '\\') c = '/';
    scene.platform.files.AddFile(path, levelkit::EncodeBmp24(picture));
    LoadMenuImage(n);
    ASSERT_TRUE(IsMenuImageLoaded(n));
}

TEST(MenuPrimitivesTest, ABlitIsClippedOnEveryEdge) {
    test::MenuScene scene;
    LoadSolidImage(scene, kMenuImageTitle, 200, 100, {200, 100, 40});
    struct Case {
        int x, y, align;
    };
    // Off the left, the top, the right and the bottom edges, and past all of them.
    for (const Case& c : {Case{-150, 10, kMenuAlignLeft}, Case{10, -80, kMenuAlignLeft}, Case{600, 10, kMenuAlignLeft},
                          Case{10, 440, kMenuAlignLeft}, Case{-5000, 5000, kMenuAlignLeft}, Case{0, 470, kMenuAlignRight},
                          Case{700, 450, kMenuAlignCentre}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        ClearMenuScreen();
        BlitMenuImage(kMenuImageTitle, c.x, c.y, kMenuBrightnessCopy, c.align);
        const test::Picture frame = scene.Frame();
        int lit = 0;
        for (uint32_t pixel : frame.rgb) lit += pixel != 0 ? 1 : 0;
        const int left = c.align == kMenuAlignRight ? c.x - 200 : c.align == kMenuAlignCentre ? c.x - 100 : c.x;
        const int w = std::max(0, std::min(left + 200, 640) - std::max(left, 0));
        const int h = std::max(0, std::min(c.y + 100, 480) - std::max(c.y, 0));
        EXPECT_EQ(lit, w * h);
    }
}

TEST(MenuPrimitivesTest, BrightnessOneAddsTheLightAndJustAboveCopiesTheImage) {
    test::MenuScene scene;
    LoadSolidImage(scene, kMenuImageTitle, 16, 16, {100, 100, 100});
    ClearMenuScreen();
    BlitMenuImage(kMenuImageTitle, 0, 0, kMenuBrightnessFull, kMenuAlignLeft);
    BlitMenuImage(kMenuImageTitle, 0, 0, kMenuBrightnessFull, kMenuAlignLeft);
    BlitMenuImage(kMenuImageTitle, 0, 0, kMenuBrightnessFull, kMenuAlignLeft);
    // Three additions of about 100 saturate near 255; a copy then puts back 100.
    const uint32_t added = At(scene.Frame(), 5, 5);
    EXPECT_GT(added >> 16 & 0xFF, 240u);
    BlitMenuImage(kMenuImageTitle, 0, 0, kMenuBrightnessCopy, kMenuAlignLeft);
    const uint32_t copied = At(scene.Frame(), 5, 5);
    EXPECT_NEAR(static_cast<int>(copied >> 16 & 0xFF), 100, 4);
    // Half brightness adds half the light.
    ClearMenuScreen();
    BlitMenuImage(kMenuImageTitle, 0, 0, 0x8000, kMenuAlignLeft);
    EXPECT_NEAR(static_cast<int>(At(scene.Frame(), 5, 5) >> 16 & 0xFF), 50, 5);
}

TEST(MenuPrimitivesTest, AGlyphIsMeasuredInsideItsOwnCell) {
    test::MenuScene scene;
    // 'A' (cell 33) has ink only in its column 3; the cell to its right ('B') has ink in its first column,
    // which a scan one column past the cell would take for 'A''s.
    levelkit::Picture font(256, 256, {0, 0, 0});
    const auto cell = [](int c) { return std::pair{((c - 32) % 16) * 16, ((c - 32) / 16) * 16}; };
    const auto [ax, ay] = cell('A');
    const auto [bx, by] = cell('B');
    for (int r = 1; r < 16; ++r) {
        font.At(ax + 3, ay + r) = {255, 255, 255};
        font.At(bx, by + r) = {255, 255, 255};
    }
    scene.platform.files.AddFile("Graphics/Dravost/common/aa_font.rim", levelkit::EncodeBmp24(font));
    LoadMenuImage(kMenuImageSmallFont);
    MeasureMenuFontGlyphs();
    EXPECT_EQ(world::MenuFontWidths()['A'], 4);
    EXPECT_EQ(world::MenuFontWidths()['B'], 2);  // the scan stops at column 2
    EXPECT_EQ(world::MenuFontWidths()[' '], 3);
    // A character below 32 is skipped and advances nothing.
    EXPECT_EQ(GetMenuTextWidthSmall("A\x01" "A"), 8);
}

TEST(MenuPrimitivesTest, AHighlightBarForNarrowTextHasNoMiddle) {
    test::MenuScene scene;
    LoadSolidImage(scene, kMenuImageGlowLeft, 18, 30, {0, 0, 200});
    LoadSolidImage(scene, kMenuImageGlowMiddle, 4, 30, {200, 0, 0});
    LoadSolidImage(scene, kMenuImageGlowRight, 18, 30, {0, 200, 0});
    ClearMenuScreen();
    // An empty text: the left end ends and the right end begins at x + 18.
    DrawMenuTextLarge("", 100, 100, kMenuBrightnessFull, kMenuAlignLeft);
    const test::Picture frame = scene.Frame();
    EXPECT_GT(At(frame, 117, 95) & 0xFF, 150u);
    EXPECT_GT(At(frame, 118, 95) >> 8 & 0xFF, 150u);
    for (int x = 0; x < 640; ++x) EXPECT_LT(At(frame, x, 95) >> 16 & 0xFF, 20u) << x;
}

}  // namespace
}  // namespace kov::frontend

namespace kov::frontend {
namespace {

TEST(MenuDisplayModeTest, TheMenuModeIs640By480In16BitsThroughTheDisplayLayerInAWindowAsInFullScreen) {
    for (int32_t windowed : {1, 0}) {
        SCOPED_TRACE(windowed);
        test::MenuScene scene;
        // A game's mode before it: another size and depth.
        render::SetWindowedMode(windowed);
        render::SetScreenSize(800, 600);
        render::GetScreenDescriptor().DepthClass = 2;
        SelectMenuDisplayMode();
        EXPECT_EQ(render::WindowedMode(), windowed);
        EXPECT_EQ(render::ScreenWidth(), 640);
        EXPECT_EQ(render::ScreenHeight(), 480);
        ASSERT_NE(render::lpDDSBack(), nullptr);
        EXPECT_EQ(render::SurfaceWidth(render::lpDDSBack()), 640);
        EXPECT_EQ(render::SurfaceHeight(render::lpDDSBack()), 480);
        EXPECT_EQ(platform::BitsPerPixel(render::DisplayPixelFormat()), 16);
    }
}

}  // namespace
}  // namespace kov::frontend
