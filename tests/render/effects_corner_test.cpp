// The demo level's effects corner, played headless from a camera inside it: rain falls from under the
// ceiling onto the pool and ripples it, and a barrel hit by a hazard bursts into an explosion sphere.
// The last frame is compared with its golden picture.
#include <gtest/gtest.h>

#include <cstdlib>

#include "objects/explosions.h"
#include "objects/inanimate_objects.h"
#include "objects/particles.h"
#include "objects/rain.h"
#include "platform/headless/manual_clock.h"
#include "platform/platform.h"
#include "player/player_damage.h"
#include "render/display.h"
#include "shell/core/random.h"
#include "shell/core/frametime.h"
#include "shell/shell_test_seam.h"
#include "tests/render/demo_scene.h"
#include "world/behaviour_dispatch.h"
#include "world/module.h"
#include "world/near_far.h"
#include "world/dynamics_block.h"
#include "world/strategy_block.h"

namespace kov::test {
namespace {

constexpr int32_t kOne = 1 << 16;
constexpr int kGoldenTolerance = 8;
// Inside the room, by its north wall, looking south over the pool.
constexpr DemoCamera kEffectsCamera = {"effects_corner", {0, -2200, -9900}, 2048, 0};

class EffectsCornerScenario : public DemoSceneFixture {
    // The frames' clock is a manual one: the waves follow the frame count and times, never the machine's load.
    platform::ManualClock clock_;
    platform::Services previous_ = [this] {
        platform::Services services = platform::Install({});
        platform::Services withClock = services;
        withClock.clock = &clock_;
        platform::Install(withClock);
        return services;
    }();

protected:
    ~EffectsCornerScenario() override {
        world::DestroyAllStrategyBlocks();
        platform::Install(previous_);
    }
    // One frame of a thirtieth of a second: the frame counted, the behaviours and the destruction pass,
    // then the drawing.
    void Frame() {
        clock_.Advance(33);
        shell::UpdateFrameCounter();
        shell::SetFrameTimeForTesting(kOne / 30);
        world::RunAllBehaviours();
        world::ProcessFlaggedStrategyBlocks();
        DrawDemoFrame(false);
    }
};

world::StrategyBlock* BlockNear(const shell::Vector3& at) {
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
        world::StrategyBlock* block = world::ActiveStrategyBlock(i);
        if (block->DynPtr == nullptr) continue;
        const shell::Vector3& p = block->DynPtr->Position;
        if (std::abs(p.x - at.x) < 300 && std::abs(p.z - at.z) < 300 && std::abs(p.y - at.y) < 300) return block;
    }
    return nullptr;
}

TEST_F(EffectsCornerScenario, RainRipplesThePoolAndTheHazardsBarrelExplodes) {
    objects::RegisterInanimateObjectKind();
    ASSERT_TRUE(OpenDemo());
    const world::Module* yard = FindModule("effects");
    ASSERT_NE(yard, nullptr);
    const int32_t x0 = yard->Position.x + yard->MinX, x1 = yard->Position.x + yard->MaxX;
    const int32_t z0 = yard->Position.z + yard->MinZ, z1 = yard->Position.z + yard->MaxZ;
    AimDemoCamera(kEffectsCamera);
    shell::SeedFastRandom(45);
    shell::ResetFrameTime();
    shell::SetLastFrameMilliseconds(0);

    // Frame 20: the rain falls inside the room, and its drops have rippled the pool.
    for (int frame = 0; frame < 20; ++frame) Frame();
    int32_t inside = 0;
    for (const objects::Particle& d : objects::RainDrops())
        inside += d.Position.x >= x0 && d.Position.x <= x1 && d.Position.z >= z0 && d.Position.z <= z1;
    EXPECT_GE(inside, 290);
    int32_t ripples = 0;
    for (const objects::WaterRipple& r : objects::WaterRipples())
        ripples += r.Active && r.X >= x0 && r.X <= x1 && r.Z >= z0 && r.Z <= z1;
    EXPECT_GT(ripples, 0);
    EXPECT_NE(objects::GetWaterHeight({0, 0, -11400}), 0);

    // The hazard: a hit of ten units on the barrel, which bursts a tenth of a second later.
    world::StrategyBlock* barrel = BlockNear({1000, 0, -12400});
    ASSERT_NE(barrel, nullptr);
    world::MakeObjectNear(barrel);
    player::CauseDamageToObject(barrel, &player::AmmunitionDamageProfile(64, 1), 2 * kOne, nullptr);
    const int32_t before = objects::NextExplosionRecordIndex();
    for (int frame = 0; frame < 10 && objects::NextExplosionRecordIndex() == before; ++frame) {
        Frame();
    }
    ASSERT_NE(objects::NextExplosionRecordIndex(), before);
    const objects::ExplosionRecord& sphere = objects::ExplosionRecordAt(before);
    EXPECT_GT(sphere.TimeLeft, 0);
    EXPECT_LT(std::abs(sphere.Points[0].x - 1000), 400);
    EXPECT_LT(std::abs(sphere.Points[0].z + 12400), 400);

    // Three frames on, the sphere has grown while the rain goes on.
    for (int frame = 0; frame < 3; ++frame) Frame();
    EXPECT_GT(sphere.Points[0].z - sphere.Points[145].z, 0) << "the poles have moved apart";
    const Picture picture = ReadSurface(render::lpDDSBack());
    SaveForViewing(kEffectsCamera.name, picture);
    if (RefreshGolden(kEffectsCamera.name, picture)) {
        ADD_FAILURE() << "golden refreshed";
        return;
    }
    const std::optional<Picture> golden = LoadGolden(kEffectsCamera.name);
    ASSERT_TRUE(golden) << "no golden; run with KOV_REFRESH_GOLDEN=1";
    const PictureDifference d = Compare(picture, *golden, kGoldenTolerance);
    EXPECT_LE(d.pixelsBeyond, picture.width * picture.height / 200) << "largest " << d.largest;
}

}  // namespace
}  // namespace kov::test
