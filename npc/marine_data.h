// The marine NPC (behaviour kinds 9 and 10): soldiers, androids, civilians and scientists. One record per
// marine, one constant weapon table of 19 rows that decides its model, weapon, firing and sounds, the
// state and mission numbers, and the squad record all marines of a level share.
#pragma once

#include <cstdint>

#include "npc/ai_support.h"
#include "npc/movement_monitor.h"
#include "npc/npc_animation_tables.h"
#include "npc/npc_generators.h"
#include "npc/obstacle_avoidance.h"
#include "npc/waypoints.h"
#include "shell/core/maths.h"
#include "sound/sound_system.h"
#include "world/hmodel.h"
#include "world/strategy_block.h"

namespace kov::world {
struct AIModule;
struct DisplayBlock;
}  // namespace kov::world

namespace kov::npc {

enum MarineState : int32_t {
    kMarineWaiting = 0,
    kMarineWandering = 1,
    kMarineRetreating = 2,
    kMarineGuarding = 3,
    kMarineHunting = 4,
    kMarineFiring = 5,
    kMarineAvoiding = 6,
    kMarineDying = 7,
    kMarineResponding = 8,
    kMarineGoingToModule = 9,
    kMarinePatrolling = 10,
    kMarineGesturing = 11,
    kMarineSuppressing = 12,
    kMarineReloading = 13,
    kMarineRecovering = 14,
    kMarineChangingWeapon = 15,
    kMarineSecondReload = 16,
    kMarineStaggering = 17,
};
inline constexpr int32_t kMarineStateCount = 18;

enum MarineMission : int32_t {
    kMissionIdle = 0,
    kMissionDefault = 1,
    kMissionGuard = 2,
    kMissionLocalGuard = 3,
    kMissionNonCombatant = 4,
    kMissionPathPatrol = 5,
    kMissionBurning = 6,
};

// Bits of MarineWeaponData::Flags.
inline constexpr uint32_t kMarineWeaponPulseGrenades = 1;
inline constexpr uint32_t kMarineWeaponElevation = 2;
inline constexpr uint32_t kMarineWeaponNoEffect = 4;
inline constexpr uint32_t kMarineWeaponSoldier = 8;
inline constexpr uint32_t kMarineWeaponAndroid = 16;

inline constexpr int32_t kNoSoundId = 802;
inline constexpr int32_t kMarineWeaponRows = 19;
inline constexpr int32_t kMarineBurningSound = 29;

using MarineFireRoutine = int32_t (*)(world::StrategyBlock* block);
using MarineAfterDeathRoutine = void (*)(world::HModelSection* section, int32_t* accumulator);

struct MarineWeaponData {
    int32_t Id;
    int32_t FlashType;
    MarineFireRoutine Fire;
    MarineAfterDeathRoutine AfterDeath;
    MarineFireRoutine Suppress;
    const char* ModelRif;
    const char* Hierarchy;
    const char* MuzzleSectionName;
    const char* GunSectionName;
    const char* HitTemplate;
    const char* BaseHierarchy;
    const char* MagazineSectionName;
    int32_t MinimumRange;
    int32_t EngageRange;
    int32_t MaximumRange;  // -1 unlimited
    int32_t AccuracyBonus;
    int32_t Rate;       // 16.16 shots a second
    int32_t BurstTime;  // 16.16 s, -1 none
    int32_t MinimumBurst;
    int32_t Ammunition;
    int32_t Clip;
    int32_t ReloadSequence;
    int32_t SideOffset;
    int32_t StartSound, LoopSound, EndSound;
    uint32_t Flags;
};

// The row of a weapon id and its index; an id no row has gives the end row (id 19, index 19), which is
// no weapon: callers test IsMarineWeaponRow.
const MarineWeaponData* FindMarineWeaponData(int32_t weaponId, int32_t* index = nullptr);
bool IsMarineWeaponRow(const MarineWeaponData* row);
// The rows in table order, then the end row.
const MarineWeaponData* MarineWeaponTable();

struct MarineData {
    int32_t ReservedWord1 = 30;
    int32_t BurstShots = 0;
    int32_t ReservedWord2 = 5;
    int32_t State = 0;
    int32_t PreviousState = 0;
    world::StrategyBlock* Target = nullptr;
    int32_t Mission = 0;
    world::SBName TargetName;
    world::SBName DeathTargetName;
    world::StrategyBlock* DeathTarget = nullptr;
    int32_t DeathRequest = 0;
    world::StrategyBlock* Generator = nullptr;
    world::AIModule* CurrentAIModule = nullptr;
    world::AIModule* RouteModule = nullptr;
    world::AIModule* GuardModule = nullptr;
    world::AIModule* FleeTargetModule = nullptr;
    shell::Vector3 GuardPost;
    shell::Vector3 WatchPoint;
    int32_t Speed = 0;
    int32_t Acceleration = 0;
    int32_t SpeedFactor = 65536;
    int32_t AccelerationFactor = 65536;
    int32_t LookTimer = -1;
    shell::Vector3 SuspectPoint;
    int32_t SuspectTimer = 0;
    int32_t PreviousSuspectTimer = 0;
    int32_t SuspectFromSquad = 0;
    int32_t SightState = 0;
    int32_t LookPointValid = 0;
    int32_t FallSpeed = 0;
    int32_t PathIndex = -1;
    int32_t PathPosition = -1;
    int32_t StateTimer = 0;
    int32_t StateFlag = 0;
    world::HModelController Model;
    shell::Vector3 AimPoint;
    world::DisplayBlock* MuzzleFlash = nullptr;
    sound::SoundHandle WeaponSound = sound::kNoSound;
    sound::SoundHandle VoiceSound = sound::kNoSound;
    uint32_t ReservedFlags = 0;
    MovementMonitor Monitor;
    WanderData Wander;
    int32_t Crouching = 0;
    const MarineWeaponData* Weapon = nullptr;
    world::HModelSection* MuzzleSection = nullptr;
    world::HModelSection* GunSection = nullptr;
    int32_t HitStreak = 0;
    world::HModelSection* HitSection = nullptr;
    int32_t GibValue = 0;
    uint32_t Wounds = 0;
    int32_t Tick = 0;
    int32_t TickTimer = 0;
    int32_t WeaponAccumulator = 0;
    int32_t PreviousAccumulator = 0;
    int32_t ClipRounds = 0;
    int32_t ShotsFired = 0;
    int32_t ShapeSetFlag = 0;
    int32_t Android = 0;
    int32_t Skill = 20000;
    int32_t Courage = 65536;
    int32_t VoiceSet = 0;
    int32_t VoicePitch = 0;
    int32_t AimHigh = 0;
    int32_t Expression = 0;
    int32_t WantedExpression = 0;
    int32_t BlinkTime = -1;
    int32_t SpottedPlayer = 0;
    ObstacleAvoidance Avoidance;
    WaypointManager Waypoints;
};

struct MarineSquadState {
    int32_t HighestAlertLevel = 0;
    int32_t ReinforcementsWanted = 0;
    world::AIModule* AlertModule = nullptr;
    int32_t AlertLevel = 0;
    int32_t AlertTimer = 0;
    shell::Vector3 AlertPoint;
    int32_t RespondersLastFrame = 0, RespondersThisFrame = 0;
    int32_t FightingLastFrame = 0, FightingThisFrame = 0;
    int32_t FleeingLastFrame = 0, FleeingThisFrame = 0;
    int32_t BurningLastFrame = 0, BurningThisFrame = 0;
    int32_t MoraleLastFrame = 0, MoraleThisFrame = 0;
};

// The level's one squad record.
MarineSquadState& MarineSquad();

// The marine record of a kind-9 or kind-10 block, else null.
MarineData* GetMarineData(const world::StrategyBlock* block);
bool IsMarineKind(int32_t kind);
// What the marine record tells the other kinds, the damage and the targeting: the generator that made
// it (null when none), whether it is an android, and how fast it may change its velocity (0 for a
// block that is no marine).
world::StrategyBlock* MarineGenerator(const world::StrategyBlock* marine);
bool IsMarineAndroid(const world::StrategyBlock* block);
int32_t MarineAcceleration(const world::StrategyBlock* block);

// Times, 16.16.
inline constexpr int32_t kOneSecond = 65536;
inline constexpr int32_t kSuspectTime = 10 * kOneSecond;
inline constexpr int32_t kSuppressSuspectTime = 120 * kOneSecond;

// The approximate length of the difference of two points (the longest axis plus a quarter of the others).
inline int32_t PointDistance(const shell::Vector3& a, const shell::Vector3& b) {
    return shell::ApproximateMagnitude({a.x - b.x, a.y - b.y, a.z - b.z});
}

// 16-bit random numbers, as the marine code draws them.
int32_t MarineRandom16();
// Short timer 1.0-1.875 s, far timer 1.5-1.94 s.
int32_t MarineShortTimer();
int32_t MarineFarTimer();

// Sequences and faces.
void SetMarineSequence(world::StrategyBlock* block, int32_t type, int32_t subtype, int32_t length, int32_t tweenTime);
void SetMarineExpression(world::StrategyBlock* block, int32_t face);
// The face 2 of anger, or 5 while the eyes are closed.
void SetMarineAngryFace(world::StrategyBlock* block);
bool MarineSequenceIs(const MarineData& m, int32_t type, int32_t subtype);
bool MarineHasSequence(const MarineData& m, int32_t type, int32_t subtype);

// A debug line written once per marine and text, not every frame.
void MarineDebugOnce(const world::StrategyBlock* block, const char* text, int32_t value);
void ResetMarineDebugLines();

}  // namespace kov::npc
