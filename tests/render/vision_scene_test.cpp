// Each species' vision modes over the same view of the demo level, as golden pictures of the headless
// rasteriser: the Vrask's wide view, the intensifier's green, and the Zharkrin's heat, electric and
// tech colourings.
#include <gtest/gtest.h>

#include <string>

#include "render/display.h"
#include "render/vision_modes.h"
#include "shell/game_flow.h"
#include "tests/render/demo_scene.h"

namespace kov::render {
namespace {

constexpr int kGoldenTolerance = 8;

struct VisionView {
    const char* name;
    int32_t species;
    int32_t mode;
};
constexpr VisionView kVisionViews[] = {
    {"vision_marine_normal", shell::kSpeciesMarine, kVisionNormal},
    {"vision_marine_intensifier", shell::kSpeciesMarine, kVisionIntensifier},
    {"vision_vrask_normal", shell::kSpeciesVrask, kVisionNormal},
    {"vision_vrask_vision", shell::kSpeciesVrask, kVisionVrask},
    {"vision_zharkrin_normal", shell::kSpeciesZharkrin, kVisionNormal},
    {"vision_zharkrin_heat", shell::kSpeciesZharkrin, kVisionZharkrinHeat},
    {"vision_zharkrin_electric", shell::kSpeciesZharkrin, kVisionZharkrinElectric},
    {"vision_zharkrin_tech", shell::kSpeciesZharkrin, kVisionZharkrinTech},
};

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
        const test::PictureDifference d = test::Compare(picture, *golden, kGoldenTolerance);
        EXPECT_LE(d.pixelsBeyond, picture.width * picture.height / 200) << "largest " << d.largest;
    }
}

}  // namespace
}  // namespace kov::render
