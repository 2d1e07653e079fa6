// The Zharkrin NPC (behaviour kind 7, and kind 62 while a level holds it back): its record, states,
// personalities and the seven weapons it may carry, and the small helpers its files share.
#pragma once

#include <cstdint>

#include "npc/module_paths.h"
#include "npc/movement_monitor.h"
#include "npc/npc_animation_tables.h"
#include "npc/obstacle_avoidance.h"
#include "npc/waypoints.h"
#include "shell/core/maths.h"
#include "sound/sound_system.h"
#include "world/hmodel.h"
#include "world/strategy_block.h"

namespace kov::world {
struct AIModule;
}

namespace kov::npc {

enum ZharkrinState : int32_t {
    kZharWandering = 0,
    kZharHunting = 1,
    kZharAvoiding = 2,
    kZharRetreating = 3,
    kZharDying = 4,
    kZharRecovering = 5,
    kZharSwappingWeapon = 6,
    kZharEngaging = 7,
    kZharAttacking = 8,
    kZharFollowingPath = 9,
    kZharReturningToPath = 10,
    kZharTaunting = 11,
    kZharSelfDestructing = 12,
};
inline constexpr int32_t kZharkrinStateCount = 13;

// What a handler asks of ZharkrinApplyTransition: 0 stay, else the state to enter (below).
using ZharkrinTransition = int32_t;
enum : int32_t {
    kZharStay = 0,
    kZharToEngage = 1,
    kZharToAttack = 2,
    kZharToWander = 3,
    kZharToAvoid = 4,
    kZharToHunt = 5,
    kZharToRetreat = 6,
    kZharToHeal = 7,
    kZharToSwap = 8,
    kZharToReturnToPath = 9,
    kZharToFollowPath = 10,
    kZharToTaunt = 11,
};

inline constexpr int32_t kZharkrinKind = 7;
inline constexpr int32_t kDormantZharkrinKind = 62;
inline constexpr int32_t kZharkrinNPCDataRow = 8;
inline constexpr int32_t kZharkrinNoWeapon = 7;
inline constexpr int32_t kZharkrinMedkit = 4;
inline constexpr int32_t kZharOne = 65536;

// Bits of ZharkrinData::Flags.
inline constexpr int32_t kZharSightsHit = 0x1;
inline constexpr int32_t kZharDetonate = 0x2;

using ZharkrinFunction = ZharkrinTransition (*)(world::StrategyBlock* block);

struct ZharkrinWeapon {
    int32_t Id;
    ZharkrinFunction Fire;
    ZharkrinFunction Engage;
    const char* ModelFile;
    const char* Hierarchy;
    const char* ElevationSection;
    const char* CorpseName;
    int32_t MinimumRange;
    int32_t MaximumRange;
    int32_t FireInterval;  // 16.16 s
    int32_t Burst;
    int32_t DrawTime;  // 16.16 s
    uint32_t Flags;    // bit 0: aims in elevation
};
inline constexpr uint32_t kZharWeaponElevation = 0x1;

// The rows in id order, ended by the row of id 7.
extern const ZharkrinWeapon ZharkrinWeaponTable[];
// The row of the id, or null for an id the table lacks.
const ZharkrinWeapon* FindZharkrinWeapon(int32_t id);

struct ZharkrinPersonality {
    int32_t MaxEnergy;
    int32_t RunSpeed;
    int32_t EnergyThreshold;
    int32_t EnergyRegain;
};
inline constexpr int32_t kZharkrinPersonalities = 5;
extern const ZharkrinPersonality ZharkrinPersonalityTable[kZharkrinPersonalities];

// The three sight rays of the shoulder cannons.
struct ZharkrinSights {
    shell::Vector3 Points[3];
    shell::Vector3 Normals[3];
    shell::Vector3 Muzzle;
    uint8_t HitPlayer = 0;
};

struct ZharkrinData {
    int32_t Energy = 0;
    int32_t State = kZharWandering;
    int32_t PreviousState = kZharWandering;
    int32_t StateTimer = 0;
    int32_t SubState = 0;
    int32_t EngageTimer = 0;
    int32_t HasAttacked = 0;
    int32_t TauntAllowed = 0;
    shell::Vector3 AimPoint;
    int32_t ShotCount = 0;
    int32_t ObstacleFlags = 0;
    MovementMonitor Monitor;
    WanderData Wander;
    ObstacleAvoidance Avoidance;
    WaypointManager Waypoints;
    int32_t Crouched = 0;
    int32_t Personality = 0;
    int32_t RunSpeed = 0;
    int32_t GibValue = 0;
    int32_t RecheckFlag = 0;
    int32_t RecheckTimer = 0;
    const ZharkrinWeapon* Weapon = nullptr;
    int32_t PrimaryWeapon = 0;
    int32_t SecondaryWeapon = 0;
    int32_t WantedWeapon = kZharkrinNoWeapon;
    const AttackSequenceRow* AttackSequence = nullptr;
    world::StrategyBlock* Target = nullptr;
    world::SBName TargetName;
    sound::SoundHandle VoiceHandle = sound::kNoSound;
    world::HModelController Model;
    world::HModelSection* ElevationSection = nullptr;
    int32_t CloakState = 0;
    int32_t CloakLevel = 0;
    int32_t CloakTimer = 0;
    ZharkrinSights Sights;
    int32_t Flags = 0;
    int32_t PathNumber = -1;
    int32_t PathStep = -1;
    world::AIModule* GoalModule = nullptr;
    world::AIModule* ThreatModule = nullptr;
    world::SBName DeathTargetName;
    world::StrategyBlock* DeathTarget = nullptr;
    int32_t DeathRequest = 0;
    // The Dying handler's sound is played once, on its first frame.
    int32_t DyingSoundPlayed = 0;
};

// The placeholder of kind 62: the set-up record it will be built from.
struct DormantZharkrinData {
    int32_t Kind = kDormantZharkrinKind;
    void* Setup = nullptr;
};

// The record of a kind-7 block, else null.
ZharkrinData* GetZharkrinData(const world::StrategyBlock* block);

// R: 1.5 to about 1.94 s.
int32_t ZharkrinRandomTimer();
int32_t ZharkrinRandom16();
int32_t ZharkrinDistance(const shell::Vector3& a, const shell::Vector3& b);
// The NPC data row's health, whole units.
int32_t ZharkrinFullHealth();

// A tween above 0 tweens (looped), else the sequence is set at once.
void ZharkrinSetSequence(world::StrategyBlock* block, int32_t type, int32_t subtype, int32_t length, int32_t tween);
bool ZharkrinPlays(const ZharkrinData& z, int32_t type, int32_t subtype);
bool ZharkrinTweening(const ZharkrinData& z);
void ZeroZharkrinVelocity(world::StrategyBlock* block);
// The model section by name, or null.
world::HModelSection* ZharkrinSection(ZharkrinData& z, const char* name);
// The section's world position and matrix; false when the section has not been placed.
bool ZharkrinSectionPlace(world::HModelSection* section, shell::Vector3& position, shell::Matrix3& matrix);
// The AI module of the block's containing module, or null.
world::AIModule* ZharkrinAIModule(const world::StrategyBlock* block);

}  // namespace kov::npc
