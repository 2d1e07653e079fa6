/*
 * Checks the lookups over the weapon, ammunition and damage profile tables, the kill cause codes
 * reached from an ammunition id, and the calls that rewrite weapon rows at run time. Rows are
 * reached by id through functions that return a pointer, null when the id is outside the table.
 * Most tests only read and compare with literal values. A rewritten row stays changed for later
 * lookups, so the tests that write call ResetWeaponTemplates before they end, and the difficulty
 * test puts the global game state back.
 */
#include "player/weapon_templates.h"

#include <gtest/gtest.h>

#include "net/kill_cause.h"
#include "player/player_status.h"
#include "world/game_state.h"

namespace kov::player {
namespace {

TEST(WeaponTemplates, IdsOutsideTheTablesGiveNoRow) {
    // The count is one past the last id, so with -1 it pins both edges of the table; the asserts
    // below show that the first and last ids themselves are inside.
    for (int32_t id : {-1, -2, kNumAmmoTemplates, 1000}) {
        EXPECT_EQ(GetAmmoTemplate(id), nullptr) << id;
        EXPECT_EQ(GetDamageProfile(id), nullptr) << id;
    }
    for (int32_t id : {-1, kNumWeaponTemplates, 99}) EXPECT_EQ(GetWeaponTemplate(id), nullptr) << id;
    ASSERT_NE(GetAmmoTemplate(0), nullptr);
    ASSERT_NE(GetAmmoTemplate(kNumAmmoTemplates - 1), nullptr);
    ASSERT_NE(GetWeaponTemplate(kNumWeaponTemplates - 1), nullptr);
}

TEST(WeaponTemplates, TheMedkitsMissingAmmunitionIndexesNothing) {
    const WeaponTemplate* medkit = GetWeaponTemplate(kWeaponMedkit);
    ASSERT_NE(medkit, nullptr);
    // The ammunition id is passed on unchecked to both lookups: one gives null, the other 0xA0,
    // the same code that ammunition 4 gets for having no picture.
    EXPECT_EQ(medkit->PrimaryAmmo, kNoAmmo);
    EXPECT_EQ(GetAmmoTemplate(medkit->PrimaryAmmo), nullptr);
    EXPECT_EQ(net::GetKillCauseCode(medkit->PrimaryAmmo), 0xA0);
}

TEST(WeaponTemplates, KillCauseCodesFollowTheProfileId) {
    struct Row {
        int32_t ammo;
        uint8_t code;
    };
    // 58 carries profile 30; 4 has no picture of its own.
    for (const Row& row : {Row{0, 0xB1}, Row{1, 0x92}, Row{3, 0x89}, Row{58, 0xB0}, Row{30, 0xB0},
                           Row{59, 0x8E}, Row{62, 0x8F}, Row{4, 0xA0}, Row{63, 0xA0}}) {
        EXPECT_EQ(net::GetKillCauseCode(row.ammo), row.code) << row.ammo;
    }
}

TEST(WeaponTemplates, AmmunitionRowsHoldTheirListedValues) {
    const AmmoTemplate* burst = GetAmmoTemplate(0);
    // 99 whole rounds in 16.16 fixed point, 99 * 65536 = 6488064; the next line pins the product
    // as a plain number.
    EXPECT_EQ(burst->MagazineSize, 99 * 65536);
    EXPECT_EQ(burst->MagazineSize, 6488064);
    EXPECT_EQ(GetAmmoTemplate(21)->MagazineSize, 10);  // kept raw
    const AmmoTemplate* grenade = GetAmmoTemplate(6);
    EXPECT_EQ(grenade->AreaRadius, 10000);
    EXPECT_EQ(grenade->AmmoFlags, kAmmoProjectile | kAmmoNoFallOff);
    // The grenade's row holds the same amounts at each difficulty, so one set of values serves the
    // whole loop.
    for (int d = 0; d < kNumDifficulties; ++d) {
        const DamageProfile& p = grenade->Profiles[d];
        EXPECT_EQ(p.Amount1, 110);
        EXPECT_EQ(p.Amount3, 1);
        EXPECT_EQ(p.Amount4, 5);
        EXPECT_EQ(p.DamageFlags, 0x2u);
        EXPECT_EQ(p.ProfileId, 6);
    }
    for (int32_t id = 0; id < kNumAmmoTemplates; ++id) {
        EXPECT_EQ(GetAmmoTemplate(id)->Profiles[0].ProfileId, id == 58 ? 30 : id) << id;
        // The flags in use fit in the low 11 bits (0x7FF), which is what lets the comparison of
        // profiles ignore the rest.
        EXPECT_EQ(GetAmmoTemplate(id)->Profiles[0].DamageFlags & ~0x7FFu, 0u) << id;
    }
}

TEST(WeaponTemplates, ProfilesFollowTheCurrentDifficulty) {
    // The difficulty is global state. The loop uses EXPECT, which carries on after a failure, so
    // the restore below is still reached; an ASSERT would return with the difficulty changed.
    const int32_t saved = world::GameState().Difficulty;
    for (int d = 0; d < kNumDifficulties; ++d) {
        world::GameState().Difficulty = d;
        // Addresses are compared, so the lookup has to return the table's own profile and not an
        // equal copy.
        EXPECT_EQ(GetDamageProfile(5), &GetAmmoTemplate(5)->Profiles[d]);
    }
    world::GameState().Difficulty = saved;
}

TEST(WeaponTemplates, TotalIsTheFirstThreeAmounts) {
    EXPECT_EQ(TotalDamageOfProfile(GetDamageProfileAt(17, 1)), 350);
    // Fire alone pushes nothing and sprays no blood.
    EXPECT_EQ(TotalDamageOfProfile(GetDamageProfileAt(3, 1)), 0);
    // A null profile totals 0, so the result of a failed lookup can be passed in.
    EXPECT_EQ(TotalDamageOfProfile(nullptr), 0);
}

TEST(WeaponTemplates, EqualityIgnoresOnlyTheUnusedFlagBits) {
    DamageProfile a = *GetDamageProfileAt(16, 2);
    DamageProfile b = a;
    EXPECT_EQ(AreDamageProfilesEqual(&a, &b), 1);
    // 0xFFFFF800 is bits 11 to 31, the exact complement of 0x7FF; setting them all must leave the
    // two profiles equal.
    b.DamageFlags |= 0xFFFFF800u;
    EXPECT_EQ(AreDamageProfilesEqual(&a, &b), 1);
    b = a;
    // XOR flips the bit whichever way the row holds it, so the flags surely differ. Each change
    // starts from a fresh copy of a, so one difference is tested at a time.
    b.DamageFlags ^= 0x200u;
    EXPECT_EQ(AreDamageProfilesEqual(&a, &b), 0);
    b = a;
    b.Amount6 = 1;
    EXPECT_EQ(AreDamageProfilesEqual(&a, &b), 0);
    b = a;
    b.ProfileId = 30;
    EXPECT_EQ(AreDamageProfilesEqual(&a, &b), 0);
    EXPECT_EQ(AreDamageProfilesEqual(&a, nullptr), 0);
    // Null equals nothing, not even another null.
    EXPECT_EQ(AreDamageProfilesEqual(nullptr, nullptr), 0);
}

TEST(WeaponTemplates, StateRatesAreTheInverseDurations) {
    struct Row {
        int32_t weapon;
        int32_t state;
        int32_t rate;
    };
    // A rate is 65536 divided by the state's length in seconds: 65536 is one second, 524288 an
    // eighth, 16384 four seconds, 21845 a third of 65536 and so three seconds, and 93623 is 65536
    // / 0.7 rounded.
    for (const Row& row : {Row{0, 0, 65536}, Row{0, 1, 0}, Row{0, 7, 524288}, Row{1, 3, kStateRateHook},
                           Row{1, 11, 93623}, Row{1, 14, 218453}, Row{1, 25, 374491}, Row{5, 2, 393216},
                           Row{11, 1, 16384}, Row{18, 1, 393216}, Row{18, 5, 131072}, Row{24, 3, 21845}}) {
        EXPECT_EQ(GetWeaponTemplate(row.weapon)->StateRate[row.state], row.rate)
            << row.weapon << " state " << row.state;
    }
    EXPECT_EQ(GetWeaponTemplate(2)->SightRange, 55000);
    // The value is 16.67 * 65536 = 1092485; an exact 60 ms interval would give 1092267 instead.
    EXPECT_EQ(GetWeaponTemplate(0)->FireRate, 1092485);  // 16.67 a second
    EXPECT_EQ(GetWeaponTemplate(3)->ModelOffset[0], -350);
    EXPECT_EQ(GetWeaponTemplate(18)->AttackOffset[1], -100);
}

TEST(WeaponTemplates, VraskRowsChangedInPlayAreRestoredByTheLevelReset) {
    ResetWeaponTemplates();
    // Whole rows are copied because the setters write to the table itself; a kept pointer would
    // compare the changed row with itself. The reset before it makes the copies start from the
    // listed values.
    const WeaponTemplate claws = *GetWeaponTemplate(kWeaponClaws);
    const WeaponTemplate jaws = *GetWeaponTemplate(kWeaponEatAttack);
    SetVraskAttackStateRate(kWeaponClaws, 7);
    SetVraskAttackSingleShot(kWeaponClaws, true);
    SetVraskAttackStateRate(kWeaponEatAttack, 9);
    SetVraskAttackSingleShot(kWeaponEatAttack, true);
    // Only the Vrask rows can be rewritten.
    SetVraskAttackStateRate(0, 1);
    // The setter takes a weapon id but leaves row 0 alone; for the claws the rate lands in state
    // 1, as the next check shows.
    EXPECT_EQ(GetWeaponTemplate(0)->StateRate[1], 0);
    EXPECT_EQ(GetWeaponTemplate(kWeaponClaws)->StateRate[1], 7);
    EXPECT_NE(GetWeaponTemplate(kWeaponEatAttack)->Flags & kWeaponSingleShotPrimary, 0);

    ResetWeaponTemplates();
    EXPECT_EQ(GetWeaponTemplate(kWeaponClaws)->StateRate[1], claws.StateRate[1]);
    EXPECT_EQ(GetWeaponTemplate(kWeaponClaws)->Flags, claws.Flags);
    EXPECT_EQ(GetWeaponTemplate(kWeaponEatAttack)->StateRate[1], jaws.StateRate[1]);
    EXPECT_EQ(GetWeaponTemplate(kWeaponEatAttack)->Flags, jaws.Flags);
}

// The state changes through one door: the timer set or kept, then the weapon's own hook told.
struct StateChangeSeen {
    // The defaults stand for a hook that was not called: no pointers, a state of -1 that no row of
    // the test asks for, and a count of 0.
    PlayerStatus* status = nullptr;
    PlayerWeaponSlot* slot = nullptr;
    int32_t state = -1;
    int32_t calls = 0;
};
// The hook is a free function with no argument for test data, so its record has to be reachable
// without one.
StateChangeSeen& Seen() {
    static StateChangeSeen seen;
    return seen;
}
void RecordStateChange(PlayerStatus* status, PlayerWeaponSlot* slot, int32_t state) {
    // The braces are evaluated before the assignment, so the old count is read first and the calls
    // add up while the other fields keep the latest call.
    Seen() = {status, slot, state, Seen().calls + 1};
}

TEST(WeaponTemplates, SetWeaponStateSetsOrKeepsTheTimerAndTellsTheWeaponsHook) {
    SetWeaponStateChangeHook(kWeaponTwoPistols, RecordStateChange);
    PlayerStatus status;
    PlayerWeaponSlot& slot = status.WeaponSlot[0];
    struct Row {
        int32_t weapon, state, timer, expectedTimer, calls;
    } rows[] = {
        {kWeaponTwoPistols, 3, 65536, 65536, 1},  // set
        {kWeaponTwoPistols, 12, 0, 0, 1},         // 0 is a timer too
        {kWeaponTwoPistols, 11, -1, 777, 1},      // negative: kept
        {kWeaponClaws, 3, 65536, 65536, 0},       // no hook on the row
        {kNoWeapon, 4, -1, 777, 0},               // an empty slot has no row
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.weapon << " " << r.state << " " << r.timer);
        Seen() = {};
        slot.WeaponId = r.weapon;
        // Starting values that no row asks for: state 0 shows a missed state write, and 777 left
        // in the timer shows that it was kept.
        slot.State = 0;
        slot.StateTimer = 777;
        SetWeaponState(&status, &slot, r.state, r.timer);
        EXPECT_EQ(slot.State, r.state);
        EXPECT_EQ(slot.StateTimer, r.expectedTimer);
        EXPECT_EQ(Seen().calls, r.calls);
        if (r.calls == 1) {
            EXPECT_EQ(Seen().status, &status);
            EXPECT_EQ(Seen().slot, &slot);
            EXPECT_EQ(Seen().state, r.state);
        }
    }
    // The count is one past the last row, so this must write nothing. The reset after it also
    // clears the hook installed above, which would otherwise still be called in later tests.
    SetWeaponStateChangeHook(kNumWeaponTemplates, RecordStateChange);  // ignored
    ResetWeaponTemplates();
    EXPECT_EQ(GetWeaponTemplate(kWeaponTwoPistols)->StateChangeHook, nullptr);
}

}  // namespace
}  // namespace kov::player
