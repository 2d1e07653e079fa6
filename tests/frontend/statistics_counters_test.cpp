/*
 * Runs the statistics counters through a scripted level and checks the block they fill, the
 * mapping from a victim to its target row, the reset and the stored form. The counters work on
 * global state: the player's status flags decide whether events count, and the frame time set
 * through the shell's test seam is what the weapon, vision and cloaked times grow by. The fixture
 * therefore sets up a living player and a quarter-second frame, clears the block, and puts these
 * globals back afterwards. Victims are built by hand instead of being taken from a world.
 */
#include "frontend/statistics_counters.h"

#include <gtest/gtest.h>

#include "frontend/level_statistics.h"
#include "player/player_status.h"
#include "shell/core/bytes.h"
#include "shell/shell_test_seam.h"
#include "world/game_state.h"

namespace kov::frontend {
namespace {

// One in 16.16 fixed point, used below for times and for health, armour and energy amounts; a
// quarter second is 16384.
constexpr int32_t kOne = 1 << 16;

class StatisticsCountersTest : public ::testing::Test {
protected:
    StatisticsCountersTest() {
        player::GetPlayerStatus().StatusFlags = player::kPlayerAlive;
        shell::SetFrameTimeForTesting(kOne / 4);
        ResetLevelStatistics();
    }
    ~StatisticsCountersTest() override {
        // These outlive the test, so a dead player or a 30-second frame left here would carry into
        // the next one.
        player::GetPlayerStatus() = player::PlayerStatus{};
        shell::SetFrameTimeForTesting(kOne / 16);
        ResetLevelStatistics();
    }
    static StatisticsVictim Npc(int32_t kind, int32_t body = 0, uint32_t flags = 0) {
        StatisticsVictim v;
        v.Kind = kind;
        v.BodyKind = body;
        v.MarineFlags = flags;
        return v;
    }
    // A ghost is identified by GhostedValue, so Kind is left at its default.
    static StatisticsVictim GhostOf(int32_t value, bool dead, int32_t body = 0) {
        StatisticsVictim v;
        v.Ghost = true;
        v.GhostedValue = value;
        v.Dead = dead;
        v.BodyKind = body;
        return v;
    }
};

// The Vrask kind is split by BodyKind, where the unknown 7 falls back to kTargetVrask. For marines
// the synthetic flag wins over the soldier flag, and neither means a civilian. Ghost values have a
// numbering of their own, with BodyKind still choosing the row: value 4 with body 2 gives
// kTargetSothrel.
TEST_F(StatisticsCountersTest, TargetIndexOfEveryCountedCreature) {
    const struct {
        StatisticsVictim victim;
        int32_t index;
    } rows[] = {
        {Npc(kStatisticsKindFaceklemth), kTargetFaceklemth},
        {Npc(kStatisticsKindVrask, 0), kTargetVrask},
        {Npc(kStatisticsKindVrask, 1), kTargetZharvrask},
        {Npc(kStatisticsKindVrask, 2), kTargetSothrel},
        {Npc(kStatisticsKindVrask, 7), kTargetVrask},
        {Npc(kStatisticsKindQueen), kTargetQueen},
        {Npc(kStatisticsKindKurvanth), kTargetKurvanth},
        {Npc(kStatisticsKindZharkrin), kTargetZharkrin},
        {Npc(kStatisticsKindMarine, 0, kMarineRowSoldier), kTargetMarineSoldier},
        {Npc(kStatisticsKindMarine, 0, 0), kTargetCivilian},
        {Npc(kStatisticsKindMarine, 0, kMarineRowSynthetic), kTargetSynthetic},
        {Npc(kStatisticsKindMarine, 0, kMarineRowSoldier | kMarineRowSynthetic), kTargetSynthetic},
        {Npc(72), kTargetNone},  // the Sentinel
        {Npc(1), kTargetNone},
        {GhostOf(1, false), kTargetMarineSoldier},
        {GhostOf(2, false), kTargetZharkrin},
        {GhostOf(3, false), kTargetVrask},
        {GhostOf(4, true, 2), kTargetSothrel},
        {GhostOf(5, true), kTargetNone},
    };
    for (const auto& r : rows) EXPECT_EQ(StatisticsTargetIndex(r.victim), r.index) << r.victim.Kind;
}

TEST_F(StatisticsCountersTest, AScriptedLevelCountsEveryCounter) {
    // The first argument is scaled by the fixed-point time in the second: 4000 * 0.5 + 1000 * 0.25
    // = 2250.
    AddDistanceTravelled(4000, kOne / 2);  // 2000 units
    AddDistanceTravelled(1000, kOne / 4);  // 250 units
    AddDamageTaken(10 * kOne, 5 * kOne);
    AddDamageTaken(kOne, 0);
    AddEnergyUsed(3 * kOne);
    // Each call adds one frame of 0.25 seconds, so the two calls for mode 2 give kOne / 2.
    AddVisionModeTime(2);
    AddVisionModeTime(2);
    AddVisionModeTime(5);
    AddVisionModeTime(6);  // no such mode
    AddShotsFired(3, 10);
    AddShotsFired(11, 5);  // no such slot
    AddShotsHit(3, 4);
    AddShotsHit(-1, 4);
    AddWeaponHeldTime(3);
    // Slot 10 is the last valid one, as 11 is refused above.
    AddWeaponHeldTime(10);
    CountPlayerSpotted();
    CountPlayerSpotted();
    // The section name is matched without regard to case and may be null. Both Vrask head shots go
    // to row 1 of HeadShotKills, though the kills themselves are split into rows by body kind.
    CountNPCKill(Npc(kStatisticsKindVrask, 0), "HEAD");
    CountNPCKill(Npc(kStatisticsKindVrask, 2), "head");
    CountNPCKill(Npc(kStatisticsKindZharkrin), "head");  // only Vrask head shots count
    CountNPCKill(Npc(kStatisticsKindVrask, 1), "torso");
    CountNPCKill(Npc(kStatisticsKindMarine, 0, kMarineRowSoldier), nullptr);
    CountNPCKill(Npc(72), nullptr);
    // A strike victim adds a trophy whether dead or alive, while claw victims are split by Dead
    // into two tallies.
    StatisticsVictim corpse = Npc(kStatisticsKindMarine, 0, kMarineRowSynthetic);
    corpse.Dead = true;
    CountStrikeVictim(corpse);
    CountStrikeVictim(Npc(kStatisticsKindQueen));
    CountClawAttackVictim(corpse);
    CountClawAttackVictim(Npc(kStatisticsKindZharkrin));
    CountClawAttackVictim(GhostOf(1, false));
    CountClawAttackVictim(GhostOf(2, true));

    // The player dies: a grenade going off now counts nothing.
    player::GetPlayerStatus().StatusFlags = 0;
    // None of these four calls may show below: the queen's row in Kills stays 0, slot 3 keeps 10
    // shots, the distance stays 2250 and the spotted count 2.
    CountNPCKill(Npc(kStatisticsKindQueen), nullptr);
    AddShotsFired(3, 1);
    AddDistanceTravelled(1000, kOne);
    CountPlayerSpotted();

    const LevelStatistics& s = GetLevelStatistics();
    EXPECT_EQ(s.DistanceCovered, 2250);
    EXPECT_EQ(s.HealthLost, 11 * kOne);
    EXPECT_EQ(s.ArmourLost, 5 * kOne);
    EXPECT_EQ(s.EnergyUsed, 3 * kOne);
    EXPECT_EQ(s.VisionModeTime[2], kOne / 2);
    EXPECT_EQ(s.VisionModeTime[5], kOne / 4);
    EXPECT_EQ(s.ShotsFired[3], 10);
    EXPECT_EQ(s.Hits[3], 4);
    EXPECT_EQ(s.WeaponSlotTime[3], kOne / 4);
    EXPECT_EQ(s.WeaponSlotTime[10], kOne / 4);
    EXPECT_EQ(s.TimesSpotted, 2);
    // Rows 1, 2 and 5 are the three Vrask body kinds, 3 is the queen, 6 Zharkrin, 7 the marine
    // soldier and 9 the synthetic. Kind 72 has no row and leaves no trace.
    const int32_t kills[kStatisticsTargets] = {0, 1, 1, 0, 0, 1, 1, 1, 0, 0};
    const int32_t heads[kStatisticsTargets] = {0, 2, 0, 0, 0, 0, 0, 0, 0, 0};
    const int32_t trophies[kStatisticsTargets] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    const int32_t alive[kStatisticsTargets] = {0, 0, 0, 0, 0, 0, 1, 1, 0, 0};
    const int32_t dead[kStatisticsTargets] = {0, 0, 0, 0, 0, 0, 1, 0, 0, 1};
    for (int i = 0; i < kStatisticsTargets; ++i) {
        EXPECT_EQ(s.Kills[i], kills[i]) << i;
        EXPECT_EQ(s.HeadShotKills[i], heads[i]) << i;
        EXPECT_EQ(s.Trophies[i], trophies[i]) << i;
        EXPECT_EQ(s.ClawVictimsAlive[i], alive[i]) << i;
        EXPECT_EQ(s.ClawVictimsDead[i], dead[i]) << i;
    }
}

TEST_F(StatisticsCountersTest, CloakedTimeCarriesSecondsIntoMinutesAndMinutesIntoHours) {
    shell::SetFrameTimeForTesting(30 * kOne);
    // 123 frames of 30 seconds make 3690 seconds, which is 1 hour, 1 minute and 30 seconds. The
    // seconds are fixed point; minutes and hours are whole numbers.
    for (int i = 0; i < 2 * 61 + 1; ++i) AddCloakedTime();  // 61 minutes and 30 seconds
    const LevelStatistics& s = GetLevelStatistics();
    EXPECT_EQ(s.CloakedHours, 1);
    EXPECT_EQ(s.CloakedMinutes, 1);
    EXPECT_EQ(s.CloakedSeconds, 30 * kOne);
}

TEST_F(StatisticsCountersTest, ResetClearsTheBlockAndTheGameClock) {
    CountPlayerSpotted();
    world::GameState().ClockHours = 2;
    world::GameState().ClockMinutes = 3;
    world::GameState().ClockSeconds = 4 * kOne;
    // The clock lives in the game state, outside the statistics block, yet the same call has to
    // zero both.
    ResetLevelStatistics();
    EXPECT_EQ(GetLevelStatistics().TimesSpotted, 0);
    EXPECT_EQ(world::GameState().ClockHours, 0u);
    EXPECT_EQ(world::GameState().ClockMinutes, 0u);
    EXPECT_EQ(world::GameState().ClockSeconds, 0u);
}

TEST_F(StatisticsCountersTest, TheBlockIsStoredAs97WordsInItsOrderAndReadBack) {
    LevelStatistics& s = GetLevelStatistics();
    s.Kills[0] = 1;
    s.HeadShotKills[1] = 2;
    s.WeaponSlotTime[10] = 3;
    s.VisionModeTime[0] = 4;
    s.TimesSpotted = 5;
    s.CloakedHours = 6;
    s.DistanceCovered = 7;
    shell::ByteWriter w;
    WriteLevelStatistics(s, w);
    const std::vector<uint8_t> bytes = w.Take();
    ASSERT_EQ(bytes.size(), 388u);
    shell::ByteReader r(bytes.data(), bytes.size());
    // Byte offsets of the marked words. HeadShotKills begins at 40, after ten kill counters, so
    // its element 1 is at 44; DistanceCovered at 384 is the last word and ends at 388.
    const std::pair<size_t, int32_t> words[] = {{0, 1}, {44, 2}, {240, 3}, {332, 4}, {356, 5}, {368, 6}, {384, 7}};
    for (auto [offset, value] : words) {
        r.Seek(offset);
        EXPECT_EQ(r.I32(), value) << offset;
    }
    LevelStatistics back;
    shell::ByteReader in(bytes.data(), bytes.size());
    ASSERT_TRUE(ReadLevelStatistics(in, back));
    // Writing the block again compares all 97 words at once without a list of fields.
    shell::ByteWriter again;
    WriteLevelStatistics(back, again);
    EXPECT_EQ(again.Buffer(), bytes);
    shell::ByteReader shortIn(bytes.data(), bytes.size() - 1);
    // The stored value is 1, so 99 surviving shows that input one byte short leaves the
    // destination untouched.
    back.Kills[0] = 99;
    EXPECT_FALSE(ReadLevelStatistics(shortIn, back));
    EXPECT_EQ(back.Kills[0], 99);
}

}  // namespace
}  // namespace kov::frontend
