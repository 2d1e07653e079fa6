// What the projectiles read of the HUD weapon model when the player fires: the placed model and its
// muzzle-flash section, the offset kept beside the flash of a model without one, and the view standing in
// for a player without a model.
#include "player/weapon_frame.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/player/weapon_test_support.h"
#include "tests/world/hmodel_test_support.h"
#include "world/hmodel.h"
#include "world/loader_imports.h"
#include "world/game_state.h"

namespace kov::player::test {
namespace {

using shell::kFixedOne;

class WeaponFrameTest : public WeaponTest {
protected:
    void SetUp() override {
        WeaponTest::SetUp();
        SetPlayerWeaponFrameForTesting(nullptr);
        render::SetMainViewPosition(view->CameraPosition);
        render::SetMainViewMatrix(view->ViewMatrix);
        previous_ = world::GetLoaderImports();
    }
    void TearDown() override {
        ResetWeaponState();
        world::SetLoaderImports(previous_);
        WeaponTest::TearDown();
    }
    // The gun's hierarchy, with or without a muzzle-flash section 900 ahead and 100 up of its root.
    void Gun(bool withFlash) {
        root_ = builder_.Section("gun", nullptr);
        for (int32_t subtype : {0, 2, 3, 4, 5})
            builder_.Sequence(root_, 10, subtype, 1000, {{{0, 0, 0}}, {{0, 0, 0}, 0, 0, 0, 1, 32768}});
        if (withFlash) {
            world::SectionTemplate* flash = builder_.Section("dum flash", root_);
            for (int32_t subtype : {0, 2, 3, 4, 5})
                builder_.Sequence(flash, 10, subtype, 1000, {{{0, -100, 900}}, {{0, -100, 900}, 0, 0, 0, 1, 32768}});
        }
        builder_.Prepare(root_);
        gun_ = root_;
        world::LoaderImports imports = previous_;
        imports.findNamedHierarchy = [](const char*, const char*) { return gun_; };
        world::SetLoaderImports(imports);
    }
    // The marine holding the minigun, its HUD model built and placed for the frame.
    void PlacedMinigun() {
        MakePlayer(world::kSpeciesMarine);
        PlayerWeaponSlot& minigun = Hold(kWeaponMinigun, 800, 0);
        SetupWeaponModel(&minigun);
        ASSERT_NE(WeaponModel(), nullptr);
        PlaceWeaponModel();
    }
    static bool Near(const shell::Vector3& a, const shell::Vector3& b, int32_t within) {
        return std::abs(a.x - b.x) <= within && std::abs(a.y - b.y) <= within && std::abs(a.z - b.z) <= within;
    }
    world::test::HierarchyBuilder builder_;
    world::SectionTemplate* root_ = nullptr;
    world::LoaderImports previous_;
    static inline world::SectionTemplate* gun_ = nullptr;
};

TEST_F(WeaponFrameTest, WithoutAModelTheViewIsTheWeaponAndTheAimIsFarAhead) {
    const PlayerWeaponFrame frame = GetPlayerWeaponFrame();
    EXPECT_EQ(frame.ModelPosition, view->CameraPosition);
    EXPECT_EQ(frame.MuzzleSectionPosition, view->CameraPosition);
    EXPECT_EQ(frame.MuzzleOffset, (shell::Vector3{0, 0, 0}));
    EXPECT_EQ(frame.ModelOrientation.m33, kFixedOne);
    EXPECT_EQ(frame.AimDistance, 100000);
    EXPECT_EQ(frame.AimPoint, (shell::Vector3{0, -5000, 100000}));
}

TEST_F(WeaponFrameTest, ThePlacedModelAndItsFlashSectionAreTheWeaponAndItsMuzzle) {
    Gun(true);
    PlacedMinigun();
    ASSERT_NE(WeaponWide().MuzzleSection, nullptr);
    const PlayerWeaponFrame frame = GetPlayerWeaponFrame();
    EXPECT_EQ(frame.ModelPosition, WeaponWide().PlacedPosition);
    EXPECT_EQ(frame.ModelOrientation, WeaponWide().ModelBlock.ObMatrix);
    EXPECT_EQ(frame.MuzzleSectionPosition, WeaponWide().MuzzleSection->WorldPosition);
    EXPECT_NE(frame.MuzzleSectionPosition, view->CameraPosition);
    // The muzzle offset, turned by the model's orientation, leads from the model to the flash section.
    shell::Vector3 muzzle = frame.MuzzleOffset;
    shell::RotateVector(muzzle, frame.ModelOrientation);
    shell::AddVector(frame.ModelPosition, muzzle);
    EXPECT_TRUE(Near(muzzle, frame.MuzzleSectionPosition, 2));
    EXPECT_NEAR(frame.MuzzleOffset.z, 900, 2);
}

TEST_F(WeaponFrameTest, AModelWithoutAFlashSectionHasTheMuzzleThatThePlacedFlashKeeps) {
    Gun(false);
    PlacedMinigun();
    ASSERT_EQ(WeaponWide().MuzzleSection, nullptr);
    PlaceMuzzleFlash();
    const PlayerWeaponFrame frame = GetPlayerWeaponFrame();
    EXPECT_EQ(frame.ModelPosition, WeaponWide().PlacedPosition);
    EXPECT_EQ(frame.MuzzleOffset, WeaponWide().MuzzleOffset);
    EXPECT_EQ(frame.MuzzleSectionPosition, WeaponWide().MuzzlePosition);
    // A frame a test puts in place stands until it is taken back.
    PlayerWeaponFrame fixed;
    fixed.ModelPosition = {1, 2, 3};
    SetPlayerWeaponFrameForTesting(&fixed);
    EXPECT_EQ(GetPlayerWeaponFrame().ModelPosition, (shell::Vector3{1, 2, 3}));
    SetPlayerWeaponFrameForTesting(nullptr);
    EXPECT_EQ(GetPlayerWeaponFrame().ModelPosition, WeaponWide().PlacedPosition);
}

}  // namespace
}  // namespace kov::player::test
