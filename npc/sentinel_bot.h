// The Sentinel (behaviour kind 72): a tracked combat robot that waits folded until a target comes into
// view in front of it or it is hit, then hunts within a leash of AI modules from home with a turret and
// two gun arms (machine gun, flamethrower, three rockets) and powers down again when idle or badly
// damaged. The player can take one into its ownership with the use key; an owned Sentinel follows its
// owner at a distance.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "npc/kurvanth_targets.h"
#include "player/damage_hook.h"
#include "npc/movement_monitor.h"
#include "shell/core/maths.h"
#include "sound/sound_system.h"
#include "world/hmodel.h"
#include "world/strategy_block.h"

namespace kov::objects {
struct NPCRemains;
}

namespace kov::world {
struct AIModule;
struct DisplayBlock;
}  // namespace kov::world

namespace kov::npc {

enum SentinelState : int32_t {
    kSentinelGuarding = 0,
    kSentinelTurning = 1,
    kSentinelApproaching = 2,
    kSentinelReturning = 3,
    kSentinelInactive = 4,
    kSentinelPoweringUp = 5,
    kSentinelPoweringDown = 6,
    kSentinelAvoiding = 7,
    kSentinelDying = 14,
};

// Bits of SentinelData::Flags.
inline constexpr uint32_t kSentinelTargetInSight = 1u << 0;
inline constexpr uint32_t kSentinelHitThisFrame = 1u << 1;
inline constexpr uint32_t kSentinelLampOn = 1u << 2;

// Bits of SentinelArm::Flags.
inline constexpr uint32_t kArmRocketsExhausted = 1u << 0;
inline constexpr uint32_t kArmAimed = 1u << 1;
inline constexpr uint32_t kArmInReach = 1u << 2;
inline constexpr uint32_t kArmTurned = 1u << 3;
inline constexpr uint32_t kArmGunWanted = 1u << 4;
inline constexpr uint32_t kArmGunFires = 1u << 5;
inline constexpr uint32_t kArmFlamerWanted = 1u << 6;
inline constexpr uint32_t kArmFlamerFires = 1u << 7;

struct SentinelJoint {
    int32_t Pitch = 0, Yaw = 0, Roll = 0;
    world::DeltaSequence* First = nullptr;   // yaw
    world::DeltaSequence* Second = nullptr;  // pitch
    int32_t LastPitch = 2048, LastYaw = 2048, LastRoll = 0;
};

struct SentinelArm {
    SentinelJoint Joint;
    int32_t GunAmmunition = 32 << 16;
    int32_t BarrelSpin = 0;
    world::DeltaSequence* SpinDelta = nullptr;
    world::DisplayBlock* MuzzleFlash = nullptr;
    int32_t FlamerFuel = 16 << 16;
    int32_t FlamerStrength = 0;
    int32_t FlameAccumulator = 0;
    world::DisplayBlock* PilotFlame = nullptr;
    uint32_t Flags = 0;
    world::StrategyBlock* MissileTarget = nullptr;
    uint32_t EventBits = 0;
};

// The sections and deltas of one arm or the turret.
// The deltas carry names of their own: a load finds each again by its name.
struct SentinelArmDescriptor {
    int32_t YawDelta, PitchDelta, SpinDelta;
    const char* YawName;
    const char* PitchName;
    const char* SpinName;
    const char* Hand;
    const char* Muzzle;
    const char* FlamerMuzzle;
    const char* FlameStarter;
    const char* Rockets[3];
};
extern const SentinelArmDescriptor kSentinelLeftArm;
extern const SentinelArmDescriptor kSentinelRightArm;
extern const SentinelArmDescriptor kSentinelTurret;

struct SentinelData : WarMachineRecord {
    world::DeltaSequence* LeftTrack = nullptr;
    world::DeltaSequence* RightTrack = nullptr;
    int32_t Posture = 1;
    int32_t TargetDistance = -1;
    uint32_t Flags = 0;
    sound::SoundHandle Further[3] = {sound::kNoSound, sound::kNoSound, sound::kNoSound};
    int32_t MissileCooldown = 0;
    shell::Vector3 TurretPivot{0, -2170, -305};
    shell::Vector3 LeftPivot{-1281, 488, 2};
    shell::Vector3 RightPivot{1275, 486, 1};
    SentinelJoint Turret;
    SentinelArm Left;
    SentinelArm Right;
    int32_t TargetFilter[4] = {1, 1, 1, 1};
    uint32_t EventBits = 0;
    // The owner the Sentinel follows (its target is the owner while it has no other); none when free.
    world::SBHandle Owner;
    int32_t HeadingAtStart = 0;
};

inline constexpr int32_t kSentinelSaveSize = 504;
inline constexpr int32_t kSentinelNPCDataRow = 27;
// How far behind its owner a Sentinel stays.
inline constexpr int32_t kSentinelFollowDistance = 4000;

SentinelData* GetSentinelData(const world::StrategyBlock* block);

// ---- The bot (sentinel_bot.cpp) ----

void* InitialiseSentinelBehaviour(world::StrategyBlock* block, void* setupData);
// Null on success, else why not.
const char* CreateSentinelBot(world::StrategyBlock* block);
void SentinelBehaviour(world::StrategyBlock* block);
void MakeSentinelNear(world::StrategyBlock* block);
void MakeSentinelFar(world::StrategyBlock* block);
void DeallocateSentinelBehaviour(world::StrategyBlock* block);
// The damage hook: woundFlags are the section flags of the hit.
KOV_DAMAGE_HOOK(SentinelIsDamaged);
void PowerUpSentinel(world::StrategyBlock* block);
void PowerDownSentinel(world::StrategyBlock* block);
int32_t IsSentinelDead(const world::StrategyBlock* block);
int32_t IsInSentinelFieldOfView(world::StrategyBlock* sentinel, const shell::Vector3& offset);
int32_t GetSentinelPosture(const world::StrategyBlock* block);
void SetSentinelPosture(world::StrategyBlock* block, int32_t posture);
// Take (1) or release (0): 1 when done, 0 when the Sentinel cannot change hands (flagged or dying).
int32_t SetSentinelOwner(world::StrategyBlock* sentinel, world::StrategyBlock* owner, int32_t take);
int32_t IsSentinelTarget(const world::StrategyBlock* block, const int32_t filter[4]);
world::StrategyBlock* FindSentinelTarget(world::StrategyBlock* sentinel);
int32_t SentinelSeesTargetInFront(world::StrategyBlock* sentinel);
void UpdateSentinelTargetPoint(world::StrategyBlock* sentinel);
void DropSentinelTarget(SentinelData& s);
void LightSentinelLamp(world::DisplayBlock* display);
// The lamp's flare at the model's "Light" section, when the player can see it.
void DrawSentinelLampFlare(const world::DisplayBlock* display, world::HModelController* model);
// The Sentinel's hierarchy; null when the level has none.
const world::SectionTemplate* FindSentinelHierarchy();
void AddSentinelLampLights(world::DisplayBlock* display, world::HModelController* model);
void RegisterSentinelKinds();

// The value start-up writes into the fourth word of the Sentinel code's 16-byte global record.
inline constexpr int32_t kSentinelStartUpValue = 205970;
void SetStartUpConstant();
// The global record's four words, as start-up left them.
std::array<int32_t, 4> SentinelGlobalRecord();

// ---- Saving (sentinel_save.cpp) ----

void SaveSentinelBehaviour(world::StrategyBlock* block);
void LoadSentinelBehaviour(std::span<const uint8_t> saveBlock);
const char* CheckSentinelSave(std::span<const uint8_t> saveBlock);

// ---- States (sentinel_states.cpp) ----

void RunSentinelState(world::StrategyBlock* block);
void SetSentinelState(world::StrategyBlock* block, int32_t state);
void EnterSentinelGuarding(world::StrategyBlock* block);
void EnterSentinelTurning(world::StrategyBlock* block);
void EnterSentinelApproaching(world::StrategyBlock* block);
void EnterSentinelReturning(world::StrategyBlock* block);
void EnterSentinelInactive(world::StrategyBlock* block);
void EnterSentinelAvoiding(world::StrategyBlock* block);
void SetSentinelSequence(world::HModelController* model, int32_t subtype, int32_t length);
void MoveFarSentinelToModule(world::StrategyBlock* block, world::AIModule* next);

// ---- Turret, arms and weapons (sentinel_arms.cpp) ----

void InitialiseSentinelJoint(SentinelJoint& joint);
void AddSentinelJointDeltas(SentinelJoint& joint, const SentinelArmDescriptor& descriptor,
                            world::HModelController* model);
void InitialiseSentinelArm(SentinelArm& arm, const SentinelArmDescriptor& descriptor, world::HModelController* model);
// The delta pointers looked up again by name (after a load rebuilt the model's list).
void FindSentinelDeltas(SentinelData& s);
void SetSentinelJointActive(SentinelJoint& joint, int32_t on);
void SetSentinelArmActive(SentinelArm& arm, int32_t on);
void SetSentinelDeltasActive(SentinelData& s, int32_t on);
void ZeroSentinelJoints(SentinelData& s);
void RelaxSentinelJoints(SentinelData& s);
void AimSentinel(world::StrategyBlock* block);
void ChooseSentinelWeapons(SentinelData& s);
void ChooseSentinelArmWeapons(SentinelData& s, SentinelArm& arm, const SentinelArmDescriptor& descriptor);
void UpdateSentinelArmWeapons(world::StrategyBlock* block, SentinelArm& arm, const SentinelArmDescriptor& descriptor);
void ApplySentinelJointDeltas(SentinelData& s);
// One joint's angles into its two deltas, each only when its angle changed since last applied.
void ApplySentinelJoint(SentinelJoint& joint, bool turret);
void AnimateSentinelTracks(world::StrategyBlock* block);
void SpinBarrel(int32_t& spin, int32_t wanted, world::DeltaSequence* spinDelta);
void SpinSentinelArmBarrels(SentinelArm& arm);
void FireSentinelGun(world::StrategyBlock* block, SentinelArm& arm, const SentinelArmDescriptor& descriptor);
// The first rocket section still on the arm, or null (then the arm never looks again).
world::HModelSection* FindReadySentinelRocket(SentinelData& s, SentinelArm& arm, const SentinelArmDescriptor& descriptor);
void LaunchSentinelRocket(world::StrategyBlock* sentinel, world::HModelSection* section, world::StrategyBlock* target);
void UpdateSentinelMuzzleEffect(world::HModelController* model, world::DisplayBlock*& effect, bool on,
                                const char* sectionName, int32_t type, int32_t light);
void ResetSentinelArmFrame(SentinelArm& arm);
void ClearSentinelEvents(SentinelData& s);
void UpdateSentinelArmEvents(SentinelArm& arm);
void RemoveSentinelEffect(world::DisplayBlock*& effect);
void RemoveSentinelArmEffects(SentinelArm& arm);
void RemoveSentinelArmFlashes(SentinelArm& arm);

// ---- Missile (sentinel_missile.cpp) ----

struct SentinelMissileData {
    int32_t Lifetime = 15 << 16;
    world::StrategyBlock* Target = nullptr;
    world::SBName TargetName;
    int32_t Fuel = 5 << 16;
    sound::SoundHandle FlightSound = sound::kNoSound;
    // The Sentinel that launched it: the first contact with it is the launch, not a hit.
    world::StrategyBlock* Launcher = nullptr;
    world::SBName LauncherName;
    int32_t LauncherContactIgnored = 0;
};

world::StrategyBlock* MakeSentinelMissile(const shell::Vector3& position, const shell::Matrix3& orientation,
                                          world::StrategyBlock* target, world::StrategyBlock* launcher);
void SentinelMissileBehaviour(world::StrategyBlock* block);
void DeallocateSentinelMissile(world::StrategyBlock* block);
void ExplodeSentinelMissile(world::StrategyBlock* block);
void HitWithSentinelMissile(const world::DYNBLOCK* missile, world::StrategyBlock* struck);
void StopSentinelMissileSound(SentinelMissileData& record);
SentinelMissileData* GetSentinelMissileData(const world::StrategyBlock* block);

// What the dying Sentinel leaves its corpse; false for any other block.
bool GetSentinelRemains(world::StrategyBlock* block, objects::NPCRemains& out);

}  // namespace kov::npc

namespace kov::player {
// The player's use key on a Sentinel: drops the one it owns, else takes this one (dropping any other).
void ToggleSentinelOwnership(world::StrategyBlock* sentinel);
}  // namespace kov::player
