/*
 * Keeps the level's running statistics in one shared record and moves such records to and from
 * bytes. Writing and reading go through the same walk, DescribeStatistics, so the stored order is
 * set in one place.
 */
#include "frontend/level_statistics.h"

#include <span>

namespace kov::frontend {
namespace {

// Holds only while the record is 32-bit words without padding. It cannot tell whether
// DescribeStatistics visits each of them, so a new field must be added to the walk as well.
static_assert(sizeof(LevelStatistics) == kLevelStatisticsWords * 4, "the record is its stored words");

LevelStatistics g_statistics;

// One walk over the words in their stored order, for both directions.
template <typename Statistics, typename Visit>
void DescribeStatistics(Statistics& s, Visit&& visit) {
    auto words = [&visit](auto& array) {
        for (auto& word : array) visit(word);
    };
    words(s.Kills);
    words(s.HeadShotKills);
    words(s.Trophies);
    words(s.ClawVictimsAlive);
    words(s.ClawVictimsDead);
    words(s.WeaponSlotTime);
    words(s.ShotsFired);
    words(s.Hits);
    words(s.VisionModeTime);
    for (auto* word : {&s.TimesSpotted, &s.CloakedSeconds, &s.CloakedMinutes, &s.CloakedHours, &s.EnergyUsed,
                       &s.HealthLost, &s.ArmourLost, &s.DistanceCovered})
        visit(*word);
}

}  // namespace

LevelStatistics& GetLevelStatistics() {
    return g_statistics;
}

void WriteLevelStatistics(const LevelStatistics& statistics, shell::ByteWriter& out) {
    DescribeStatistics(statistics, [&out](int32_t word) { out.I32(word); });
}

bool ReadLevelStatistics(shell::ByteReader& in, LevelStatistics& statistics) {
    if (in.Remaining() < static_cast<size_t>(kLevelStatisticsWords) * 4) return false;
    // Filled as a local first, so a failed read leaves the caller's record as it was.
    LevelStatistics read;
    DescribeStatistics(read, [&in](int32_t& word) { word = in.I32(); });
    if (!in.Ok()) return false;
    statistics = read;
    return true;
}

}  // namespace kov::frontend
