// Close combat, spears, the thrown staff and the weapon save block.
#include <gtest/gtest.h>

#include <new>

#include "objects/debris.h"
#include "objects/projectiles.h"
#include "player/vrask_attacks.h"
#include "player/weapon_save.h"
#include "player/zharkrin_staff.h"
#include "player/zharkrin_weapons.h"
#include "shell/core/bytes.h"
#include "shell/core/memory.h"
#include "tests/player/weapon_test_support.h"
#include "world/behaviour_kinds.h"
#include "world/hmodel.h"
#include "world/save_stream.h"
#include "world/game_state.h"

namespace kov::player::test {
namespace {

using shell::kFixedOne;

// A swing yields one damage call however many creatures stand in its cone. The value
// MeleeAttackInCone returns is not the number struck: it is 2 with both marines drawn and 1 with
// one drawn, while each swing records a single call.
TEST_F(WeaponTest, AStrikeFromBehindDoesDoubleAndOneSwingStrikesOneCreature) {
    BuildRoom({FarWall()});
    MakePlayer(world::kSpeciesVrask);
    // Two marines of kind 10 side by side, one facing away from the player, one facing it.
    world::StrategyBlock* away = AddTarget(10, {-400, -5000, 1500}, 100);
    world::StrategyBlock* facing = AddTarget(10, {400, -5000, 1500}, 100);
    // A half turn about the vertical axis in 16.16 fixed point, where 65536 is one: x and z change
    // sign and y stays, so this marine looks back down the z axis.
    facing->DynPtr->OrientMat = {-65536, 0, 0, 0, 65536, 0, 0, 0, -65536};
    const DamageProfile p = *GetDamageProfile(19);
    // Taking the calls also empties the record, so what is read after the swing belongs to that
    // swing alone.
    TakeDamageCalls();
    EXPECT_EQ(MeleeAttackInCone(&p, kFixedOne, 4000), 2);
    std::vector<DamageCall> calls = TakeDamageCalls();
    ASSERT_EQ(calls.size(), 1u);
    // The last drawn is struck first: the one facing the player, at the plain multiplier.
    EXPECT_EQ(calls[0].block, facing);
    EXPECT_EQ(calls[0].multiplier, kFixedOne);

    // With the facing marine off the drawn list, the one turned away is the candidate left, which
    // brings out the doubled multiplier.
    drawn = {away->DisplayPtr};
    render::SetOnScreenBlockList(drawn);
    EXPECT_EQ(MeleeAttackInCone(&p, kFixedOne, 4000), 1);
    calls = TakeDamageCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].block, away);
    EXPECT_EQ(calls[0].multiplier, 2 * kFixedOne);
}

// The rows cover a plain gain of 50 health and 30 armour, a start 5 health and 1 armour short of
// the caps where the same gain must stop at them, and a corpse, which gives 20 health and no
// armour.
TEST_F(WeaponTest, ABiteFeedsTheVraskUpToItsCaps) {
    MakePlayer(world::kSpeciesVrask);
    const world::NPCData* caps = world::FindNPCData(24);
    ASSERT_NE(caps, nullptr);
    struct Row {
        int32_t kind, health, armour, wantHealth, wantArmour;
    } rows[] = {
        {9, 10 * kFixedOne, 0, 60 * kFixedOne, 30 * kFixedOne},
        {9, (caps->Health - 5) << 16, (caps->Armour - 1) << 16, caps->Health << 16, caps->Armour << 16},
        {static_cast<int32_t>(world::BehaviourKind::Corpse), 10 * kFixedOne, 0, 30 * kFixedOne, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        player->Health = r.health;
        player->Armour = r.armour;
        GainFromHeadBite(nullptr, r.kind);
        // The caps are whole numbers, shifted by 16 to match the player's fixed-point values.
        // Taking the smaller of the two keeps the rows right even if the data sets a cap below 60
        // health or 30 armour.
        EXPECT_EQ(player->Health, std::min(r.wantHealth, caps->Health << 16));
        EXPECT_EQ(player->Armour, std::min(r.wantArmour, caps->Armour << 16));
        EXPECT_EQ(GetPlayerStatus().LastHealth, player->Health);
    }
}

TEST_F(WeaponTest, ALongTailChargeNeverWrapsItsAmount) {
    MakePlayer(world::kSpeciesVrask);
    PlayerWeaponSlot& claws = Hold(kWeaponClaws, 0, 0);
    // A quarter of a second a frame makes the charge easy to follow: 16384 / 1000 truncates to 16,
    // so the first frame of the held button gives 30 + 16 = 46. Three more such frames give 94,
    // inside the tolerance around 95.
    shell::SetFrameTimesForTesting(kFixedOne / 4, kFixedOne / 4);
    Run(1, kRequestSecondaryFire);
    EXPECT_EQ(claws.State, kWeaponSecondaryFiring);
    EXPECT_EQ(WeaponWide().Working.Amount3, 30 + (kFixedOne / 4) / 1000);
    // About 65 a second: a second of charge strikes with about 95.
    Run(3, kRequestSecondaryFire);
    EXPECT_NEAR(WeaponWide().Working.Amount3, 95, 2);
    Run(3000, kRequestSecondaryFire);
    // 3000 more frames at 16 each would pass 48000, beyond the largest signed 16-bit number. The
    // amount has to stop at 32767, since wrapping would turn a very long charge into a negative
    // one.
    EXPECT_EQ(WeaponWide().Working.Amount3, 32767);
}

// No room is built for the first shot, so the line of fire ends on nothing. The shot still counts
// as fired, returning 1, but adds no strategy block.
TEST_F(WeaponTest, ASpeargunShotIntoNothingPinsNoSpear) {
    MakePlayer(world::kSpeciesZharkrin);
    PlayerWeaponSlot& speargun = Hold(kWeaponSpeargun, 20, 0);
    GetPlayerStatus().FieldCharge = 30 * kFixedOne;
    const int32_t blocks = world::NumActiveStrategyBlocks();
    UpdatePlayerLineOfFire(GetWeaponTemplate(kWeaponSpeargun), &speargun);
    ASSERT_FALSE(PlayerLineOfFire().Hit);
    EXPECT_EQ(FireSpeargun(&speargun), 1);
    EXPECT_EQ(world::NumActiveStrategyBlocks(), blocks);

    // Against a wall the spear sticks where the shot struck.
    BuildRoom({FarWall()});
    // The stored line of fire still says nothing was hit, so it has to be worked out again once
    // the wall exists and before the gun fires.
    UpdatePlayerLineOfFire(GetWeaponTemplate(kWeaponSpeargun), &speargun);
    ASSERT_TRUE(PlayerLineOfFire().Hit);
    EXPECT_EQ(FireSpeargun(&speargun), 1);
    ASSERT_EQ(world::NumActiveStrategyBlocks(), blocks + 1);
    // New blocks join the end of the active list, so the old count is the index of the spear.
    const world::StrategyBlock* spear = world::ActiveStrategyBlock(blocks);
    EXPECT_EQ(spear->Kind, static_cast<int32_t>(world::BehaviourKind::Spear));
    EXPECT_EQ(spear->DynPtr->Position.z, world::test::kRoomHalf);
}

TEST_F(WeaponTest, DebrisTurnedIntoASpearGivesUpItsOldRecord) {
    world::StrategyBlock* debris = AddMover(23, 8, {0, -5000, 1000});
    debris->BehaviourData = shell::AllocateMem(64);
    // Counted after the 64-byte record is allocated, so an unchanged total means one record was
    // freed for the one gained. Leaving the old record behind would show as one more.
    const int64_t outstanding = shell::OutstandingAllocations();
    ASSERT_EQ(MakeSpear(debris->DisplayPtr, {0, -5000, 1000}, {0, 0, kFixedOne}), debris);
    EXPECT_EQ(debris->Kind, static_cast<int32_t>(world::BehaviourKind::Spear));
    // One record for another: the debris record went when the spear's came.
    EXPECT_EQ(shell::OutstandingAllocations(), outstanding);
    EXPECT_EQ(static_cast<objects::SpearData*>(debris->BehaviourData)->Life, 5 * kFixedOne);
}

// The spear's record is the spear kind's own, so the kind's clean-up frees the part it carries.
TEST_F(WeaponTest, ASpearCarryingAPartFreesThePartWhenItGoes) {
    const auto kind = static_cast<int32_t>(world::BehaviourKind::Spear);
    // Kind hooks are shared between tests, so the present ones are kept here and put back at the
    // end.
    const world::BehaviourKindHooks before = world::GetBehaviourKindHooks(kind);
    objects::RegisterProjectileKinds();
    world::SectionTemplate hand;
    hand.SectionName = "hand";
    world::SectionTemplate* children[] = {&hand, nullptr};
    world::SectionTemplate forearm;
    forearm.SectionName = "forearm";
    forearm.Children = children;
    // Counted before the block, its record and its model exist, so all three must be gone for the
    // final comparison to hold.
    const int64_t outstanding = shell::OutstandingAllocations();
    world::StrategyBlock* debris = AddMover(23, 8, {0, -5000, 1000});
    // The record is built in memory from the shell allocator, so it enters the outstanding count
    // and the code under test can free it as it would any other record.
    auto* part = new (shell::AllocateMem(sizeof(objects::HierarchicalDebrisData))) objects::HierarchicalDebrisData{};
    debris->BehaviourData = part;
    world::CreateHModel(&part->Model, &forearm);
    debris->DisplayPtr->ObHModel = &part->Model;
    ASSERT_NE(part->Model.RootSection->FirstChild, nullptr);

    ASSERT_EQ(MakeSpear(debris->DisplayPtr, {0, -5000, 1000}, {0, 0, kFixedOne}), debris);
    const auto* spear = static_cast<const objects::SpearData*>(debris->BehaviourData);
    // The model moves from the debris record into the spear's, and the debris record is released.
    // The display block and the root section's controller both pointed into the old record, so
    // both must now point at the spear's copy.
    EXPECT_EQ(debris->DisplayPtr->ObHModel, &spear->Model);
    ASSERT_NE(spear->Model.RootSection, nullptr);
    EXPECT_EQ(spear->Model.RootSection->Controller, &spear->Model);
    EXPECT_EQ(spear->Carried[1], 23);
    EXPECT_EQ(spear->Carried[3], 1);
    EXPECT_EQ(spear->Flags & objects::kSpearIsStuck, 0);

    // The block must go while the projectile hooks are still registered, because the clean-up that
    // frees the carried model is reached through them.
    world::DestroyStrategyBlock(debris);
    world::RegisterBehaviourKindHooks(kind, before);
    EXPECT_EQ(shell::OutstandingAllocations(), outstanding);
}

TEST_F(WeaponTest, AThrownStaffEndsSoThrowsNeverExhaustThePools) {
    BuildRoom({FarWall()});
    MakePlayer(world::kSpeciesZharkrin);
    RegisterStaffPickupKind();
    world::HModelSection hand;
    hand.WorldPosition = {0, -5000, 200};
    const int32_t before = world::NumActiveStrategyBlocks();
    for (int throwN = 0; throwN < 1200; ++throwN) {
        ASSERT_EQ(LaunchStaff(&hand, nullptr), 1) << throwN;
        world::StrategyBlock* staff = world::ActiveStrategyBlock(world::NumActiveStrategyBlocks() - 1);
        ASSERT_EQ(staff->Kind, static_cast<int32_t>(world::BehaviourKind::StaffPickup));
        // Ten seconds of life at most, whether it flies or sticks.
        for (int f = 0; f < 10 * 30 + 1 && !(staff->Flags & world::kSBDestroyThisFrame); ++f)
            StaffPickupBehaviour(staff);
        EXPECT_TRUE(staff->Flags & world::kSBDestroyThisFrame);
        // Flagging does not remove a block. Without this step the spent staffs would pile up in
        // the active list over the 1200 throws.
        world::ProcessFlaggedStrategyBlocks();
    }
    EXPECT_EQ(world::NumActiveStrategyBlocks(), before);

    // A record that cannot be had: the block goes again.
    shell::FailNextAllocations(1);
    EXPECT_EQ(LaunchStaff(&hand, nullptr), 0);
    world::ProcessFlaggedStrategyBlocks();
    EXPECT_EQ(world::NumActiveStrategyBlocks(), before);
}

TEST_F(WeaponTest, AThrownStaffStrikesAModellessTargetOnce) {
    BuildRoom({FarWall()});
    MakePlayer(world::kSpeciesZharkrin);
    world::StrategyBlock* box = AddTarget(39, {0, -5000, 2000}, 400);
    world::HModelSection hand;
    hand.WorldPosition = {0, -5000, 200};
    ASSERT_EQ(LaunchStaff(&hand, nullptr), 1);
    world::StrategyBlock* staff = world::ActiveStrategyBlock(world::NumActiveStrategyBlocks() - 1);
    TakeDamageCalls();
    // The staff passes through the box over several frames.
    for (int f = 0; f < 10; ++f) {
        // The test moves the staff itself, 500 units a frame, and keeps the previous position so
        // that each step is a swept path. Ten steps cover 5000 units, enough to carry it from the
        // hand past the box at z 2000.
        staff->DynPtr->PrevPosition = staff->DynPtr->Position;
        staff->DynPtr->Position.z += 500;
        StaffPickupBehaviour(staff);
    }
    int struck = 0;
    for (const DamageCall& c : TakeDamageCalls()) struck += c.block == box ? 1 : 0;
    EXPECT_EQ(struck, 1);
}

// A weapon block of the size given, then a sound block of a looping sound the weapon owned.
std::vector<uint8_t> WeaponAndSoundBlocks(int32_t weaponSize) {
    shell::ByteWriter out;
    world::WriteSaveBlockHeader(out, world::kSaveBlockWeaponState, weaponSize);
    // The size in a header counts its own 8 bytes, so the body is that much shorter. The two
    // blocks that follow are headers alone.
    out.Zeros(static_cast<size_t>(weaponSize - 8));
    world::WriteSaveBlockHeader(out, world::kSaveBlockSound, 8);
    world::WriteSaveBlockHeader(out, world::kSaveBlockMessageHistory, 8);
    return out.Buffer();
}

TEST_F(WeaponTest, AWeaponBlockOfTheWrongSizeGoesWithItsSoundBlock) {
    // A marker value: the block's body is all zeros, so a spin still at 7 shows that nothing was
    // copied from it.
    WeaponWide().MinigunSpin = 7 * kFixedOne;
    for (int32_t size : {100, 136}) {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> stream = WeaponAndSoundBlocks(size);
        world::BeginLoadingSaveBlocks(stream);
        const std::span<const uint8_t> block = world::ReadAnySaveBlock();
        LoadWeaponState(block);
        // For size 100 the stream holds 100 + 8 + 8 bytes. Refusing the weapon block must also
        // step over the sound block, leaving 8; with 16 left, the next reader would meet a sound
        // whose weapon state was dropped.
        EXPECT_EQ(WeaponWide().MinigunSpin, 7 * kFixedOne);
        // What is left is the block after the pair.
        EXPECT_EQ(world::SaveBlocksRemaining(), 8u);
        world::EndLoadingSaveBlocks();
    }
}

TEST_F(WeaponTest, SavingMidSpinKeepsTheSpinTheRecoilAndTheLoopingSound) {
    MakePlayer(world::kSpeciesMarine);
    sound::SoundSys_Init();
    sound::SoundSys_SwitchOn();
    WeaponWideState& w = WeaponWide();
    w.MinigunSpin = w.MinigunPreviousSpin = kMinigunFullSpin;
    w.RecoilCurrent[0] = -100;
    w.RecoilRemaining[0] = -60;
    w.RecoilRemaining[2] = 120;
    sound::Sound_Play(110, "elh", &sound::PlayerWeaponSoundHandle());
    ASSERT_NE(sound::PlayerWeaponSoundHandle(), sound::kNoSound);
    // Emptying the buffer first puts the weapon block at its very start, which the check of byte 4
    // below relies on.
    world::ResetSaveBuffer();
    SaveWeaponState();
    const std::vector<uint8_t> saved(world::SaveBufferContents().begin(), world::SaveBufferContents().end());
    ASSERT_GE(saved.size(), static_cast<size_t>(kWeaponSaveBlockSize));
    // Byte 4 is the low byte of the size field in the header, so this comparison holds as long as
    // the block size fits in one byte.
    EXPECT_EQ(saved[4], kWeaponSaveBlockSize);

    // Sound and state are cleared before loading, so the values found afterwards must have come
    // from the saved bytes.
    sound::Sound_StopHandle(&sound::PlayerWeaponSoundHandle());
    ResetWeaponState();
    world::BeginLoadingSaveBlocks(saved);
    // One block is handed over, yet the looping sound comes back too: the loader takes the sound
    // block that follows from the stream itself, so it must run before loading ends.
    LoadWeaponState(world::ReadAnySaveBlock());
    world::EndLoadingSaveBlocks();
    EXPECT_EQ(WeaponWide().MinigunSpin, kMinigunFullSpin);
    EXPECT_EQ(WeaponWide().RecoilCurrent[0], -100);
    EXPECT_EQ(WeaponWide().RecoilRemaining[0], -60);
    EXPECT_EQ(WeaponWide().RecoilRemaining[2], 120);
    ASSERT_NE(sound::PlayerWeaponSoundHandle(), sound::kNoSound);
    EXPECT_EQ(sound::GetSoundChannel(sound::PlayerWeaponSoundHandle())->soundIndex, 110);
    EXPECT_TRUE(sound::GetSoundChannel(sound::PlayerWeaponSoundHandle())->flags != 0 ||
                sound::GetSoundChannel(sound::PlayerWeaponSoundHandle())->handle != nullptr);
    sound::Sound_StopHandle(&sound::PlayerWeaponSoundHandle());
    sound::ResetSoundSystem();
}

}  // namespace
}  // namespace kov::player::test
