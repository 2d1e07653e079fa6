// The store's crate on the demo level broken by a shot and drawn a fifteenth of a second later, its pieces
// in flight, by the headless rasteriser against a golden picture (refresh with KOV_REFRESH_GOLDEN=1).
#include <gtest/gtest.h>

#include "objects/breakables.h"
#include "objects/corpses.h"
#include "objects/debris.h"
#include "objects/floating_objects.h"
#include "player/player_damage.h"
#include "render/display.h"
#include "shell/core/random.h"
#include "shell/core/frametime.h"
#include "shell/shell_test_seam.h"
#include "tests/render/demo_scene.h"
#include "world/behaviour_dispatch.h"
#include "world/dynamics.h"
#include "world/dynamics_block.h"
#include "world/strategy_block.h"

namespace kov::render {
namespace {

constexpr int kGoldenTolerance = 8;

// The kinds are registered in the constructor, so they are in place before the test body opens the
// level.
class DebrisPictureTest : public test::DemoSceneFixture {
protected:
    DebrisPictureTest() {
        objects::RegisterDebrisKinds();
        objects::RegisterCorpseKind();
        objects::RegisterBreakableObjectKind();
        objects::RegisterFloatingObjectKinds();
    }
    // Finds the crate by its kind and exact starting position, skipping blocks without dynamics,
    // and gives null when none matches. If the crate is moved in the demo level, the numbers here
    // must follow.
    static world::StrategyBlock* Crate() {
        for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
            world::StrategyBlock* b = world::ActiveStrategyBlock(i);
            if (b->Kind == 68 && b->DynPtr != nullptr && b->DynPtr->Position.x == 2400 && b->DynPtr->Position.z == 7600)
                return b;
        }
        return nullptr;
    }
};

TEST_F(DebrisPictureTest, ACratesPiecesInFlightMatchTheirGoldenPicture) {
    ASSERT_TRUE(OpenDemo());
    world::StrategyBlock* crate = Crate();
    ASSERT_NE(crate, nullptr);
    // The camera shares the crate's x and stands 7600 - 6500 = 1100 before it along z.
    const test::DemoCamera camera{"debris_in_flight", {2400, -1500, 6500}, 0, 256};
    test::AimDemoCamera(camera);
    test::DrawDemoFrame(false);
    ASSERT_NE(crate->DisplayPtr, nullptr);
    const test::Picture whole = test::ReadSurface(lpDDSBack());
    test::SaveForViewing("debris_before", whole);

    // A fixed seed makes the random part of the break repeat from run to run. The golden belongs
    // to this seed, so another one, or further draws between here and the damage, would call for a
    // refresh.
    shell::SeedFastRandom(49);
    player::CauseDamageToObject(crate, &player::LethalDamageProfile(), shell::kFixedOne, nullptr);
    ASSERT_EQ(objects::NumShapeFragments(), 5);
    shell::SetFrameTimeForTesting(shell::kFixedOne / 30);
    // Two passes of a thirtieth of a second make the fifteenth at which the pieces are drawn.
    for (int frame = 0; frame < 2; ++frame) {
        world::RunAllBehaviours();
        world::ProcessFlaggedStrategyBlocks();
        world::UpdateAllDynamics();
    }
    // The same camera as before, so the two pictures can be compared pixel by pixel.
    test::AimDemoCamera(camera);
    test::DrawDemoFrame(false);
    const test::Picture picture = test::ReadSurface(lpDDSBack());
    test::SaveForViewing(camera.name, picture);
    int changed = 0;
    for (size_t i = 0; i < picture.rgb.size(); ++i) changed += test::ChannelDistance(picture.rgb[i], whole.rgb[i]) > 24;
    EXPECT_GT(changed, 100);  // the crate is gone and its pieces are elsewhere
    // Reset before the golden is handled, because the branches below can leave the test early and
    // the fixed frame time would stay.
    shell::ResetFrameTime();
    if (test::RefreshGolden(camera.name, picture)) {
        // A refreshing run fails on purpose, so that it cannot pass for a comparison.
        ADD_FAILURE() << "golden refreshed";
        return;
    }
    const std::optional<test::Picture> golden = test::LoadGolden(camera.name);
    ASSERT_TRUE(golden) << "no golden; run with KOV_REFRESH_GOLDEN=1";
    const test::PictureDifference d = test::Compare(picture, *golden, kGoldenTolerance);
    // Up to one pixel in 200, half a percent of the picture, may be beyond the tolerance.
    EXPECT_LE(d.pixelsBeyond, picture.width * picture.height / 200) << "largest " << d.largest;
}

}  // namespace
}  // namespace kov::render
