// The demo reactor's lamp through its timed cycle, drawn by the game's frame in the headless
// rasteriser: fading in from dark, half way, lit, half way out and dark, stacked against a golden
// picture (refresh with KOV_REFRESH_GOLDEN=1).
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "objects/placed_lights.h"
#include "render/d3_func.h"
#include "render/lights.h"
#include "tests/render/demo_scene.h"
#include "tests/render/picture.h"
#include "world/behaviour_kinds.h"
#include "world/dynamics_block.h"

namespace kov::render {
namespace {

constexpr int kGoldenTolerance = 8;
constexpr int32_t kOne = shell::kFixedOne;

class PlacedLightPicturesTest : public test::DemoSceneFixture {
protected:
    PlacedLightPicturesTest() : before_(world::GetBehaviourKindHooks(kPlacedLightKind)) {}
    // The lights go with their kind's hooks, and the kind is left as the next test expects it.
    void TearDown() override {
        world::DestroyAllStrategyBlocks();
        world::RegisterBehaviourKindHooks(kPlacedLightKind, before_);
        ResetLights();
    }
    static constexpr int32_t kPlacedLightKind = static_cast<int32_t>(world::BehaviourKind::PlacedLight);
    const world::BehaviourKindHooks before_;
};

int64_t Brightness(const test::Picture& picture) {
    int64_t sum = 0;
    for (uint32_t p : picture.rgb) sum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
    return sum;
}

// The reactor's lamp (lamp1, under the ceiling at z -7000).
objects::PlacedLightData* ReactorLamp() {
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
        world::StrategyBlock* block = world::ActiveStrategyBlock(i);
        objects::PlacedLightData* data = objects::GetPlacedLightData(block);
        if (data != nullptr && block->DynPtr != nullptr && block->DynPtr->Position.z == -7000) return data;
    }
    return nullptr;
}

TEST_F(PlacedLightPicturesTest, TheReactorLampsCycleColoursTheRoomFromItsOnToItsOffColour) {
    objects::RegisterPlacedLightKind();
    ASSERT_TRUE(OpenDemo());
    objects::PlacedLightData* lamp = ReactorLamp();
    ASSERT_NE(lamp, nullptr);
    // A cycle of one second a phase, switched on.
    lamp->CycleMode = objects::kCycleCycling;
    lamp->SwitchState = objects::kLightOn;
    lamp->DurationA = lamp->DurationB = lamp->DurationC = lamp->DurationD = kOne;
    test::AimDemoCamera({"reactor", {0, -1700, -9200}, 0, 0});
    struct Point {
        int32_t state;
        int32_t time;
    };
    const Point points[] = {{objects::kLightFadingIn, 0},
                            {objects::kLightFadingIn, kOne / 2},
                            {objects::kLightLit, 0},
                            {objects::kLightFadingOut, kOne / 2},
                            {objects::kLightDark, 0}};
    test::Picture stacked;
    std::vector<int64_t> brightness;
    std::vector<test::Picture> frames;
    for (const Point& p : points) {
        lamp->CycleState = p.state;
        lamp->CycleTime = p.time;
        objects::UpdatePlacedLightIntensity(lamp);
        test::DrawDemoFrame(false);
        frames.push_back(test::ReadSurface(lpDDSBack()));
        brightness.push_back(Brightness(frames.back()));
        stacked.width = frames.back().width;
        stacked.height += frames.back().height;
        stacked.rgb.insert(stacked.rgb.end(), frames.back().rgb.begin(), frames.back().rgb.end());
    }
    // Fading in starts from the off colour; half way in and half way out look alike; lit is the
    // brightest and dark the dimmest.
    EXPECT_EQ(frames[0].rgb, frames[4].rgb);
    EXPECT_LE(test::Compare(frames[1], frames[3], 2).pixelsBeyond, 0);
    EXPECT_GT(brightness[2], brightness[1]);
    EXPECT_GT(brightness[1], brightness[4]);

    test::SaveForViewing("headless_reactor_lamp_cycle", stacked);
    ASSERT_FALSE(test::RefreshGolden("reactor_lamp_cycle", stacked)) << "golden refreshed";
    const std::optional<test::Picture> golden = test::LoadGolden("reactor_lamp_cycle");
    ASSERT_TRUE(golden) << "no golden: run with KOV_REFRESH_GOLDEN=1";
    const test::PictureDifference d = test::Compare(stacked, *golden, kGoldenTolerance);
    EXPECT_LE(d.pixelsBeyond, stacked.width * stacked.height / 200) << "largest " << d.largest;
}

}  // namespace
}  // namespace kov::render
