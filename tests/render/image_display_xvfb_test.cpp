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
#include "tests/support/test_platform.h"

namespace kov::render {
namespace {

constexpr int kChannelTolerance = 24;
constexpr double kPixelsBeyond = 0.03;

class RenderUnderXvfbImages : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        const char* backend = std::getenv("KOV_BACKEND");
        if (!backend || std::strcmp(backend, "sdl") != 0) {
            GTEST_SKIP() << "runs on a display: ctest -R render.opengl_under_xvfb";
        }
        platform::Start(platform::Backend::Sdl);
        ASSERT_EQ(platform::CurrentBackend(), platform::Backend::Sdl);
        ASSERT_TRUE(platform::GetWindow().Create(platform::WindowSettings{}));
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
        const std::optional<test::Picture> golden = test::LoadGolden("level_image");
        ASSERT_TRUE(golden);
        const test::PictureDifference d = test::Compare(picture, *golden, kChannelTolerance);
        EXPECT_LE(d.pixelsBeyond, kPixelsBeyond * picture.width * picture.height)
            << "largest " << d.largest << " mean " << d.meanChannel;
        EXPECT_LT(d.meanChannel, 3.0);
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
