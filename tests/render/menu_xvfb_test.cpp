// The main menu on the OpenGL display under Xvfb (ctest render.opengl_under_xvfb): what the window shows,
// read back from the X server, is the headless golden of the main menu. The window's picture is kept as
// opengl_menu_main.png in the build's test folder. Elsewhere the test skips itself.
//
// Tolerance: the window is the 640 x 480 frame scaled by the GPU with filtering, so text edges blur; the
// comparison is of the quarter-size means, as the golden keeps them.
#include <gtest/gtest.h>

#include "frontend/menu_framework.h"
#include "frontend/menu_gfx.h"
#include "platform/platform.h"
#include "render/display.h"
#include "tests/render/menu_scene.h"
#include "tests/render/window_grab.h"
#include "tests/render/xvfb_display.h"

namespace kov::frontend {
namespace {

test::Picture WindowAtFrameSize(const test::Picture& window, int width, int height) {
    test::Picture sampled;
    sampled.width = width;
    sampled.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            sampled.rgb.push_back(window.At((2 * x + 1) * window.width / (2 * width), (2 * y + 1) * window.height / (2 * height)));
    return sampled;
}

TEST(RenderUnderXvfbMenus, TheWindowShowsTheMainMenuAsTheHeadlessGolden) {
    if (!test::RunsOnXvfbDisplay()) GTEST_SKIP() << test::kXvfbSkipMessage;
    ASSERT_NO_FATAL_FAILURE(test::StartXvfbDisplay());
    {
        test::MenuScene scene;
        SetUpMenuPage(kMenuPageMain);
        for (int i = 0; i < 40; ++i) {
            DrawMenuBackground();
            DrawMenuPage();
        }
        const test::Picture back = scene.Frame();
        render::FlipBuffers();
        const test::Picture window = test::GrabGameWindow();
        ASSERT_GT(window.width, 0);
        test::SaveForViewing("opengl_menu_main", window);
        const test::Picture shown = test::ShrunkPicture(WindowAtFrameSize(window, back.width, back.height), 4);
        test::ExpectLikeGolden(shown, "menu_main", 24, 0.03, 3.0);
    }
    platform::Start(platform::Backend::Headless);
}

}  // namespace
}  // namespace kov::frontend
