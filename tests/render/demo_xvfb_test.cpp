// The demo level drawn by the OpenGL display on a virtual X display (Mesa's software renderer) from the
// fixed cameras of the headless golden pictures and through each species' eyes, compared with them; a
// screenshot of the level from the player's start kept under build/ (PPM and PNG) to look at and
// compared with the headless picture from the same eye; and the window's own pixels against the back
// buffer. Run by the ctest entry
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
#include "level/current_level.h"
#include "level/environment_names.h"
#include "level/hud_files.h"
#include "level/module_load.h"
#include "platform/platform.h"
#include "render/d3_func.h"
#include "render/d3d_render.h"
#include "render/display.h"
#include "render/images.h"
#include "render/render_api.h"
#include "render/view_transform.h"
#include "render/vision_modes.h"
#include "shell/game_flow.h"
#include "tests/render/console_scene.h"
#include "tests/render/demo_scene.h"
#include "tests/render/hud_scene.h"
#include "tests/render/picture.h"
#include "tests/render/window_grab.h"
#include "tests/render/xvfb_display.h"
#include "world/game_state.h"

namespace kov::render {
namespace {

constexpr int kChannelTolerance = 32;
constexpr double kPixelsBeyond = 0.05;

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

// The picture taken down to width x height (a whole fraction of its size), each pixel the mean of its block.
test::Picture Averaged(const test::Picture& picture, int width, int height) {
    test::Picture small;
    small.width = width;
    small.height = height;
    const int bx = picture.width / width, by = picture.height / height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t sum[3] = {};
            for (int j = 0; j < by; ++j)
                for (int i = 0; i < bx; ++i) {
                    const uint32_t p = picture.At(x * bx + i, y * by + j);
                    sum[0] += p >> 16 & 0xFF;
                    sum[1] += p >> 8 & 0xFF;
                    sum[2] += p & 0xFF;
                }
            const uint32_t n = static_cast<uint32_t>(bx * by);
            small.rgb.push_back((sum[0] / n) << 16 | (sum[1] / n) << 8 | sum[2] / n);
        }
    }
    return small;
}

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
        world::GameState().Environment = 0;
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

// Each species' own view of the room (the Vrask's wider field, its vision) drawn by the GPU, as in the
// headless pictures: a second path to the same pixels, so a golden made by a faulty rasteriser shows.
TEST_F(RenderUnderXvfbDemo, EachSpeciesViewLooksAsInTheHeadlessPictures) {
    ASSERT_TRUE(Open(test::kDemoPictureWidth, test::kDemoPictureHeight));
    const int32_t species = world::GameState().Species;
    const struct {
        const char* name;
        int32_t species, mode;
    } views[] = {{"vision_marine_normal", world::kSpeciesMarine, kVisionNormal},
                 {"vision_vrask_normal", world::kSpeciesVrask, kVisionNormal},
                 {"vision_vrask_vision", world::kSpeciesVrask, kVisionVrask},
                 {"vision_zharkrin_normal", world::kSpeciesZharkrin, kVisionNormal}};
    for (const auto& view : views) {
        SCOPED_TRACE(view.name);
        world::GameState().Species = view.species;
        InitialiseSpeciesView();
        SetVisionMode(view.mode);
        test::AimDemoCamera(test::kDemoCameras[0]);
        test::DrawDemoFrame(false);
        const test::Picture picture = test::ReadSurface(lpDDSBack());
        test::SaveForViewing(std::string("opengl_") + view.name, picture);
        EXPECT_NO_FATAL_FAILURE(test::ExpectLikeGolden(picture, view.name, kChannelTolerance, kPixelsBeyond, 6.0));
    }
    world::GameState().Species = species;
    ResetVisionModes();
}

// The console's panels, letters and caret over the demo room, then a line half typed out in the report
// with its caret ahead of it, as in the headless pictures.
TEST_F(RenderUnderXvfbDemo, TheConsoleLooksAsInTheHeadlessPictures) {
    ASSERT_TRUE(Open(test::kConsolePictureWidth, test::kConsolePictureHeight));
    test::OpenDemoConsole();
    test::AimDemoCamera(test::kDemoCameras[0]);
    test::DrawDemoFrame(false);
    test::RunDemoConsoleDaemons(2 << 16);
    test::DrawDemoFrame(false);
    const test::Picture open = test::ReadSurface(lpDDSBack());
    test::SaveForViewing("opengl_console_open", open);
    test::PostHalfTypedLine();
    test::DrawDemoFrame(false);
    const test::Picture typing = test::TeletypeRegion(test::ReadSurface(lpDDSBack()));
    test::SaveForViewing("opengl_console_teletype", typing);
    test::CloseDemoConsole();
    EXPECT_NO_FATAL_FAILURE(
        test::ExpectLikeGolden(test::ConsoleRegion(open), "console_open", kChannelTolerance, kPixelsBeyond, 6.0));
    EXPECT_NO_FATAL_FAILURE(test::ExpectLikeGolden(typing, "console_teletype", kChannelTolerance, kPixelsBeyond, 6.0));
}

// Each species' HUD over the room, as in the headless pictures.
class HUDUnderXvfb : public RenderUnderXvfbDemo, public ::testing::WithParamInterface<test::HUDView> {
protected:
    void TearDown() override {
        if (started_) test::EndDemoHUD();
        RenderUnderXvfbDemo::TearDown();
    }
};

TEST_P(HUDUnderXvfb, TheSpeciesHUDLooksAsInTheHeadlessPicture) {
    const test::HUDView view = GetParam();
    ASSERT_TRUE(test::SetUpDemoDisplay(test::kHUDPictureWidth, test::kHUDPictureHeight, false));
    ASSERT_TRUE(test::StartDemoWithHUD(view.species));
    test::PoseHUD(view.species);
    test::DrawDemoFrame(false);
    const test::Picture picture = test::ReadSurface(lpDDSBack());
    test::SaveForViewing(std::string("opengl_") + view.name, picture);
    EXPECT_NO_FATAL_FAILURE(test::ExpectLikeGolden(picture, view.name, kChannelTolerance, kPixelsBeyond, 6.0));
}

INSTANTIATE_TEST_SUITE_P(RenderUnderXvfbHUD, HUDUnderXvfb, ::testing::ValuesIn(test::kHUDViews),
                         [](const ::testing::TestParamInfo<test::HUDView>& info) { return std::string(info.param.name); });

// The artefact: build/demo_screenshot.ppm (and .png) at 640 x 480 from the player's start.
TEST_F(RenderUnderXvfbDemo, AScreenshotOfTheDemoLevelFromTheStartIsKept) {
    ASSERT_TRUE(Open(640, 480));
    test::DrawDemoFrame(false);
    const test::Picture picture = test::ReadSurface(lpDDSBack());
    ASSERT_EQ(picture.width, 640);
    const std::string base = std::string(KOV_BINARY_DIR) + "/demo_screenshot";
    std::ofstream(base + ".ppm") << test::ToPpm(picture);
    EXPECT_TRUE(test::WritePng(picture, base + ".png"));
    // Against the headless picture from the same eye (the golden demo_start), the screenshot taken down
    // to that size by averaging blocks of its pixels: the two rasterisers at two sizes agree but loosely.
    const test::Picture small = Averaged(picture, test::kDemoPictureWidth, test::kDemoPictureHeight);
    test::SaveForViewing("opengl_demo_screenshot_small", small);
    ASSERT_NO_FATAL_FAILURE(test::ExpectLikeGolden(small, test::kDemoStartCamera.name, 48, 0.10, 20.0));
}

// What the window itself shows, read back from the X server, against the back buffer the frame was drawn
// into: a flip that drops the picture, or shows it upside down, is seen here.
TEST_F(RenderUnderXvfbDemo, TheWindowShowsTheBackBufferTheRightWayUp) {
    ASSERT_TRUE(Open(640, 480));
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
