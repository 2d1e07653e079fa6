// The pheromone system: traces that spread through the graph of AI modules so that hunting NPCs follow
// the player without seeing through walls. Three maps hold one number per AI module: the trail stamp
// (how recently the player was in or near it), the scent of the player, marines, dummies and remote
// players, and the marine squad's alert. Each frame they spread one module further and the scents fade.
// A fourth array counts the Vrask and marine NPCs in each AI module. NPC code reads the published
// arrays; marks made during a frame go into the working ones, which become published at the update.
#pragma once

#include <cstdint>

namespace kov::world {
struct AIModule;
struct Module;
}  // namespace kov::world

namespace kov::npc {

// Level start, restart and change: the seven arrays afresh (stamps 1, scents 0), the frame stamp 3 and
// no player module. An allocation failure sets the out-of-memory flag; the system then stays off.
void InitialisePheromoneSystem();
// Frees every array; the readers answer 0 afterwards.
void CleanUpPheromoneSystem();
// Once a frame before the behaviours run: spread, fade, the player's stamp, then publish.
void UpdatePheromoneSystem();
// Once a frame after the update: the Vrask and marine NPCs in each AI module.
void CountNPCsPerModule();

// Adds 3 to the working scent of the AI module.
void AddPheromoneToModule(const world::AIModule* aiModule);
// Adds 3 to the working squad scent of the AI module.
void AddSquadPheromoneToModule(const world::AIModule* aiModule);
// Whether an NPC may pass into the AI module now: no door, an unlocked proximity door, or an open lift
// or switch door. An AI module without a module list is not passable.
int32_t IsModuleDoorPassable(const world::AIModule* aiModule);

// The published values of an AI module; 0 for none or while the system is off.
uint32_t PheromoneStampOf(const world::AIModule* aiModule);
uint32_t PheromoneOf(const world::AIModule* aiModule);
uint32_t SquadPheromoneOf(const world::AIModule* aiModule);
// The Vrask and marine NPCs counted in the AI module this frame (at most 255).
int32_t NPCCountOf(const world::AIModule* aiModule);
// The next update's stamp.
uint32_t PheromoneFrameStamp();
// The module holding the player's view at the last update, or null.
world::Module* PlayerModule();

}  // namespace kov::npc
