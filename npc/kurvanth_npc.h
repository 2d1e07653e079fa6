// The Kurvanth (behaviour kind 8): a walking war machine of the single-player levels that stands
// powered down until a target comes into view in front of it or it is shot, then aims its head, arms and
// torso on servo joints, sweeps with three sight lasers, fires two beam guns, chases within a leash of AI
// modules from home and powers down again when idle or badly damaged.
#pragma once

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
}

namespace kov::npc {

enum KurvanthState : int32_t {
    kKurvanthGuarding = 0,
    kKurvanthTurning = 1,
    kKurvanthApproaching = 2,
    kKurvanthReturning = 3,
    kKurvanthInactive = 4,
    kKurvanthPoweringUp = 5,
    kKurvanthPoweringDown = 6,
    kKurvanthAvoiding = 7,
    kKurvanthDying = 9,
    kKurvanthSweeping = 10,
};

// Bits of KurvanthData::Flags.
enum KurvanthFlags : uint32_t {
    kKurvSweepHeadPan = 1u << 0,
    kKurvSweepHeadTilt = 1u << 1,
    kKurvSweepLeftPan = 1u << 2,
    kKurvSweepLeftTilt = 1u << 3,
    kKurvSweepRightPan = 1u << 4,
    kKurvSweepRightTilt = 1u << 5,
    kKurvHeadOnTarget = 1u << 7,
    kKurvLeftOnTarget = 1u << 8,
    kKurvRightOnTarget = 1u << 9,
    kKurvTargetInSight = 1u << 10,
    kKurvFar = 1u << 11,
    kKurvHitThisFrame = 1u << 12,
    kKurvGunAFiring = 1u << 13,
    kKurvGunBFiring = 1u << 14,
    kKurvBeamZOn = 1u << 15,
    kKurvBeamCOn = 1u << 16,
    kKurvBeamDOn = 1u << 17,
    kKurvBeamZOnTarget = 1u << 18,
    kKurvBeamCOnTarget = 1u << 19,
    kKurvBeamDOnTarget = 1u << 20,
    kKurvHeadServo = 1u << 21,
    kKurvLeftServo = 1u << 22,
    kKurvRightServo = 1u << 23,
    kKurvTorsoServo = 1u << 24,
};
inline constexpr uint32_t kKurvSavedFlags = 0x1ffffff;

// Hit-section bits that silence gun A and gun B: the arm carrying it was destroyed.
inline constexpr uint32_t kKurvGunASilenced = 1u << 22;
inline constexpr uint32_t kKurvGunBSilenced = 1u << 23;

struct KurvanthBeam {
    shell::Vector3 Start;
    shell::Vector3 End;
    uint8_t HitsPlayer = 0;
    uint8_t Active = 0;
    uint8_t Spare[2] = {};
};

enum KurvanthAim : int { kAimHeadPan, kAimHeadTilt, kAimLeftPan, kAimLeftTilt, kAimRightPan, kAimRightTilt, kAimTorso };
inline constexpr int kKurvanthAimJoints = 7;
enum KurvanthBeamIndex : int { kBeamGunA, kBeamGunB, kBeamZ, kBeamC, kBeamD };
inline constexpr int kKurvanthBeams = 5;
enum KurvanthServo : int { kServoHead, kServoLeftBicep, kServoRightBicep, kServoChest };

struct KurvanthData : WarMachineRecord {
    world::DeltaSequence* AimDeltas[kKurvanthAimJoints] = {};
    int32_t Aim[kKurvanthAimJoints] = {};
    int32_t PreviousAim[kKurvanthAimJoints] = {};
    KurvanthBeam Beams[kKurvanthBeams];
    uint32_t Flags = kKurvFar;
    sound::SoundHandle Servos[4] = {sound::kNoSound, sound::kNoSound, sound::kNoSound, sound::kNoSound};
};

inline constexpr int32_t kKurvanthSaveSize = 692;
inline constexpr int32_t kKurvanthNPCDataRow = 4;
// Names of the aim deltas, in KurvanthAim order.
extern const char* const kKurvanthAimDeltaNames[kKurvanthAimJoints];

// The record of a kind-8 block, else null.
KurvanthData* GetKurvanthData(const world::StrategyBlock* block);

// ---- Creation, frame, targets, damage (kurvanth_npc.cpp) ----

void* InitialiseKurvanthBehaviour(world::StrategyBlock* block, void* setupData);
// The text shown for the console's bot.
const char* CreateKurvanthBot(const shell::Vector3& position);
void KurvanthCommand();
void KurvanthBehaviour(world::StrategyBlock* block);
void MakeKurvanthNear(world::StrategyBlock* block);
void MakeKurvanthFar(world::StrategyBlock* block);
void PowerUpKurvanth(world::StrategyBlock* block);
void PowerDownKurvanth(world::StrategyBlock* block);
// The damage hook: woundFlags are the section flags of the hit.
KOV_DAMAGE_HOOK(KurvanthIsDamaged);
int32_t IsKurvanthTarget(const world::StrategyBlock* block);
world::StrategyBlock* FindKurvanthTarget(const shell::Vector3& position, world::StrategyBlock* kurvanth);
int32_t KurvanthSeesTargetInFront(world::StrategyBlock* kurvanth);
int32_t IsInKurvanthFieldOfView(world::StrategyBlock* kurvanth, const shell::Vector3& offset);
void SetKurvanthLed(world::StrategyBlock* block, int32_t frame);
void DropKurvanthTarget(KurvanthData& k);
// What the dying Kurvanth leaves its corpse; false for any other block.
bool GetKurvanthRemains(world::StrategyBlock* block, objects::NPCRemains& out);
void RegisterKurvanthKind();

// ---- Saving (kurvanth_save.cpp) ----

void SaveKurvanthBehaviour(world::StrategyBlock* block);
void LoadKurvanthBehaviour(std::span<const uint8_t> saveBlock);
const char* CheckKurvanthSave(std::span<const uint8_t> saveBlock);

// ---- States (kurvanth_states.cpp) ----

void RunKurvanthState(world::StrategyBlock* block);
void EnterKurvanthGuarding(world::StrategyBlock* block);
void EnterKurvanthTurning(world::StrategyBlock* block);
void EnterKurvanthApproaching(world::StrategyBlock* block);
void EnterKurvanthReturning(world::StrategyBlock* block);
void EnterKurvanthInactive(world::StrategyBlock* block);
void EnterKurvanthAvoiding(world::StrategyBlock* block);
void EnterKurvanthSweeping(world::StrategyBlock* block);
void SetKurvanthSequence(world::StrategyBlock* block, int32_t type, int32_t subtype, int32_t length, int32_t tween);
void SetKurvanthSequenceIfNew(world::StrategyBlock* block, int32_t type, int32_t subtype, int32_t length,
                              int32_t tween);
void AnimateKurvanthWalk(world::StrategyBlock* block);
void MoveFarKurvanthToModule(world::StrategyBlock* block, world::AIModule* next);

// ---- Aim, weapons and sounds (kurvanth_aim.cpp) ----

void EnableKurvanthDeltas(KurvanthData& k);
void DisableKurvanthDeltas(KurvanthData& k);
void FindKurvanthAimDeltas(KurvanthData& k);
void ApplyKurvanthAimDeltas(KurvanthData& k);
// Bearing and elevation (4096 a turn, folded) of the target point from the named section; false when the
// section is missing, with both 0.
bool ComputeKurvanthAimAngles(world::StrategyBlock* block, const char* section, int32_t& bearing,
                              int32_t& elevation);
void AimKurvanthAtTarget(world::StrategyBlock* block);
void KurvanthSweepAim(world::StrategyBlock* block);
void SweepKurvanthHeadPan(KurvanthData& k, int32_t shift);
void SweepKurvanthHeadTilt(KurvanthData& k, int32_t shift);
void SweepKurvanthLeftArmPan(KurvanthData& k, int32_t shift);
void SweepKurvanthLeftArmTilt(KurvanthData& k, int32_t shift);
void SweepKurvanthRightArmPan(KurvanthData& k, int32_t shift);
void SweepKurvanthRightArmTilt(KurvanthData& k, int32_t shift);
int32_t TrackKurvanthHead(KurvanthData& k, int32_t shift, int32_t bearing, int32_t elevation);
int32_t TrackKurvanthTorso(KurvanthData& k, int32_t shift, int32_t bearing);
int32_t TrackKurvanthLeftArm(KurvanthData& k, int32_t shift, int32_t bearing, int32_t elevation);
int32_t TrackKurvanthRightArm(KurvanthData& k, int32_t shift, int32_t bearing, int32_t elevation);
void CentreKurvanthTorso(KurvanthData& k, int32_t shift);
void CentreKurvanthLeftArm(KurvanthData& k, int32_t shift);
void CentreKurvanthRightArm(KurvanthData& k, int32_t shift);
void FireKurvanthGunA(world::StrategyBlock* block);
void FireKurvanthGunB(world::StrategyBlock* block);
void UpdateKurvanthSightBeams(world::StrategyBlock* block);
void UpdateKurvanthServoSounds(world::StrategyBlock* block);
// Stops the four servo channels (death, destruction, and a load, whose servos start again as they move).
void StopKurvanthServoSounds(KurvanthData& k);
void PlayKurvanthFootsteps(world::StrategyBlock* block);

}  // namespace kov::npc
