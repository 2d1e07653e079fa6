// The weapon state machine and the marine's weapons: timers, bursts, changes, the minigun's spin, the
// pistols' shared rounds and what a shot reaches.
#include <gtest/gtest.h>

#include "objects/inanimate_objects.h"
#include "player/shotgun.h"
#include "player/zharkrin_weapons.h"
#include "tests/player/weapon_test_support.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/game_state.h"

namespace kov::player::test {
namespace {

using shell::kFixedOne;

TEST_F(WeaponTest, AHookRateWithoutAHookKeepsTheStateAndCallsNothing) {
    MakePlayer(world::kSpeciesMarine);
    // The shotgun's state 4 runs at the hook rate, and its row has no state-time hook.
    PlayerWeaponSlot& slot = Hold(kWeaponShotgun, 5, 10);
    ASSERT_EQ(GetWeaponTemplate(kWeaponShotgun)->StateRate[kWeaponSecondaryFiring], kStateRateHook);
    ASSERT_EQ(GetWeaponTemplate(kWeaponShotgun)->StateTimeHook, nullptr);
    slot.State = kWeaponSecondaryFiring;
    slot.StateTimer = kFixedOne / 2;
    Run(3);
    EXPECT_EQ(slot.State, kWeaponSecondaryFiring);
    EXPECT_EQ(slot.StateTimer, kFixedOne / 2);
}

TEST_F(WeaponTest, OneTapOfTheBurstRifleFiresAtLeastFourRounds) {
    MakePlayer(world::kSpeciesMarine);
    PlayerWeaponSlot& rifle = Hold(kWeaponBurstRifle, 99, 0);
    Run(1, kRequestPrimaryFire);
    Run(30);
    const int32_t fired = 99 - (rifle.PrimaryRounds >> 16);
    EXPECT_GE(fired, 4);
    EXPECT_LE(fired, 6);
    // The burst is over: the counter rests.
    EXPECT_EQ(PlayerWeaponBurstCount(), -1);
}

TEST_F(WeaponTest, TheBurstCountIsTheMachinesAndANewGameForgetsIt) {
    MakePlayer(world::kSpeciesMarine);
    Hold(kWeaponBurstRifle, 99, 0);
    Run(4, kRequestPrimaryFire);
    EXPECT_GT(PlayerWeaponBurstCount(), 0);
    EXPECT_EQ(WeaponWide().BurstCount, PlayerWeaponBurstCount());
    ResetWeaponState();
    EXPECT_EQ(PlayerWeaponBurstCount(), -1);
}

TEST_F(WeaponTest, AChangeRequestedDuringAChangeTurnsTheMotionRoundWhereItStands) {
    MakePlayer(world::kSpeciesMarine);
    Hold(kWeaponTrackingGun, 100, 0);
    PlayerWeaponSlot& rifle = Hold(kWeaponBurstRifle, 99, 0);
    rifle.State = kWeaponRaising;
    rifle.StateTimer = kFixedOne * 6 / 10;
    GetPlayerStatus().StatusFlags |= kPlayerWeaponChangeLatch;
    const int32_t rate = GetWeaponTemplate(kWeaponBurstRifle)->StateRate[kWeaponRaising];
    const int32_t before = kFixedOne * 6 / 10 - shell::MultiplyFixed(rate, kFrame);
    Run(1, kRequestNextWeapon);
    EXPECT_EQ(rifle.State, kWeaponRaising);
    EXPECT_EQ(rifle.StateTimer, kFixedOne - before);
    EXPECT_EQ(GetPlayerStatus().SwitchToSlot, GetWeaponSlotIndex(kWeaponTrackingGun));
}

TEST_F(WeaponTest, AnEmptyRifleWithTheCudgelHeldSelectsTheCudgel) {
    MakePlayer(world::kSpeciesMarine);
    Hold(kWeaponTrackingGun, 100, 0);
    Hold(kWeaponCudgel, 0, 0);
    PlayerWeaponSlot& rifle = Hold(kWeaponBurstRifle, 0, 0);
    (void)rifle;
    Hold(kWeaponTrackingGun, 100, 0);
    struct Row {
        uint32_t request;
    } rows[] = {{kRequestNextWeapon}, {kRequestPreviousWeapon}, {1u << kRequestSlotShift}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.request);
        GetPlayerStatus().SwitchToSlot = kNoSlotChange;
        Current().State = kWeaponIdle;
        Run(1, r.request);
        EXPECT_EQ(GetPlayerStatus().SwitchToSlot, GetWeaponSlotIndex(kWeaponCudgel));
        EXPECT_EQ(Current().State, kWeaponChangeRequested);
    }
}

TEST_F(WeaponTest, TheMinigunFiresOnlyOnceSpunUpOnTheGround) {
    MakePlayer(world::kSpeciesMarine);
    PlayerWeaponSlot& minigun = Hold(kWeaponMinigun, 800, 0);
    // Airborne it never fires.
    for (int i = 0; i < 10; ++i) {
        GetPlayerStatus().RequestFlags = kRequestPrimaryFire;
        player->DynPtr->DynFlags &= ~world::kDynOnSurface;
        UpdatePlayerWeapon();
    }
    EXPECT_EQ(minigun.PrimaryRounds, 800 << 16);
    EXPECT_EQ(WeaponWide().MinigunSpin, 0);
    // On the ground the first round leaves after 20 / 128 s of holding the trigger.
    int frames = 0;
    while (minigun.PrimaryRounds == (800 << 16) && frames < 30) {
        Run(1, kRequestPrimaryFire);
        ++frames;
    }
    const int32_t spunFor = frames * kFrame;
    EXPECT_GE(spunFor, kFixedOne * 20 / 128);
    EXPECT_LE(spunFor, kFixedOne * 20 / 128 + 2 * kFrame);
    EXPECT_EQ(WeaponWide().MinigunSpin, kMinigunFullSpin);
}

TEST_F(WeaponTest, SwitchingFromTheTwoPistolsToThePistolKeepsEveryRound) {
    MakePlayer(world::kSpeciesMarine);
    PlayerWeaponSlot& pistol = Hold(kWeaponPistol, 0, 0);
    PlayerWeaponSlot& pair = Hold(kWeaponTwoPistols, 7, 10, 5, 10);
    GetPlayerStatus().SwitchToSlot = GetWeaponSlotIndex(kWeaponPistol);
    pair.State = kWeaponChangeRequested;
    pair.StateTimer = kFixedOne;
    for (int i = 0; i < 200 && GetPlayerStatus().CurrentSlot != GetWeaponSlotIndex(kWeaponPistol); ++i) Run(1);
    ASSERT_EQ(GetPlayerStatus().CurrentSlot, GetWeaponSlotIndex(kWeaponPistol));
    // 7 + 5 in the magazines and 20 spare: 32 loose rounds, one magazine of 12 loaded from them.
    EXPECT_EQ(pistol.PrimaryRounds, 12 << 16);
    EXPECT_EQ(pistol.PrimarySpare, 20);
}

TEST_F(WeaponTest, TheShotgunFiresTwelvePelletsAndFireStopsItsReloadAfterTheShell) {
    BuildRoom({FarWall()});
    MakePlayer(world::kSpeciesMarine);
    AddTarget(39, {0, -5000, 3000}, 2000);
    PlayerWeaponSlot& shotgun = Hold(kWeaponShotgun, 5, 10);
    TakeDamageCalls();
    Run(1, kRequestPrimaryFire);
    EXPECT_EQ(TakeDamageCalls().size(), static_cast<size_t>(kShotgunPellets));
    EXPECT_EQ(shotgun.PrimaryRounds, 4 << 16);

    // A reload: fire pressed while a shell goes in ends the loading after that shell.
    Run(80);
    shotgun.State = kWeaponIdle;
    shotgun.StateTimer = 0;
    GetPlayerStatus().ExtraRequests = kExtraReload;
    Run(1);
    GetPlayerStatus().ExtraRequests = 0;
    EXPECT_EQ(shotgun.State, 18);
    int frames = 0;
    while (shotgun.State != 14 && frames++ < 60) Run(1);
    ASSERT_EQ(shotgun.State, 14);
    const int32_t loaded = shotgun.PrimaryRounds;
    Run(1, kRequestPrimaryFire);
    frames = 0;
    while (shotgun.State == 14 && frames++ < 60) Run(1);
    EXPECT_EQ(shotgun.PrimaryRounds, loaded + kFixedOne);
    EXPECT_EQ(shotgun.State, 15);
}

TEST_F(WeaponTest, TheCannonsBoltGrowsWithItsCharge) {
    const DamageProfile base = *GetDamageProfile(49);
    const DamageProfile extra = *GetDamageProfile(50);
    // At 0.25 exactly the first row's damage; at 1.0 the first row and one and a half of the second.
    const DamageProfile quarter = ShoulderCannonProfile(kFixedOne / 4);
    EXPECT_EQ(quarter.Amount3, base.Amount3);
    EXPECT_EQ(quarter.Amount1, base.Amount1);
    const DamageProfile full = ShoulderCannonProfile(kFixedOne);
    EXPECT_EQ(full.Amount1, base.Amount1 + extra.Amount1 * 3 / 2);
    EXPECT_EQ(full.Amount3, base.Amount3 + extra.Amount3 * 3 / 2);
    EXPECT_EQ(full.ProfileId, extra.ProfileId);
    EXPECT_NE(full.DamageFlags & 0x100u, 0u);
    EXPECT_EQ(full.DamageFlags & 0x200u, 0u);
    // Below 0.25 it is the first row scaled down.
    EXPECT_EQ(ShoulderCannonProfile(kFixedOne / 8).Amount3, base.Amount3 / 2);
}

TEST_F(WeaponTest, ChargingTheCannonCostsFieldChargeByTheLevelGained) {
    MakePlayer(world::kSpeciesZharkrin);
    PlayerWeaponSlot& cannon = Hold(kWeaponShoulderCannon, 0, 5);
    struct Row {
        int32_t from, fieldCharge;
    } rows[] = {{kFixedOne / 4, 30 * kFixedOne}, {kCasterRestingLevel, 30 * kFixedOne}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.from);
        PlayerStatus& s = GetPlayerStatus();
        s.WeaponCharge = r.from;
        s.FieldCharge = r.fieldCharge;
        for (int i = 0; i < 200 && s.WeaponCharge < kFixedOne; ++i) ChargeShoulderCannon(&cannon);
        ASSERT_EQ(s.WeaponCharge, kFixedOne);
        // 6.1 of field charge for the whole level: 0.75 of it from 0.25, nearly all of it from rest.
        const int32_t paid = r.fieldCharge - s.FieldCharge;
        EXPECT_NEAR(paid, shell::MultiplyFixed(kFixedOne - r.from, kCasterChargePerUnit), 64);
    }
    // With too little field charge the level rises only as far as it pays for.
    PlayerStatus& s = GetPlayerStatus();
    s.WeaponCharge = kFixedOne / 4;
    s.FieldCharge = kCasterChargePerUnit / 4;
    for (int i = 0; i < 200; ++i) ChargeShoulderCannon(&cannon);
    EXPECT_NEAR(s.WeaponCharge, kFixedOne / 2, 64);
    EXPECT_NEAR(s.FieldCharge, 0, 64);
}

TEST_F(WeaponTest, AStrikeThatBreaksABlockLeavesTheFramesListWhole) {
    BuildRoom({FarWall()});
    MakePlayer(world::kSpeciesMarine);
    world::StrategyBlock* crate = AddTarget(39, {0, -5000, 3000});
    // The crate's hook breaks it: a block destroyed in the middle of the frame's drawing would leave the
    // list holding a freed block.
    ReplaceDamageHookForTest(39, [](world::StrategyBlock* block, const DamageProfile*, int32_t, int32_t,
                                    world::HModelSection*, const shell::Vector3*, world::DisplayBlock*) {
        world::FlagStrategyBlockForDestruction(block);
    });
    Hold(kWeaponPistol, 12, 0);
    Run(1, kRequestPrimaryFire);
    ReplaceDamageHookForTest(39, nullptr);
    EXPECT_TRUE(crate->Flags & world::kSBDestroyThisFrame);
    EXPECT_EQ(crate->InUse, 1);
    for (world::DisplayBlock* block : render::OnScreenBlockList()) EXPECT_EQ(block->SBptr, crate);
    world::ProcessFlaggedStrategyBlocks();
    EXPECT_EQ(crate->InUse, 0);
}

}  // namespace
}  // namespace kov::player::test
