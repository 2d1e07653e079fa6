// The headless rasteriser's paths (eight or four pixels at once, one at a time) draw the demo level's
// frames to the same bytes, in 16 and in 32 bits a pixel, from every fixed camera.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "platform/headless/headless_display.h"
#include "platform/platform.h"
#include "render/d3_func.h"
#include "render/display.h"
#include "tests/render/demo_scene.h"

namespace kov::render {
namespace {

class RasterPathsTest : public test::DemoSceneFixture, public ::testing::WithParamInterface<std::tuple<int, int, bool>> {};

TEST_P(RasterPathsTest, BothPathsDrawTheDemoLevelToTheSameBytes) {
    const auto [width, height, bits32] = GetParam();
    ASSERT_TRUE(OpenDemo(width, height, bits32));
    auto* headless = dynamic_cast<platform::HeadlessDisplay*>(&platform::GetDisplay());
    ASSERT_NE(headless, nullptr);
    for (const test::DemoCamera& camera : test::kDemoCameras) {
        SCOPED_TRACE(camera.name);
        test::AimDemoCamera(camera);
        const bool translucent = std::string(camera.name) == "demo_translucent";
        headless->SetRasterPath(platform::RasterPath::Scalar);
        test::DrawDemoFrame(translucent);
        const test::Picture scalar = test::ReadSurface(lpDDSBack());
        int drawn = 0;
        for (uint32_t pixel : scalar.rgb) drawn += pixel != scalar.rgb[0];
        // The frame is a picture of the level, not one colour.
        EXPECT_GT(drawn, width * height / 4);
        for (const platform::RasterPath path : {platform::RasterPath::Sse2, platform::RasterPath::Vector}) {
            headless->SetRasterPath(path);
            test::DrawDemoFrame(translucent);
            const test::Picture vector = test::ReadSurface(lpDDSBack());
            ASSERT_EQ(scalar.rgb.size(), vector.rgb.size());
            int differing = 0;
            for (size_t i = 0; i < scalar.rgb.size(); ++i) differing += scalar.rgb[i] != vector.rgb[i];
            EXPECT_EQ(differing, 0) << (path == platform::RasterPath::Sse2 ? "four pixels at a time" : "the widest path");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RasterPathsTest,
                         ::testing::Values(std::make_tuple(640, 480, false), std::make_tuple(320, 240, true),
                                           std::make_tuple(test::kDemoPictureWidth, test::kDemoPictureHeight, false)));

}  // namespace
}  // namespace kov::render
