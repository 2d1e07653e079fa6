// The queen (behaviour kind 5): the boss of the single-player levels. She chooses between chasing the
// player and fetching an object of the level's QueenAmmo list to throw, steps by keeping a planted
// foot still, swipes with her hands, throws so that the object meets a moving player, and reacts to
// hits, knock-downs and death. Her record, creation, stepping, swipes, damage and save block are here;
// the per-frame behaviour is in queen_behaviour.cpp.
#pragma once

#include <cstdint>
#include <span>

#include "npc/movement_monitor.h"
#include "player/damage_hook.h"
#include "sound/sound_system.h"
#include "world/hmodel.h"
#include "world/strategy_block.h"

namespace kov::level {
struct PlacedVraskQueenSetup;
}

namespace kov::npc {

enum QueenMode : int32_t {
    kQueenChasing = 2,
    kQueenFetching = 3,
    kQueenCarrying = 4,
    kQueenChoosing = 5,
    kQueenLeavingPit = 6,
    kQueenDead = 7,
};

enum QueenMove : int32_t {
    kQueenStanding = 0,
    kQueenSwipingStep = 2,
    kQueenRunning = 5,
    kQueenRoaring = 6,  // the gesture
    kQueenDodging = 7,  // the evasion
    kQueenCharging = 10,
    kQueenWalking = 11,
    kQueenAirborne = 12,
    kQueenLunging = 13,
    kQueenLungeRecovery = 14,
    kQueenKnockedDown = 15,
    kQueenClimbingOut = 16,
};

inline constexpr int32_t kQueenSaveSize = 608;
inline constexpr int32_t kQueenAmmoMax = 10;
// Step length and tween base: 0.763 s.
inline constexpr int32_t kQueenStepTime = 50000;
inline constexpr int32_t kQueenThrowSpeed = 60000;

struct QueenData {
    int32_t Mode = kQueenChoosing;
    int32_t Move = kQueenStanding;
    int32_t NextMove = kQueenStanding;
    int32_t PlantedFoot = 1;
    world::HModelSection* FootSection = nullptr;
    shell::Vector3 FootPosition;
    world::DeltaSequence* AttackDelta = nullptr;
    world::DeltaSequence* HitDelta = nullptr;
    shell::Vector3 GoalPoint;
    int32_t MovePhase = 0;
    MovementMonitor Monitor;
    WanderData Wander;
    world::HModelController Model;
    world::SBName DeathTargetName;
    world::StrategyBlock* DeathTarget = nullptr;
    int32_t DeathRequest = 0;
    int32_t DetourActive = 0;
    int32_t DetourTimer = 0;
    int32_t HeldAmmo = -1;
    int32_t ModeTimer = 0;
    int32_t ChaseWeight = 1;
    int32_t FetchWeight = 5;
    int32_t SwipeCooldown = 0;
    int32_t AimMeter = 0;
    shell::Vector3 LastVelocity;
    world::HModelSection* HandSection = nullptr;
    world::StrategyBlock* Target = nullptr;
    int32_t PitExitStarted = 0;
    int32_t Activated = 0;
    int32_t GoalUpToDate = 0;
    int32_t GoalDistance = 0;
    int32_t TargetClosingSpeed = 0;
    shell::Vector3 GoalDirLocal;
    shell::Vector3 GoalDir;
    int32_t Flags = 0;
    int32_t ZigZagTimer = 0;
    int32_t ZigZagSide = 0;
    shell::Vector3 ClimbStart;
    int32_t SwipeStruck = 0;
    sound::SoundHandle VoiceHandle = sound::kNoSound;
    int32_t VoiceIsHurt = 0;
};
inline constexpr int32_t kQueenHitPending = 0x1;

// The hangar's places (world units, y down): the pit's box and the floor round it, and the locker's box
// (x inclusive, z from its least up to but not including its greatest).
struct QueenHangarLayout {
    int32_t PitMinX = 33882, PitMaxX = 45542, PitMinZ = -13936, PitMaxZ = -6266;
    int32_t FloorY = 4000;
    int32_t LockerMinX = 17105, LockerMaxX = 19679, LockerMinZ = -32699, LockerMaxZ = -29661;
};

// The level-wide objects the queen uses. The list keeps names: a block destroyed meanwhile is never
// reached through a stale pointer.
struct QueenLevelObjects {
    int32_t AmmoCount = -1;  // -1 until her first behaviour frame in a level
    world::SBName Ammo[kQueenAmmoMax];
    world::SBName DoorA, DoorB, LockerDoor;
    shell::Vector3 DoorAStart, DoorBStart;
    int32_t PlayerBelow = 0, PlayerInLocker = 0, AirlockTimer = 0, DoorAOpen = 0, DoorBOpen = 0;
    QueenHangarLayout Hangar;
};
QueenLevelObjects& QueenObjects();
void ResetQueenLevelObjects();
// The QueenAmmo object of the index when it still exists, else null.
world::StrategyBlock* QueenAmmoBlock(int32_t index);

// The record of a kind-5 block, or null.
QueenData* GetQueenData(const world::StrategyBlock* block);

void* InitialiseQueenBehaviour(const level::PlacedVraskQueenSetup* setup, world::StrategyBlock* block);
void MakeQueenNear(world::StrategyBlock* block);
void MakeQueenFar(world::StrategyBlock* block);
KOV_DAMAGE_HOOK(QueenIsDamaged);
void SaveQueenBehaviour(world::StrategyBlock* block);
void LoadQueenBehaviour(std::span<const uint8_t> saveBlock);
// Null when the block can be loaded, else why not.
const char* CheckQueenSave(std::span<const uint8_t> saveBlock);
void QueenBehaviour(world::StrategyBlock* block);

void QueenSetUpLevelObjects();
// Plants the left (0) or right (1) foot where it stands; a model without that foot plants nothing.
void QueenPlantFoot(world::StrategyBlock* block, int32_t foot);
// The velocity that keeps the planted foot still this frame; none without a foot or a frame time.
void QueenFootLockMove(world::StrategyBlock* block);
void QueenSetSequence(world::StrategyBlock* block, int32_t type, int32_t subtype, int32_t length, int32_t tween);
// A swipe of kind 0-3; a model without the hand swipes with nothing.
void QueenSwipe(world::StrategyBlock* block, int32_t kind);
void QueenResetGoal(world::StrategyBlock* block);
void QueenUpdateGoal(world::StrategyBlock* block);
void QueenChooseMode(world::StrategyBlock* block);
void QueenGrabAmmo(world::StrategyBlock* block);
// The launch velocity at the speed that meets a target moving at the velocity, aimed 1000 above its
// point against a fall of 25000 a second squared; false when there is none within 3 s.
bool QueenSolveThrow(const shell::Vector3& start, const shell::Vector3& target, const shell::Vector3& targetVelocity,
                     int32_t speed, shell::Vector3& velocity);

// The hangar's places from the current level's rooms "pit" and "locker", the usual ones where it has none.
QueenHangarLayout QueenHangarPlaces();
const QueenHangarLayout& QueenHangar();
bool IsInHangarPit(const shell::Vector3& at);
bool IsInHangarLocker(const shell::Vector3& at);
// The locker door is there and shut.
bool QueenLockerShut();
// On the hangar with door A open: a goal across the pit is moved to the pit's nearer corner.
void QueenHangarPitDetour(world::StrategyBlock* block);
// The doors' openings, the airlock's timer, and the pull, damage and blowing out of what it reaches.
void QueenHangarAirlock();
// The player plays a marine whose raised weapon points at her while she faces him.
bool QueenPlayerAimsAtHer(world::StrategyBlock* block);

// Runs the move of the frame; a striding move that is blocked hops instead.
void QueenRunMove(world::StrategyBlock* block, bool blocked);

// Her fixed damage profiles: the lunge's blow (40 of the first kind) and the airlock's suction (20 of
// the fifth).
const player::DamageProfile& QueenLungeProfile();
const player::DamageProfile& QueenSuctionProfile();

// Whether the current level is the one named, in any letter case.
bool IsQueenLevel(const char* name);

void RegisterQueenKind();

}  // namespace kov::npc
