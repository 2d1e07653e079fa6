// Targeting: the shot direction through the aim point, the line of fire, intercepts and the HUD lock.
#include "player/targeting.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "npc/ai_support.h"
#include "npc/marine_data.h"
#include "tests/npc/kind_records.h"
#include "player/player_damage.h"
#include "player/player_test_seam.h"
#include "player/weapon_state.h"
#include "render/decals.h"
#include "render/display.h"
#include "render/frame_render.h"
#include "render/view_transform.h"
#include "render/vision_modes.h"
#include "shell/core/frametime.h"
#include "tests/world/dynamics_test_support.h"
#include "world/game_state.h"

namespace kov::player {
namespace {

// Follows a shot from the crosshair to the damage it does, in a small scene seen through a camera
// with an unrotated view. The crosshair gives the shot direction, the direction gives the line of
// fire with its hit point and object, and a hitscan round then damages the object found there. The
// automatic target takes another path, from view positions in the on-screen list to a lock.
// Directions, crosshair and health are 16.16 fixed point, so 65536 is one. Targeting results live
// outside the fixture, which resets them before and after each test.
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr int32_t kScale = 500;

// The room's far wall, facing the camera.
world::test::Face FarWall() {
    // The four corners share z = h, so a shot that meets this wall ends at z = kRoomHalf whatever
    // its x and y.
    const int32_t h = world::test::kRoomHalf;
    return {{{h, -h, h}, {-h, -h, h}, {-h, h, h}, {h, h, h}}, 0};
}

class TargetingTest : public world::test::DynamicsSceneTest {
protected:
    void SetUp() override {
        DynamicsSceneTest::SetUp();
        ResetTargeting();
        render::SetScreenSize(kWidth, kHeight);
        render::InitialiseVDBs();
        view = render::AddActiveVDB();
        render::SetActiveVDB(view);
        view->ProjectionScaleX = kScale;
        view->ProjectionScaleY = kScale;
        // The identity rotation in 16.16: view and world directions agree, so a test can expect
        // the same numbers for both.
        view->ViewMatrix = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
        view->CameraPosition = {0, -5000, 0};
    }
    void TearDown() override {
        // The list names display blocks of the finished test, so it is emptied before the base
        // class takes the scene down.
        render::SetOnScreenBlockList({});
        ClearRoom();
        ResetTargeting();
        // One test switches the species to Zharkrin; this puts the marine back for the tests that
        // follow.
        world::GameState().Species = world::kSpeciesMarine;
        DynamicsSceneTest::TearDown();
    }
    render::VDB* view = nullptr;

    // The room with its far wall and a living marine 3000 ahead of the camera, with a face of its own
    // towards the camera.
    world::StrategyBlock* AddMarineInFrontOfTheWall() {
        BuildRoom({FarWall()});
        // Set again after BuildRoom, so the shot starts from this point whatever building the room
        // does to the view.
        view->CameraPosition = {0, -5000, 0};
        // The face is a 600 by 600 square 300 in front of the block's centre. With the marine at z
        // 3000 a straight shot meets it at about 2700, before it can reach the wall.
        const int32_t shape = world.AddShape(world::test::ShapeOfFaces(
            {{{{300, -300, -300}, {-300, -300, -300}, {-300, 300, -300}, {300, 300, -300}}, 0}}));
        world::StrategyBlock* marine = AddMover(9, 8, {0, -5000, 3000});
        marine->Health = 100 << 16;
        marine->DisplayPtr->ObShapeIndex = shape;
        marine->DisplayPtr->ObShapeHeader = &world.ShapeRecord(1).Shape();
        return marine;
    }
};

TEST_F(TargetingTest, TheShotGoesThroughTheAimPoint) {
    struct Row {
        int32_t x, y;  // pixels
        shell::Vector3 view;
    } rows[] = {
        {320, 240, {0, 0, 65536}},
        // 100 pixels right at 500 pixels per unit of depth; below, three quarters of the same reckoning.
        {420, 240, {13107, 0, 65536}},
        {320, 340, {0, 9830, 65536}},
    };
    for (const Row& r : rows) {
        // 320,240 is the centre of the 640 by 480 screen and gives no sideways part. At x 420 the
        // part is 100 * 65536 / 500 = 13107, and at y 340 it is 13107 * 3 / 4 = 9830. The view
        // direction is not brought to unit length: z stays 65536.
        SetCrosshairPosition(r.x << 16, r.y << 16);
        CalculatePlayerShotDirection(GetWeaponTemplate(0), nullptr);
        EXPECT_EQ(PlayerShotDirectionView(), r.view) << r.x << "," << r.y;
    }
    SetCrosshairPosition(320 << 16, 240 << 16);
    CalculatePlayerShotDirection(GetWeaponTemplate(0), nullptr);
    // The world direction is a separate result from the view direction; under the identity view
    // matrix the two must match.
    EXPECT_EQ(PlayerShotDirection(), (shell::Vector3{0, 0, 65536}));
}

TEST_F(TargetingTest, AShotIntoNothingIsAMissAndShowsNoSights) {
    world::GameState().Species = world::kSpeciesZharkrin;
    PlayerWeaponSlot speargun;
    speargun.WeaponId = kWeaponSpeargun;
    SetCrosshairPosition(320 << 16, 240 << 16);
    // Set by hand, so that the 0 found afterwards proves the miss cleared it.
    render::ZharkrinSights().Shown = 1;
    UpdatePlayerLineOfFire(GetWeaponTemplate(kWeaponSpeargun), &speargun);
    EXPECT_FALSE(PlayerLineOfFire().Hit);
    EXPECT_EQ(PlayerLineOfFire().Object, nullptr);
    EXPECT_EQ(render::ZharkrinSights().Shown, 0);

    // Inside a room the same shot meets the far wall, and the three beams end on it.
    BuildRoom({FarWall()});
    view->CameraPosition = {0, -5000, 0};
    // The weapon, slot and crosshair are unchanged, so the hit comes from the room alone and the
    // sights must come back on.
    UpdatePlayerLineOfFire(GetWeaponTemplate(kWeaponSpeargun), &speargun);
    ASSERT_TRUE(PlayerLineOfFire().Hit);
    EXPECT_EQ(PlayerLineOfFire().Point.z, world::test::kRoomHalf);
    EXPECT_EQ(render::ZharkrinSights().Shown, 1);
    for (const shell::Vector3& end : render::ZharkrinSights().EndPoints) EXPECT_EQ(end.z, world::test::kRoomHalf);
}

TEST_F(TargetingTest, InterceptsOnlyWhatTheProjectileCanCatch) {
    shell::Vector3 out;
    // The arguments are the shooter's position, the target's position, the target's velocity and
    // the projectile's speed; the result is a unit direction in 16.16.
    EXPECT_EQ(CalculateInterceptDirection({0, 0, 0}, {0, 0, 10000}, {0, 0, 0}, 1000, out), 1);
    EXPECT_EQ(out, (shell::Vector3{0, 0, 65536}));
    // Moving away along the line as fast as the projectile: never met.
    EXPECT_EQ(CalculateInterceptDirection({0, 0, 0}, {0, 0, 10000}, {0, 0, 1000}, 1000, out), 0);
    // Shooter and target at the same point leave no direction to aim along, so the answer is 0.
    EXPECT_EQ(CalculateInterceptDirection({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1000, out), 0);
    // Crossing: aim ahead of the target, to the side it moves.
    ASSERT_EQ(CalculateInterceptDirection({0, 0, 0}, {0, 0, 10000}, {500, 0, 0}, 1000, out), 1);
    // To meet the target the projectile must match its sideways speed: 500 of 1000 is half, so x
    // is 32768 of 65536. The margin of 64 allows for fixed-point rounding.
    EXPECT_NEAR(out.x, 32768, 64);
    EXPECT_GT(out.z, 0);
}

TEST_F(TargetingTest, ATargetAtFourteenThirtySecondsOfTheWidthIsNotLocked) {
    world::StrategyBlock* marine = AddMarineInFrontOfTheWall();
    world::DisplayBlock* drawn[] = {marine->DisplayPtr};
    render::SetOnScreenBlockList(drawn);
    // dx = x * 500 / 1000: 280 pixels is 14/32 of 640.
    struct Row {
        int32_t viewX;
        bool locked;
    } rows[] = {{560, false}, {558, true}, {0, true}, {-560, false}};
    // 558 projects to 279 pixels, one inside the limit, and locks. 560 projects to exactly 280 on
    // either side and does not, so the limit itself is outside.
    for (const Row& r : rows) {
        marine->DisplayPtr->ObViewPosition = {r.viewX, 0, 1000};
        UpdateAutoTarget(0, 0);
        EXPECT_EQ(AutoTargetLocked() != 0, r.locked) << r.viewX;
        EXPECT_EQ(AutoTarget(), r.locked ? marine->DisplayPtr : nullptr) << r.viewX;
        // A lock moves the target mark to the projected position, 320 + 279 = 599 for the second
        // row; without one it sits at the centre, 320.
        const int32_t expectedX = r.locked ? (320 + r.viewX * kScale / 1000) << 16 : 320 << 16;
        EXPECT_EQ(AutoTargetScreen().x, expectedX) << r.viewX;
    }
    // A dying marine (state 7) is no target.
    npc::test::KindRecords kinds({9});
    npc::MarineData dying;
    dying.State = 7;
    marine->BehaviourData = &dying;
    // The same central position locked in the rows above, so the refusal can come only from the
    // marine's state.
    marine->DisplayPtr->ObViewPosition = {0, 0, 1000};
    UpdateAutoTarget(0, 0);
    EXPECT_EQ(AutoTarget(), nullptr);
    // The record is a local of this test, so the block must let go of it before the scene is taken
    // down.
    marine->BehaviourData = nullptr;
}

TEST_F(TargetingTest, AHitscanRoundStrikesOnlyWhatTheLineOfFireMet) {
    world::StrategyBlock* marine = AddMarineInFrontOfTheWall();

    // Nothing aimed yet: a miss strikes nothing.
    TakeDamageCalls();
    ApplyHitscanHit(1, 2);
    EXPECT_TRUE(TakeDamageCalls().empty());

    SetCrosshairPosition(320 << 16, 240 << 16);
    UpdatePlayerLineOfFire(GetWeaponTemplate(1), nullptr);
    ASSERT_TRUE(PlayerLineOfFire().Hit);
    // The wall lies on the same line, so this makes sure the nearer face won before damage is
    // looked at.
    ASSERT_EQ(PlayerLineOfFire().Object, marine->DisplayPtr);
    ApplyHitscanHit(1, 2);
    const std::vector<DamageCall> calls = TakeDamageCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].block, marine);
    // The multiplier goes in as the whole number 2 and reaches the damage call in 16.16.
    EXPECT_EQ(calls[0].multiplier, 2 << 16);
    EXPECT_LT(marine->Health, 100 << 16);
}

TEST_F(TargetingTest, FiringKicksTheModelBackAndABurstSpreadsTheShot) {
    SetCrosshairPosition(320 << 16, 240 << 16);
    // A copy, so that changing flags and kicks leaves the shared template as it was for other
    // tests.
    WeaponTemplate weapon = *GetWeaponTemplate(kWeaponMinigun);
    weapon.Flags = kWeaponAutomaticPrimary;
    weapon.KickBack = 100;
    weapon.KickBackJitter = 50;
    weapon.KickSide = 64;
    weapon.KickUp = 32;
    PlayerWeaponSlot slot;
    slot.WeaponId = kWeaponMinigun;
    const shell::Vector3 straight{0, 0, 65536};
    struct Row {
        int32_t weaponFlags, state, burst;
        bool kicked, spread;
    } rows[] = {
        {kWeaponAutomaticPrimary, 1, 0, true, false},  // the first round of a burst goes true
        {kWeaponAutomaticPrimary, 1, 3, true, true},
        {kWeaponAutomaticPrimary | kWeaponRecoils, 1, 3, true, true},  // weapon 7 kicks whatever its flags
        {0, 1, 3, false, false},                                      // not automatic: no random kick
        {kWeaponAutomaticPrimary, 0, 3, false, false},                // not firing
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.weaponFlags << " " << r.state << " " << r.burst);
        weapon.Flags = r.weaponFlags;
        slot.State = r.state;
        SetPlayerWeaponBurstCount(r.burst);
        bool anyTurned = false;
        // The kick and spread are random and one round could happen to go straight, so 200 are
        // fired and any turn among them is remembered.
        for (int i = 0; i < 200; ++i) {
            // Cleared for each round, so the value checked below comes from a single call and not
            // from an earlier kick.
            slot.ModelKick[0] = slot.ModelKick[1] = slot.ModelKick[2] = 0;
            CalculatePlayerShotDirection(&weapon, &slot);
            if (r.kicked) {
                // The jitter takes 0 to 49 off the full kick of 100, so the model moves back by
                // 100 down to 51.
                EXPECT_GE(slot.ModelKick[2], -100);
                EXPECT_LT(slot.ModelKick[2], -50);
            } else {
                EXPECT_EQ(slot.ModelKick[2], 0);
            }
            const shell::Vector3& d = PlayerShotDirectionView();
            anyTurned = anyTurned || !(d == straight);
            // Half the side spread is 32 of 4096 units a turn: about 3200 of 65536 at most.
            EXPECT_LE(std::abs(d.y), 3300);
            // The x limit fits half of KickUp, 16 of 4096 units a turn: about 1608 of 65536.
            EXPECT_LE(std::abs(d.x), 1700);
        }
        EXPECT_EQ(anyTurned, r.spread);
    }

    // Between rounds the kick relaxes toward 0 by 300 units a second, and stops there.
    shell::ResetFrameTime();
    const int32_t step = 300 * shell::FrameTime() / 65536;
    // With a step of 0 the relaxation checks below would pass without anything having moved.
    ASSERT_GT(step, 0);
    slot.State = 0;
    slot.ModelKick[0] = slot.ModelKick[1] = 0;
    slot.ModelKick[2] = -1000;
    CalculatePlayerShotDirection(&weapon, &slot);
    EXPECT_EQ(slot.ModelKick[2], -1000 + step);
    // Less than one step from rest: a full step would carry the kick past 0 to the positive side,
    // so this checks the stop.
    slot.ModelKick[2] = -step / 2;
    CalculatePlayerShotDirection(&weapon, &slot);
    EXPECT_EQ(slot.ModelKick[2], 0);
    // A weapon whose model recoils by its own rule is left alone.
    PlayerWeaponSlot pistol;
    pistol.WeaponId = 0;
    pistol.ModelKick[0] = pistol.ModelKick[1] = 0;
    pistol.ModelKick[2] = -1000;
    // The minigun kicked with this flag set; for a slot with weapon 0 the flag keeps the function
    // from relaxing the kick.
    weapon.Flags = kWeaponRecoils;
    CalculatePlayerShotDirection(&weapon, &pistol);
    EXPECT_EQ(pistol.ModelKick[2], -1000);
    // The burst count is kept outside the slot and the fixture, so it is put back here for later
    // tests.
    SetPlayerWeaponBurstCount(-1);
}

TEST_F(TargetingTest, TheZharkrinsHeatSightSeesNoAndroids) {
    PlayerStatus& status = GetPlayerStatus();
    status.CurrentSlot = 0;
    status.WeaponSlot[0].WeaponId = kWeaponShoulderCannon;
    world::StrategyBlock* marine = AddMover(9, 8, {0, -5000, 3000});
    marine->Health = 100 << 16;
    struct Row {
        int32_t mode;
        bool android, valid;
    } rows[] = {{3, false, true}, {3, true, false}, {4, false, false}, {4, true, true}, {5, true, false}};
    npc::test::KindRecords kinds({9});
    npc::MarineData record;
    marine->BehaviourData = &record;
    // Mode 3 accepts the marine unless it is an android, mode 4 accepts it only as an android, and
    // mode 5 refuses the android again. Only the mode and the Android field change between rows.
    for (const Row& r : rows) {
        render::SetVisionMode(r.mode);
        record.Android = r.android ? 1 : 0;
        EXPECT_EQ(IsValidAutoTarget(marine), r.valid) << r.mode << " " << r.android;
    }
    marine->BehaviourData = nullptr;
    render::SetVisionMode(0);
    // The player's status outlives the test, so the shoulder cannon is taken out of the slot
    // again.
    status.WeaponSlot[0].WeaponId = kNoWeapon;
}

}  // namespace
}  // namespace kov::player
