// The HUD weapon model as the weapons drive it: the minigun's barrels follow its spin, and the flames
// start from the model when it has no muzzle section.
#include <gtest/gtest.h>

#include "tests/player/weapon_test_support.h"
#include "tests/world/hmodel_test_support.h"
#include "world/loader_imports.h"
#include "world/game_state.h"

namespace kov::player::test {
namespace {

using shell::kFixedOne;

// A one-section gun with the sequences the marine weapons play, and no muzzle section.
class WeaponModelTest : public WeaponTest {
protected:
    void SetUp() override {
        WeaponTest::SetUp();
        root_ = builder_.Section("gun", nullptr);
        for (int32_t subtype : {0, 2, 3, 4, 5})
            builder_.Sequence(root_, 10, subtype, 1000, {{{0, 0, 0}}, {{0, 0, 0}, 0, 0, 0, 1, 32768}});
        builder_.Prepare(root_);
        gun_ = root_;
        previous_ = world::GetLoaderImports();
        world::LoaderImports imports = previous_;
        imports.findNamedHierarchy = [](const char*, const char*) { return gun_; };
        world::SetLoaderImports(imports);
    }
    void TearDown() override {
        ResetWeaponState();
        world::SetLoaderImports(previous_);
        WeaponTest::TearDown();
    }
    world::test::HierarchyBuilder builder_;
    world::SectionTemplate* root_ = nullptr;
    world::LoaderImports previous_;
    static inline world::SectionTemplate* gun_ = nullptr;
};

TEST_F(WeaponModelTest, TheMinigunsBarrelsStopWithItsSpinRatherThanDividingByIt) {
    MakePlayer(world::kSpeciesMarine);
    PlayerWeaponSlot& minigun = Hold(kWeaponMinigun, 800, 0);
    SetupWeaponModel(&minigun);
    ASSERT_NE(WeaponModel(), nullptr);
    WeaponWide().MinigunSpin = WeaponWide().MinigunPreviousSpin = kFixedOne;
    // Idle, the spin winds down by 8 a second: an eighth of a second brings it to nothing.
    int32_t lastLength = 0;
    for (int i = 0; i < 10; ++i) {
        Run(1);
        if (WeaponWide().MinigunSpin > 0) lastLength = WeaponModel()->SequenceLength;
    }
    ASSERT_EQ(WeaponWide().MinigunSpin, 0);
    EXPECT_EQ(WeaponModel()->ControllerFlags & world::kHModelPlaying, 0u);
    // The barrels keep the last speed they had; a stopped spin gives them no endless sequence.
    EXPECT_EQ(WeaponModel()->SequenceLength, lastLength);
    EXPECT_LT(WeaponModel()->SequenceLength, 100 * kFixedOne);
}

TEST_F(WeaponModelTest, FlamesWithoutAMuzzleSectionStartFromTheModel) {
    MakePlayer(world::kSpeciesMarine);
    PlayerWeaponSlot& flamer = Hold(kWeaponFlamethrower, 100, 0);
    SetupWeaponModel(&flamer);
    ASSERT_NE(WeaponModel(), nullptr);
    ASSERT_EQ(WeaponWide().MuzzleSection, nullptr);
    // A near wall: the blend toward the muzzle would be asked for.
    BuildRoom({FarWall()});
    view->CameraPosition = {0, -5000, world::test::kRoomHalf - 2000};
    UpdatePlayerLineOfFire(GetWeaponTemplate(kWeaponFlamethrower), &flamer);
    ASSERT_LT(PlayerLineOfFire().Distance, 2500);
    const int32_t fuel = flamer.PrimaryRounds;
    EXPECT_EQ(FireFlamethrower(&flamer), 1);
    EXPECT_LT(flamer.PrimaryRounds, fuel);
}

}  // namespace
}  // namespace kov::player::test
