// What the two war machines, the Kurvanth and the Sentinel, share: the target search over the active
// blocks, the test for a target in front, the search tick and burning, the death severity, the way home,
// the entry point toward the next AI module and the far move into it.
#pragma once

#include <cstdint>

#include "npc/movement_monitor.h"
#include "npc/waypoints.h"
#include "shell/core/maths.h"
#include "sound/sound_system.h"
#include "world/hmodel.h"
#include "world/strategy_block.h"

namespace kov::player {
struct DamageProfile;
}

namespace kov::world {
struct AIModule;
struct HModelSection;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::npc {

// What both records begin with: the state, home and leash, the model, the target, the two main sound
// channels, the search tick, the death link and the waypoints.
struct WarMachineRecord {
    int32_t Reserved = 0;  // carried through save and load as it stands
    int32_t State = 4;     // Inactive in both kinds
    int32_t PreviousState = 4;
    int32_t Timer = 0;
    MovementMonitor Monitor;
    WanderData Wander;
    int32_t MovementFlags = 0;
    world::AIModule* HomeModule = nullptr;
    shell::Vector3 HomePosition;
    shell::Vector3 HomeFacing;
    int32_t Leash = 7;
    int32_t IdleLimit = 0;
    int32_t GibValue = 0;
    uint32_t HitSections = 0;
    world::HModelController Model;
    world::SBHandle Target;
    shell::Vector3 TargetPoint;
    sound::SoundHandle Voice = sound::kNoSound;
    sound::SoundHandle Second = sound::kNoSound;
    int32_t SearchNow = 0;
    int32_t SearchTimer = 0;
    world::SBName DeathLinkName;
    world::StrategyBlock* DeathLink = nullptr;
    int32_t DeathRequest = 0;
    WaypointManager Waypoints;
};

// The record of a Kurvanth or a Sentinel, else null.
WarMachineRecord* GetWarMachineRecord(const world::StrategyBlock* block);

// Whether the candidate is a target for this viewer (its kind's own rules and filter).
using WarMachineTargetTest = bool (*)(const world::StrategyBlock* candidate, const world::StrategyBlock* viewer);

// The last block in the active table that passes the test, has a dynamics block, lies closer than 65536,
// is seen by the viewer, is not dead and stands in a module visible from the position's.
world::StrategyBlock* FindWarMachineTarget(const shell::Vector3& position, world::StrategyBlock* viewer,
                                           WarMachineTargetTest test);
// 1 at the first candidate that the viewer sees within 45 degrees of straight ahead.
int32_t WarMachineSeesTargetInFront(world::StrategyBlock* viewer, WarMachineTargetTest test);
// 1 when the vector from a candidate to the viewer, in the viewer's frame, lies in the front cone.
int32_t IsInFrontCone(const shell::Vector3& v);
// A dummy figure of subkind 0..2 (one of the player species).
bool IsDummyOfPlayerSpecies(const world::StrategyBlock* block);
// The section's texture-animation frame; nothing without the section or its animation.
void SetSectionTxAnimFrame(world::HModelSection* section, int32_t frame);

// The search tick (reloaded with 0.5 to 1.5 s) and the burning damage; true when the burning turned the
// block into something else, which ends its frame.
bool RunWarMachineSearchAndFire(world::StrategyBlock* block, int32_t& searchNow, int32_t& searchTimer);
// Severity 0..5 of the death and the gib value from the killing blow; chest is the section whose loss
// or damage makes the death worse (null when the model lacks it).
void ChooseWarMachineDeathSeverity(const player::DamageProfile* profile, int32_t multiple,
                                   const world::HModelSection* chest, int32_t& severity, int32_t& gibValue);

// Home becomes the AI module it stands in and its position (far from home beyond its reach).
void ResetNPCHome(world::StrategyBlock* npc);
// The world point of the entry point of next leading from the NPC's AI module. False when the level has
// none between two adjacent modules: the adjacency is logged once and the caller waits and tries again.
bool FindWarMachineEntryPoint(world::StrategyBlock* npc, world::AIModule* next, shell::Vector3& out);
// The NPC's AI module, or null.
world::AIModule* NPCAIModule(const world::StrategyBlock* npc);
// 1 when GetNextModuleToward finds a step home within leash - 1 modules.
int32_t IsWithinLeash(world::StrategyBlock* npc, world::AIModule* home, int32_t leash);
// Whether a shot from the origin along the unit direction, after this frame's ray cast, reaches a far
// target: it has no drawn body to meet, so it must lie close to the line and nearer than what the ray hit.
bool RayReachesFarTarget(const world::StrategyBlock* target, const shell::Vector3& origin,
                         const shell::Vector3& direction);
// The blocked check of a moving war machine: true when it should enter Avoiding.
bool IsWarMachineBlocked(world::StrategyBlock* npc, MovementMonitor& monitor, int32_t& movementFlags,
                         const shell::Vector3& point);
// The far-move wait of Approaching and Returning: true once the timer has reached 1.5 to 1.94 s.
bool FarMoveWaitOver(int32_t& timer);
// Within 1500 of home, the height difference counted a quarter.
bool IsAtHomePosition(const world::StrategyBlock* npc, const shell::Vector3& home);
// The next module toward home within leash + 2, else leash + 5, or null.
world::AIModule* NextModuleHome(world::StrategyBlock* npc, world::AIModule* home, int32_t leash);

// Inactive: the model kept posed while far, a fifth of full health regained a second with the model's
// sections; true once it has stood 5 s and may look for a target in front.
bool WarMachineInactiveStep(world::StrategyBlock* npc, WarMachineRecord& r, int32_t fullHealth);

// Avoiding begins: a fresh monitor with its side-step, the state to resume remembered, 2 s to go.
void BeginWarMachineAvoiding(world::StrategyBlock* npc, WarMachineRecord& r, int32_t avoidingState);
// Avoiding counts down: true once the 2 s are up or the way ahead is clear.
bool WarMachineAvoidingOver(world::StrategyBlock* npc, WarMachineRecord& r);

// The model has stopped tweening and played its sequence to the end.
bool WarMachineSequenceEnded(const world::HModelController& model);
// The way to the point with the height left out, for turning toward it.
shell::Vector3 FlatDirectionTo(const world::StrategyBlock* npc, const shell::Vector3& point);

// Where Returning heads this frame.
enum class ReturnStep { HomeReset, AtHome, Wait, Move };
ReturnStep WarMachineReturnStep(world::StrategyBlock* npc, WarMachineRecord& r, shell::Vector3& point);
// The far Returning's move after its wait: true when a step was taken (the timer is then 0).
bool WarMachineFarReturning(world::StrategyBlock* npc, WarMachineRecord& r, void (*enterGuarding)(world::StrategyBlock*),
                            void (*moveFar)(world::StrategyBlock*, world::AIModule*));

}  // namespace kov::npc
