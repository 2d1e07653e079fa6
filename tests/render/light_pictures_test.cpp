// A light moving through the demo level, drawn by the game's frame in the headless rasteriser: three
// frames stacked against a golden picture (refresh with KOV_REFRESH_GOLDEN=1).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "render/d3_func.h"
#include "render/lights.h"
#include "tests/render/demo_scene.h"
#include "tests/render/picture.h"
#include "world/display_block.h"

namespace kov::render {
namespace {

constexpr int kGoldenTolerance = 8;

class LightPicturesTest : public test::DemoSceneFixture {
protected:
    void TearDown() override { ResetLights(); }
};

int64_t Brightness(const test::Picture& picture) {
    int64_t sum = 0;
    for (uint32_t p : picture.rgb) sum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
    return sum;
}

// The demo's east corridor, which no light of the level reaches, with a warm lamp carried down it:
// near the camera, half way, and at the far end.
TEST_F(LightPicturesTest, ALampCarriedDownADarkCorridorLightsWhatItPasses) {
    ASSERT_TRUE(OpenDemo());
    const test::DemoCamera& corridor = test::kDemoCameras[1];
    test::AimDemoCamera(corridor);
    test::DrawDemoFrame(false);
    const int64_t unlit = Brightness(test::ReadSurface(lpDDSBack()));

    // The lamp rides on the first active block and is placed by hand each frame.
    world::DisplayBlock* carrier = world::ActiveDisplayBlock(0);
    ASSERT_NE(carrier, nullptr);
    world::LightBlock* lamp = world::AttachLightBlock(carrier, nullptr);
    ASSERT_NE(lamp, nullptr);
    SetLightFlags(*lamp, kLightFlagOwnerPlaced | kLightFlagMadeHere);
    lamp->LightType = kLightTypeDynamic;
    lamp->LightRange = 2500;
    lamp->LightBright = 4 * shell::kFixedOne;
    lamp->LightColour[0] = 0xFF00;
    lamp->LightColour[1] = 0x9000;
    lamp->LightColour[2] = 0x3000;

    const int32_t xs[3] = {5200, 6800, 8400};
    test::Picture stacked;
    std::vector<int64_t> brightness;
    std::vector<test::Picture> frames;
    for (int32_t x : xs) {
        lamp->LightWorld = {x, corridor.eye.y, corridor.eye.z};
        test::DrawDemoFrame(false);
        frames.push_back(test::ReadSurface(lpDDSBack()));
        brightness.push_back(Brightness(frames.back()));
        stacked.width = frames.back().width;
        stacked.height += frames.back().height;
        stacked.rgb.insert(stacked.rgb.end(), frames.back().rgb.begin(), frames.back().rgb.end());
    }
    // The lamp is not a one-frame light: it stays on its block through the frames' ends.
    EXPECT_EQ(carrier->ObLightList[carrier->ObLightCount - 1], lamp);
    // Every frame is brighter than the corridor without it, the nearer the brighter, and each frame's
    // picture is its own.
    for (int64_t b : brightness) EXPECT_GT(b, unlit);
    EXPECT_GT(brightness[0], brightness[2]);
    EXPECT_NE(frames[0].rgb, frames[1].rgb);
    EXPECT_NE(frames[1].rgb, frames[2].rgb);

    test::SaveForViewing("headless_lit_corridor", stacked);
    ASSERT_FALSE(test::RefreshGolden("lit_corridor_moving_light", stacked)) << "golden refreshed";
    const std::optional<test::Picture> golden = test::LoadGolden("lit_corridor_moving_light");
    ASSERT_TRUE(golden) << "no golden: run with KOV_REFRESH_GOLDEN=1";
    const test::PictureDifference d = test::Compare(stacked, *golden, kGoldenTolerance);
    EXPECT_LE(d.pixelsBeyond, stacked.width * stacked.height / 200) << "largest " << d.largest;

    // Worked out from the drawing rules, against the unlit corridor's own golden (which the OpenGL drawing
    // confirms): a pixel is its texel times the sum of the lights, and the lamp's term is never negative,
    // so no pixel is darker with the lamp. Its colour is (0xFF, 0x90, 0x30) on the corridor's near-grey
    // texels, so where it lights a pixel red gains the most, then green, then blue.
    const std::optional<test::Picture> corridorGolden = test::LoadGolden("demo_corridor");
    ASSERT_TRUE(corridorGolden);
    const auto check = [&](const char* what, const test::Picture& picture) {
        SCOPED_TRACE(what);
        const int frameSize = corridorGolden->width * corridorGolden->height;
        ASSERT_EQ(static_cast<int>(picture.rgb.size()), 3 * frameSize);
        for (int frame = 0; frame < 3; ++frame) {
            int darker = 0, lit = 0, unordered = 0;
            for (int i = 0; i < frameSize; ++i) {
                const uint32_t a = picture.rgb[static_cast<size_t>(frame * frameSize + i)];
                const uint32_t b = corridorGolden->rgb[static_cast<size_t>(i)];
                int gain[3];
                for (int c = 0; c < 3; ++c) gain[c] = static_cast<int>(a >> (16 - 8 * c) & 0xFF) - static_cast<int>(b >> (16 - 8 * c) & 0xFF);
                if (std::min({gain[0], gain[1], gain[2]}) < -kGoldenTolerance) ++darker;
                if (gain[0] <= kGoldenTolerance) continue;
                ++lit;
                if (gain[0] < gain[1] - kGoldenTolerance || gain[1] < gain[2] - kGoldenTolerance) ++unordered;
            }
            EXPECT_EQ(darker, 0) << frame;
            EXPECT_GT(lit, frameSize / 4) << frame;
            EXPECT_EQ(unordered, 0) << frame;
        }
    };
    check("drawn", stacked);
    check("golden", *golden);
}

}  // namespace
}  // namespace kov::render
