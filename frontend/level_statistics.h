// The statistics the game keeps while a level is played: kills by creature, trophies and claw victims,
// shots and hits per weapon slot, time in each vision mode and cloaked, energy used, damage taken,
// distance covered and how often the player was spotted.
//
// The block is 97 signed 32-bit words, stored whole in saved games. Least form until the statistics are
// built: the record and its stored image; the counters are raised by the code that will count them.
#pragma once

#include <cstdint>

#include "shell/core/bytes.h"

namespace kov::frontend {

inline constexpr int kStatisticsTargets = 10;
inline constexpr int kStatisticsWeaponSlots = 11;
inline constexpr int kStatisticsVisionModes = 6;
inline constexpr int kLevelStatisticsWords = 97;

struct LevelStatistics {
    int32_t Kills[kStatisticsTargets] = {};
    int32_t HeadShotKills[kStatisticsTargets] = {};
    int32_t Trophies[kStatisticsTargets] = {};
    int32_t ClawVictimsAlive[kStatisticsTargets] = {};
    int32_t ClawVictimsDead[kStatisticsTargets] = {};
    int32_t WeaponSlotTime[kStatisticsWeaponSlots] = {};  // 16.16 seconds
    int32_t ShotsFired[kStatisticsWeaponSlots] = {};
    int32_t Hits[kStatisticsWeaponSlots] = {};
    int32_t VisionModeTime[kStatisticsVisionModes] = {};  // 16.16 seconds
    int32_t TimesSpotted = 0;
    int32_t CloakedSeconds = 0;  // 16.16
    int32_t CloakedMinutes = 0;
    int32_t CloakedHours = 0;
    int32_t EnergyUsed = 0;  // 16.16
    int32_t HealthLost = 0;  // 16.16
    int32_t ArmourLost = 0;  // 16.16
    int32_t DistanceCovered = 0;
};

LevelStatistics& GetLevelStatistics();

// The 388-byte image, word by word in the order above.
void WriteLevelStatistics(const LevelStatistics& statistics, shell::ByteWriter& out);
// False (the record unchanged) when fewer than 388 bytes remain.
bool ReadLevelStatistics(shell::ByteReader& in, LevelStatistics& statistics);

}  // namespace kov::frontend
