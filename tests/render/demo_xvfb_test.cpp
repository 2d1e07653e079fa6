// The demo level drawn by the OpenGL display on a virtual X display (Mesa's software renderer) from the
// fixed cameras of the headless golden pictures, compared with them; and a screenshot of the level from
// the player's start kept under build/ (PPM and PNG) to look at. Run by the ctest entry
// render.opengl_under_xvfb; elsewhere these tests skip themselves.
//
// Tolerance: as for the renderer's own scene (render_xvfb_test.cpp), and a little more for the
// textures, whose texels the two rasterisers pick at slightly different places along an edge.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <list>
#include <string>

#include "chunks/registry.h"
#include "level/level_services.h"
#include "level/module_load.h"
#include "platform/platform.h"
#include "render/d3_func.h"
#include "render/d3d_render.h"
#include "render/display.h"
#include "render/images.h"
#include "render/view_transform.h"
#include "shell/game_flow.h"
#include "tests/render/console_scene.h"
#include "tests/render/demo_scene.h"
#include "tests/render/picture.h"
#include "tests/render/xvfb_display.h"

namespace kov::render {
namespace {

constexpr int kChannelTolerance = 32;
constexpr double kPixelsBeyond = 0.05;

class RenderUnderXvfbDemo : public ::testing::Test {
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
    bool Open(int width, int height) {
        if (!test::SetUpDemoDisplay(width, height, false)) return false;
        level::SetFirstEnvironmentName("demo");
        shell::GameState().Environment = 0;
        level::LoadCurrentLevelRif();
        shell::StartGameLevel();
        return CurrentVDB() != nullptr;
    }
    bool started_ = false;
};

TEST_F(RenderUnderXvfbDemo, TheDemoLevelLooksAsInTheHeadlessPictures) {
    ASSERT_TRUE(Open(test::kDemoPictureWidth, test::kDemoPictureHeight));
    for (const test::DemoCamera& camera : test::kDemoCameras) {
        SCOPED_TRACE(camera.name);
        test::AimDemoCamera(camera);
        test::DrawDemoFrame(std::string(camera.name) == "demo_translucent");
        const test::Picture picture = test::ReadSurface(lpDDSBack());
        test::SaveForViewing(std::string("opengl_") + camera.name, picture);
        ASSERT_NO_FATAL_FAILURE(test::ExpectLikeGolden(picture, camera.name, kChannelTolerance, kPixelsBeyond, 6.0));
    }
}

// The console's panels and caret over the demo room, as in the headless picture.
TEST_F(RenderUnderXvfbDemo, TheConsoleOpenOverTheDemoRoomLooksAsInTheHeadlessPicture) {
    ASSERT_TRUE(Open(test::kConsolePictureWidth, test::kConsolePictureHeight));
    test::OpenDemoConsole();
    test::AimDemoCamera(test::kDemoCameras[0]);
    test::DrawDemoFrame(false);
    test::RunDemoConsoleDaemons(2 << 16);
    test::DrawDemoFrame(false);
    const test::Picture picture = test::ReadSurface(lpDDSBack());
    test::SaveForViewing("opengl_console_open", picture);
    test::CloseDemoConsole();
    ASSERT_NO_FATAL_FAILURE(test::ExpectLikeGolden(picture, "console_open", kChannelTolerance, kPixelsBeyond, 6.0));
}

// The artefact: build/demo_screenshot.ppm (and .png) at 640 x 480 from the player's start.
TEST_F(RenderUnderXvfbDemo, AScreenshotOfTheDemoLevelFromTheStartIsKept) {
    ASSERT_TRUE(Open(640, 480));
    test::DrawDemoFrame(false);
    const test::Picture picture = test::ReadSurface(lpDDSBack());
    ASSERT_EQ(picture.width, 640);
    const std::string base = std::string(KOV_BINARY_DIR) + "/demo_screenshot";
    std::ofstream(base + ".ppm") << test::ToPpm(picture);
    EXPECT_TRUE(test::WritePng(picture, base + ".png"));
    int differing = 0;
    for (uint32_t pixel : picture.rgb) differing += pixel != picture.rgb[0];
    EXPECT_GT(differing, picture.width * picture.height / 2);
}

}  // namespace
}  // namespace kov::render
