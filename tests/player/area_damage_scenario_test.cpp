// Area damage on the demo level: a blast in the hall reaches what it sees, and what stands behind the
// hall's west wall only when it is within close range.
#include <gtest/gtest.h>

#include <memory>

#include "player/player_damage.h"
#include "player/player_test_seam.h"
#include "player/weapon_templates.h"
#include "tests/level/demo_level_fixture.h"
#include "tests/world/dynamics_test_support.h"
#include "world/dynamics_block.h"
#include "world/engine_shape.h"

namespace kov::test {
namespace {

using shell::Vector3;

// A 600-unit cube with its six faces facing out.
std::unique_ptr<world::test::TestShape> Cube() {
    constexpr int32_t h = 300;
    return world::test::ShapeOfFaces({
        {{{h, -h, -h}, {-h, -h, -h}, {-h, h, -h}, {h, h, -h}}, 0},
        {{{-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}}, 0},
        world::test::WallFacingMinusXFace(-h, -h, h, -h, h),
        world::test::WallFacingPlusXFace(h, -h, h, -h, h),
        world::test::CeilingFace(h, -h, -h, h, h),
        world::test::FloorFace(-h, -h, -h, h, h),
    });
}

class AreaDamageOnTheDemoLevel : public DemoLevelFixture {
protected:
    void SetUp() override {
        player::ResetPlayerDamage();
        cube_ = Cube();
        shape_ = world::AllocateShapeSlot();
        world::SetShapeByIndex(shape_, &cube_->Shape());
    }
    void TearDown() override {
        world::DestroyAllStrategyBlocks();
        world::FreeShapeSlot(shape_);
        player::ResetPlayerDamage();
    }
    // A crate that the line of sight sees, standing at the point with 100 health.
    world::StrategyBlock* Crate(const Vector3& at) {
        world::StrategyBlock* b = world::test::TestWorld::AddActor(39, at);
        world::DeallocateDynamicsBlock(b->DynPtr);
        b->DynPtr = world::AllocateDynamicsBlock(8);
        b->DynPtr->OrientMat = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
        world::test::TestWorld::MoveActor(b, at);
        b->DisplayPtr->ObMatrix = b->DynPtr->OrientMat;
        b->DisplayPtr->ObRadius = 600;
        b->Health = 100 << 16;
        b->DynPtr->Mass = 100;
        b->DisplayPtr->ObShapeIndex = shape_;
        b->DisplayPtr->ObShapeHeader = &cube_->Shape();
        return b;
    }
    std::unique_ptr<world::test::TestShape> cube_;
    int32_t shape_ = 0;
};

TEST_F(AreaDamageOnTheDemoLevel, ABlastReachesBehindAWallOnlyAtCloseRange) {
    Start("demo");
    // The hall runs from x -4000 to 4000; the armoury lies west of it, through a door at z -500..500.
    const Vector3 blast{-2000, -1000, -2500};
    world::StrategyBlock* inView = Crate({-2000, -1000, 1750});       // 4250 away across the hall
    world::StrategyBlock* behindWall = Crate({-6000, -1000, -1500});  // 4250 away, the wall between
    const player::DamageProfile* rocket = player::GetDamageProfileAt(5, 1);
    player::CauseAreaDamage(nullptr, blast, 8500, rocket, false);
    EXPECT_LT(inView->Health, 100 << 16);
    EXPECT_GT(inView->DynPtr->LinImpulse.z, 0);
    EXPECT_EQ(behindWall->Health, 100 << 16);
    EXPECT_EQ(behindWall->DynPtr->LinImpulse, (Vector3{}));
    std::vector<player::DamageCall> calls = player::TakeDamageCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].block, inView);
    EXPECT_EQ(calls[0].multiplier, 32768);  // half way to the radius: half the profile

    // Within close range the wall does not shelter it.
    const Vector3 nearWall{-3600, -1000, -2500};
    world::StrategyBlock* justBehind = Crate({-4500, -1000, -2500});  // 900 from the blast, in the wall
    player::CauseAreaDamage(nullptr, nearWall, 8500, rocket, false);
    calls = player::TakeDamageCalls();
    bool reached = false;
    for (const player::DamageCall& c : calls) reached = reached || c.block == justBehind;
    EXPECT_TRUE(reached);
    EXPECT_LT(justBehind->Health, 100 << 16);
}

TEST_F(AreaDamageOnTheDemoLevel, ALevelStartPutsTheVraskRowsBack) {
    const int32_t rate = player::GetWeaponTemplate(player::kWeaponClaws)->StateRate[1];
    player::SetVraskAttackStateRate(player::kWeaponClaws, rate * 3);
    player::SetVraskAttackSingleShot(player::kWeaponEatAttack, true);
    Start("demo");
    EXPECT_EQ(player::GetWeaponTemplate(player::kWeaponClaws)->StateRate[1], rate);
    EXPECT_EQ(player::GetWeaponTemplate(player::kWeaponEatAttack)->Flags & player::kWeaponSingleShotPrimary,
              0);
}

}  // namespace
}  // namespace kov::test
