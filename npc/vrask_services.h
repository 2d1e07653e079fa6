// What the Vrask NPC and the generators use of the shared AI code (targets, movement, obstacle records,
// attack and death tables, module search and far movement, waypoints) and of the marine NPC. Least forms
// under their final names: each stands until its own subsystem is built. The module searches step along
// the AI-module graph toward the player by breadth first search, so that far hunting works without scent.
#pragma once

#include <cstdint>

#include "chunks/data_types.h"
#include "shell/core/maths.h"

namespace kov::world {
struct AIModule;
struct HModelController;
struct Module;
struct SectionTemplate;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::objects {
struct DeathSequenceRow;
}

namespace kov::npc {

// Stands until the AI support code is built.
struct MovementMonitor {
    int32_t ObstructionFrames = 0;
    shell::Vector3 SidestepDirection;
    shell::Vector3 LastTargetPoint;
    shell::Vector3 LastDirection;
    int32_t ReversalCount = 0;
    world::AIModule* CameFromModule = nullptr;
};
// Stands until the AI support code is built.
struct WanderData {
    int32_t ModuleIndex = -1;
    shell::Vector3 Point;
};
// Stands until obstacle avoidance is built.
struct ObstacleAvoidance {
    shell::Vector3 Direction;
    int32_t State = 0;
    int32_t BreakAmmo = 0;
};
// Stands until waypoint navigation is built.
struct WaypointManager {
    int32_t Words[6] = {};
};
// Stands until the attack tables are built.
struct AttackSequenceRow {
    int32_t SequenceType = 0;
    int32_t SequenceSubtype = 0;
    int32_t TweenTime = 0;  // 16.16 s
    int32_t Length = 0;     // 16.16 s, -1 the template's
    int32_t Ammo[3] = {};
    int32_t Code = -1;
};
// Stands until the far locations and entry points are built.
struct ModuleEntryPoint {
    shell::Vector3 Position;  // relative to the AI module
    world::AIModule* From = nullptr;
    int32_t Flags = 0;
};

void InitialiseMovementMonitor(MovementMonitor* monitor);
void InitialiseWanderData(WanderData* wander);
void InitialiseObstacleAvoidance(world::StrategyBlock* npc, ObstacleAvoidance* record);
void InitialiseWaypointManager(WaypointManager* manager);
void ResetWaypointManager(world::StrategyBlock* npc);
int32_t IsTargetWaypointNear(world::StrategyBlock* npc);

// The target still names the block it named and is alive.
int32_t CheckTargetValid(world::StrategyBlock* target, const chunks::SBName& name);

int32_t NPCTurnTowards(world::StrategyBlock* npc, const shell::Vector3& direction, int32_t turnRate,
                       const shell::Vector3* pivot);
void NPCMoveTowards(world::StrategyBlock* npc, const shell::Vector3& direction, int32_t speed);
void NPCNavigateToPoint(world::StrategyBlock* npc, shell::Vector3& direction, const shell::Vector3& point,
                        WaypointManager* manager);
void FindSameKindObstruction(world::StrategyBlock* npc, int32_t* frames, int32_t* flags,
                             world::StrategyBlock** breakable);
int32_t DetectMovementReversal(MovementMonitor* monitor, const shell::Vector3& point, const shell::Vector3& direction);
void ChooseSidestepDirection(world::StrategyBlock* npc, shell::Vector3& direction, int32_t flags);
void ChooseWanderTarget(world::StrategyBlock* npc, WanderData* wander, MovementMonitor* monitor, int32_t allowRestricted);
void GetNPCTargetPoint(world::StrategyBlock* npc, world::StrategyBlock* target, shell::Vector3& point,
                       int32_t* crawlHint, int32_t flags);

world::AIModule* FindModulePathStep(world::AIModule* from, world::AIModule* to, int32_t depth, int32_t a, int32_t b);
world::AIModule* ChooseModuleByTargetScent(world::StrategyBlock* npc, int32_t allowRestricted);
world::AIModule* ChooseModuleByPheromone(world::StrategyBlock* npc);
world::AIModule* ChooseModuleAhead(world::StrategyBlock* npc, world::AIModule* excluded, int32_t allowRestricted);
world::AIModule* ChooseModuleByLeastScent(world::StrategyBlock* npc);
world::AIModule* ChooseModuleByScent(world::StrategyBlock* npc);
world::AIModule* FindNearVraskModuleStep(world::StrategyBlock* npc, MovementMonitor* monitor);
int32_t FarNPCStepToModule(world::StrategyBlock* npc, world::AIModule* module);
const ModuleEntryPoint* FindModuleEntryPoint(world::AIModule* a, world::AIModule* b);
// 1 for a module whose door is a proximity door.
int32_t GetModuleDoorKind(const world::Module* module);

const AttackSequenceRow* GetVraskAttackSequence(world::HModelController* model, int32_t lostSections, int32_t crouched);
const AttackSequenceRow* FindAttackSequenceByCode(int32_t code);
const objects::DeathSequenceRow* GetVraskDeathSequence(world::HModelController* model,
                                                       const world::SectionTemplate* tmpl, int32_t required,
                                                       int32_t allowed, int32_t violence,
                                                       const int32_t* directionBits, int32_t fire,
                                                       int32_t crouched, int32_t amount5);

// Stands until the marine NPC is built.
void CreateGeneratedMarine(world::StrategyBlock* generator, int32_t weapon);
// The generator that made a marine NPC, or null.
world::StrategyBlock* MarineGenerator(const world::StrategyBlock* marine);
void AlertMarineToVrask(world::StrategyBlock* marine, world::StrategyBlock* vrask);
// Stands until the network game sends these.
void AddNetMsg_SpotVraskSound(int32_t category, int32_t bodyKind, int32_t pitchOffset, const shell::Vector3& position);
void AddNetMsg_VraskAISequenceChange(world::StrategyBlock* block, int32_t type, int32_t subtype, int32_t length,
                                     int32_t tween);

}  // namespace kov::npc
