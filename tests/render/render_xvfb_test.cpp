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
#include "tests/render/picture.h"
#include "tests/render/render_scene.h"

namespace kov::render {
namespace {

constexpr int kChannelTolerance = 24;
constexpr double kPixelsBeyond = 0.03;

class RenderUnderXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        const char* backend = std::getenv("KOV_BACKEND");
        if (!backend || std::strcmp(backend, "sdl") != 0) {
            GTEST_SKIP() << "runs on a display: ctest -R render.opengl_under_xvfb";
        }
        platform::Start(platform::Backend::Sdl);
        ASSERT_EQ(platform::CurrentBackend(), platform::Backend::Sdl);
        ASSERT_TRUE(platform::GetWindow().Create(platform::WindowSettings{}));
        platform::Device3D* device = platform::GetDisplay().Device3DService();
        ASSERT_NE(device, nullptr);
        ASSERT_GT(device->DeviceCount(), 0) << "OpenGL does not run on this display";
    }
    void TearDown() override {
        test::TearDownSceneDisplay();
        platform::Start(platform::Backend::Headless);
    }

    void ExpectLikeTheGolden(const test::Picture& picture) {
        const std::optional<test::Picture> golden = test::LoadGolden("scene");
        ASSERT_TRUE(golden);
        const test::PictureDifference d = test::Compare(picture, *golden, kChannelTolerance);
        const double allowed = kPixelsBeyond * picture.width * picture.height;
        EXPECT_LE(d.pixelsBeyond, allowed) << "largest " << d.largest << " mean " << d.meanChannel;
        EXPECT_LT(d.meanChannel, 3.0);
    }
};

TEST_F(RenderUnderXvfb, TheSceneMatchesTheHeadlessPicture) {
    ASSERT_TRUE(test::SetUpSceneDisplay());
    ASSERT_TRUE(test::MakeCheckerTexture());
    test::DrawScene();
    const test::Picture picture = test::ReadSurface(lpDDSBack());
    test::SaveForViewing("opengl_scene", picture);
    ExpectLikeTheGolden(picture);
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
