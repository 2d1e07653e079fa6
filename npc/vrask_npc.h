// The Vrask NPC (behaviour kind 4) in its three body kinds: its behaviour record, creation (from the
// level, from a generator, by the bot commands), the per-frame behaviour with target choice and the
// near or far state machine, the switch between near and far, damage, death, voices and its save block.
//
// The record's near fields go by one name each: the crawl word is `Crouched`, the lost body parts
// `LostSections`, the leap attack `HasLeapAttack` with `LeapAllowed` the wish to pounce, `CanCrawl` the
// jump sequence (0, 3), `BodyNearSetting` whether it may climb, `NearToggle` the wish to crawl,
// `NearSwitch` the recheck flag (the frame's retarget pulse), `NextAIModule` the module it approaches,
// the weave words the sway, `CurrentAttack` the attack row, `VoiceSound` the voice, and `DyingTimer`
// the near states' timer. `SequenceSpeedFactor` is a sequence's speed factor, `UpdateVraskSpeed` the
// speed's update and `VraskSetSequence` every sequence change.
#pragma once

#include <cstdint>
#include <span>

#include "npc/movement_monitor.h"
#include "npc/npc_animation_tables.h"
#include "npc/obstacle_avoidance.h"
#include "npc/waypoints.h"
#include "player/damage_hook.h"
#include "sound/sound_system.h"
#include "world/hmodel.h"
#include "world/strategy_block.h"

namespace kov::level {
struct PlacedVraskSetup;
}

namespace kov::npc {

enum VraskState : int32_t {
    kVraskWaiting = 0,
    kVraskApproaching = 1,
    kVraskHunting = 2,
    kVraskWandering = 3,
    kVraskRetreating = 4,
    kVraskAttacking = 5,
    kVraskAvoiding = 6,
    kVraskDying = 7,
    kVraskPouncing = 8,
    kVraskLanding = 9,
    kVraskDormant = 10,
    kVraskAwakening = 11,
    kVraskTaunting = 12,
};
inline constexpr int32_t kVraskStateCount = 13;
inline constexpr int32_t kVraskBodyKinds = 3;
inline constexpr int32_t kVraskSaveSize = 480;

struct VraskData {
    int32_t BodyKind = 0;
    int32_t NearByte = 30;
    int32_t DeathSplash = 0;
    int32_t Speed = 0;
    int32_t LostSections = 0;
    int32_t SequenceLength = 1 << 16;
    int32_t State = kVraskWaiting;
    const AttackSequenceRow* CurrentAttack = nullptr;
    int32_t HasLeapAttack = 0;
    int32_t CanCrawl = 0;
    int32_t LeapAllowed = 0;
    int32_t BodyNearSetting = 0;
    int32_t NearToggle = 0;
    world::Module* LastModule = nullptr;
    world::AIModule* NextAIModule = nullptr;
    // The module the Vrask was in when it chose NextAIModule.
    world::Module* ApproachModuleOrigin = nullptr;
    int32_t NearSwitch = 0;
    int32_t RetargetTimer = 0;
    world::StrategyBlock* Target = nullptr;
    world::SBName TargetName;
    int32_t NearMode = 1;
    int32_t WeaveSide = 0;
    int32_t WeaveLength = 0;
    int32_t WeaveTimer = 0;
    int32_t StateTimer = 0;
    int32_t DyingTimer = 0;
    int32_t Crouched = 0;
    MovementMonitor Monitor;
    WanderData Wander;
    ObstacleAvoidance Avoidance;
    WaypointManager Waypoints;
    world::HModelController Model;
    world::SBName DeathTargetName;
    world::StrategyBlock* DeathTarget = nullptr;
    world::StrategyBlock* Generator = nullptr;
    world::StrategyBlock* BurnSource = nullptr;
    sound::SoundHandle BurnSound = sound::kNoSound;
    sound::SoundHandle VoiceSound = sound::kNoSound;
    // The containment failure of its present stray is already in the debug log.
    int32_t ContainmentLogged = 0;
    // The network identifier of the player whose flame set it burning (0: none or not a player's).
    int32_t Igniter = 0;
};

// The Vrask record of a kind-4 block, or null.
VraskData* GetVraskData(const world::StrategyBlock* block);
// The record's body kind (0 Vrask, 1 zharvrask, 2 sothrel); 0 for a block that is no Vrask NPC.
int32_t VraskBodyKind(const world::StrategyBlock* block);
// The record's igniter; setting it on a block that is no Vrask NPC does nothing, and reading one gives 0.
void SetVraskIgniter(world::StrategyBlock* block, int32_t playerId);
int32_t VraskIgniter(const world::StrategyBlock* block);

// The factor (16.16) of a sequence by which a Vrask's speed and animations are scaled; 0 for a pair
// that has none.
int32_t SequenceSpeedFactor(const world::StrategyBlock* block, int32_t type, int32_t subtype);
int32_t SequenceSpeedFactorFor(int32_t bodyKind, int32_t health, int32_t lostSections, int32_t type, int32_t subtype);

void* InitialiseVraskBehaviour(const level::PlacedVraskSetup* setup, world::StrategyBlock* block);
world::StrategyBlock* CreateGeneratedVrask(world::StrategyBlock* generator, int32_t bodyKind);
void CreateVraskBot(const shell::Vector3& point, int32_t bodyKind);
// Console commands: a Vrask, a zharvrask or a sothrel 2000 units in front of the player.
void VRASKBOT();
void ZHARVRASKBOT();
void SOTHRELBOT();
void VraskBehaviour(world::StrategyBlock* block);
void MakeVraskNear(world::StrategyBlock* block);
void MakeVraskFar(world::StrategyBlock* block);
KOV_DAMAGE_HOOK(VraskIsDamaged);
void AwakenVrask(world::StrategyBlock* block);
void EndVraskAwakening(world::StrategyBlock* block);
void Vrask_Dying(world::StrategyBlock* block);
int32_t IsWallWalkingVrask(const world::StrategyBlock* block);
void UpdateVraskSpeed(world::StrategyBlock* block);
world::StrategyBlock* FindVraskTarget(const shell::Vector3& point, const world::StrategyBlock* self);
int32_t IsVraskTargetCandidate(const world::StrategyBlock* block);
int32_t NoPlayerToHunt();
int32_t IsVraskTargetInSight(world::StrategyBlock* block);

void PlayVraskPainScream(const shell::Vector3& position);
void PlayVraskHurtVoice(world::StrategyBlock* block);
void PlayVraskDyingVoice(world::StrategyBlock* block);
void PlayVraskDeathScream(world::StrategyBlock* block);

void SaveVraskBehaviour(world::StrategyBlock* block);
void LoadVraskBehaviour(std::span<const uint8_t> saveBlock);
// Null when the block can be loaded, else why not.
const char* CheckVraskSave(std::span<const uint8_t> saveBlock);

// The far and near machines.
void VraskFarBehaviour(world::StrategyBlock* block);
void VraskNearBehaviour(world::StrategyBlock* block);
// The near states' shared steps the creation and damage code also use.
int32_t ShouldVraskCrawl(world::StrategyBlock* block);
// Every sequence change: the length scaled by the pair's speed factor, tweened over tween when it is
// above 0, and told to the peers in a network game.
void VraskSetSequence(world::StrategyBlock* block, int32_t type, int32_t subtype, int32_t length, int32_t tween);
void Vrask_Dormant(world::StrategyBlock* block);
void Vrask_Awakening(world::StrategyBlock* block);
void Vrask_Taunting(world::StrategyBlock* block);
// Picks the next blow of an attacking Vrask.
void ChooseVraskAttack(world::StrategyBlock* block);

// The record's model, gib value and body kind for the corpse; false for any other block.
bool GetVraskRemains(world::StrategyBlock* block, world::HModelController*& model, int32_t& gib, int32_t& bodyKind,
                     int32_t& state, sound::SoundHandle (&sounds)[2]);

// The registration of kind 4 and of the generators' kind 21.
void RegisterVraskKinds();
// The random 1.5 to 2 s timer of the far states.
int32_t VraskFarTimer();

}  // namespace kov::npc
