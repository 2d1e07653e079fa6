// Far NPCs jump between AI modules instead of walking: a far state machine waits, picks an adjacent AI
// module with one of the choosers here and jumps the NPC into it, onto one of its far locations or its
// doorway. A closed door is a wall, except that a far NPC asks a proximity door to open; the wait before
// the next decision is the time the walk would have taken.
#pragma once

#include <cstdint>

namespace kov::world {
struct AIModule;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::npc {

// The way into a target AI module from the NPC's own.
enum FarModuleEntry : int32_t {
    kFarEntryNone = 0,  // no entry point for arrivals from the NPC's module, or a restricted one refused
    kFarEntryFree = 1,
    kFarEntryFreeLow = 2,  // free, its first module has low head room
    kFarEntryOther = 3,
    kFarEntryProximityOpen = 4,
    kFarEntryProximityClosed = 5,
    kFarEntryLiftOpen = 6,
    kFarEntryLiftClosed = 7,
    kFarEntrySwitchOpen = 8,
    kFarEntrySwitchClosed = 9,
};

// Tries the move into the target and gives the 16.16 time to wait before the next decision: the walk's
// length at 6000 a second, or 1.5 to 2 s when the NPC did not move.
int32_t FarNPCStepToModule(world::StrategyBlock* npc, world::AIModule* target);
// The jump into an adjacent AI module; refused into a crowded one.
void MoveFarNPCToModule(world::StrategyBlock* npc, world::AIModule* target);
int32_t ClassifyFarModuleEntry(world::StrategyBlock* npc, world::AIModule* target, int32_t allowRestricted);
// A turn of a quarter to half a circle.
void TurnFarNPCRandomly(world::StrategyBlock* npc);

// The choosers walk the adjacency list of the NPC's AI module; none of them looks at doors.
// The neighbour the player's trail is strongest in; the NPC's own when its trail is stronger still.
world::AIModule* ChooseModuleByTargetScent(world::StrategyBlock* npc, int32_t allowRestricted);
// The passable neighbour most nearly ahead of the NPC's facing.
world::AIModule* ChooseModuleAhead(world::StrategyBlock* npc, world::AIModule* excluded, int32_t allowRestricted);
// The neighbour the player's trail is weakest in, ties to the better connected.
world::AIModule* ChooseModuleByLeastScent(world::StrategyBlock* npc);
// The neighbour of the strongest scent; the NPC's own when stronger.
world::AIModule* ChooseModuleByPheromone(world::StrategyBlock* npc);
// The neighbour of the strongest squad alert, without restricted links.
world::AIModule* ChooseModuleBySquadScent(world::StrategyBlock* npc);
// A hunting Vrask's next module: by scent when the player is a Vrask, else by the player's trail.
world::AIModule* ChooseModuleByScent(world::StrategyBlock* npc);

}  // namespace kov::npc
