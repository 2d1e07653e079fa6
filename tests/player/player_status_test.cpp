// The player's life: set-up, slot lists across level starts, the level countdown, damage reactions,
// the Vrask's surplus health, the cloak's cost, and the save block.
#include <cstring>

#include "player/player_damage.h"
#include "player/weapon_state.h"
#include "player/weapon_templates.h"
#include "render/vision_modes.h"
#include "shell/core/bytes.h"
#include "shell/core/memory.h"
#include "level/level_environment.h"
#include "tests/player/player_test_support.h"
#include "world/behaviour_kinds.h"
#include "world/module.h"
#include "world/save_stream.h"
#include "world/game_state.h"

namespace kov::player::test {
namespace {

using shell::kFixedOne;

// The tests drive the single shared player status through its life and compare it with the
// strategy block that points to it. A test makes a player, writes fields or requests directly,
// calls one update, damage, save or load function, and reads back both sides. Health, armour,
// charge and timers are 16.16 fixed point, and the updates advance by a thirtieth of a second.
// Damage is taken off the block before the damage reaction is called, and a level start comes
// before a load. The save tests work on raw bytes at fixed offsets, so they change together with
// the block's layout.
class PlayerStatusTest : public PlayerBlockTest {};

// What a start kit of a later weapon builds: a list of muzzle polygon records on every slot.
void GiveEverySlotAList(int records) {
    for (PlayerWeaponSlot& slot : GetPlayerStatus().WeaponSlot) {
        for (int i = 0; i < records; ++i) {
            // Taken from the counted allocator, so the node shows in OutstandingAllocations. The
            // slot owns it from here on, and a level start or DeInitialisePlayer gives it back.
            auto* node = static_cast<MuzzlePolygonNode*>(shell::AllocateMem(sizeof(MuzzlePolygonNode)));
            *node = MuzzlePolygonNode{slot.MuzzleAnim.Polygons, i};
            // Each node goes in front of the old head, so three records end up linked as 2, 1, 0.
            slot.MuzzleAnim.Polygons = node;
        }
    }
}

TEST_F(PlayerStatusTest, SetUpGivesTheRowsHealthAndTheStartState) {
    // Set before the player is made, because the set-up picks the data row from the species and
    // the difficulty; here that is row 21.
    world::GameState().Difficulty = 3;
    world::StrategyBlock* player = MakePlayer(world::kSpeciesVrask);
    EXPECT_EQ(PlayerNPCDataRow(), 21);
    const world::NPCData* row = world::FindNPCData(21);
    ASSERT_NE(row, nullptr);
    // The row holds whole points and the block 16.16, hence the shift.
    EXPECT_EQ(player->Health, row->Health << 16);
    const PlayerStatus& s = GetPlayerStatus();
    EXPECT_EQ(PlayerStatusPtr(), &s);
    // The block has no status of its own: its behaviour data is the one shared status.
    EXPECT_EQ(player->BehaviourData, &s);
    EXPECT_NE(s.StatusFlags & kPlayerAlive, 0u);
    EXPECT_EQ(s.LastHealth, player->Health);
    EXPECT_EQ(s.ReservedFullHealth, 100 * kFixedOne);
    EXPECT_EQ(s.FieldCharge, 30 * kFixedOne);
    EXPECT_EQ(s.MovementFlags, kMovementMayCrouch | kMovementMayRun);
    for (int32_t f : s.SpeedFactor) EXPECT_EQ(f, kFixedOne);
    EXPECT_EQ(s.WeaponFiredMarker[0], -1);
    EXPECT_EQ(s.RequestFlags, kRequestRun);
    EXPECT_EQ(player->DynPtr->GravityMode, world::kGravitySurfaceFollowing);
    EXPECT_EQ(player->DisplayPtr->ObRadius, 1200);
}

TEST_F(PlayerStatusTest, TheReverbIsThatOfTheModuleHoldingThePlayer) {
    // Values that no module here gives, so an unchanged -7 proves that a refused query left its
    // outputs alone.
    int32_t preset = -7;
    float mix = -7.0f;
    EXPECT_FALSE(GetPlayerModuleReverb(preset, mix));  // no player yet
    world::StrategyBlock* player = MakePlayer(world::kSpeciesMarine);
    player->ContainingModule = nullptr;
    EXPECT_FALSE(GetPlayerModuleReverb(preset, mix));
    EXPECT_EQ(preset, -7);
    world::Module hangar;
    hangar.AcousticPreset = 10;
    hangar.Reverb = 0.4f;
    player->ContainingModule = &hangar;
    ASSERT_TRUE(GetPlayerModuleReverb(preset, mix));
    EXPECT_EQ(preset, 10);
    EXPECT_EQ(mix, 0.4f);
    // A module without its own acoustics hands on the device's default mix.
    world::Module corridor;
    player->ContainingModule = &corridor;
    // Preset 0 is still an answer: the call succeeds and the mix of -1 stands for the device's
    // default.
    ASSERT_TRUE(GetPlayerModuleReverb(preset, mix));
    EXPECT_EQ(preset, 0);
    EXPECT_EQ(mix, -1.0f);
    // The modules are locals and die before TearDown runs, so the player must not be left pointing
    // at one.
    player->ContainingModule = nullptr;
}

TEST_F(PlayerStatusTest, WithoutAFreeDynamicsBlockThePlayerIsSetUpAndRunsWithoutOne) {
    // Empties the pool and keeps the blocks taken, so the player made next finds none free.
    while (world::AllocateDynamicsBlock(world::DynamicsTemplate::Player) != nullptr) {
    }
    world::StrategyBlock* player = MakePlayer(world::kSpeciesMarine);
    EXPECT_EQ(player->DynPtr, nullptr);
    EXPECT_TRUE(IsPlayerAlive());
    for (int i = 0; i < 3; ++i) {
        // Held keys send the behaviour through its request handling with a null DynPtr.
        Hold({shell::KeyW, shell::KeySpace, shell::KeyC});
        PlayerBehaviour(player);
        UpdatePlayerStatus();
    }
    world::ResetSaveBuffer();
    SavePlayerBehaviour(player);
    // Its block is written whole all the same, with a zeroed dynamics image.
    ASSERT_GE(world::SaveBufferContents().size(), size_t{kPlayerSaveBlockSize});
    shell::ByteReader r(world::SaveBufferContents());
    // Skips the block's kind word, to reach the size in the second word.
    r.Seek(4);
    EXPECT_EQ(r.I32(), kPlayerSaveBlockSize);
    // The death path must also work without a dynamics block.
    player->Health = 0;
    PlayerIsDamaged(player, nullptr, kFixedOne, nullptr);
    EXPECT_FALSE(IsPlayerAlive());
}

TEST_F(PlayerStatusTest, SlotListsAreFreedAtEveryLevelStartSoTenStartsDoNotGrow) {
    world::StrategyBlock* player = MakePlayer(world::kSpeciesMarine);
    GiveEverySlotAList(3);
    // The baseline already holds one set of lists: 11 slots with 3 records each, 33 allocations.
    const int64_t withOneLevelsLists = shell::OutstandingAllocations();
    for (int level = 0; level < 10; ++level) {
        // The level start has to free the old lists before it clears the slots. Otherwise the
        // count would grow by 33 each time round.
        InitialisePlayer(player, 1);
        GiveEverySlotAList(3);
        EXPECT_EQ(shell::OutstandingAllocations(), withOneLevelsLists) << level;
    }
    DeInitialisePlayer();
    EXPECT_EQ(shell::OutstandingAllocations(), withOneLevelsLists - 33);
    // The heads must be null as well, or the next start would walk nodes already freed.
    for (const PlayerWeaponSlot& slot : GetPlayerStatus().WeaponSlot) EXPECT_EQ(slot.MuzzleAnim.Polygons, nullptr);
}

TEST_F(PlayerStatusTest, AnExpiredCountdownKillsOnceNotEveryRespawnedPlayer) {
    world::StrategyBlock* player = MakePlayer(world::kSpeciesMarine);
    StartLevelCountdown(1);
    StartLevelCountdown(100);  // running: no change
    EXPECT_EQ(world::GameState().LevelCountdown, kFixedOne);
    // A thirtieth of 65536 rounds down to 2184, so 29 frames leave 2200 and 30 still leave 16.
    // That is why two more updates follow, the second one reaching 0.
    for (int i = 0; i < 29; ++i) UpdatePlayerStatus();
    EXPECT_TRUE(IsPlayerAlive());
    UpdatePlayerStatus();
    UpdatePlayerStatus();
    EXPECT_EQ(world::GameState().LevelCountdown, 0);
    EXPECT_FALSE(IsPlayerAlive());
    EXPECT_EQ(player->Health, 0);
    EXPECT_EQ(DeathFadeLevel(), kFixedOne);
    // Respawned, the player is not hurt by the same countdown again.
    RespawnPlayer(player);
    const int32_t health = player->Health;
    ASSERT_GT(health, 0);
    // A countdown at 0 counts as spent, so a further second of updates must not kill again.
    for (int i = 0; i < 30; ++i) UpdatePlayerStatus();
    EXPECT_TRUE(IsPlayerAlive());
    EXPECT_EQ(player->Health, health);
}

TEST_F(PlayerStatusTest, ArmourOnlyLossLeavesTheWorstHitWhileHealthLossRaisesIt) {
    world::StrategyBlock* player = MakePlayer(world::kSpeciesMarine);
    const world::NPCData* row = world::FindNPCData(PlayerNPCDataRow());
    ASSERT_NE(row, nullptr);
    // The loss is written by hand since PlayerIsDamaged does not subtract it: it reacts to what is
    // already gone and returns the health left.
    player->Armour -= 5 * kFixedOne;
    EXPECT_EQ(PlayerIsDamaged(player, nullptr, kFixedOne, nullptr), player->Health);
    EXPECT_EQ(WorstHitPercent(), 0);
    EXPECT_EQ(GetPlayerStatus().LastArmour, player->Armour);
    // Whole points shifted by 14 in place of 16 are a quarter of the full 16.16 health, which
    // gives the worst hit of 25 percent.
    player->Health -= row->Health << 14;  // a quarter
    PlayerIsDamaged(player, nullptr, kFixedOne, nullptr);
    EXPECT_EQ(WorstHitPercent(), 25 * kFixedOne);
    player->Health -= 1 << 16;  // a smaller hit keeps the worst
    PlayerIsDamaged(player, nullptr, kFixedOne, nullptr);
    EXPECT_EQ(WorstHitPercent(), 25 * kFixedOne);
    EXPECT_TRUE(IsPlayerAlive());
    player->Health = 0;
    PlayerIsDamaged(player, nullptr, kFixedOne, nullptr);
    EXPECT_FALSE(IsPlayerAlive());
}

TEST_F(PlayerStatusTest, AHealedVraskLosesOnePointASecondDownToItsMaximum) {
    world::StrategyBlock* player = MakePlayer(world::kSpeciesVrask);
    // The health given at set-up is the maximum to which the surplus drains.
    const int32_t most = player->Health;
    player->Health = most + 2 * kFixedOne;
    for (int i = 0; i < 30; ++i) UpdatePlayerStatus();
    // Thirty frames of 2184 take 65520, which is 16 short of a whole point, so an exact comparison
    // would fail.
    EXPECT_NEAR(player->Health, most + kFixedOne, 30);
    // Twice the time the remaining point needs, to show that the drain stops at the maximum and
    // does not run on below it.
    for (int i = 0; i < 60; ++i) UpdatePlayerStatus();
    EXPECT_EQ(player->Health, most);
    EXPECT_EQ(GetPlayerStatus().LastHealth, most);
}

TEST_F(PlayerStatusTest, TheMedkitsFireKeepsSpawnProtectionAndOtherWeaponsEndIt) {
    MakePlayer(world::kSpeciesZharkrin);
    PlayerStatus& s = GetPlayerStatus();
    struct Row {
        int32_t weapon;
        uint32_t fire;
        bool kept;
    };
    // The last row shows that the secondary request does not end the protection with every weapon
    // but the medkit: it does with 11 and not with 12.
    const Row rows[] = {{kWeaponMedkit, kRequestPrimaryFire, true}, {kWeaponMedkit, kRequestSecondaryFire, true},
                        {11, kRequestPrimaryFire, false},           {11, kRequestSecondaryFire, false},
                        {12, kRequestSecondaryFire, true}};
    for (const Row& row : rows) {
        s.WeaponSlot[0].WeaponId = row.weapon;
        s.CurrentSlot = 0;
        // Five seconds, so that the one frame's countdown cannot reach 0 and only the fire request
        // can end the protection.
        s.SpawnProtectionTimer = 5 * kFixedOne;
        s.RequestFlags = row.fire;
        UpdatePlayerStatus();
        EXPECT_EQ(s.SpawnProtectionTimer > 0, row.kept) << row.weapon << " " << row.fire;
    }
}

TEST_F(PlayerStatusTest, CloakingNeedsMoreThanFiveOfChargeAndCostsTwo) {
    MakePlayer(world::kSpeciesZharkrin);
    PlayerStatus& s = GetPlayerStatus();
    // Exactly five is refused: the charge must be above it.
    s.FieldCharge = 5 * kFixedOne;
    s.RequestFlags = kRequestSpeciesKey;
    UpdateZharkrinCloak();
    EXPECT_EQ(s.SpeciesFlags & kSpeciesCloaked, 0u);
    s.RequestFlags = 0;
    UpdateZharkrinCloak();  // released: the latch opens
    // Written afresh so that the sum below starts from a known charge, whatever the two updates
    // before did to it. 656 of 65536 is about 0.01.
    s.FieldCharge = 5 * kFixedOne + 656;  // 5.01
    const int32_t recharge = shell::MultiplyFixed(kFrameTime, 9000);
    const int32_t drain = shell::MultiplyFixed(kFrameTime, 12000);
    s.RequestFlags = kRequestSpeciesKey;
    UpdateZharkrinCloak();
    EXPECT_NE(s.SpeciesFlags & kSpeciesCloaked, 0u);
    // The frame that cloaks takes the price of 2, the first drain and the usual recharge together.
    // Drain and recharge are worked out apart because each is rounded by itself.
    EXPECT_EQ(s.FieldCharge, 5 * kFixedOne + 656 - 2 * kFixedOne - drain + recharge);
}

TEST_F(PlayerStatusTest, HowNoticeableAVraskPlayerIsByLightDistanceAndCrouch) {
    world::StrategyBlock* player = MakePlayer(world::kSpeciesVrask);
    world::StrategyBlock* npc = world::AllocateStrategyBlock();
    npc->DynPtr = world::AllocateDynamicsBlock(world::DynamicsTemplate::NPC);
    // Both positions are set so that the player has not moved since the last frame.
    player->DynPtr->Position = player->DynPtr->PrevPosition = {0, 0, 0};
    // Without light the range is 1000 standing: near the player is seen, farther not.
    npc->DynPtr->Position = {800, 0, 0};
    EXPECT_EQ(IsVraskPlayerNoticeable(0, npc), 1);
    npc->DynPtr->Position = {1200, 0, 0};
    EXPECT_EQ(IsVraskPlayerNoticeable(0, npc), 0);
    // Any other species is always seen.
    world::GameState().Species = world::kSpeciesMarine;
    // The NPC is still at 1200, where the Vrask went unnoticed, so the species alone changes the
    // answer.
    EXPECT_EQ(IsVraskPlayerNoticeable(0, npc), 1);
}

// ---- The save block ----

std::vector<uint8_t> SavedPlayerBlock(world::StrategyBlock* player) {
    // Emptied first so that the player's block starts at byte 0 of the buffer.
    world::ResetSaveBuffer();
    SavePlayerBehaviour(player);
    const std::span<const uint8_t> all = world::SaveBufferContents();
    // Copied out, as the span only views the save buffer, which the next save resets.
    return std::vector<uint8_t>(all.begin(), all.begin() + kPlayerSaveBlockSize);
}

void PutWord(std::vector<uint8_t>& block, size_t offset, int32_t value) {
    // Copied bytewise, so the offset needs no alignment. The caller keeps the four bytes inside
    // the block.
    std::memcpy(block.data() + offset, &value, 4);
}

TEST_F(PlayerStatusTest, TheSaveBlockIsLaidOutAndReadBack) {
    world::StrategyBlock* player = MakePlayer(world::kSpeciesMarine);
    PlayerStatus& s = GetPlayerStatus();
    s.WeaponSlot[3].WeaponId = 7;
    s.WeaponSlot[3].PrimaryRounds = 50 * kFixedOne;
    s.WeaponSlot[3].SlotFlags = 0x7;  // only bits 0-1 are kept
    s.CurrentSlot = 3;
    s.Crouched = 1;
    s.ViewPitch = 3500;
    s.ForwardSpeed = 7500;
    s.CollectibleCount = 4;
    // Bit 12 is set to show that the save drops it: the word read at 1564 has just the alive and
    // jetpack bits.
    s.StatusFlags |= kPlayerJetpackFitted | (1u << 12);
    player->DynPtr->Position = {1234, -56, 7890};
    player->Health = 77 * kFixedOne;
    WeaponWide().Shotgun = {0, 1, 0, 1, 2};  // the narrow mode, reloading with the key pressed
    const std::vector<uint8_t> block = SavedPlayerBlock(player);
    shell::ByteReader r(block);
    EXPECT_EQ(r.I32(), world::kSaveBlockStrategyBlock);
    EXPECT_EQ(r.I32(), kPlayerSaveBlockSize);
    EXPECT_EQ(r.I32(), 1);
    // Slot records start at byte 20 and take 136 bytes each, so slot 3 is at 428. Eleven of them
    // end at 1516, where the current slot is stored.
    r.Seek(20 + 3 * 136);
    EXPECT_EQ(r.I32(), 7);
    r.Seek(20 + 3 * 136 + 132);
    EXPECT_EQ(r.I32(), 0x3);
    r.Seek(1516);
    EXPECT_EQ(r.I32(), 3);
    r.Seek(1540);
    EXPECT_EQ(r.I32(), 1);
    r.Seek(1556);
    EXPECT_EQ(r.I32(), 3500);
    r.Seek(1564);
    EXPECT_EQ(r.U32(), (kPlayerAlive | kPlayerJetpackFitted));
    r.Seek(2064);
    EXPECT_EQ(r.I32(), 77 * kFixedOne);
    r.Seek(2080);
    // The five shotgun words come in the order they were set, followed by two zero words.
    for (int32_t word : {0, 1, 0, 1, 2, 0, 0}) EXPECT_EQ(r.I32(), word);

    // A fresh level start, then the load: the saved state is back.
    InitialisePlayer(player, 1);
    // Proves that the start wiped the slot choice, so the 3 found after the load can only come
    // from the block.
    EXPECT_EQ(GetPlayerStatus().CurrentSlot, 0);
    WeaponWide().Shotgun = {};
    LoadPlayerBehaviour(block);
    EXPECT_EQ(WeaponWide().Shotgun.Mode, 0);
    EXPECT_EQ(WeaponWide().Shotgun.MovementLimit, 1);
    EXPECT_EQ(WeaponWide().Shotgun.ReloadInterrupt, 2);
    // The load fills the shared status in place, so the reference taken at the top still sees the
    // result.
    EXPECT_EQ(s.CurrentSlot, 3);
    EXPECT_EQ(s.WeaponSlot[3].WeaponId, 7);
    EXPECT_EQ(s.WeaponSlot[3].PrimaryRounds, 50 * kFixedOne);
    EXPECT_EQ(s.WeaponSlot[3].SlotFlags, 0x3);
    EXPECT_EQ(s.Crouched, 1);
    EXPECT_EQ(s.ViewPitch, 3500);
    EXPECT_EQ(s.ForwardSpeed, 7500);
    EXPECT_EQ(s.CollectibleCount, 4);
    EXPECT_EQ(player->DynPtr->Position, (shell::Vector3{1234, -56, 7890}));
    // The display block has its own copy of the position, and the load must set both.
    EXPECT_EQ(player->DisplayPtr->ObWorld, (shell::Vector3{1234, -56, 7890}));
    EXPECT_EQ(player->Health, 77 * kFixedOne);
}

TEST_F(PlayerStatusTest, ABadSaveBlockIsRefusedAndTheLevelStartStateKept) {
    world::StrategyBlock* player = MakePlayer(world::kSpeciesMarine);
    // The slot and position differ from those of a level start, so a refused load that had written
    // either would show below.
    GetPlayerStatus().CurrentSlot = 2;
    player->DynPtr->Position = {500, 0, 500};
    const std::vector<uint8_t> good = SavedPlayerBlock(player);
    struct Row {
        const char* name;
        size_t offset;
        int32_t value;
    };
    // Each row spoils one word of a good block. The slot values test both ends, as 11 is one past
    // the last slot and -1 is below the first, and an orientation entry of 9.0 cannot occur in a
    // rotation.
    const Row rows[] = {
        {"size", 4, 2100},
        {"current slot", 1516, 11},
        {"pending slot", 1520, 13},
        {"previous slot", 1524, -1},
        {"weapon id", 20 + 5 * 136, 25},
        {"vision mode", 1688, 6},
        {"crouched", 1540, 2},
        {"collision type", 1732 + 200, 9},
        {"orientation", 1732 + 12, 9 * kFixedOne},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<uint8_t> bad = good;
        PutWord(bad, row.offset, row.value);
        EXPECT_NE(CheckPlayerSaveBlock(bad), nullptr);
        // Started anew before each load, as a refusal must leave just this state: slot 0 at the
        // start position, not the saved slot 2.
        InitialisePlayer(player, 1);
        LoadPlayerBehaviour(bad);
        EXPECT_EQ(GetPlayerStatus().CurrentSlot, 0);
        EXPECT_EQ(player->DynPtr->Position, level::PlayerStartPosition());
    }
    // A block cut short is refused too, never read past its end.
    std::vector<uint8_t> cut(good.begin(), good.begin() + 1000);
    // The header still gives the full size, so the check has to go by the bytes it was really
    // handed.
    EXPECT_NE(CheckPlayerSaveBlock(cut), nullptr);
    // Null means accepted. The untouched block passes, so the refusals above come from the changed
    // words.
    EXPECT_EQ(CheckPlayerSaveBlock(good), nullptr);
}

}  // namespace
}  // namespace kov::player::test
