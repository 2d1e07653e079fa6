// The front end's pictures drawn from the demo data set: the main menu, a slider page, the primitives'
// blending and clipping. Goldens are refreshed with KOV_REFRESH_GOLDEN=1 (tests/render/picture.h).
#include <gtest/gtest.h>

#include "frontend/menu_framework.h"
#include "frontend/menu_gfx.h"
#include "frontend/menus.h"
#include "platform/display.h"
#include "render/display.h"
#include "tests/render/menu_scene.h"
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
