// Each species' vision modes over the same view of the demo level, as golden pictures of the headless
// rasteriser: the Vrask's wide view, the intensifier's green, and the Zharkrin's heat, electric and
// tech colourings. Each picture and its golden are also held to what is worked out by hand: the colour
// rule of each mode, and where the hall's door, walls, floor and ceiling land in the normal views and
// the Vrask's vision; the OpenGL copy under Xvfb (demo_xvfb_test.cpp) is the second path.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "render/display.h"
#include "render/render_api.h"
#include "render/vision_modes.h"
#include "tests/render/demo_scene.h"
#include "world/game_state.h"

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
    {"vision_marine_normal", world::kSpeciesMarine, kVisionNormal, nullptr},
    {"vision_marine_intensifier", world::kSpeciesMarine, kVisionIntensifier,
     [](uint32_t p) { return Red(p) == Blue(p) && Green(p) >= Red(p); }},
    {"vision_vrask_normal", world::kSpeciesVrask, kVisionNormal, nullptr},
    {"vision_vrask_vision", world::kSpeciesVrask, kVisionVrask, nullptr},
    {"vision_zharkrin_normal", world::kSpeciesZharkrin, kVisionNormal, nullptr},
    {"vision_zharkrin_heat", world::kSpeciesZharkrin, kVisionZharkrinHeat,
     [](uint32_t p) { return Red(p) == 0; }},
    {"vision_zharkrin_electric", world::kSpeciesZharkrin, kVisionZharkrinElectric,
     [](uint32_t p) { return Blue(p) == 0; }},
    {"vision_zharkrin_tech", world::kSpeciesZharkrin, kVisionZharkrinTech,
     [](uint32_t p) { return Red(p) == 0 && Blue(p) == 0; }},
};

// Where the hall's parts land, worked out from the level's geometry and not from a run: the eye at
// (0, -1700, -3200) looks north at the far wall (z 4000, 7200 ahead); the screen's centre is (64, 48)
// and the projection scale half the width (64) for the marine and the Zharkrin, a quarter (32) for the
// Vrask's wide view. So the door in the far wall (x -500..500, y -2500..0) covers columns
// 64 +- 500 s / 7200 and rows 48 + (-800..1700) s / 7200: x 59.6-68.4, y 40.9-63.1 at scale 64 and
// x 61.8-66.2, y 44.4-55.6 at 32; the wall's top (the ceiling 2300 above the eye) is row 27.6 or 37.8
// and its foot row 63.1 or 55.6. The door stands open (a door's own shape is its open one, and nothing
// here runs the door), so most of the doorway is the dark store beyond, no channel above 64; the hall's
// walls are brick red, its floor tiles and ceiling lamps grey (data/images/pictures.txt), whatever the
// light on them.
enum class Surface { Doorway, Brick, Grey, VraskFloor, VraskDoorway };
struct HandRegion {
    const char* view;
    int x0, y0, x1, y1;  // inclusive
    Surface surface;
    int percent;  // of its pixels at least
    const char* what;
};
constexpr HandRegion kHandRegions[] = {
    {"vision_marine_normal", 61, 43, 66, 61, Surface::Doorway, 50, "the open doorway"},
    {"vision_marine_normal", 60, 31, 68, 38, Surface::Brick, 80, "the wall above the door"},
    {"vision_marine_normal", 36, 30, 56, 60, Surface::Brick, 80, "the far wall left of the door"},
    {"vision_marine_normal", 72, 30, 92, 60, Surface::Brick, 80, "the far wall right of the door"},
    {"vision_marine_normal", 36, 0, 92, 24, Surface::Grey, 98, "the ceiling"},
    {"vision_marine_normal", 20, 68, 108, 95, Surface::Grey, 95, "the floor"},
    {"vision_zharkrin_normal", 61, 43, 66, 61, Surface::Doorway, 50, "the open doorway"},
    {"vision_zharkrin_normal", 60, 31, 68, 38, Surface::Brick, 80, "the wall above the door"},
    {"vision_zharkrin_normal", 36, 30, 56, 60, Surface::Brick, 80, "the far wall left of the door"},
    {"vision_zharkrin_normal", 36, 0, 92, 24, Surface::Grey, 98, "the ceiling"},
    {"vision_zharkrin_normal", 20, 68, 108, 95, Surface::Grey, 95, "the floor"},
    {"vision_vrask_normal", 63, 46, 64, 53, Surface::Doorway, 50, "the open doorway"},
    {"vision_vrask_normal", 60, 31, 68, 36, Surface::Grey, 95, "the ceiling above the far wall"},
    {"vision_vrask_normal", 48, 40, 60, 54, Surface::Brick, 80, "the far wall left of the door"},
    {"vision_vrask_normal", 68, 40, 80, 54, Surface::Brick, 80, "the far wall right of the door"},
    {"vision_vrask_normal", 36, 0, 92, 30, Surface::Grey, 98, "the ceiling"},
    {"vision_vrask_normal", 40, 60, 88, 95, Surface::Grey, 95, "the floor"},
    {"vision_vrask_vision", 16, 70, 112, 95, Surface::VraskFloor, 85, "the floor near the eye"},
    {"vision_vrask_vision", 63, 46, 64, 53, Surface::VraskDoorway, 90, "the open doorway"},
    {"vision_vrask_vision", 60, 31, 68, 36, Surface::Grey, 95, "the ceiling above the far wall"},
};

// The Vrask's vision lights nothing: a vertex is white (255) up to 6024 deep and dims as 255 * 1024 /
// (depth - 5000) beyond, so what lies past the far wall's doorway (7200 deep and more) is its texels
// times 118/255 at most, the floor near the eye its texels as they are; and the overlay's white quad
// inverts the screen. The floor tiles' two colours (150,150,140) and (90,90,86) show as (105,105,115)
// and (165,165,169); the dim store beyond the doorway as light, no channel below 190. Within the
// 16-bit display's steps and the textures' noise.
bool Near(uint32_t rgb, uint32_t expected, int tolerance) {
    return test::ChannelDistance(rgb, expected) <= tolerance;
}
bool IsSurface(uint32_t p, Surface surface) {
    switch (surface) {
        case Surface::Doorway: return Red(p) <= 64 && Green(p) <= 64 && Blue(p) <= 64;
        case Surface::Brick: return Red(p) >= Blue(p) + 25;
        case Surface::Grey: return Red(p) < Blue(p) + 40 && Blue(p) < Red(p) + 40;
        case Surface::VraskFloor: return Near(p, 0x696973, 12) || Near(p, 0xA5A5A9, 12);
        case Surface::VraskDoorway: return Red(p) >= 190 && Green(p) >= 190 && Blue(p) >= 190;
    }
    return false;
}

// The hand-worked regions of the view that fall short of their share, one line each.
std::string RegionsFallingShort(const char* view, const test::Picture& picture) {
    std::string failures;
    for (const HandRegion& r : kHandRegions) {
        if (std::string(r.view) != view) continue;
        int matching = 0, total = 0;
        for (int y = r.y0; y <= r.y1; ++y)
            for (int x = r.x0; x <= r.x1; ++x, ++total) matching += IsSurface(picture.At(x, y), r.surface);
        if (matching * 100 < r.percent * total)
            failures += std::string(r.what) + ": " + std::to_string(matching) + " of " + std::to_string(total) + "\n";
    }
    return failures;
}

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
        world::GameState().Species = species_;
        ResetVisionModes();
    }
    int32_t species_ = world::GameState().Species;
};

TEST_F(VisionSceneTest, EachSpeciesModeColoursTheRoomItsOwnWay) {
    ASSERT_TRUE(OpenDemo());
    test::Picture normal;
    for (const VisionView& view : kVisionViews) {
        SCOPED_TRACE(view.name);
        world::GameState().Species = view.species;
        InitialiseSpeciesView();
        SetVisionMode(view.mode);
        test::AimDemoCamera(test::kDemoCameras[0]);
        test::DrawDemoFrame(false);
        const test::Picture picture = test::ReadSurface(lpDDSBack());
        test::SaveForViewing(view.name, picture);
        if (view.species == world::kSpeciesMarine && view.mode == kVisionNormal) normal = picture;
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
        EXPECT_EQ(RegionsFallingShort(view.name, picture), "") << "drawn";
        EXPECT_EQ(RegionsFallingShort(view.name, *golden), "") << "golden";
        const test::PictureDifference d = test::Compare(picture, *golden, kGoldenTolerance);
        EXPECT_LE(d.pixelsBeyond, picture.width * picture.height / 200) << "largest " << d.largest;
    }
}

}  // namespace
}  // namespace kov::render
