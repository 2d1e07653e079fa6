// What the marine uses of the shared NPC code: the movement monitor, wander and obstacle-avoidance
// records, the waypoint manager, the NPC parameter table, sight, turning and moving, shots, the AI
// module graph and far moves, the scent maps and the death-sequence choice. Least forms, each standing
// until the AI support and navigation code is built: straight-line movement, a breadth-first search over
// the adjacency lists, entry points on the shared face of two module boxes.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::objects {
struct DeathSequenceRow;
}
namespace kov::world {
struct AIModule;
struct HModelController;
struct Module;
struct SectionTemplate;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::npc {

struct MovementMonitor {
    shell::Vector3 LastPosition;
    int32_t Timer = 0;
    int32_t Stuck = 0;
    world::AIModule* CameFrom = nullptr;
};
struct WanderData {
    int32_t ModuleIndex = -1;  // -1 none chosen, -2 a random point of the NPC's own module
    shell::Vector3 NavigationPoint;
};
struct ObstacleAvoidance {
    shell::Vector3 Direction;
    int32_t Timer = 0;
    int32_t State = 0;
};
// The 24-byte record.
struct WaypointManager {
    int32_t Words[6] = {};
};
struct NPCParameters {
    int32_t Id;
    int32_t Speed;
    int32_t Acceleration;
};

void InitialiseMovementMonitor(MovementMonitor* monitor);
void InitialiseWanderData(WanderData* wander);
void InitialiseObstacleAvoidance(world::StrategyBlock* npc, ObstacleAvoidance* record);
void InitialiseWaypointManager(WaypointManager* manager);
void ResetWaypointManager(world::StrategyBlock* block);
const NPCParameters* GetNPCParameters(int32_t id);

// Sight from the NPC's eyes to the target within its view range (a line clear of scenery).
int32_t NPCCanSeeTarget(world::StrategyBlock* viewer, world::StrategyBlock* target);
int32_t NPCTurnTowards(world::StrategyBlock* npc, const shell::Vector3& direction, int32_t turnRate,
                       const shell::Vector3* pivot);
void NPCMoveTowards(world::StrategyBlock* npc, const shell::Vector3& direction, int32_t speed);
void NPCNavigateToPoint(world::StrategyBlock* npc, shell::Vector3& direction, const shell::Vector3& target,
                        WaypointManager* manager);
void GetNPCTargetPoint(world::StrategyBlock* npc, world::StrategyBlock* target, shell::Vector3& point,
                       int32_t& flag, int32_t allowRestricted);
int32_t AvoidObstacles(world::StrategyBlock* npc, ObstacleAvoidance* record);
int32_t FollowAvoidanceState(world::StrategyBlock* npc, ObstacleAvoidance* record);
void ChooseWanderTarget(world::StrategyBlock* npc, WanderData* wander, MovementMonitor* monitor,
                        int32_t allowRestricted);
void GetTargetPosition(shell::Vector3& out, const world::StrategyBlock* target);

// Shots: ammunition ids of the weapon templates, whole rounds.
void NPCFireAimedShot(world::StrategyBlock* shooter, world::StrategyBlock* target, const shell::Vector3& origin,
                      const shell::Matrix3& gun, int32_t ammo, int32_t rounds);
void NPCFireShotInDirection(world::StrategyBlock* shooter, const shell::Vector3& origin,
                            const shell::Vector3& direction, int32_t ammo, int32_t rounds, int32_t spread);
// 1 when the line from the origin reaches the target; otherwise what stands in between takes the hit.
int32_t NPCCheckLineOfFire(world::StrategyBlock* shooter, world::StrategyBlock* target,
                           const shell::Vector3& origin, const shell::Vector3& direction, int32_t ammo,
                           int32_t rounds, int32_t targetDistance);

// The AI module graph.
world::AIModule* GetNextModuleToward(world::AIModule* start, world::AIModule* target, int32_t maxDepth,
                                     int32_t allowRestricted);
world::AIModule* FindNextModuleForNPC(world::StrategyBlock* npc, world::AIModule* threat, int32_t depth);
int32_t NextPathIndex(int32_t index, int32_t path);
world::AIModule* GetPathModule(int32_t index, int32_t path);
int32_t FindModulePathCount(int32_t path);
int32_t FindModuleInPath(int32_t path, const world::Module* module);
// The entry point of module a leading from b, relative to a; false for none.
bool FindModuleEntryPoint(const world::AIModule* a, const world::AIModule* b, shell::Vector3& out);
int32_t HasModuleAdjacency(const world::AIModule* module);
int32_t IsInCrouchModule(const world::StrategyBlock* block);
// 1 proximity door, 2 lift door, 3 switch door, 0 none.
int32_t GetModuleDoorKind(const world::Module* module);

// Far moves.
int32_t ClassifyFarModuleEntry(world::StrategyBlock* npc, world::AIModule* target, int32_t allowRestricted);
void MoveFarNPCToModule(world::StrategyBlock* npc, world::AIModule* target);
void TurnFarNPCRandomly(world::StrategyBlock* npc);
world::AIModule* ChooseModuleAhead(world::StrategyBlock* npc, world::AIModule* excluded, int32_t allowRestricted);
world::AIModule* ChooseModuleBySquadScent(world::StrategyBlock* npc);

// The scent maps.
void AddSquadPheromoneToModule(world::AIModule* module);

const objects::DeathSequenceRow* GetMarineDeathSequence(world::HModelController* model,
                                                        const world::SectionTemplate* tmpl, uint32_t required,
                                                        uint32_t allowed, int32_t violence,
                                                        const int32_t* directionBits, int32_t fire,
                                                        int32_t crouched, int32_t amount5);

// Forgets the least forms' state (the search scratch and the squad scent), for tests.
void ResetMarineServices();
int32_t SquadPheromoneForTesting(const world::AIModule* module);

}  // namespace kov::npc

namespace kov::npc {
// The generators' part: the Vrask and marine NPCs (kinds 4 and 9) that are near, and a spawn handed back.
int32_t CountNearNPCs();
void GiveGeneratorASpawn();
}  // namespace kov::npc

namespace kov::npc {
// The patrol path a generator gives the NPCs it makes: -1 and -1 when none.
void GetGeneratorPath(const world::StrategyBlock* generator, int32_t& pathIndex, int32_t& pathPosition);
}  // namespace kov::npc
