// The counters of the level statistics (frontend/level_statistics.h) that the weapons, the NPCs and the
// player's status code call while a level is played, and the per-level results the statistics screen
// compares with the player's best and the level's targets.
//
// Every counter changes the block only while the player is alive: a grenade that goes off after the
// player's death counts nothing.
#pragma once

#include <array>
#include <cstdint>

namespace kov::frontend {

// Target indices: the creature kinds the statistics tell apart.
enum StatisticsTarget : int32_t {
    kTargetFaceklemth = 0,
    kTargetVrask = 1,
    kTargetSothrel = 2,
    kTargetQueen = 3,
    kTargetKurvanth = 4,
    kTargetZharvrask = 5,
    kTargetZharkrin = 6,
    kTargetMarineSoldier = 7,
    kTargetCivilian = 8,
    kTargetSynthetic = 9,
    kTargetNone = -1,
};

// Behaviour kinds the statistics tell apart.
inline constexpr int32_t kStatisticsKindVrask = 4;
inline constexpr int32_t kStatisticsKindQueen = 5;
inline constexpr int32_t kStatisticsKindFaceklemth = 6;
inline constexpr int32_t kStatisticsKindZharkrin = 7;
inline constexpr int32_t kStatisticsKindKurvanth = 8;
inline constexpr int32_t kStatisticsKindMarine = 9;
// Marine weapon-row flags.
inline constexpr uint32_t kMarineRowSoldier = 1u << 3;
inline constexpr uint32_t kMarineRowSynthetic = 1u << 4;

// What a counted creature was, as its owner describes it: for a corpse, a debris part or a pinned part the
// kind and body it had; for a network ghost of a player or a corpse the ghosted value (1 marine soldier,
// 2 Zharkrin, 3 Vrask, 4 Vrask by body kind).
struct StatisticsVictim {
    int32_t Kind = 0;
    int32_t BodyKind = 0;
    uint32_t MarineFlags = 0;
    bool Dead = false;   // a corpse or a corpse's ghost
    bool Ghost = false;  // a network ghost: GhostedValue tells what it shows
    int32_t GhostedValue = 0;
};

// The target index of a creature, or -1 when the statistics do not count it.
int32_t StatisticsTargetIndex(int32_t kind, int32_t bodyKind, uint32_t marineFlags);
int32_t StatisticsTargetIndex(const StatisticsVictim& victim);

// Level start and restart: clears the block and the game clock.
void ResetLevelStatistics();
void AddDistanceTravelled(int32_t speed, int32_t frameTime);
void AddDamageTaken(int32_t healthLost, int32_t armourLost);
void AddEnergyUsed(int32_t amount);
void AddVisionModeTime(int32_t mode);

// Start-up: the renderer counts vision-mode time through its import table (render/render_imports.h).
void RegisterRenderImports();
void AddCloakedTime();
void AddShotsFired(int32_t slot, int32_t count);
void AddShotsHit(int32_t slot, int32_t count);
void AddWeaponHeldTime(int32_t slot);
void CountPlayerSpotted();
// A kill at the victim's target index; a Vrask killed through its "head" section counts a head shot too.
void CountNPCKill(const StatisticsVictim& victim, const char* hitSectionName);
void CountStrikeVictim(const StatisticsVictim& victim);
void CountClawAttackVictim(const StatisticsVictim& victim);

}  // namespace kov::frontend
