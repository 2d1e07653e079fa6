// The OpenGL display on a virtual X display with Mesa's software renderer draws the frames the
// headless rasteriser draws. Run by the ctest entry render.opengl_under_xvfb (scripts/with-xvfb with
// KOV_BACKEND=sdl); elsewhere these tests skip themselves.
//
// Tolerance: a channel may differ by up to kChannelTolerance (the GPU blends in 8 bits a channel where
// the headless device blends in the 5-6-5 back buffer, and rounds its own way), and at most
// kPixelsBeyond of the pixels may differ more (edges, where the two rasterisers' rules for pixel
// centres on an edge differ).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "render/d3_func.h"
#include "render/display.h"
#include "render/video_modes.h"
#include "tests/render/effects_scene.h"
#include "tests/render/picture.h"
#include "tests/render/xvfb_display.h"
#include "tests/render/render_scene.h"

namespace kov::render {
namespace {

constexpr int kChannelTolerance = 24;
constexpr double kPixelsBeyond = 0.03;

class RenderUnderXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::RunsOnXvfbDisplay()) GTEST_SKIP() << test::kXvfbSkipMessage;
        ASSERT_NO_FATAL_FAILURE(test::StartXvfbDisplay());
        platform::Device3D* device = platform::GetDisplay().Device3DService();
        ASSERT_NE(device, nullptr);
        ASSERT_GT(device->DeviceCount(), 0) << "OpenGL does not run on this display";
    }
    void TearDown() override {
        test::TearDownSceneDisplay();
        platform::Start(platform::Backend::Headless);
    }

    void ExpectLikeTheGolden(const test::Picture& picture, const char* name = "scene") {
        test::ExpectLikeGolden(picture, name, kChannelTolerance, kPixelsBeyond, 3.0);
    }
};

// The X display's own sizes are offered, each in 16 and 32 bits, and one of them is selected.
TEST_F(RenderUnderXvfb, TheDisplaysModesComeFromTheSystem) {
    ResetVideoModes();
    ASSERT_EQ(EnumerateDisplayDevices(), 0);
    const DisplayDevice* device = DisplayDeviceTable(0);
    ASSERT_NE(device, nullptr);
    ASSERT_GE(device->ModeCount, 2);
    for (int32_t i = 0; i + 1 < device->ModeCount; i += 2) {
        EXPECT_EQ(device->Modes[static_cast<size_t>(i)].Bits, 16);
        EXPECT_EQ(device->Modes[static_cast<size_t>(i) + 1].Bits, 32);
        EXPECT_EQ(device->Modes[static_cast<size_t>(i)].Width, device->Modes[static_cast<size_t>(i) + 1].Width);
    }
    EXPECT_NE(SelectedVideoModeEntry(), nullptr);
    ResetVideoModes();
}

TEST_F(RenderUnderXvfb, TheSceneMatchesTheHeadlessPicture) {
    ASSERT_TRUE(test::SetUpSceneDisplay());
    ASSERT_TRUE(test::MakeCheckerTexture());
    test::DrawScene();
    const test::Picture picture = test::ReadSurface(lpDDSBack());
    test::SaveForViewing("opengl_scene", picture);
    ExpectLikeTheGolden(picture);
}

TEST_F(RenderUnderXvfb, TheEffectsMatchTheHeadlessPicture) {
    ASSERT_TRUE(test::SetUpSceneDisplay());
    ASSERT_TRUE(test::MakeCheckerTexture());
    test::DrawEffectsFrame();
    const test::Picture picture = test::ReadSurface(lpDDSBack());
    test::SaveForViewing("opengl_effects", picture);
    ExpectLikeTheGolden(picture, "effects");
}

// The GPU adds the specular colour after texturing as the headless device does: the pixels worked
// out by hand, and the headless golden.
TEST_F(RenderUnderXvfb, TheSpecularColourMatchesTheHeadlessPicture) {
    ASSERT_TRUE(test::SetUpSceneDisplay());
    ASSERT_TRUE(test::MakeCheckerTexture());
    test::DrawSpecularScene();
    const test::Picture picture = test::ReadSurface(lpDDSBack());
    test::SaveForViewing("opengl_specular", picture);
    for (const test::ExpectedPixel& p : test::SpecularScenePixels())
        EXPECT_LE(test::ChannelDistance(picture.At(p.x, p.y), p.rgb), 8) << p.what << ": " << std::hex << picture.At(p.x, p.y);
    ExpectLikeTheGolden(picture, "highlights");
}

TEST_F(RenderUnderXvfb, ALostSurfaceIsRestoredAndDrawnAgain) {
    ASSERT_TRUE(test::SetUpSceneDisplay());
    ASSERT_TRUE(test::MakeCheckerTexture());
    test::DrawScene();
    SimulateLostSurfaces();
    EXPECT_EQ(IsSurfaceLost(lpDDSBack()), DDERR_SURFACELOST);
    for (SurfaceHandle s : {lpDDSPrimary(), lpDDSBack(), lpZBuffer()}) EXPECT_EQ(RestoreSurface(s), DD_OK);
    EXPECT_EQ(test::ReadSurface(lpDDSBack()).At(40, 40), 0u);
    test::DrawScene();
    ExpectLikeTheGolden(test::ReadSurface(lpDDSBack()));
}

TEST_F(RenderUnderXvfb, ThirtyTwoBitModesDrawTheSamePicture) {
    ASSERT_TRUE(test::SetUpSceneDisplay(true));
    ASSERT_TRUE(test::MakeCheckerTexture());
    test::DrawScene();
    EXPECT_EQ(DisplayBitDepth(), 32);
    ExpectLikeTheGolden(test::ReadSurface(lpDDSBack()));
}

}  // namespace
}  // namespace kov::render
