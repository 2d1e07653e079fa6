// Damage against blocks and sections: the passes of a multiplier, armour and resistances, hit locations, the
// friendly-fire table, area fall-off, pushes and the walk over blocks that hooks change.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <set>
#include <string>

#include "net/net_messages.h"
#include "net/net_services.h"
#include "net/net_damage_services.h"
#include "net/net_ghosts.h"
#include "npc/ai_support_services.h"
#include "npc/npc_damage_services.h"
#include "npc/npc_test_seam.h"
#include "net/net_services.h"
#include "objects/corpses.h"
#include "objects/debris.h"
#include "objects/explosions.h"
#include "objects/inanimate_objects.h"
#include "objects/particles.h"
#include "player/hit_location.h"
#include "player/player_damage.h"
#include "player/player_services.h"
#include "player/player_test_seam.h"
#include "render/decals.h"
#include "shell/core/call_log.h"
#include "shell/core/memory.h"
#include "tests/world/dynamics_test_support.h"
#include "world/display_block.h"
#include "world/hmodel.h"
#include "world/line_of_sight.h"
#include "world/game_state.h"

namespace kov::player {
namespace {

// Converts to 16.16 fixed point, the format of health, armour and multipliers here: F(62.5) is
// 4096000. The cast drops anything below 1/65536, so exact comparisons are sound for expected
// values whose fractions are sums of powers of two, as 9.21875 is.
constexpr int32_t F(double v) {
    return static_cast<int32_t>(v * 65536.0);
}

// Amounts are whole points, not 16.16, and go in as written. The fields not set here keep their
// defaults, so a test that needs DamageFlags must set them on the returned profile.
DamageProfile Profile(int16_t a1, int16_t a2, int16_t a3, int16_t a4, int16_t a5, int16_t a6) {
    DamageProfile p;
    p.Amount1 = a1;
    p.Amount2 = a2;
    p.Amount3 = a3;
    p.Amount4 = a4;
    p.Amount5 = a5;
    p.Amount6 = a6;
    p.ProfileId = 99;
    return p;
}

// Sets the global difficulty for one scope and puts the former value back on exit, even when an
// ASSERT leaves the test early. The member initialiser of saved runs before the constructor body,
// so it reads the old value before the body overwrites it.
struct DifficultyScope {
    int32_t saved = world::GameState().Difficulty;
    explicit DifficultyScope(int32_t d) { world::GameState().Difficulty = d; }
    ~DifficultyScope() { world::GameState().Difficulty = saved; }
};

// Checks exact losses, so each row can be worked by hand. For Amount2 a whole pass takes a quarter
// of the amount plus whatever exceeds the armour: 30 against armour 100 costs 7.5 health, and
// against none 7.5 + 30 = 37.5. The armour wears by an eighth, 30 / 8 = 3.75, which turns 100 into
// 96.25.
TEST(ApplyDamageProfile, AmountsArmourAndResistances) {
    struct Row {
        const char* name;
        DamageProfile profile;
        // Bits 0x40 and 0x20 have to be read together: 0x40 alone doubles fire while 0x60 quarters
        // it. Fire 25 then costs 50 or 6.25 health, and an eighth of that in armour, 6.25 or
        // 0.78125.
        uint32_t resistance;
        int32_t difficulty;
        int32_t health, armour;  // before, 16.16
        // The fraction makes a pass of its own, and it comes first. With 2.5 against armour 10 the
        // half pass costs 0.5 * (7.5 + 30 - 10) = 13.75 health and leaves armour 8.125. The next
        // whole pass costs 7.5 + 30 - 8.125 = 29.375. Running the whole passes first would give
        // other totals.
        int32_t multiplier;
        int32_t healthAfter, armourAfter;
    } rows[] = {
        {"Amount2 30 against no armour: 30 / 4 + 30", Profile(0, 30, 0, 0, 0, 0), 0, 1, F(100), 0, F(1),
         F(62.5), 0},
        {"Amount2 30 against armour 100", Profile(0, 30, 0, 0, 0, 0), 0, 1, F(100), F(100), F(1), F(92.5),
         F(96.25)},
        {"perfect armour is never worn", Profile(0, 30, 0, 0, 0, 0), 0x08, 1, F(100), F(100), F(1), F(92.5),
         F(100)},
        {"Amount6 with perfect armour does nothing", Profile(0, 0, 0, 0, 0, 10), 0x08, 3, F(100), 0, F(1),
         F(100), 0},
        {"Amount6 hard: all of it on armour, the rest on health", Profile(0, 0, 0, 0, 0, 10), 0, 2, F(100),
         F(4), F(1), F(94), 0},
        {"Amount6 easy: half on armour, health past twice the armour", Profile(0, 0, 0, 0, 0, 10), 0, 0,
         F(100), F(4), F(1), F(98), 0},
        {"Amount6 immune", Profile(0, 0, 0, 0, 0, 10), 0x01, 2, F(100), F(4), F(1), F(100), F(4)},
        {"fire", Profile(0, 0, 0, 25, 0, 0), 0, 1, F(100), F(10), F(1), F(75), F(6.875)},
        {"fire immune", Profile(0, 0, 0, 25, 0, 0), 0x02, 1, F(100), F(10), F(1), F(100), F(10)},
        {"fire doubled", Profile(0, 0, 0, 25, 0, 0), 0x40, 1, F(100), F(10), F(1), F(50), F(3.75)},
        {"fire quartered", Profile(0, 0, 0, 25, 0, 0), 0x60, 1, F(100), F(10), F(1), F(93.75), F(9.21875)},
        {"Amount5", Profile(0, 0, 0, 0, 20, 0), 0, 1, F(100), F(10), F(1), F(80), F(10)},
        {"Amount5 fourfold", Profile(0, 0, 0, 0, 20, 0), 0x10, 1, F(100), F(10), F(1), F(20), F(10)},
        {"Amount5 immune", Profile(0, 0, 0, 0, 20, 0), 0x04, 1, F(100), F(10), F(1), F(100), F(10)},
        {"indestructible", Profile(50, 50, 50, 50, 50, 50), 0x80, 3, F(100), F(10), F(3), F(100), F(10)},
        {"never below zero", Profile(0, 0, 500, 0, 0, 0), 0, 1, F(10), F(1), F(1), 0, 0},
        {"a multiplier of 0 changes nothing", Profile(10, 10, 10, 10, 10, 10), 0, 1, F(100), F(10), 0, F(100),
         F(10)},
        // Half a hit against armour 10, then two whole hits, each against what the last pass left:
        // 13.75 + 29.375 + 33.125 health; 1.875 + 3.75 + 3.75 armour.
        {"2.5: half a hit, then two whole hits", Profile(0, 30, 0, 0, 0, 0), 0, 1, F(1000), F(10), F(2.5),
         F(923.75), F(0.625)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        DifficultyScope difficulty(r.difficulty);
        // A new block for each row, since ApplyDamageProfile writes the losses into the block it
        // is given and they would carry over to the next row.
        world::DamageBlock d;
        d.Health = r.health;
        d.Armour = r.armour;
        d.ResistanceFlags = r.resistance;
        ApplyDamageProfile(&d, &r.profile, r.multiplier);
        EXPECT_EQ(d.Health, r.healthAfter);
        EXPECT_EQ(d.Armour, r.armourAfter);
    }
}

// The answer depends on three things: the player's species, the game type and the profile's id.
// The same pair can differ by game type: id 5 against a Zharkrin is refused in type 4 and allowed
// in type 1.
TEST(IsDamageAllowedByTeam, CooperativePlaySparesBothSpecies) {
    struct Row {
        int32_t species, gameType, profileId, allowed;
    } rows[] = {
        // Game type 4: marines and Zharkrin are spared each other's weapons as well as their own.
        {world::kSpeciesZharkrin, 4, 5, 0},
        {world::kSpeciesMarine, 4, 17, 0},
        {world::kSpeciesMarine, 4, 5, 0},
        {world::kSpeciesZharkrin, 4, 17, 0},
        {world::kSpeciesVrask, 4, 5, 1},
        {world::kSpeciesMarine, 4, 19, 1},
        // Game type 1: only the player's own species' weapons are refused.
        {world::kSpeciesZharkrin, 1, 5, 1},
        {world::kSpeciesMarine, 1, 17, 1},
        {world::kSpeciesMarine, 1, 5, 0},
        {world::kSpeciesZharkrin, 1, 48, 0},
        {world::kSpeciesVrask, 1, 58, 0},
        {world::kSpeciesVrask, 1, 17, 1},
        {world::kSpeciesMarine, 1, 64, 0},
        {world::kSpeciesMarine, 1, 65, 1},
    };
    // Species and game settings are globals that later tests read as well. EXPECT does not leave
    // the test on a failure, so the restore after the loop is still reached; an ASSERT inside the
    // loop would skip it.
    const int32_t species = world::GameState().Species;
    for (const Row& r : rows) {
        world::GameState().Species = r.species;
        net::GetNetGameSettings().gameType = r.gameType;
        DamageProfile p;
        p.ProfileId = r.profileId;
        EXPECT_EQ(IsDamageAllowedByTeam(&p), r.allowed)
            << "species " << r.species << " type " << r.gameType << " profile " << r.profileId;
    }
    world::GameState().Species = species;
    net::GetNetGameSettings() = net::NetGameSettings{};
}

// Gives each test an empty room with clean particles. The tests also write to globals outside the
// scene, such as the network mode and the friendly-fire switch, so TearDown puts those back and a
// later test does not start in a network game.
class DamageSceneTest : public world::test::DynamicsSceneTest {
protected:
    void SetUp() override {
        // The base scene is set up before the room is built in it, and TearDown goes the other
        // way: the room is cleared while the base scene still stands.
        DynamicsSceneTest::SetUp();
        objects::ResetParticleSystem();
        BuildRoom({});
    }
    void TearDown() override {
        ClearRoom();
        DynamicsSceneTest::TearDown();
        ResetPlayerDamage();
        net::SetFriendlyFireOff(false);
        world::GameState().NetworkMode = world::kNetworkModeSinglePlayer;
    }
    // Makes a kind 39 block with 100 health at the given place. The impulse is zeroed so that any
    // value found there afterwards comes from the damage under test. A mass of 0 makes the block
    // immovable for the push tests.
    world::StrategyBlock* Crate(const shell::Vector3& at, int32_t mass = 100) {
        world::StrategyBlock* b = AddMover(39, 2, at);
        b->Health = F(100);
        b->DynPtr->Mass = mass;
        b->DynPtr->LinImpulse = {};
        return b;
    }
};

// The multiplier is 1 - distance / radius: at 200 of 800 it is 0.75, so Amount5 40 takes 30 and
// leaves 70. Both ends are left out: a block exactly at the radius gets no call, and neither does
// one exactly at the centre.
TEST_F(DamageSceneTest, AreaDamageFallsOffToNothingAtTheRadius) {
    const shell::Vector3 centre{0, -5000, 0};
    const DamageProfile p =
        Profile(0, 0, 0, 0, 40, 0);  // Amount5 only: health loss is the multiplier's share
    struct Row {
        int32_t distance;
        int32_t multiplier;  // -1: not reached
    } rows[] = {{400, F(0.5)}, {200, F(0.75)}, {800, -1}, {0, -1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.distance);
        world::StrategyBlock* b = Crate({centre.x + r.distance, centre.y, centre.z});
        // Taking the recorded calls also empties the record, so what is read after the blast
        // belongs to this row alone.
        TakeDamageCalls();
        CauseAreaDamage(nullptr, centre, 800, &p, false);
        const std::vector<DamageCall> calls = TakeDamageCalls();
        if (r.multiplier < 0) {
            EXPECT_TRUE(calls.empty());
            EXPECT_EQ(b->Health, F(100));
        } else {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].multiplier, r.multiplier);
            // The amount is a whole number and the multiplier 16.16, so a plain product is already
            // 16.16: 40 * 49152 is F(30).
            EXPECT_EQ(b->Health, F(100) - 40 * r.multiplier);
        }
        // The crate must go before the next row, or the next blast would reach two blocks and the
        // count of one call would fail.
        world::DeallocateStrategyBlock(b);
    }
}

// Covers the cases in which a push or spin could not be worked out: no mass, no lever arm and no
// radius. The heavy block is the counter-check, showing that the same blast does push and spin
// where it can.
TEST_F(DamageSceneTest, AMasslessBlockIsDamagedButNeitherPushedNorSpun) {
    const shell::Vector3 centre{0, -5000, 0};
    const DamageProfile* rocket = GetDamageProfileAt(5, 1);
    world::StrategyBlock* heavy = Crate({300, -5000, 100});
    world::StrategyBlock* massless = Crate({-300, -5000, 100}, 0);
    CauseAreaDamage(nullptr, centre, 900, rocket, false);
    EXPECT_LT(massless->Health, F(100));
    EXPECT_EQ(massless->DynPtr->LinImpulse, (shell::Vector3{}));
    // Reserved[0] to Reserved[2] receive the spin. Joining them with OR gives 0 just when all
    // three are 0, whatever their signs, so opposite spins cannot cancel out as they would in a
    // sum.
    EXPECT_EQ(massless->DynPtr->Reserved[0] | massless->DynPtr->Reserved[1] | massless->DynPtr->Reserved[2],
              0);
    // The heavy block stands on the positive x side of the centre, so a push away from the blast
    // must have a positive x.
    EXPECT_GT(heavy->DynPtr->LinImpulse.x, 0);
    EXPECT_NE(heavy->DynPtr->Reserved[0] | heavy->DynPtr->Reserved[1] | heavy->DynPtr->Reserved[2], 0);

    // A direct hit on the same block, and one at the block's own position (no lever arm).
    massless->Health = F(100);
    HandleWeaponImpact({-300, -5000, 100}, massless, 1, {65536, 0, 0}, F(1), nullptr);
    EXPECT_EQ(massless->DynPtr->LinImpulse, (shell::Vector3{}));
    // The blast has already left an impulse and a spin on this block. Both are cleared, or the
    // checks below would read the blast's values instead of the hit's.
    heavy->DynPtr->LinImpulse = {};
    heavy->DynPtr->Reserved[0] = heavy->DynPtr->Reserved[1] = heavy->DynPtr->Reserved[2] = 0;
    HandleWeaponImpact(heavy->DynPtr->Position, heavy, 1, {65536, 0, 0}, F(1), nullptr);
    EXPECT_GT(heavy->DynPtr->LinImpulse.x, 0);
    EXPECT_EQ(heavy->DynPtr->Reserved[0] | heavy->DynPtr->Reserved[1] | heavy->DynPtr->Reserved[2], 0);
    // A shape of radius 0 gets the push and no spin.
    heavy->DynPtr->LinImpulse = {};
    heavy->DisplayPtr->ObRadius = 0;
    // The hit point lies 500 units from the block along y, across the direction of the shot. That
    // is a real lever arm, so the zero radius is what has to keep the spin at 0.
    HandleWeaponImpact({300, -5500, 100}, heavy, 1, {65536, 0, 0}, F(1), nullptr);
    EXPECT_GT(heavy->DynPtr->LinImpulse.x, 0);
    EXPECT_EQ(heavy->DynPtr->Reserved[0] | heavy->DynPtr->Reserved[1] | heavy->DynPtr->Reserved[2], 0);
}

// A hook that frees the block listed before the struck one and takes a new block, which reuses the
// freed slot under another name.
world::StrategyBlock* gVictim = nullptr;
world::StrategyBlock* gReplacement = nullptr;
void FreeingHook(world::StrategyBlock*, const DamageProfile*, int32_t, int32_t, world::HModelSection*,
                 const shell::Vector3*, world::DisplayBlock*) {
    // Makes the hook act once. The victim is cleared right after it is freed, so a second call
    // returns here instead of freeing the same block twice.
    if (gVictim == nullptr) return;
    world::DeallocateStrategyBlock(gVictim);
    gVictim = nullptr;
    gReplacement = world::AllocateStrategyBlock();
    if (gReplacement != nullptr) {
        // Where the freed block stood, with all a blast needs to reach it.
        world::AssignNewSBName(gReplacement);
        gReplacement->Kind = 39;
        gReplacement->Health = F(100);
        gReplacement->DynPtr = world::AllocateDynamicsBlock(2);
        gReplacement->DisplayPtr = world::AllocateDisplayBlock();
        gReplacement->DisplayPtr->SBptr = gReplacement;
        world::test::TestWorld::MoveActor(gReplacement, {300, -5000, 0});
    }
}

// The walk over blocks must survive a hook that changes the list under it. The second crate is
// struck first, its hook frees the first crate and puts a new block in the same place, and the
// blast must then strike neither of those.
TEST_F(DamageSceneTest, AreaDamageSkipsBlocksAHookFreedAndTheBlocksMadeInTheirPlace) {
    const shell::Vector3 centre{0, -5000, 0};
    world::StrategyBlock* first = Crate({300, -5000, 0});
    world::StrategyBlock* second = Crate({-300, -5000, 0});
    // The hook is replaced for kind 41 only, so this block alone triggers the swap; the first
    // crate keeps kind 39 and would take damage without calling FreeingHook.
    second->Kind = 41;  // listed last, struck first
    gVictim = first;
    ReplaceDamageHookForTest(41, FreeingHook);
    const DamageProfile p = Profile(0, 0, 0, 0, 10, 0);
    TakeDamageCalls();
    CauseAreaDamage(nullptr, centre, 900, &p, true);
    const std::vector<DamageCall> calls = TakeDamageCalls();
    ASSERT_EQ(calls.size(), 1u);
    // Only the block that was not freed may be compared by address here. The full health checked
    // below shows that the new block, well inside the radius of 900, was not hurt by a blast that
    // began before it existed.
    EXPECT_EQ(calls[0].block, second);
    ASSERT_NE(gReplacement, nullptr);
    EXPECT_EQ(gReplacement->Health, F(100));
    gReplacement = nullptr;
}

// One profile is used for all rows, so the differences come from the target. Kinds 66 and 7 take
// nothing from it, kind 1 takes nothing while the protection timer runs and is hurt once it is 0,
// and kind 9 is hurt.
TEST_F(DamageSceneTest, ImmunitiesAndProtectionComeBeforeAnyLoss) {
    world::StrategyBlock* b = Crate({0, -5000, 0});
    const DamageProfile shoulderCannon = *GetDamageProfileAt(17, 1);
    struct Row {
        int32_t kind;
        int32_t protection;
        bool damaged;
    } rows[] = {{66, 0, false}, {7, 0, false}, {1, F(2), false}, {1, 0, true}, {9, 0, true}};
    shell::EnableServiceCallLog(true);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        b->Kind = r.kind;
        b->Health = F(1000);
        GetPlayerStatus().SpawnProtectionTimer = r.protection;
        CauseDamageToObject(b, &shoulderCannon, F(1), nullptr);
        EXPECT_EQ(b->Health < F(1000), r.damaged);
    }
    GetPlayerStatus().SpawnProtectionTimer = 0;
    // A multiplier of 0 takes nothing but the hook still runs.
    shell::TakeServiceCalls();
    b->Kind = 9;
    b->Health = F(1000);
    CauseDamageToObject(b, &shoulderCannon, 0, nullptr);
    EXPECT_EQ(b->Health, F(1000));
    const std::vector<std::string> log = shell::TakeServiceCalls();
    EXPECT_NE(std::find(log.begin(), log.end(), "MarineIsDamaged"), log.end());
    shell::EnableServiceCallLog(false);
}

// The switch alone does not stop damage; the team rule still decides. For a Zharkrin player this
// profile is refused in game type 4 and lets damage through in type 1, the same answers as in the
// table test of the rule.
TEST_F(DamageSceneTest, FriendlyFireOffDropsOnlyWhatTheTeamRuleRefuses) {
    world::StrategyBlock* b = Crate({0, -5000, 0});
    b->Kind = 1;
    world::GameState().NetworkMode = world::kNetworkModeHost;
    net::SetFriendlyFireOff(true);
    const int32_t species = world::GameState().Species;
    world::GameState().Species = world::kSpeciesZharkrin;
    const DamageProfile* rocket = GetDamageProfileAt(5, 1);
    for (int32_t type : {4, 1}) {
        net::GetNetGameSettings().gameType = type;
        b->Health = F(1000);
        CauseDamageToObject(b, rocket, F(1), nullptr);
        EXPECT_EQ(b->Health < F(1000), type == 1) << type;
    }
    world::GameState().Species = species;
}

// No block stands in the room, so the effects counted here follow from the profile alone. The
// times are 16.16 seconds: 0x8000 is half a second and 0xFFFF just under one. The last row checks
// a profile that makes none of the three effects.
TEST_F(DamageSceneTest, ExplosionsFollowTheProfilesKind) {
    // Spheres: small ones live half a second, large ones a second; type 6 does not collide. The blast
    // flash is one kind-33 flash, the fireball burst 100 kind-18 fireballs.
    struct Row {
        int32_t ammo;
        int32_t spheres, timeLeft, collides, flashes, fireballs;
    } rows[] = {{8, 1, 0x8000, 1, 0, 0}, {5, 1, 0xFFFF, 1, 0, 0}, {15, 0, 0, 0, 1, 0},
                {54, 0, 0, 0, 0, 100},   {60, 1, 0x8000, 0, 0, 0}, {4, 0, 0, 0, 0, 0}};
    for (const Row& r : rows) {
        // Spheres and particles of the row before would still be counted, so each row starts from
        // none.
        objects::ResetParticleSystem();
        CauseAreaDamage(nullptr, {0, -5000, 0}, 1000, GetDamageProfileAt(r.ammo, 1), false);
        // An ASSERT, because record 0 is read next and holds nothing meaningful when no sphere was
        // made.
        ASSERT_EQ(objects::NumExplosionRecordsInUse(), r.spheres) << r.ammo;
        if (r.spheres > 0) {
            EXPECT_EQ(objects::ExplosionRecordAt(0).TimeLeft, r.timeLeft) << r.ammo;
            EXPECT_EQ(objects::ExplosionRecordAt(0).Collides, r.collides) << r.ammo;
        }
        int32_t flashes = 0, fireballs = 0;
        for (const objects::Particle& p : objects::ActiveParticles()) {
            flashes += p.ParticleID == 33;
            fireballs += p.ParticleID == 18;
        }
        EXPECT_EQ(flashes, r.flashes) << r.ammo;
        EXPECT_EQ(fireballs, r.fireballs) << r.ammo;
    }
}

// What decides depends on the kind. For a marine it is the NPC state, for a ghost (40) the third
// word of its record and for a corpse (57) the second: a corpse with 5 there counts and one with 0
// does not. A crate does not count at all.
TEST_F(DamageSceneTest, StatisticsCountHitsOnLiveTargetsGhostsAndFreshCorpses) {
    world::StrategyBlock* b = Crate({0, -5000, 0});
    int32_t words[3] = {0, 0, 0};
    b->BehaviourData = words;
    // A marine's state 7 is dying.
    struct Row {
        int32_t kind, word1, word2, state;
        int32_t counts;
    } rows[] = {{9, 0, 0, 0, 1},  {9, 0, 0, 7, 0},  {40, 0, 1, 0, 1}, {40, 0, 12, 0, 0},
                {57, 5, 0, 0, 1}, {57, 0, 0, 0, 0}, {39, 0, 0, 0, 0}};
    for (const Row& r : rows) {
        b->Kind = r.kind;
        words[1] = r.word1;
        words[2] = r.word2;
        b->Health = F(10);
        npc::SetNPCRecordForTesting(b, {.State = r.state});
        EXPECT_EQ(CountsAsStatisticsHit(b), r.counts) << r.kind << " " << r.word1 << " " << r.word2;
    }
    npc::ClearNPCRecordsForTesting();
    // The words live on this function's stack, so the block must let go of them before the test
    // returns and TearDown clears the room.
    b->BehaviourData = nullptr;
    EXPECT_EQ(CountsAsStatisticsHit(nullptr), 0);
}

// The inputs are unit vectors in 16.16, along an axis and between axes: 46341 is 65536 / sqrt(2)
// and 37837 is 65536 / sqrt(3). The third row must match exactly, while the dot products may be
// off by 2 through rounding.
TEST(MakeOrientationFromDirection, ItsThirdRowIsTheDirection) {
    for (const shell::Vector3& z : {shell::Vector3{0, 0, 65536}, shell::Vector3{65536, 0, 0},
                                    shell::Vector3{46341, 0, 46341}, shell::Vector3{37837, 37837, 37837}}) {
        shell::Matrix3 m;
        shell::MakeOrientationFromDirection(z, m);
        EXPECT_EQ((shell::Vector3{m.m31, m.m32, m.m33}), z);
        // The first two rows are at right angles to it.
        EXPECT_NEAR(shell::DotProduct({m.m11, m.m12, m.m13}, z), 0, 2);
        EXPECT_NEAR(shell::DotProduct({m.m21, m.m22, m.m23}, z), 0, 2);
    }
}

// The number drawn is used up entry by entry. List 0 has 28 entries of 2340, so 0 to 2339 is the
// first, 2340 starts the second and 27 * 2340 = 63180 starts the last. From 28 * 2340 = 65520
// upwards nothing is struck.
TEST(HitLocation, AListIsWalkedByWeightAndRunningOffItStrikesNothing) {
    const HitLocationTemplate* marine = GetHitLocationTemplate("Marine With Burst Rifle");
    ASSERT_NE(marine, nullptr);
    // Lookup ignores case, and the two marines share one list: it is the pointers that are
    // compared, not the contents.
    EXPECT_EQ(GetHitLocationTemplate("marine with flame thrower")->Lists[0], marine->Lists[0]);
    EXPECT_EQ(GetHitLocationTemplate("nobody"), nullptr);
    struct Row {
        int32_t list, random;
        const char* section;  // null: off the end
    } rows[] = {{0, 0, "pelvis"},        {0, 2339, "pelvis"}, {0, 2340, "Lthigh"}, {0, 27 * 2340, "head"},
                {0, 28 * 2340, nullptr}, {1, 5957, "Rbicep"}, {2, 65535, nullptr}, {2, 8 * 7281, "Rpouch"}};
    for (const Row& r : rows) {
        const HitLocationEntry* e = PickHitLocationEntry(marine->Lists[r.list], r.random, kHitSideNone);
        // Running off the end gives the closing entry, whose SectionName is null, and not a null
        // pointer. Callers therefore have to test the name.
        ASSERT_NE(e, nullptr);
        if (r.section == nullptr) {
            EXPECT_EQ(e->SectionName, nullptr) << r.random;
        } else {
            ASSERT_NE(e->SectionName, nullptr) << r.random;
            EXPECT_STREQ(e->SectionName, r.section);
        }
    }
    EXPECT_EQ(marine->Lists[0][0].Weight, 2340);
    EXPECT_EQ(GetHitLocationTemplate("sentrygun")->Lists[4][0].Weight, 21845);
    // Entries of the back are skipped by a hit from the front, and the reverse.
    const HitLocationEntry sided[] = {{"tail", kHitBackOnly, 30000}, {"gun", kHitFrontOnly, 30000}, {}};
    EXPECT_STREQ(PickHitLocationEntry(sided, 100, kHitSideFront)->SectionName, "gun");
    EXPECT_STREQ(PickHitLocationEntry(sided, 100, kHitSideBack)->SectionName, "tail");
    EXPECT_EQ(PickHitLocationEntry(sided, 100, kHitSideBack)->SideFlags, kHitBackOnly);
}

TEST_F(DamageSceneTest, WithoutALocationTheWholeBlockIsDamaged) {
    world::StrategyBlock* b = Crate({0, -5000, 0});
    b->Kind = 9;
    TakeDamageCalls();
    // Nothing is severed from a block without a model.
    EXPECT_EQ(CauseDamageToHitLocation(b, GetDamageProfileAt(1, 1), F(1), nullptr, nullptr), nullptr);
    const std::vector<DamageCall> calls = TakeDamageCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].block, b);
    EXPECT_LT(b->Health, F(100));
}

// Guards the tables against slips made when a row is edited: a missing list, an index used twice,
// or weights not adjusted after an entry was added. Unlike the lookup, the comparison of TypeName
// does mind case.
TEST(HitLocation, EveryCreatureHasItsRowAndEveryListIsEvenlyWeighted) {
    const char* names[] = {"marine with burst rifle", "marine with tracking gun", "marine with flame thrower",
                           "male civvie", "vrask", "zharvrask", "sothrel", "zharkrin", "kurvanth",
                           "sentrygun", "Sentinel"};
    std::set<int32_t> indices;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const HitLocationTemplate* row = GetHitLocationTemplate(name);
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->TypeName, name);
        indices.insert(row->Index);
        for (const HitLocationEntry* list : row->Lists) {
            ASSERT_NE(list, nullptr);
            // Lists carry no length, so the entries are counted up to the null name. The weight is
            // then 65536 / n rounded down: for 28 entries 2340, which leaves 16 draws that strike
            // nothing.
            int32_t n = 0;
            while (list[n].SectionName != nullptr) ++n;
            ASSERT_GT(n, 0);
            for (int32_t i = 0; i < n; ++i) EXPECT_EQ(list[i].Weight, 65536 / n) << list[i].SectionName;
            // The weights fall short of 65536 by less than one entry.
            EXPECT_LT(65536 - n * list[0].Weight, n);
        }
    }
    EXPECT_EQ(indices.size(), std::size(names));

    // Side flags: the Vrask's tail only from behind, the kurvanth's guns only from the front.
    auto sideOf = [](const char* row, const char* section) {
        for (const HitLocationEntry* e = GetHitLocationTemplate(row)->Lists[0]; e->SectionName; ++e) {
            if (std::strcmp(e->SectionName, section) == 0) return e->SideFlags;
        }
        return -1;
    };
    EXPECT_EQ(sideOf("vrask", "100 tail"), kHitBackOnly);
    EXPECT_EQ(sideOf("sothrel", "head"), 0);
    EXPECT_EQ(sideOf("kurvanth", "back pac"), kHitBackOnly);
    EXPECT_EQ(sideOf("kurvanth", "Rgun barrel"), kHitFrontOnly);
    EXPECT_EQ(sideOf("Sentinel", "RocketF"), kHitFrontOnly);
    EXPECT_EQ(sideOf("Sentinel", "Rtrack15"), 0);
    // A hit from the front never strikes the tail, whatever the number drawn.
    const HitLocationEntry* whole = GetHitLocationTemplate("vrask")->Lists[0];
    // Steps of 97 keep the loop short, at 676 draws, and cannot jump over an entry that weighs 97
    // or more. A draw that runs off the list is accepted.
    for (int32_t r = 0; r < 65536; r += 97) {
        const HitLocationEntry* e = PickHitLocationEntry(whole, r, kHitSideFront);
        if (e->SectionName != nullptr) {
            EXPECT_EQ(e->SideFlags & kHitBackOnly, 0) << e->SectionName;
        }
    }
}

// The synthetic mark changes the blood of human bodies only: a corpse whose former kind is 9 turns
// synthetic, while one of former kind 7 keeps its Zharkrin blood in spite of the mark. Corpses and
// ghosts answer for the kind they stand for, and without a known one they have no blood.
TEST_F(DamageSceneTest, BloodFollowsTheBodyAndItsSyntheticMark) {
    world::StrategyBlock* b = Crate({0, -5000, 0});
    int32_t words[3] = {0, 0, 0};
    b->BehaviourData = words;
    struct Row {
        int32_t kind;
        bool android;    // the marine's record, or the mark a corpse, debris or spear carries
        int32_t former;  // a corpse's former kind, or a ghost's ghosted kind
        int32_t blood;
    } rows[] = {
        {4, false, -1, kBloodVrask},      {7, false, -1, kBloodZharkrin},     {72, false, -1, kBloodSparks},
        {9, false, -1, kBloodHuman},      {9, true, -1, kBloodSynthetic},     {10, true, -1, kBloodSynthetic},
        {23, true, -1, kBloodSynthetic},  {32, false, -1, kBloodHuman},       {57, true, 9, kBloodSynthetic},
        {57, false, 1, kBloodHuman},      {57, true, 7, kBloodZharkrin},      {57, false, 4, kBloodVrask},
        {57, false, -1, kBloodNone},      {40, false, 9, kBloodHuman},        {40, false, 2, kBloodZharkrin},
        {40, false, 3, kBloodVrask},      {40, false, 19, kBloodSparks},      {40, false, 39, kBloodNone},
        {1, false, -1, kBloodNone},       {39, false, -1, kBloodNone},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.kind << " " << r.android << " " << r.former);
        b->Kind = r.kind;
        // All the records are filled in for each row, and the kind then selects the one attached
        // to the block, because the kind is what tells how BehaviourData is to be read.
        net::NetGhostData ghost;
        ghost.ghostKind = r.former;
        npc::SetNpcBodyFactsForTesting(b, {r.android, 0, nullptr});
        // A corpse and a part cut off a body remember the body in their own records.
        objects::CorpseData corpse;
        corpse.FormerKind = r.former;
        corpse.Synthetic = r.android ? 1 : 0;
        objects::HierarchicalDebrisData part;
        part.Synthetic = r.android ? 1 : 0;
        // The casts to void* give the chain of conditions a common type; pointers to unrelated
        // records have none.
        b->BehaviourData = r.kind == 57   ? static_cast<void*>(&corpse)
                           : r.kind == 23 ? static_cast<void*>(&part)
                           : r.kind == 40 ? static_cast<void*>(&ghost)
                                          : words;
        EXPECT_EQ(GetBloodTypeOfObject(b), r.blood);
        // The records end with this pass of the loop, so the block is pointed back at the words,
        // which outlive it.
        b->BehaviourData = words;
    }
    EXPECT_EQ(GetBloodTypeOfObject(nullptr), kBloodNone);
    b->BehaviourData = nullptr;
    npc::ClearNpcBodyFactsForTesting();
}

// Damage is refused only when both halves meet: an object marked unbreakable and a profile of the
// NPCs' kind. The rifle row changes the profile and the last row changes the object, and each of
// them lets the damage through.
TEST_F(DamageSceneTest, NpcsCannotBreakWhatTheLevelMarksUnbreakableByThem) {
    world::StrategyBlock* b = Crate({0, -5000, 0});
    const DamageProfile npcBreaker = *GetDamageProfileAt(25, 1);
    const DamageProfile rifle = *GetDamageProfileAt(0, 1);
    struct Row {
        bool unbreakable;
        const DamageProfile* profile;
        bool damaged;
    } rows[] = {{true, &npcBreaker, false}, {true, &rifle, true}, {false, &npcBreaker, true}};
    // The object's own data says it: an explosive object is the one NPCs leave alone.
    const world::BehaviourKindHooks saved = world::GetBehaviourKindHooks(39);
    // Starts from the registered hooks so that only perFrame differs. The table is global and is
    // restored at the end, since other tests use kind 39 for their crates.
    world::BehaviourKindHooks hooks = saved;
    hooks.perFrame = objects::InanimateObjectBehaviour;
    world::RegisterBehaviourKindHooks(39, hooks);
    objects::InanimateObjectData data;
    void* const formerData = b->BehaviourData;
    b->BehaviourData = &data;
    for (const Row& r : rows) {
        data.ExplosiveKind = r.unbreakable ? 1 : 0;
        b->Health = F(1000);
        CauseDamageToObject(b, r.profile, F(1), nullptr);
        EXPECT_EQ(b->Health < F(1000), r.damaged) << r.unbreakable << " " << r.profile->ProfileId;
    }
    // The data is a local of this test, so the block gets its former pointer back before the local
    // goes out of scope.
    b->BehaviourData = formerData;
    world::RegisterBehaviourKindHooks(39, saved);
}

// Which record goes out depends on the kind struck: a hit on a marine owned here is told as damage
// to its ghost's hierarchy, and a hit on a ghost (40) as damage to the peer's own object. A
// single-player game sends nothing.
TEST_F(DamageSceneTest, AStruckSectionIsToldToThePeersInANetworkGame) {
    world::StrategyBlock* b = Crate({0, -5000, 0});
    b->Kind = 9;
    world::SectionTemplate tmpl;
    tmpl.Index = 7;
    world::HModelSection section;
    section.Template = &tmpl;
    section.Damage.Health = F(50);
    const DamageProfile* rifle = GetDamageProfileAt(0, 1);
    struct Row {
        int32_t networkMode;
        int32_t kind;
        const char* expected;
        const char* absent;
        int32_t record;  // the record sent, -1 none
    } rows[] = {{world::kNetworkModeHost, 9, nullptr, nullptr, net::NetMT_GhostHierarchyDamaged},
                {world::kNetworkModeSinglePlayer, 9, nullptr, nullptr, -1},
                {world::kNetworkModeHost, 40, nullptr, nullptr, net::NetMT_LocalObjectDamaged}};
    void* const crateData = b->BehaviourData;
    net::NetGhostData ghostData;
    net::GetNetGameSettings().netState = net::kNetStatePlaying;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        world::GameState().NetworkMode = r.networkMode;
        b->Kind = r.kind;
        // A ghost's record is attached for kind 40 only, so that the data always suits the kind
        // the block claims to be.
        b->BehaviourData = r.kind == 40 ? &ghostData : crateData;
        net::ResetNetSendBuffer();
        CauseDamageToHModel(nullptr, b, rifle, F(1), &section, nullptr, nullptr, 0);
        // The buffer begins with a header even when nothing was added, so it is cut off first.
        // What follows is empty, or starts with the byte that names the record. The reset before
        // each hit makes that byte this row's own.
        const std::span<const uint8_t> sent = net::NetSendBufferBytes().subspan(net::NetSendBuffer().headerSize);
        EXPECT_EQ(sent.empty() ? -1 : sent[0], r.record);
    }
    net::GetNetGameSettings().netState = 0;
    net::ResetNetSendBuffer();
    b->BehaviourData = crateData;
    b->Kind = 9;
}

// Both conditions are needed: the flag, and a section whose health runs out. Amount5 100 destroys
// a section with 1 health but not one with 1000, and without the flag even a destroyed section
// must not end up with both marks.
TEST_F(DamageSceneTest, ASectionDestroyedByABlowOffProfileLosesItsChildren) {
    world::StrategyBlock* b = Crate({0, -5000, 0});
    b->Kind = 9;
    world::SectionTemplate tmpl;
    world::HModelSection section;
    section.Template = &tmpl;
    DamageProfile blast = Profile(0, 0, 0, 0, 100, 0);
    struct Row {
        uint32_t flags;
        int32_t sectionHealth;
        int32_t blownOff;
    } rows[] = {{kDamageBlowOffChildren, F(1), 1}, {kDamageBlowOffChildren, F(1000), 0}, {0, F(1), 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.flags << " " << r.sectionHealth);
        objects::ResetParticleSystem();
        blast.DamageFlags = r.flags;
        section.Damage.Health = r.sectionHealth;
        // The marks of the first row stay on the section, which all rows share, and would make the
        // second row look blown off.
        section.SectionFlags = 0;
        CauseDamageToHModel(nullptr, b, &blast, F(1), &section, nullptr, nullptr, 0);
        // A section blown off is gone with its children.
        const uint32_t gone = world::kSectionRemoved | world::kSectionSevered;
        // Compares with the whole mask, because one of the two marks alone does not mean blown
        // off.
        EXPECT_EQ((section.SectionFlags & gone) == gone, r.blownOff == 1);
    }
}

// A section cut off takes its subtree with it; when that holds a section the body cannot live without,
// the body dies, whatever health it has left.
TEST_F(DamageSceneTest, ASeveredLimbCarryingAVitalSectionKillsTheBody) {
    for (const bool vital : {true, false}) {
        SCOPED_TRACE(vital);
        world::StrategyBlock* b = Crate({0, -5000, 0});
        b->Kind = 9;
        b->Health = F(100);
        world::SectionTemplate rootTemplate, armTemplate, heartTemplate;
        heartTemplate.Flags = vital ? world::kTemplateVital : 0;
        world::HModelController controller{};
        world::HModelSection root, arm;
        // The cut-off limb's model owns what lies below the cut and frees it with the debris.
        auto* heart = new (shell::AllocateMem(sizeof(world::HModelSection))) world::HModelSection();
        root.Template = &rootTemplate;
        root.Controller = &controller;
        root.FirstChild = &arm;
        arm.Template = &armTemplate;
        arm.Controller = &controller;
        arm.Parent = &root;
        arm.FirstChild = heart;
        heart->Template = &heartTemplate;
        heart->Controller = &controller;
        heart->Parent = &arm;
        controller.RootSection = &root;
        arm.Damage.Health = F(1);
        DamageProfile cut = Profile(0, 0, 0, 0, 100, 0);
        cut.DamageFlags = 0x08;  // a severing strength
        // The limb comes back as a block of its own, so a null here would mean that nothing was
        // cut and the checks below would prove nothing.
        ASSERT_NE(CauseDamageToHModel(nullptr, b, &cut, F(1), &arm, nullptr, nullptr, 0), nullptr);
        EXPECT_EQ(b->Health == 0, vital);
        EXPECT_NE(arm.SectionFlags & world::kSectionSevered, 0u);
        // Has to run inside the loop: the heart, now owned by the limb, still points to a template
        // that is a local of this pass.
        objects::ResetParticlesAndDebris();
    }
}

// Unlike the other fixture this one has a floor to shoot at, at height 0. Decals are held outside
// the room, so TearDown clears them separately.
class DamageSceneryTest : public world::test::DynamicsSceneTest {
protected:
    void SetUp() override {
        DynamicsSceneTest::SetUp();
        BuildRoom({world::test::FloorFace(0, -5000, -5000, 5000, 5000)});
    }
    void TearDown() override {
        ClearRoom();
        DynamicsSceneTest::TearDown();
        render::InitialiseDecalSystem();
    }
};

TEST_F(DamageSceneryTest, AShotMarksTheSceneryUnlessItRefusesMarks) {
    world::DisplayBlock* floor = room->DisplayPtr;
    ASSERT_NE(floor, nullptr);
    for (bool refuses : {false, true}) {
        SCOPED_TRACE(refuses);
        render::InitialiseDecalSystem();
        floor->ObFlagsC = refuses ? world::kObFlagCRefusesDecals : 0;
        // The y axis points down: the ray starts at -2000 and runs along positive y to reach the
        // floor at 0. It must be cast before the impact, which takes its hit point from the shared
        // ray result.
        world::FindNearestRayHit({0, 65536, 0}, {100, -2000, 100}, false, nullptr);
        ASSERT_EQ(world::NearestRayHit().NearestObject, floor);
        // The null block stands for a hit on scenery. Decals were cleared at the start of the
        // pass, so the count is exactly the marks this one shot left.
        HandleWeaponImpact(world::NearestRayHit().HitPoint, nullptr, 0, {0, 65536, 0}, F(1), nullptr);
        EXPECT_EQ(render::NumDecals(), refuses ? 0 : 1);
    }
    // The flag and the ray result outlast the loop, and the result still names the floor, so both
    // are reset before the room is torn down.
    floor->ObFlagsC = 0;
    world::ResetRayHit();
}

}  // namespace
}  // namespace kov::player
