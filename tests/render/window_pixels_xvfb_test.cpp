// What the window itself shows on the X display, read back from the X server, against the back buffer
// the frame was drawn into: a flip that drops the picture, or shows it upside down, is seen here. Run by
// the ctest entry render.opengl_under_xvfb; elsewhere it skips itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "chunks/registry.h"
#include "level/level_services.h"
#include "render/d3d_render.h"
#include "render/display.h"
#include "render/images.h"
#include "render/view_transform.h"
#include "shell/game_flow.h"
#include "tests/render/demo_scene.h"
#include "tests/render/picture.h"
#include "tests/render/window_grab.h"
#include "tests/render/xvfb_display.h"

namespace kov::render {
namespace {

// The window's picture sampled back to the size of the frame it shows scaled to fit (both 4:3 here).
test::Picture SampledTo(const test::Picture& window, int width, int height) {
    test::Picture sampled;
    sampled.width = width;
    sampled.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            sampled.rgb.push_back(window.At((2 * x + 1) * window.width / (2 * width), (2 * y + 1) * window.height / (2 * height)));
    return sampled;
}

test::Picture UpsideDown(const test::Picture& picture) {
    test::Picture flipped = picture;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            flipped.rgb[static_cast<size_t>(y * picture.width + x)] = picture.At(x, picture.height - 1 - y);
    return flipped;
}

class RenderUnderXvfbWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::RunsOnXvfbDisplay()) GTEST_SKIP() << test::kXvfbSkipMessage;
        ASSERT_NO_FATAL_FAILURE(test::StartXvfbDisplay(platform::StartOptions(std::string(KOV_BINARY_DIR) + "/data")));
        chunks::RegisterAllChunkClasses();
        test::ResetLevelSubsystems();
        test::ResetSceneState();
        started_ = true;
    }
    void TearDown() override {
        if (!started_) return;
        level::Destroy_CurrentEnvironment();
        level::UnloadHUDRifs();
        test::ResetLevelSubsystems();
        test::ResetSceneState();
        ResetImages();
        ResetExecuteRenderer();
        ResetDisplay();
        platform::Start(platform::Backend::Headless);
    }
    bool started_ = false;
};

TEST_F(RenderUnderXvfbWindow, TheWindowShowsTheBackBufferTheRightWayUp) {
    ASSERT_TRUE(test::SetUpDemoDisplay(640, 480, false));
    level::SetFirstEnvironmentName("demo");
    shell::GameState().Environment = 0;
    level::LoadCurrentLevelRif();
    shell::StartGameLevel();
    ASSERT_NE(CurrentVDB(), nullptr);
    test::DrawDemoFrame(false);
    const test::Picture back = test::ReadSurface(lpDDSBack());
    FlipBuffers();
    const test::Picture window = test::GrabGameWindow();
    ASSERT_GT(window.width, 0);
    // The window is of the frame's shape, so the picture fills it.
    ASSERT_EQ(window.width * back.height, window.height * back.width);
    const test::Picture shown = SampledTo(window, back.width, back.height);
    test::SaveForViewing("opengl_window", window);
    // The level from the start: far from a single colour, and not the same upside down.
    const test::PictureDifference flipped = test::Compare(back, UpsideDown(back), 16);
    ASSERT_GT(flipped.pixelsBeyond, back.width * back.height / 10);
    // Scaled by the GPU with filtering, so edges blur a little.
    const test::PictureDifference difference = test::Compare(shown, back, 24);
    EXPECT_LT(difference.pixelsBeyond, back.width * back.height / 20) << "largest " << difference.largest;
    EXPECT_LT(difference.meanChannel, 3.0);
}

}  // namespace
}  // namespace kov::render
