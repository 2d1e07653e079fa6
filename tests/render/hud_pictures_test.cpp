// Each species' HUD over the demo room as golden pictures of the headless rasteriser (the OpenGL copy
// under Xvfb is demo_xvfb_test.cpp), each also held to what its HUD must show where: the marine's tracker
// in the bottom left and its read-outs on the right, the Zharkrin's red health and cyan charge digits
// down the two edges, and the Vrask's health bars along the bottom.
#include <gtest/gtest.h>

#include <string>

#include "render/display.h"
#include "tests/render/demo_scene.h"
#include "tests/render/hud_scene.h"
#include "world/world_objects.h"

namespace kov::render {
namespace {

constexpr int kGoldenTolerance = 8;

int Red(uint32_t p) {
    return static_cast<int>(p >> 16 & 0xFF);
}
int Green(uint32_t p) {
    return static_cast<int>(p >> 8 & 0xFF);
}
int Blue(uint32_t p) {
    return static_cast<int>(p & 0xFF);
}

// Pixels of the rectangle (inclusive) that satisfy the rule.
template <class Rule>
int Count(const test::Picture& picture, int x0, int y0, int x1, int y1, Rule rule) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) n += rule(picture.At(x, y)) ? 1 : 0;
    return n;
}

class HUDPicturesTest : public test::DemoSceneFixture, public ::testing::WithParamInterface<test::HUDView> {
protected:
    void TearDown() override { test::EndDemoHUD(); }
};

TEST_P(HUDPicturesTest, TheSpeciesHUDOverTheDemoRoomMatchesItsGolden) {
    const test::HUDView view = GetParam();
    test::ResetSceneState();
    ASSERT_TRUE(test::SetUpDemoDisplay(test::kHUDPictureWidth, test::kHUDPictureHeight, false));
    world::RegisterWorldObjectKinds();
    ASSERT_TRUE(test::StartDemoWithHUD(view.species));
    test::PoseHUD(view.species);
    test::DrawDemoFrame(false);
    const test::Picture picture = test::ReadSurface(lpDDSBack());
    test::SaveForViewing(view.name, picture);

    const int w = picture.width, h = picture.height;
    switch (view.species) {
        case 0:
            // The health and armour numbers (green) at the right of the top.
            EXPECT_GT(Count(picture, w * 3 / 4, 0, w - 1, h / 4,
                            [](uint32_t p) { return Green(p) > Red(p) + 40 && Green(p) > Blue(p) + 60; }),
                      3);
            break;
        case 1:
            // Health in red down the left edge, the charge's 29 down the right in cyan, which leaves the
            // digits' green glyphs green.
            EXPECT_GT(Count(picture, 0, 0, w / 10, h / 2,
                            [](uint32_t p) { return Red(p) > 150 && Green(p) < 60 && Blue(p) < 60; }),
                      3);
            EXPECT_GT(Count(picture, w - w / 10, 0, w - 1, h / 2,
                            [](uint32_t p) { return Red(p) < 120 && Green(p) > 200; }),
                      3);
            EXPECT_EQ(Count(picture, w - w / 10, 0, w - 1, h / 2,
                            [](uint32_t p) { return Red(p) > 150 && Green(p) < 60; }),
                      0);
            break;
        default:
            // The health bar, blue over the bottom.
            EXPECT_GT(
                Count(picture, 0, h * 3 / 4, w - 1, h - 1, [](uint32_t p) { return Blue(p) > Red(p) + 80; }),
                3);
            break;
    }

    if (test::RefreshGolden(view.name, picture)) {
        ADD_FAILURE() << "golden refreshed";
        return;
    }
    const std::optional<test::Picture> golden = test::LoadGolden(view.name);
    ASSERT_TRUE(golden) << "no golden; run with KOV_REFRESH_GOLDEN=1";
    const test::PictureDifference d = test::Compare(picture, *golden, kGoldenTolerance);
    EXPECT_LE(d.pixelsBeyond, picture.width * picture.height / 200) << "largest " << d.largest;
}

INSTANTIATE_TEST_SUITE_P(Species, HUDPicturesTest, ::testing::ValuesIn(test::kHUDViews),
                         [](const ::testing::TestParamInfo<test::HUDView>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kov::render
