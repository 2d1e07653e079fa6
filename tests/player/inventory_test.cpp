// The player's inventory by itself: the species' start kits, the reserves' cap, what each pickup gives
// and refuses, the carried items the switches ask for, and the Zharkrin's disc.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/menus.h"
#include "level/setup_records.h"
#include "net/net_game_settings.h"
#include "objects/inanimate_objects.h"
#include "objects/projectiles.h"
#include "player/inventory.h"
#include "player/player_lifecycle.h"
#include "player/player_test_seam.h"
#include "player/weapon_templates.h"
#include "shell/core/memory.h"
#include "shell/game_flow.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/dynamics_block.h"
#include "world/strategy_block.h"
#include "world/game_options.h"
#include "world/game_state.h"

namespace kov::player {
namespace {

// One whole round, or one unit of charge, in 16.16 fixed point.
constexpr int32_t kOne = 1 << 16;
constexpr int32_t kFullFieldCharge = 30 * kOne;

// The inventory works on global state, so each test starts and ends with Reset. At the end the
// blocks are destroyed first, while the services and kinds they were made with are still in place.
class InventoryTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override {
        world::DestroyAllStrategyBlocks();
        Reset();
    }
    static void Reset() {
        world::InitialiseStrategyBlocks();
        shell::ResetGameFlow();
        ResetPlayerServices();
        ResetInventory();
        GetStartKitSettings() = StartKitSettings{};
        net::GetNetGameSettings() = net::NetGameSettings{};
        world::SetBonusMode(world::kBonusModeNone);
        // Pickup builds its blocks through the behaviour dispatch, which needs this kind
        // registered beforehand.
        objects::RegisterInanimateObjectKind();
    }
    // The player of the species, with its start kit and a marine's full health.
    world::StrategyBlock* Player(int32_t species) {
        // The species has to be set before InitialisePlayer, which fills the start kit from it.
        // Start kit settings must likewise be written before Player is called.
        world::GameState().Species = species;
        world::StrategyBlock* block = world::AllocateStrategyBlock();
        InitialisePlayer(block, 1);
        block->Health = 100 << 16;  // the marine's maximum at difficulty 1
        // No armour, so that a first armour pickup has something to give.
        block->Armour = 0;
        return block;
    }
    // The reference points into the global player status, so a test can write a slot and see what
    // the inventory does with it. EXPECT does not stop the function, so a missing weapon falls
    // back to slot 0 rather than index the array with a negative number.
    static PlayerWeaponSlot& Slot(int32_t weaponId) {
        const int32_t index = GetWeaponSlotIndex(weaponId);
        EXPECT_GE(index, 0) << weaponId;
        return GetPlayerStatus().WeaponSlot[index < 0 ? 0 : index];
    }
    // The block is built by the same behaviour initialisation as any inanimate object, with the
    // setup record read during the call.
    static world::StrategyBlock* Pickup(int32_t type, int32_t subtype) {
        level::InanimateObjectSetup setup;
        setup.Type = type;
        setup.SubtypeOrState = subtype;
        setup.Integrity = 2;
        world::StrategyBlock* block = world::AllocateStrategyBlock();
        world::InitialiseBehaviour(block, static_cast<int32_t>(world::BehaviourKind::InanimateObject), &setup);
        return block;
    }
};

// One slot of a start kit: the weapon, whether held, and its magazines and reserves.
struct KitSlot {
    int32_t weapon;
    bool held;
    // Loaded rounds are in 16.16, but the reserves are plain counts: single rounds for the rifle,
    // 4 x 99, and whole magazines for weapon 14, where 4 means four magazines.
    int32_t primaryRounds, secondaryRounds, primarySpare, secondarySpare;
};

struct KitRow {
    const char* name;
    int32_t species;
    StartKitSettings settings;
    std::vector<KitSlot> slots;  // slot 0 onwards; the slots after these are empty and not held
    uint32_t statusFlags;        // jetpack and grappling hook bits
};

// The fixture gives the clean inventory and the second base gives the row, so each kit is built
// from scratch.
class StartKitTest : public InventoryTest, public ::testing::WithParamInterface<KitRow> {};

TEST_P(StartKitTest, EachSlotHoldsWhatTheSpeciesStartsWith) {
    const KitRow& row = GetParam();
    GetStartKitSettings() = row.settings;
    Player(row.species);
    const PlayerStatus& status = GetPlayerStatus();
    EXPECT_EQ(status.CurrentSlot, 0);
    EXPECT_EQ(status.WeaponSlot[0].State, 7);
    for (int32_t i = 0; i < kMaxPlayerWeaponSlots; ++i) {
        SCOPED_TRACE(i);
        const PlayerWeaponSlot& slot = status.WeaponSlot[i];
        // A slot's weapon is fixed by the species' list whether it is held or not; this is what
        // lets a weapon be looked up by id before the player owns it.
        EXPECT_EQ(slot.WeaponId, kSpeciesWeaponLists[row.species][i]);
        EXPECT_EQ(slot.ShotgunSpread, 128.0f);
        // A row lists its leading slots, and each later slot must be empty and not held, so a kit
        // that gives too much fails as well.
        const KitSlot expected = static_cast<size_t>(i) < row.slots.size()
                                     ? row.slots[static_cast<size_t>(i)]
                                     : KitSlot{slot.WeaponId, false, 0, 0, 0, 0};
        EXPECT_EQ(IsSlotHeld(slot), expected.held);
        EXPECT_EQ(slot.PrimaryRounds, expected.primaryRounds);
        EXPECT_EQ(slot.SecondaryRounds, expected.secondaryRounds);
        EXPECT_EQ(slot.PrimarySpare, expected.primarySpare);
        EXPECT_EQ(slot.SecondarySpare, expected.secondarySpare);
    }
    // The mask leaves out the other status bits, which this table does not describe.
    EXPECT_EQ(status.StatusFlags & (kPlayerJetpackFitted | kPlayerGrapplingHookFitted), row.statusFlags);
}

// The settings decide what a kit adds to the species' basic weapon: the Zharkrin with none of them
// holds just weapon 11 and has neither jetpack nor hook. The marine's five rifle magazines make
// 495 rounds, split into 99 loaded and 396 in reserve.
const KitRow kKits[] = {
    // The burst rifle's five magazines of 99 rounds, one of them loaded; its five grenades; the cudgel.
    {"marine", 0, {1, 0, 0},
     {{0, true, 99 * kOne, 5 * kOne, 4 * 99, 0}, {2, false, 0, 0, 0, 0}, {3, false, 0, 0, 0, 0},
      {5, false, 0, 0, 0, 0}, {6, false, 0, 0, 0, 0}, {7, false, 0, 0, 0, 0}, {23, false, 0, 0, 0, 0},
      {22, false, 0, 0, 0, 0}, {24, false, 0, 0, 0, 0}, {1, false, 0, 0, 0, 0}, {21, true, 0, 0, 0, 0}},
     kPlayerJetpackFitted},
    // Every item of the level's equipment: weapons 12 to 17, 30 spears, the hook; the reserves of
    // magazines are loaded.
    {"zharkrin", 1, {0x3f, 30, 1},
     {{11, true, 0, 0, 0, 0}, {13, true, 30 * kOne, 0, 0, 0}, {14, true, 99 * kOne, 0, 4, 0},
      {16, true, 4 * kOne, 0, 0, 0}, {12, true, kOne, kOne, 0, 0}, {15, true, kOne, 0, 0, 0},
      {17, true, kOne, 0, 0, 0}},
     kPlayerJetpackFitted | kPlayerGrapplingHookFitted},
    {"zharkrin_bare", 1, {0, 0, 0}, {{11, true, 0, 0, 0, 0}}, 0},
    {"vrask", 2, {0x20, 0, 0}, {{18, true, 0, 0, 0, 0}}, kPlayerGrapplingHookFitted},
};

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Species, StartKitTest, ::testing::ValuesIn(kKits),
                         [](const ::testing::TestParamInfo<KitRow>& info) { return std::string(info.param.name); });

// The rifle's reserve counts rounds, so its cap is 99 x 99 = 9801. A result of 0 means refused, so
// the pickup can stay in the level. Below the cap a pickup is accepted even if part of it is lost:
// the reserve stops at 99 magazines exactly.
TEST_F(InventoryTest, AReserveOf99MagazinesRefusesMoreAnd98IsRaisedToAt99) {
    Player(0);
    PlayerWeaponSlot& rifle = Slot(0);
    rifle.PrimarySpare = 99 * 99;
    EXPECT_EQ(GiveAmmunition(0), 0);
    EXPECT_EQ(rifle.PrimarySpare, 99 * 99);
    rifle.PrimarySpare = 98 * 99;
    EXPECT_EQ(GiveAmmunition(0), 1);
    EXPECT_EQ(rifle.PrimarySpare, 99 * 99);
    // A weapon counted in whole magazines: the same cap.
    PlayerWeaponSlot& launcher = Slot(5);
    launcher.PrimarySpare = 99;
    EXPECT_EQ(GiveAmmunition(5), 0);
    launcher.PrimarySpare = 97;
    EXPECT_EQ(GiveAmmunition(5), 1);
    EXPECT_EQ(launcher.PrimarySpare, 99);
}

// The pair is a weapon of its own, 24, with a slot apart from the single pistol's, 22. The second
// gift of 22 fills both of the pair's magazines, one as primary and one as secondary rounds.
TEST_F(InventoryTest, TheSecondPistolBecomesTheTwoPistols) {
    Player(0);
    EXPECT_EQ(GiveWeapon(22), 1);
    EXPECT_TRUE(IsSlotHeld(Slot(22)));
    EXPECT_FALSE(IsSlotHeld(Slot(24)));
    EXPECT_EQ(GiveWeapon(22), 1);
    EXPECT_TRUE(IsSlotHeld(Slot(24)));
    EXPECT_GT(Slot(24).PrimaryRounds, 0);
    EXPECT_GT(Slot(24).SecondaryRounds, 0);
}

TEST_F(InventoryTest, ANewWeaponIsAskedForOnlyWhenItIsGiven) {
    Player(0);
    // The request field holds the slot index plus one, so 3 asks for slot 2. A weapon that is
    // given overwrites a key pressed in the same frame.
    GetPlayerStatus().RequestFlags = 3u << kRequestSlotShift;  // a slot key of this frame
    EXPECT_EQ(GiveWeapon(2), 1);
    EXPECT_EQ((GetPlayerStatus().RequestFlags & kRequestSlotMask) >> kRequestSlotShift,
              static_cast<uint32_t>(GetWeaponSlotIndex(2) + 1));
    // A weapon the network game forbids is neither given nor asked for: the key's request stays.
    world::GameState().NetworkMode = world::kNetworkModeHost;
    net::GetNetGameSettings().MarineWeaponRestriction = 3;
    // The key is set again because the gift above replaced it; the refused weapon has to leave
    // this value untouched.
    GetPlayerStatus().RequestFlags = 3u << kRequestSlotShift;
    EXPECT_EQ(GiveWeapon(7), 0);
    EXPECT_EQ(GetPlayerStatus().RequestFlags, 3u << kRequestSlotShift);
    EXPECT_FALSE(IsSlotHeld(Slot(7)));
}

// At full health a pickup is normally refused, but bit 0 of BehaviourWord2 marks the marine as
// burning, and then it is used up to put the fire out.
TEST_F(InventoryTest, HealthPutsOutABurningMarineAtFullHealth) {
    world::StrategyBlock* player = Player(0);
    EXPECT_EQ(GiveHealth(), 0);
    player->BehaviourWord2 |= 1;
    EXPECT_EQ(GiveHealth(), 1);
    EXPECT_EQ(player->BehaviourWord2 & 1, 0);
    EXPECT_EQ(GiveArmour(), 1);
    EXPECT_EQ(player->Armour, GetPlayerStatus().LastArmour);
    // The first pickup filled the armour, so a second has nothing to add and is refused.
    EXPECT_EQ(GiveArmour(), 0);
}

TEST_F(InventoryTest, OnlyTheMarineTakesHealthAndArmourAndTheVraskNoAmmunition) {
    Player(2);
    EXPECT_EQ(GiveHealth(), 0);
    EXPECT_EQ(GiveArmour(), 0);
    EXPECT_EQ(GiveAmmunition(0), 0);
    // Its attacks have ammunition it refuses: so is the weapon, unless it holds it already.
    EXPECT_EQ(GiveWeapon(19), 0);
    EXPECT_FALSE(IsSlotHeld(Slot(19)));
    // Weapon 18 is the one the Vrask starts with, so this is the case of a weapon already held,
    // and it counts as accepted.
    EXPECT_EQ(GiveWeapon(18), 1);
}

TEST_F(InventoryTest, EnergyAtFullChargeRaisesTheMedkitButIsLeft) {
    // This bit of the settings puts weapon 16, the medkit, into the Zharkrin's start kit.
    GetStartKitSettings().Flags = 16;
    Player(1);
    GetPlayerStatus().FieldCharge = kFullFieldCharge;
    PlayerWeaponSlot& medkit = Slot(16);
    medkit.PrimaryRounds = 2 * kOne;
    // With the charge full, each pickup adds one medkit round, 2 to 3 and then 4, where it stops.
    // The result is still 0, so the pickup is not used up.
    EXPECT_EQ(GiveFieldCharge(), 0);
    EXPECT_EQ(medkit.PrimaryRounds, 3 * kOne);
    EXPECT_EQ(GiveFieldCharge(), 0);
    EXPECT_EQ(GiveFieldCharge(), 0);
    EXPECT_EQ(medkit.PrimaryRounds, 4 * kOne);
    GetPlayerStatus().FieldCharge = 10 * kOne;
    // One pickup fills the charge from 10 to 30 at once, and this time it is consumed.
    EXPECT_EQ(GiveFieldCharge(), 1);
    EXPECT_EQ(GetPlayerStatus().FieldCharge, kFullFieldCharge);
}

TEST_F(InventoryTest, ACarriedItemKeepsItsSwitchBitFromFrameToFrame) {
    world::StrategyBlock* player = Player(0);
    world::StrategyBlock* key = Pickup(7, 5);
    ASSERT_NE(player->DynPtr, nullptr);
    EXPECT_EQ(PlayerFlagIsSet(5), 0u);
    // The key touched this frame.
    world::CollisionReport report;
    report.ObstacleSBPtr = key;
    // The report is a local hung on the player's block for one collection pass, and it is taken
    // off again straight after so that no later code follows a dead pointer.
    player->DynPtr->CollisionReports = &report;
    CollectPickups();
    player->DynPtr->CollisionReports = nullptr;
    // A collected item is flagged and goes away later in the frame, not inside the collection, so
    // its block can still be read here.
    EXPECT_NE(key->Flags & world::kSBDestroyThisFrame, 0u);
    frontend::ClearPlayerFrameFlags();
    // The frame's flags are cleared, but the bits of carried items are set again. The result is
    // the masked bit itself, 32 for bit 5, not 1.
    EXPECT_EQ(PlayerFlagIsSet(5), 1u << 5);
    // 37 modulo 32 is 5, so this asks for the same bit.
    EXPECT_EQ(PlayerFlagIsSet(37), 1u << 5);  // bit numbers count modulo 32
    EXPECT_EQ(PlayerFlagIsSet(6), 0u);
    // A bit set for one frame is gone after the frame.
    SetPlayerFlag(6);
    EXPECT_NE(PlayerFlagIsSet(6), 0u);
    frontend::ClearPlayerFrameFlags();
    EXPECT_EQ(PlayerFlagIsSet(6), 0u);
    // A new level's kit carries nothing.
    SetPlayerStartKit(&GetPlayerStatus());
    EXPECT_EQ(PlayerFlagIsSet(5), 0u);
}

// The conversion turns the same block from a thrown disc into a pickup. It needs a new data
// record, and if it cannot get one, kind, data and velocity must all be as before, so the disc
// flies on.
TEST_F(InventoryTest, ADiscThatCannotBecomeAPickupStaysAsItWas) {
    Player(1);
    world::StrategyBlock* disc = world::AllocateStrategyBlock();
    disc->Kind = static_cast<int32_t>(world::BehaviourKind::ThrownDisc);
    disc->DynPtr = world::AllocateDynamicsBlock(world::DynamicsTemplate::Projectile);
    disc->DynPtr->LinVelocity = {100, 0, 0};
    // The record is built in the shell's memory with placement new, not on the stack, because the
    // block hands it over when the conversion replaces its data.
    void* record = shell::AllocateMem(sizeof(objects::ThrownDiscData));
    new (record) objects::ThrownDiscData{};
    disc->BehaviourData = record;
    // Just the next allocation fails, so the second attempt below runs on the same disc and
    // succeeds.
    shell::FailNextAllocations(1);
    EXPECT_EQ(ConvertDiscToPickup(disc), 0);
    EXPECT_EQ(disc->Kind, static_cast<int32_t>(world::BehaviourKind::ThrownDisc));
    EXPECT_EQ(disc->BehaviourData, record);
    EXPECT_EQ(disc->DynPtr->LinVelocity, (shell::Vector3{100, 0, 0}));

    EXPECT_EQ(ConvertDiscToPickup(disc), 1);
    const objects::InanimateObjectData* data = objects::GetInanimateObjectData(disc);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Type, 3);
    EXPECT_EQ(data->Subtype, objects::kDiscAmmunition);
    EXPECT_EQ(data->Flags, objects::kInanimateMadeLocally);
    // A pickup lies still, so the flight's velocity must be gone.
    EXPECT_EQ(disc->DynPtr->LinVelocity, (shell::Vector3{}));
}

TEST_F(InventoryTest, RecallingALyingDiscCostsChargeAndAFlyingOneNothing) {
    // This bit of the settings gives weapon 15, the disc. Its single round stands for having it in
    // hand, so 0 rounds below means that it is away.
    GetStartKitSettings().Flags = 8;
    world::StrategyBlock* player = Player(1);
    ASSERT_NE(player->DynPtr, nullptr);
    PlayerWeaponSlot& disc = Slot(15);
    disc.PrimaryRounds = 0;
    GetPlayerStatus().FieldCharge = kFullFieldCharge;

    world::StrategyBlock* lying = Pickup(3, objects::kDiscAmmunition);
    ASSERT_NE(lying->DynPtr, nullptr);
    // Lying where the player stands, the disc is certainly within the recall's reach.
    lying->DynPtr->Position = player->DynPtr->Position;
    RecallDisc();
    EXPECT_EQ(disc.PrimaryRounds, kOne);
    EXPECT_EQ(GetPlayerStatus().FieldCharge, kFullFieldCharge - kDiscRecallCost);
    EXPECT_NE(lying->Flags & world::kSBDestroyThisFrame, 0u);
    // The first disc is removed for good here; still in the world, it could be found again by the
    // second recall and cost charge.
    world::ProcessFlaggedStrategyBlocks();

    disc.PrimaryRounds = 0;
    world::StrategyBlock* flying = world::AllocateStrategyBlock();
    flying->Kind = static_cast<int32_t>(world::BehaviourKind::ThrownDisc);
    flying->DynPtr = world::AllocateDynamicsBlock(world::DynamicsTemplate::Projectile);
    flying->DynPtr->Position = player->DynPtr->Position;
    RecallDisc();
    EXPECT_EQ(disc.PrimaryRounds, kOne);
    // The charge is the same as after the first recall, so bringing back the flying disc took
    // nothing.
    EXPECT_EQ(GetPlayerStatus().FieldCharge, kFullFieldCharge - kDiscRecallCost);
    EXPECT_NE(flying->Flags & world::kSBDestroyThisFrame, 0u);
}

// A reload tops the magazine up to 99 and keeps the rounds left in it. With 10 loaded and 50 spare
// all 50 go in, making 60. With 200 spare 89 go in, and 200 - 89 = 111 remain. Loaded rounds are
// in 16.16 and the reserve is a plain count, so the reload has to convert between them.
TEST_F(InventoryTest, ReloadingTakesWhatTheReserveHas) {
    Player(0);
    PlayerWeaponSlot& rifle = Slot(0);
    rifle.PrimaryRounds = 10 * kOne;
    rifle.PrimarySpare = 50;
    ReloadMagazine(&rifle);
    EXPECT_EQ(rifle.PrimaryRounds, 60 * kOne);
    EXPECT_EQ(rifle.PrimarySpare, 0);
    rifle.PrimaryRounds = 10 * kOne;
    rifle.PrimarySpare = 200;
    ReloadMagazine(&rifle);
    EXPECT_EQ(rifle.PrimaryRounds, 99 * kOne);
    EXPECT_EQ(rifle.PrimarySpare, 111);
}

}  // namespace
}  // namespace kov::player
