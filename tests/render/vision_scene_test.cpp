// Each species' vision modes over the same view of the demo level, as golden pictures of the headless
// rasteriser: the Vrask's wide view, the intensifier's green, and the Zharkrin's heat, electric and
// tech colourings.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "render/display.h"
#include "render/vision_modes.h"
#include "shell/game_flow.h"
#include "tests/render/demo_scene.h"

namespace kov::render {
namespace {

constexpr int kGoldenTolerance = 8;

// What every pixel of a mode's picture must be, worked out from the mode's vertex colours (a pixel is the
// texel times the diffuse colour, plus the specular colour, saturated):
// - the intensifier's diffuse is (0, g, 0) and its specular a grey, so red equals blue;
// - the heat's diffuse is (0, heat / 2, b) and its specular the fire, which the demo room has none of;
// - the electric's diffuse is (r, g, 0) and its specular the flash, none here either;
// - the tech's diffuse and specular are (255, g, 255), saturating red and blue, and then the screen is
//   inverted: 255 - 255 leaves red and blue at nothing.
using PixelRule = bool (*)(uint32_t rgb);
constexpr int Red(uint32_t rgb) {
    return static_cast<int>(rgb >> 16 & 0xFF);
}
constexpr int Green(uint32_t rgb) {
    return static_cast<int>(rgb >> 8 & 0xFF);
}
constexpr int Blue(uint32_t rgb) {
    return static_cast<int>(rgb & 0xFF);
}

struct VisionView {
    const char* name;
    int32_t species;
    int32_t mode;
    PixelRule rule;  // none where the colour depends on the level's lights
};
constexpr VisionView kVisionViews[] = {
    {"vision_marine_normal", shell::kSpeciesMarine, kVisionNormal, nullptr},
    {"vision_marine_intensifier", shell::kSpeciesMarine, kVisionIntensifier,
     [](uint32_t p) { return Red(p) == Blue(p) && Green(p) >= Red(p); }},
    {"vision_vrask_normal", shell::kSpeciesVrask, kVisionNormal, nullptr},
    {"vision_vrask_vision", shell::kSpeciesVrask, kVisionVrask, nullptr},
    {"vision_zharkrin_normal", shell::kSpeciesZharkrin, kVisionNormal, nullptr},
    {"vision_zharkrin_heat", shell::kSpeciesZharkrin, kVisionZharkrinHeat,
     [](uint32_t p) { return Red(p) == 0; }},
    {"vision_zharkrin_electric", shell::kSpeciesZharkrin, kVisionZharkrinElectric,
     [](uint32_t p) { return Blue(p) == 0; }},
    {"vision_zharkrin_tech", shell::kSpeciesZharkrin, kVisionZharkrinTech,
     [](uint32_t p) { return Red(p) == 0 && Blue(p) == 0; }},
};

// The pixels that break the view's rule.
int PixelsBreaking(const VisionView& view, const test::Picture& picture) {
    if (!view.rule) return 0;
    int n = 0;
    for (uint32_t p : picture.rgb) n += view.rule(p) ? 0 : 1;
    return n;
}

class VisionSceneTest : public test::DemoSceneFixture {
protected:
    void TearDown() override {
        shell::GameState().Species = species_;
        ResetVisionModes();
    }
    int32_t species_ = shell::GameState().Species;
};

TEST_F(VisionSceneTest, EachSpeciesModeColoursTheRoomItsOwnWay) {
    ASSERT_TRUE(OpenDemo());
    test::Picture normal;
    for (const VisionView& view : kVisionViews) {
        SCOPED_TRACE(view.name);
        shell::GameState().Species = view.species;
        InitialiseSpeciesView();
        SetVisionMode(view.mode);
        test::AimDemoCamera(test::kDemoCameras[0]);
        test::DrawDemoFrame(false);
        const test::Picture picture = test::ReadSurface(lpDDSBack());
        test::SaveForViewing(view.name, picture);
        if (view.species == shell::kSpeciesMarine && view.mode == kVisionNormal) normal = picture;
        // Every mode changes the picture from the marine's normal view.
        if (view.mode != kVisionNormal) {
            EXPECT_GT(test::Compare(picture, normal, 24).pixelsBeyond, picture.width * picture.height / 4);
        }
        if (test::RefreshGolden(view.name, picture)) {
            ADD_FAILURE() << "golden refreshed";
            continue;
        }
        const std::optional<test::Picture> golden = test::LoadGolden(view.name);
        ASSERT_TRUE(golden) << "no golden; run with KOV_REFRESH_GOLDEN=1";
        EXPECT_EQ(PixelsBreaking(view, picture), 0) << "drawn";
        EXPECT_EQ(PixelsBreaking(view, *golden), 0) << "golden";
        const test::PictureDifference d = test::Compare(picture, *golden, kGoldenTolerance);
        EXPECT_LE(d.pixelsBeyond, picture.width * picture.height / 200) << "largest " << d.largest;
    }
}

}  // namespace
}  // namespace kov::render
