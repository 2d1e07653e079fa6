// The marine weapon table: every id finds its row in table order, an id no row has finds the end row,
// which is no weapon, and the aim penalty grows with distance and crossing speed.
#include <gtest/gtest.h>

#include "npc/marine_data.h"
#include "npc/marine_fire.h"

namespace kov::npc {
namespace {

TEST(MarineWeaponTable, EveryIdFindsItsRowInTableOrder) {
    // The ids in the order the rows stand.
    const int32_t order[] = {0, 1, 2, 3, 4, 5, 11, 6, 7, 8, 9, 10, 12, 13, 14, 17, 18, 15, 16};
    for (int32_t i = 0; i < kMarineWeaponRows; ++i) {
        int32_t index = -1;
        const MarineWeaponData* row = FindMarineWeaponData(order[i], &index);
        EXPECT_EQ(row->Id, order[i]);
        EXPECT_EQ(index, i);
        EXPECT_TRUE(IsMarineWeaponRow(row));
    }
}

TEST(MarineWeaponTable, AnIdNoRowHasFindsTheEndRowWhichIsNoWeapon) {
    for (int32_t id : {19, -1, 20, 1000, -2147483647}) {
        SCOPED_TRACE(id);
        int32_t index = -1;
        const MarineWeaponData* row = FindMarineWeaponData(id, &index);
        EXPECT_EQ(index, kMarineWeaponRows);
        EXPECT_EQ(row->Id, 19);
        EXPECT_FALSE(IsMarineWeaponRow(row));
        EXPECT_EQ(row->Fire, nullptr);
        EXPECT_EQ(row->Hierarchy, nullptr);
    }
}

TEST(MarineWeaponTable, RowsCarryTheirRoutinesRatesAndFlags) {
    struct Row {
        int32_t id;
        MarineFireRoutine fire;
        MarineFireRoutine suppress;
        int32_t rate, burst, clip;
        uint32_t flags;
        const char* hierarchy;
    } rows[] = {
        {0, MarineFireBurstRifle, MarineSuppressBurst, 1092266, 65536, 99, 15, "marine with burst rifle"},
        {5, MarineFireMinigun, MarineSuppressMinigun, 100 << 16, 65536, 500, 14, "Marine with Mini Gun"},
        {11, MarineFirePistol, MarineSuppressPistol, 1, 65536, 12, 10, "PISTOL"},
        {9, nullptr, MarineCower, 1, 65536, -1, 0, "male_unarmed"},
        {1, MarineFireFlamer, MarineSuppressFlamer, 200, 4 << 16, 3 << 16, 14, "marine with flame thrower"},
        {18, MarineLaunchSkeeter, MarineStopAndWait, 65536, 53248, 1, 15, "skeeter"},
        {17, MarineFireTwoPistols, MarineSuppressPistol, 12, 16384, 24, 10, "Two Pistol"},
        {14, MarineFirePistol, MarineSuppressPistol, 1, 65536, 8, 18, "Android Pistol Special"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        const MarineWeaponData* w = FindMarineWeaponData(r.id);
        EXPECT_EQ(w->Fire, r.fire);
        EXPECT_EQ(w->Suppress, r.suppress);
        EXPECT_EQ(w->Rate, r.rate);
        EXPECT_EQ(w->BurstTime, r.burst);
        EXPECT_EQ(w->Clip, r.clip);
        EXPECT_EQ(w->Flags, r.flags);
        EXPECT_STREQ(w->Hierarchy, r.hierarchy);
    }
    // Only the flamers keep burning after death.
    for (int32_t i = 0; i < kMarineWeaponRows; ++i) {
        const MarineWeaponData& w = MarineWeaponTable()[i];
        EXPECT_EQ(w.AfterDeath != nullptr, w.Id == 1 || w.Id == 8) << w.Id;
    }
}

TEST(MarineAim, ThePenaltyIsAQuarterOfTheDistanceForAStillTargetAndGrowsWhenItCrosses) {
    EXPECT_EQ(MarineAimPenalty({0, 0, 4000}, {0, 0, 0}), 1000);
    EXPECT_EQ(MarineAimPenalty({0, 0, 0}, {0, 0, 0}), 8);
    // Running straight at the marine costs almost nothing more; crossing its view costs a lot.
    const int32_t towards = MarineAimPenalty({0, 0, 4000}, {0, 0, -200});
    const int32_t across = MarineAimPenalty({0, 0, 4000}, {200, 0, 0});
    EXPECT_LT(towards, across);
    EXPECT_GT(across, 1000 + 8 * 3000);
}

}  // namespace
}  // namespace kov::npc
