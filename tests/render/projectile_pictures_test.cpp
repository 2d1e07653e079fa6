// Projectiles in the demo level's dark east corridor, drawn by the game's frame in the headless
// rasteriser against golden pictures (refresh with KOV_REFRESH_GOLDEN=1): a burning flare, and a rocket
// flying down the corridor, three frames stacked. What lights the corridor is the projectile's own light;
// the smoke trail behind the rocket is the effect system's to draw.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "objects/projectile_kinds.h"
#include "objects/projectiles.h"
#include "render/d3_func.h"
#include "render/lights.h"
#include "shell/core/random.h"
#include "shell/core/frametime.h"
#include "shell/shell_test_seam.h"
#include "tests/render/demo_scene.h"
#include "tests/render/picture.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/dynamics.h"

namespace kov::render {
namespace {

constexpr int kGoldenTolerance = 8;
constexpr shell::Matrix3 kFacingEast{0, 0, -65536, 0, 65536, 0, 65536, 0, 0};

int64_t Brightness(const test::Picture& picture) {
    int64_t sum = 0;
    for (uint32_t p : picture.rgb) sum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
    return sum;
}

class ProjectilePicturesTest : public test::DemoSceneFixture {
protected:
    void SetUp() override {
        objects::RegisterProjectileKinds();
        objects::ResetFlareCount();
        shell::ResetRandom();
        shell::SetFrameTimeForTesting(shell::kFixedOne / 30);
    }
    void TearDown() override {
        ResetLights();
        shell::ResetFrameTime();
    }

    // The picture against its golden.
    static void ExpectGolden(const char* name, const test::Picture& picture) {
        test::SaveForViewing(std::string("headless_") + name, picture);
        ASSERT_FALSE(test::RefreshGolden(name, picture)) << "golden refreshed";
        const std::optional<test::Picture> golden = test::LoadGolden(name);
        ASSERT_TRUE(golden) << "no golden: run with KOV_REFRESH_GOLDEN=1";
        const test::PictureDifference d = test::Compare(picture, *golden, kGoldenTolerance);
        EXPECT_LE(d.pixelsBeyond, picture.width * picture.height / 200) << "largest " << d.largest;
    }
};

TEST_F(ProjectilePicturesTest, ABurningFlareLightsTheDarkCorridor) {
    ASSERT_TRUE(OpenDemo());
    const test::DemoCamera& corridor = test::kDemoCameras[1];
    test::AimDemoCamera(corridor);
    test::DrawDemoFrame(false);
    const int64_t unlit = Brightness(test::ReadSurface(lpDDSBack()));

    world::StrategyBlock* flare =
        objects::LaunchGrenadeOfKind(objects::kFlareKind, {6400, -400, 0}, kFacingEast, 1);
    ASSERT_NE(flare, nullptr);
    ASSERT_EQ(flare->DisplayPtr->ObLightCount, 1);
    // Its first frames of burning: the light flickers up to about four times full brightness.
    for (int i = 0; i < 3; ++i) objects::FlareBehaviour(flare);
    world::SyncDisplayBlockWithDynamics(flare);
    EXPECT_GT(flare->DisplayPtr->ObLightList[0]->LightBright, 2 * shell::kFixedOne);
    test::DrawDemoFrame(false);
    const test::Picture picture = test::ReadSurface(lpDDSBack());
    EXPECT_GT(Brightness(picture), unlit);
    ExpectGolden("flare_in_corridor", picture);
}

TEST_F(ProjectilePicturesTest, ARocketFliesDownTheCorridorLightingItsWay) {
    ASSERT_TRUE(OpenDemo());
    const test::DemoCamera& corridor = test::kDemoCameras[1];
    test::AimDemoCamera(corridor);
    world::StrategyBlock* rocket = objects::LaunchRocket({5000, -1300, 0}, kFacingEast, 0);
    ASSERT_NE(rocket, nullptr);
    test::Picture stacked;
    std::vector<int64_t> brightness;
    for (int32_t x : {5400, 6800, 8400}) {
        rocket->DynPtr->Position = {x, corridor.eye.y, corridor.eye.z};
        world::SyncDisplayBlockWithDynamics(rocket);
        test::DrawDemoFrame(false);
        const test::Picture frame = test::ReadSurface(lpDDSBack());
        brightness.push_back(Brightness(frame));
        stacked.width = frame.width;
        stacked.height += frame.height;
        stacked.rgb.insert(stacked.rgb.end(), frame.rgb.begin(), frame.rgb.end());
    }
    // The nearer the rocket, the more of the corridor its light reaches.
    EXPECT_GT(brightness[0], brightness[2]);
    ExpectGolden("rocket_in_corridor", stacked);
}

}  // namespace
}  // namespace kov::render
