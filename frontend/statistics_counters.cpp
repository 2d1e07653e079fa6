/*
 * Adds gameplay events to the shared level statistics block. Each Add or Count function first
 * checks that the player is alive, then changes the block that GetLevelStatistics returns.
 * Creature events pass through StatisticsTargetIndex, which reduces kind, body and flags, or a
 * ghost's shown value, to an array index or to kTargetNone. ResetLevelStatistics does not depend
 * on the player being alive and has to run before a level's first event, or the counts carry over.
 */
#include "frontend/statistics_counters.h"
#include "frontend/statistics_screen.h"

#include <strings.h>

#include "frontend/level_statistics.h"
#include "player/player_status.h"
#include "render/render_imports.h"
#include "shell/core/call_log.h"
#include "shell/core/maths.h"
#include "shell/core/frametime.h"
#include "world/game_state.h"

namespace kov::frontend {
namespace {

constexpr int32_t kOneMinute = 60 << 16;

bool Counting() {
    return player::IsPlayerAlive();
}

bool ValidSlot(int32_t slot) {
    return slot >= 0 && slot < kStatisticsWeaponSlots;
}

// Body kinds other than 1 and 2 count as the plain Vrask, so an unknown body is still counted.
int32_t VraskTargetByBody(int32_t bodyKind) {
    if (bodyKind == 1) return kTargetZharvrask;
    if (bodyKind == 2) return kTargetSothrel;
    return kTargetVrask;
}

int32_t GhostTargetIndex(int32_t ghostedValue, int32_t bodyKind) {
    switch (ghostedValue) {
        case 1: return kTargetMarineSoldier;
        case 2: return kTargetZharkrin;
        case 3: return kTargetVrask;
        // Only this value looks at the body: value 4 with body kind 2 is kTargetSothrel, while
        // value 3 is kTargetVrask whatever the body.
        case 4: return VraskTargetByBody(bodyKind);
        default: return kTargetNone;
    }
}

// Counts in one of the per-target arrays, or nothing for an uncounted creature.
void CountAt(int32_t (&counts)[kStatisticsTargets], int32_t index) {
    // kTargetNone is -1 and fails the first test, so callers can pass an index on unchecked.
    if (index >= 0 && index < kStatisticsTargets) ++counts[index];
}

}  // namespace

int32_t StatisticsTargetIndex(int32_t kind, int32_t bodyKind, uint32_t marineFlags) {
    switch (kind) {
        case kStatisticsKindVrask: return VraskTargetByBody(bodyKind);
        case kStatisticsKindQueen: return kTargetQueen;
        case kStatisticsKindFaceklemth: return kTargetFaceklemth;
        case kStatisticsKindZharkrin: return kTargetZharkrin;
        case kStatisticsKindKurvanth: return kTargetKurvanth;
        case kStatisticsKindMarine:
            // Tested before the soldier flag, so a row with both flags counts as synthetic. A row
            // with neither is a civilian.
            if (marineFlags & kMarineRowSynthetic) return kTargetSynthetic;
            return (marineFlags & kMarineRowSoldier) ? kTargetMarineSoldier : kTargetCivilian;
        default: return kTargetNone;
    }
}

int32_t StatisticsTargetIndex(const StatisticsVictim& victim) {
    if (victim.Ghost) return GhostTargetIndex(victim.GhostedValue, victim.BodyKind);
    return StatisticsTargetIndex(victim.Kind, victim.BodyKind, victim.MarineFlags);
}

void ResetLevelStatistics() {
    shell::LogServiceCall("ResetLevelStatistics");
    GetLevelStatistics() = LevelStatistics{};
    // The statistics screen keeps state of its own, which is reset together with the block.
    ResetStatisticsScreen();
    world::GameStateRecord& g = world::GameState();
    g.ClockHours = 0;
    g.ClockMinutes = 0;
    g.ClockSeconds = 0;
}

void AddDistanceTravelled(int32_t speed, int32_t frameTime) {
    if (Counting()) GetLevelStatistics().DistanceCovered += shell::MultiplyFixed(speed, frameTime);
}

void AddDamageTaken(int32_t healthLost, int32_t armourLost) {
    if (!Counting()) return;
    GetLevelStatistics().HealthLost += healthLost;
    GetLevelStatistics().ArmourLost += armourLost;
}

void AddEnergyUsed(int32_t amount) {
    if (Counting()) GetLevelStatistics().EnergyUsed += amount;
}

void AddVisionModeTime(int32_t mode) {
    // The mode indexes an array, so one outside the range is dropped rather than counted
    // elsewhere.
    if (Counting() && mode >= 0 && mode < kStatisticsVisionModes)
        GetLevelStatistics().VisionModeTime[mode] += shell::FrameTime();
}

void AddCloakedTime() {
    if (!Counting()) return;
    LevelStatistics& s = GetLevelStatistics();
    s.CloakedSeconds += shell::FrameTime();
    // Carries whole minutes out of the 16.16 seconds: 59.5 plus a frame of 1.0 makes 60.5, which
    // leaves 0.5 and adds a minute. A loop rather than a single test also copes with a frame
    // longer than a minute.
    while (s.CloakedSeconds >= kOneMinute) {
        s.CloakedSeconds -= kOneMinute;
        ++s.CloakedMinutes;
    }
    while (s.CloakedMinutes >= 60) {
        s.CloakedMinutes -= 60;
        ++s.CloakedHours;
    }
}

void AddShotsFired(int32_t slot, int32_t count) {
    if (Counting() && ValidSlot(slot)) GetLevelStatistics().ShotsFired[slot] += count;
}

void AddShotsHit(int32_t slot, int32_t count) {
    if (Counting() && ValidSlot(slot)) GetLevelStatistics().Hits[slot] += count;
}

void AddWeaponHeldTime(int32_t slot) {
    if (Counting() && ValidSlot(slot)) GetLevelStatistics().WeaponSlotTime[slot] += shell::FrameTime();
}

void CountPlayerSpotted() {
    if (Counting()) ++GetLevelStatistics().TimesSpotted;
}

void CountNPCKill(const StatisticsVictim& victim, const char* hitSectionName) {
    // Ghosts are left out here, although the strike and claw counters below do accept them.
    if (!Counting() || victim.Ghost) return;
    LevelStatistics& s = GetLevelStatistics();
    CountAt(s.Kills, StatisticsTargetIndex(victim));
    // Tests the kind, not the target index: a Vrask with body kind 2 adds its kill under
    // kTargetSothrel but its head shot under kTargetVrask. The section name may be null and
    // matches in any letter case.
    if (victim.Kind == kStatisticsKindVrask && hitSectionName && strcasecmp(hitSectionName, "head") == 0)
        ++s.HeadShotKills[kTargetVrask];
}

void CountStrikeVictim(const StatisticsVictim& victim) {
    if (Counting()) CountAt(GetLevelStatistics().Trophies, StatisticsTargetIndex(victim));
}

void CountClawAttackVictim(const StatisticsVictim& victim) {
    if (!Counting()) return;
    LevelStatistics& s = GetLevelStatistics();
    // The same target index is used for both arrays; Dead only decides whether the claw hit counts
    // against a corpse or a living victim.
    CountAt(victim.Dead ? s.ClawVictimsDead : s.ClawVictimsAlive, StatisticsTargetIndex(victim));
}


void RegisterRenderImports() {
    // Starts from the table already installed and changes one entry, so imports registered by
    // others survive.
    render::RenderImports imports = render::GetRenderImports();
    imports.addVisionModeTime = AddVisionModeTime;
    render::SetRenderImports(imports);
}

}  // namespace kov::frontend
