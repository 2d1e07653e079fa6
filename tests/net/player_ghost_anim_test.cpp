// The animation codes of a player's body, what a ghost does with them, its aim, weapon and minigun, and
// its death: codes by state, a checked code table, a weapon change that keeps the model, the spin-up and
// spin-down times, and death rows that must name a row.
#include "net/player_ghost_anim.h"

#include <gtest/gtest.h>

#include "npc/npc_animation_tables.h"
#include "player/weapon_templates.h"
#include "tests/net/net_ghost_fixture.h"

namespace kov::net::test {
namespace {

// Follows how a player's body becomes a moving ghost: a species function turns the body's state
// into a code, a table row for the ghost's kind turns the code into a sequence, and weapon and
// pitch add a hierarchy and delta sequences on top. The two code tests are plain calculations and
// need no world. The others make ghosts through the fixture and read the NetGhostData that the
// calls change in place. A ghost that becomes a corpse keeps its former kind, because that kind
// decides which death rows it may play.
class PlayerGhostAnimTest : public NetGhostWorld {};

// Motion is 1 forwards, 0 still and -1 backwards. Fields not set here keep their defaults, so a
// row that names no weapon is tested with the default one.
PlayerBodyState Body(int32_t motion, bool crouched = false) {
    PlayerBodyState s;
    s.motion = motion;
    s.crouched = crouched;
    return s;
}

TEST(PlayerGhostCodes, TheBodysStateGivesItsSpeciesCode) {
    struct Row {
        const char* what;
        int32_t species;
        PlayerBodyState state;
        int32_t code;
    };
    PlayerBodyState twoPistols = Body(0);
    twoPistols.weapon = 24;
    twoPistols.secondPistolFiring = true;
    PlayerBodyState firingForwards = Body(1);
    firingForwards.fireState = 1;
    PlayerBodyState cudgel = Body(0);
    cudgel.weapon = 21;
    cudgel.fireState = 4;
    cudgel.attackNumber = 2;
    // Shared by two species. Death outranks the posture's own code: a living crouched marine gives
    // 11, this one 8, and a Zharkrin in the same state 6.
    PlayerBodyState dead = Body(0, true);
    dead.alive = false;
    PlayerBodyState idle = Body(0);
    idle.idle = true;
    PlayerBodyState vraskUpright = Body(1, true);
    PlayerBodyState vraskOnAWall = Body(1, true);
    // Only this field differs from vraskUpright, and it alone moves the code from 24 to 2.
    vraskOnAWall.upright = false;
    PlayerBodyState claw = Body(0);
    claw.fireState = 1;
    PlayerBodyState staff = Body(0);
    staff.weapon = 17;
    staff.fireState = 1;
    staff.attackNumber = 3;
    PlayerBodyState air = Body(1);
    air.inAir = true;
    const Row rows[] = {
        {"marine still, two pistols, second firing", 0, twoPistols, 18},
        {"marine running and firing", 0, firingForwards, 10},
        {"marine cudgel attack 2", 0, cudgel, 42},
        {"marine dead crouched", 0, dead, 8},
        {"marine idle", 0, idle, 14},
        {"marine backwards", 0, Body(-1), 15},
        {"marine crouched still", 0, Body(0, true), 11},
        {"marine in the air", 0, air, 13},
        {"zharkrin still", 1, Body(0), 2},
        {"zharkrin idle", 1, idle, 13},
        {"zharkrin crouched backwards", 1, Body(-1, true), 15},
        {"zharkrin staff attack 3", 1, staff, 23},
        {"zharkrin dead crouched", 1, dead, 6},
        {"vrask crouched forwards upright", 2, vraskUpright, 24},
        {"vrask crouched forwards on a wall", 2, vraskOnAWall, 2},
        {"vrask claw standing still", 2, claw, 1},
        {"vrask idle", 2, idle, 22},
        {"vrask in the air", 2, air, 9},
    };
    for (const Row& r : rows) {
        // Any species other than 0 and 1 falls through to the Vrask function, so a mistyped
        // species in a row is tested as a Vrask.
        const int32_t code = r.species == 0   ? GetMarinePlayerCode(r.state)
                             : r.species == 1 ? GetZharkrinPlayerCode(r.state)
                                              : GetVraskPlayerCode(r.state);
        EXPECT_EQ(code, r.code) << r.what;
    }
}

// The pitch runs from -1024 to 1024 over the whole sequence, 32 time units a step from the lowest:
// 512 gives (512 + 1024) * 32 = 49152. The top would be 65536 and is held at 65535. MulDivFixed
// gives a 16.16 quotient, 3 / 2 = 98304, and 0 for a zero divisor.
TEST(PlayerGhostCodes, PitchMapsOntoTheElevationDeltasTime) {
    EXPECT_EQ(ElevationToDeltaTime(1024), 65535);
    EXPECT_EQ(ElevationToDeltaTime(3072), 0);  // -1024
    EXPECT_EQ(ElevationToDeltaTime(0), 32768);
    EXPECT_EQ(ElevationToDeltaTime(512), 49152);
    EXPECT_EQ(MulDivFixed(3, 2), 98304);
    EXPECT_EQ(MulDivFixed(3, 0), 0);
}

TEST_F(PlayerGhostAnimTest, ACodeOutsideTheTableChangesNothing) {
    NetGhostData& g = *GetNetGhostData(Ghost(kRemoteId, -1, kGhostTypeMarine));
    ASSERT_TRUE(ApplyPlayerGhostCode(g, 0));
    EXPECT_EQ(g.sequenceCode, 0);
    EXPECT_EQ(g.model.TweenTargetType, 5);  // running
    // Besides numbers below and far above the marine's codes, 2 and 3 are refused although they
    // are small: 2 is a Zharkrin and a Vrask code, so validity depends on the ghost's kind.
    for (int32_t code : {-1, 64, 200, 255, 2, 3}) {
        EXPECT_FALSE(ApplyPlayerGhostCode(g, code)) << code;
        EXPECT_EQ(g.sequenceCode, 0) << code;
    }
    // Two different answers: a kind without a table gives no row at all, while a Vrask's code 33
    // finds a row whose type is 0.
    EXPECT_EQ(GhostCodeTableRow(9, 0), nullptr);
    EXPECT_EQ(GhostCodeTableRow(kGhostTypeVrask, 33)->type, 0);
    // Through the sequence rules: a marine ignores a repeat and the dead code after 5.
    SetPlayerGhostSequence(g, 12, 0);
    EXPECT_EQ(g.sequenceCode, 12);
    // Written straight into the field, past the sequence rules, so that the next call finds 5 as
    // the code already playing.
    g.sequenceCode = 5;
    SetPlayerGhostSequence(g, 1, 0);
    EXPECT_EQ(g.sequenceCode, 5);
}

TEST_F(PlayerGhostAnimTest, AWeaponChangeKeepsTheModelAndTakesTheWeaponsHierarchy) {
    world::StrategyBlock* block = Ghost(kRemoteId, -1, kGhostTypeMarine);
    NetGhostData& g = *GetNetGhostData(block);
    // Kept by address, so the checks below can tell a changed hierarchy from a rebuilt model.
    const world::HModelSection* root = g.model.RootSection;
    ASSERT_NE(root, nullptr);
    const world::SectionTemplate* minigun = PlayerGhostTemplate(kGhostTypeMarine, 7);
    ASSERT_NE(minigun, nullptr);
    // If the ghost already had the minigun's template, the RootTemplate check below would pass
    // without any change having been made.
    ASSERT_NE(minigun, g.model.RootTemplate);
    UpdatePlayerGhostWeaponAndAim(block, 0, 7);
    EXPECT_EQ(g.weapon, 7);
    EXPECT_EQ(g.model.RootSection, root);  // the same model, not a new one
    EXPECT_EQ(g.model.RootTemplate, minigun);
    EXPECT_NE(world::FindDeltaSequence(&g.model, "Minigun"), nullptr);
    // A weapon this machine has no model for keeps the body as it is.
    UpdatePlayerGhostWeaponAndAim(block, 0, 22);
    // The weapon number is taken even when there is no model to show for it, so g.weapon is not
    // proof of the hierarchy in use.
    EXPECT_EQ(g.weapon, 22);
    EXPECT_EQ(g.model.RootSection, root);
    // The aim follows the pitch while the code allows it.
    g.sequenceCode = 0;
    // With the running code the pitch reaches the delta sequence: 1024 sets its timer to 65535, as
    // in ElevationToDeltaTime.
    UpdatePlayerGhostWeaponAndAim(block, 1024, 22);
    const world::DeltaSequence* elevation = world::FindDeltaSequence(&g.model, "Elevation");
    ASSERT_NE(elevation, nullptr);
    EXPECT_EQ(elevation->Timer, 65535);
    g.sequenceCode = 13;  // jumping
    UpdatePlayerGhostWeaponAndAim(block, 0, 22);
    // The sequence stays on the model and only its active flag goes, which is why the pointer
    // found earlier is still good here.
    EXPECT_FALSE(elevation->Flags & world::kDeltaActive);
}

TEST_F(PlayerGhostAnimTest, AMinigunSpinsUpInASixthOfASecondAndDownInTwoAndAHalf) {
    NetGhostData& g = *GetNetGhostData(Ghost(kRemoteId, -1, kGhostTypeMarine));
    g.minigunSpin = 0;
    SetMinigunSpinTarget(g, 20 << 16);
    // 655 / 65536 is just under 0.01 s, so a sixth of a second takes about 17 updates and two and
    // a half seconds about 250. The ranges below leave room for rounding.
    shell::SetFrameTimesForTesting(655, 655);  // 0.01 s
    int32_t frames = 0;
    // The limit of 1000 frames keeps a spin that never arrives from hanging the test; the count
    // then fails the range check.
    while (g.minigunSpin < (20 << 16) && frames < 1000) {
        UpdateMinigunSpin(g);
        ++frames;
    }
    EXPECT_GE(frames, 15);
    EXPECT_LE(frames, 17);
    SetGhostMinigunFiring(g, false);
    frames = 0;
    while (g.minigunSpin > 0 && frames < 1000) {
        UpdateMinigunSpin(g);
        ++frames;
    }
    EXPECT_GE(frames, 249);
    EXPECT_LE(frames, 251);
}

TEST_F(PlayerGhostAnimTest, ADeathRowIdThatNamesNothingIsRefused) {
    world::StrategyBlock* vrask = Ghost(kRemoteId, 5, kGhostTypeVraskNPC, 0, 1);
    ASSERT_NE(vrask, nullptr);
    // The id must be checked before anything is changed: the ghost is still a Vrask afterwards,
    // and the same ghost can then be turned with a real row.
    EXPECT_FALSE(TurnVraskGhostIntoCorpse(vrask, 987654, 8 << 16, 0));
    EXPECT_EQ(GetNetGhostData(vrask)->ghostKind, kGhostTypeVraskNPC);
    ASSERT_TRUE(TurnVraskGhostIntoCorpse(vrask, npc::VraskDeathSequences[0].Id, 8 << 16, 0));
    EXPECT_EQ(GetNetGhostData(vrask)->ghostKind, kGhostTypeCorpse);
    EXPECT_EQ(GetNetGhostData(vrask)->subtype2, kGhostTypeVraskNPC);
    EXPECT_EQ(GhostedCorpseFormerKind(vrask), kGhostTypeVraskNPC);
    // Only a corpse ghost plays a corpse's death row, and only a row of its former kind's table.
    world::StrategyBlock* marine = Ghost(kRemoteId, -1, kGhostTypeMarine);
    // The row is a real marine row, so it is the ghost's kind that refuses it. The same id is
    // accepted once the ghost is a corpse.
    EXPECT_FALSE(PlayCorpseGhostDeathSequence(marine, npc::MarineDeathSequences[0].Id));
    TurnPlayerGhostIntoCorpse(marine, 77);
    EXPECT_TRUE(PlayCorpseGhostDeathSequence(marine, npc::MarineDeathSequences[0].Id));
    // Other ghosts are removed rather than turned.
    world::StrategyBlock* rocket = Ghost(kRemoteId, 6, 29);
    TurnPlayerGhostIntoCorpse(rocket, 78);
    // The block is only flagged here, so it can still be read.
    EXPECT_TRUE(rocket->Flags & world::kSBDestroyThisFrame);
}

TEST_F(PlayerGhostAnimTest, AVraskGhostAndItsCorpseCarryItsBodyKind) {
    world::StrategyBlock* sothrel = Ghost(kRemoteId, 7, kGhostTypeVraskNPC, 0, 2);
    ASSERT_NE(sothrel, nullptr);
    // The fixture's last argument is the body kind. It has to survive the change to a corpse, when
    // the ghost's own kind is overwritten.
    EXPECT_EQ(GhostedBodyKind(sothrel), 2);
    ASSERT_TRUE(TurnVraskGhostIntoCorpse(sothrel, npc::VraskDeathSequences[0].Id, 8 << 16, 0));
    EXPECT_EQ(GhostedBodyKind(sothrel), 2);
    // A player's ghost and its corpse are of no Vrask body kind.
    world::StrategyBlock* marine = Ghost(kRemoteId, -1, kGhostTypeMarine);
    EXPECT_EQ(GhostedBodyKind(marine), 0);
    TurnPlayerGhostIntoCorpse(marine, 79);
    EXPECT_EQ(GhostedBodyKind(marine), 0);
    EXPECT_EQ(GhostedBodyKind(nullptr), 0);
}

TEST_F(PlayerGhostAnimTest, TheKillingBlowChoosesARowOfTheSpeciesTable) {
    NetGhostData& g = *GetNetGhostData(Ghost(kRemoteId, -1, kGhostTypeMarine));
    player::DamageProfile blast;
    blast.Amount1 = 100;
    blast.DamageFlags = 2;
    const shell::Vector3 behind{0, 0, 100};
    const int32_t id = ChooseMarinePlayerDeathSequence(g.model, blast, 65536, &behind, false, false);
    // Asks only that the id names a marine row, not which one, so the weighting of the rows may
    // change without breaking this.
    EXPECT_NE(npc::FindDeathSequenceById(npc::MarineDeathSequences, id), nullptr);
}

}  // namespace
}  // namespace kov::net::test
