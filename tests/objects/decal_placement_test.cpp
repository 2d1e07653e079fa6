// The decal placement editor: its mode switch, the kind, size, angle and variant keys, the preview on
// the aimed scenery, and placing into and taking back from the level's decal table.
#include "objects/decal_placement.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "level/level_decals.h"
#include "player/hud_gadgets.h"
#include "render/decal_kinds.h"
#include "render/level_decals.h"
#include "shell/shell_test_seam.h"
#include "tests/world/world_builder.h"

namespace kov::objects {
namespace {

using world::test::TestShape;

constexpr int32_t kOne = shell::kFixedOne;

// The editor is driven through its own functions or through a set of keys, and the results are
// read from DecalPlacement and from the level's decal table. SetUp resets both and then switches
// the mode on, so a test starts with the keys active. The wall has a shape but no strategy block,
// which makes it scenery that can take a decal. Drawing the cursor works out the preview, and
// placing uses it, so a test aims, draws and then places.
class DecalPlacementTest : public world::test::WorldSceneTest {
protected:
    void SetUp() override {
        WorldSceneTest::SetUp();
        ResetDecalPlacement();
        render::ClearLevelDecals();
        const int32_t shape = world.AddShape(TestShape::Box(1000, 1000, 1000));
        wall_.ObShapeHeader = world::GetShapeByIndex(shape);
        ToggleDecalPlacementMode();
    }
    void TearDown() override {
        ResetDecalPlacement();
        render::ClearLevelDecals();
        WorldSceneTest::TearDown();
    }
    // The normal is one unit long in fixed point and points toward negative z, so a decal lifted
    // off the wall has a z below 300.
    void AimAtWall() { SetDecalPlacementAim({100, 200, 300}, {0, 0, -kOne}, &wall_); }

    world::DisplayBlock wall_;
};

TEST_F(DecalPlacementTest, TheModeIsSwitchedByItsCommandAndStartsOnKindOne) {
    EXPECT_TRUE(DecalPlacementKeysActive());
    EXPECT_EQ(DecalPlacement().Kind, 1);
    EXPECT_EQ(DecalPlacement().Size, DecalPlacementStartSize(1));
    ToggleDecalPlacementMode();
    EXPECT_FALSE(DecalPlacementKeysActive());
    DecalPlacementKeys keys;
    keys.nextKind = true;
    ApplyDecalPlacementKeys(keys);  // the keys do nothing while the mode is off
    EXPECT_EQ(DecalPlacement().Kind, 1);
}

TEST_F(DecalPlacementTest, CyclingWrapsBetweenKindsFiveAndOneAtTheirStartSizes) {
    CycleDecalPlacementKind(-1);
    EXPECT_EQ(DecalPlacement().Kind, 5);
    EXPECT_EQ(DecalPlacement().Size, DecalPlacementStartSize(5));
    CycleDecalPlacementKind(1);
    EXPECT_EQ(DecalPlacement().Kind, 1);
    EXPECT_EQ(DecalPlacement().Size, DecalPlacementStartSize(1));
}

TEST_F(DecalPlacementTest, GrowingStopsAtTwiceTheMaximumWhileRandomisingClampsToIt) {
    // Enough steps to run into the limit, so the check is on where growth stops and not on the
    // size of a step.
    for (int i = 0; i < 4000; ++i) ResizeDecalPlacementCursor(1);
    EXPECT_EQ(DecalPlacement().Size, 2 * DecalPlacementMaximumSize(1));
    RandomiseDecalPlacementCursor();
    // The cursor stood at twice the maximum, and randomising brings it down to exactly the
    // maximum.
    EXPECT_EQ(DecalPlacement().Size, DecalPlacementMaximumSize(1));
    EXPECT_GE(DecalPlacement().Angle, 0);
    EXPECT_LT(DecalPlacement().Angle, 4096);
    for (int i = 0; i < 4000; ++i) ResizeDecalPlacementCursor(-1);
    EXPECT_EQ(DecalPlacement().Size, DecalPlacementMinimumSize(1));
    const int32_t angle = DecalPlacement().Angle;
    for (int i = 0; i < 100; ++i) SpinDecalPlacementCursor();
    // A call turns the cursor by 65536 / 8 / 32 = 256, and 4096 is a full turn. A hundred calls
    // add 25600, which is six full turns and 1024 more, so the angle ends a quarter turn further
    // on.
    EXPECT_EQ(DecalPlacement().Angle, (angle + 100 * (kOne / 8 / 32)) % 4096);
}

TEST_F(DecalPlacementTest, TheVariantStaysWithinTheKindsStrip) {
    CycleDecalPlacementKind(2);  // kind 3 has variants
    const int32_t count = render::GetDecalKindDescriptor(3)->VariantCount;
    ASSERT_GT(count, 1);
    // Goes round the strip three times, so the wrap at its end is crossed more than once.
    for (int i = 0; i < 3 * count; ++i) {
        StepDecalPlacementFrame(1);
        EXPECT_GE(DecalPlacement().Variant, 0);
        EXPECT_LT(DecalPlacement().Variant, count);
    }
    // The reset puts the variant back to 0 but also switches the mode off, so it is switched on
    // again. Stepping back from 0 then lands on the last variant.
    ResetDecalPlacement();
    ToggleDecalPlacementMode();
    CycleDecalPlacementKind(2);
    StepDecalPlacementFrame(-1);
    EXPECT_EQ(DecalPlacement().Variant, count - 1);
    StepDecalPlacementFrame(1);
    EXPECT_EQ(DecalPlacement().Variant, 0);
}

TEST_F(DecalPlacementTest, ThePreviewLiesOnTheAimedSceneryAndIsPlacedAndTakenBack) {
    AimAtWall();
    DrawDecalPlacementCursor();
    const DecalPlacementState& s = DecalPlacement();
    ASSERT_TRUE(s.PreviewValid);
    for (const shell::Vector3& corner : s.PreviewCorners) {
        // Taken relative to the aimed point, so the lift and the spread can be checked apart.
        const shell::Vector3 d{corner.x - 100, corner.y - 200, corner.z - 300};
        // Lifted five units off the surface, toward the normal.
        EXPECT_NEAR(-d.z, kDecalPlacementLift, 1);
        // The corners of an unturned square lie at Size along both axes, which adds up to twice
        // Size. At an eighth of a turn the sum would be about 1.41 times Size.
        EXPECT_NEAR(std::abs(d.x) + std::abs(d.y), 2 * s.Size, 2);
    }
    PlaceDecalAtCursor();
    ASSERT_EQ(render::NumLevelDecals(), 1);
    EXPECT_EQ(render::GetLevelDecal(0)->Kind, 1);
    EXPECT_EQ(render::GetLevelDecal(0)->Corners[2], s.PreviewCorners[2]);
    DecalPlacementKeys keys;
    keys.undo = true;
    ApplyDecalPlacementKeys(keys);
    EXPECT_EQ(render::NumLevelDecals(), 0);
    // The back side: the same spot, facing the other way (the corners turn the other way round).
    const shell::Vector3 front[2] = {s.PreviewCorners[0], s.PreviewCorners[1]};
    // Clears the undo key, which would otherwise be applied again together with the next one.
    keys = {};
    keys.toggleBackSide = true;
    ApplyDecalPlacementKeys(keys);
    DrawDecalPlacementCursor();
    EXPECT_NEAR(300 - DecalPlacement().PreviewCorners[0].z, kDecalPlacementLift, 1);
    // The cross product of the first two corners about the centre, whose sign tells which way they
    // turn. Corners at (S, S) and (-S, S) give 2 * S * S, and in the opposite order they give the
    // negative of it. A product of the two turns below zero therefore means opposite directions.
    const int64_t frontTurn =
        int64_t{front[0].x - 100} * (front[1].y - 200) - int64_t{front[0].y - 200} * (front[1].x - 100);
    const shell::Vector3* back = DecalPlacement().PreviewCorners;
    const int64_t backTurn =
        int64_t{back[0].x - 100} * (back[1].y - 200) - int64_t{back[0].y - 200} * (back[1].x - 100);
    EXPECT_LT(frontTurn * backTurn, 0);
}

TEST_F(DecalPlacementTest, AnObjectShowsNoPreviewAndAFullTableTakesNoMore) {
    world::StrategyBlock owner;
    // A strategy block on the aimed display block makes it an object and no longer scenery.
    // Placing without a valid preview then adds nothing.
    wall_.SBptr = &owner;
    AimAtWall();
    DrawDecalPlacementCursor();
    EXPECT_FALSE(DecalPlacement().PreviewValid);
    PlaceDecalAtCursor();
    EXPECT_EQ(render::NumLevelDecals(), 0);
    wall_.SBptr = nullptr;
    // Drawn again to get a valid preview, so that the full table is what stops the next decal.
    DrawDecalPlacementCursor();
    while (render::AllocateLevelDecal() != nullptr) {
    }
    PlaceDecalAtCursor();
    EXPECT_EQ(render::NumLevelDecals(), render::kMaxLevelDecals);
}

TEST_F(DecalPlacementTest, TheSaveKeyGoesThroughTheLevelsDecalSavingNotStraightIntoAFile) {
    // The refusal is reported as a line of HUD text, so the gadgets that hold such lines must
    // exist before the key is applied.
    player::CreateRootGadget();
    player::RecreateHUDGadget();
    level::ResetDecalSaving();
    AimAtWall();
    DrawDecalPlacementCursor();
    PlaceDecalAtCursor();
    DecalPlacementKeys keys;
    keys.save = true;
    ApplyDecalPlacementKeys(keys);
    // Without the level's kept tree there is nothing to write back: the saving says so and writes nothing.
    EXPECT_EQ(player::TextReportLines(), (std::vector<std::string>{"CAN'T SAVE DECALS. USE -KEEPRIF"}));
    // The refused save leaves the placed decal in the table.
    EXPECT_EQ(render::NumLevelDecals(), 1);
    player::ResetHUDGadgets();
}

}  // namespace
}  // namespace kov::objects
