// On the OpenGL display under Xvfb (ctest render.opengl_under_xvfb): a level's image drawn through the
// image table looks like the headless golden picture, and SCREENSHOT writes the frame the GPU drew (read
// back from its back buffer) close to the headless shot. Elsewhere these tests skip themselves.
//
// Tolerance: as for the scene (render_xvfb_test.cpp): the GPU blends and samples in 8 bits a channel
// and rounds its own way, and the two rasterisers' edge rules differ on a few pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "frontend/screenshot_command.h"
#include "platform/platform.h"
#include "render/display.h"
#include "render/images.h"
#include "tests/render/image_frame.h"
#include "tests/render/render_scene.h"
#include "tests/render/xvfb_display.h"
#include "tests/support/test_platform.h"

namespace kov::render {
namespace {

constexpr int kChannelTolerance = 24;
constexpr double kPixelsBeyond = 0.03;

class RenderUnderXvfbImages : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (!test::RunsOnXvfbDisplay()) GTEST_SKIP() << test::kXvfbSkipMessage;
        ASSERT_NO_FATAL_FAILURE(test::StartXvfbDisplay());
        ResetImages();
        ASSERT_TRUE(test::SetUpSceneDisplay(GetParam()));
        frontend::SetScreenshotBackBufferSource({});
    }
    void TearDown() override {
        ResetImages();
        test::TearDownSceneDisplay();
        platform::Start(platform::Backend::Headless);
    }

    void ExpectLikeTheGolden(const test::Picture& picture) {
        test::ExpectLikeGolden(picture, "level_image", kChannelTolerance, kPixelsBeyond, 3.0);
    }
};

TEST_P(RenderUnderXvfbImages, TheLevelImageAndItsScreenshotMatchTheHeadlessPicture) {
    const int32_t image = test::LoadLevelImageTexture(test::kLevelImagePath);
    ASSERT_GE(image, 0) << AwLastError();
    test::DrawLevelImageFrame(image);
    // The shot goes to memory files; the display stays the OpenGL one.
    test::ScopedHeadlessPlatform files;
    frontend::SCREENSHOT();
    const std::optional<std::string> shot = files.files.Contents("KOV00.bmp");
    ASSERT_TRUE(shot.has_value());
    const std::optional<test::Picture> picture =
        test::PictureOfScreenshot(std::vector<uint8_t>(shot->begin(), shot->end()));
    ASSERT_TRUE(picture.has_value());
    test::SaveForViewing(GetParam() ? "opengl_level_image_shot_32" : "opengl_level_image_shot", *picture);
    ExpectLikeTheGolden(*picture);
    ExpectLikeTheGolden(test::ReadSurface(lpDDSBack()));
}

INSTANTIATE_TEST_SUITE_P(RenderUnderXvfbDepths, RenderUnderXvfbImages, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "thirty_two_bits" : "sixteen_bits"; });

}  // namespace
}  // namespace kov::render
