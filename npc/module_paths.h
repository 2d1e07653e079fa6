// Breadth-first searches over the graph of AI modules: the next module on the way to a goal, a module a
// number of links away, a module away from a threat; the tests that decide whether a link may be used;
// the retreat choice by scent; and the helpers of patrol paths. The searches share one ring of 100
// entries and mark the AI modules they reach with the frame and a search number, so nothing is cleared
// before a search. One search at a time, main thread only.
#pragma once

#include <cstdint>

namespace kov::world {
struct AIModule;
struct Module;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::npc {

struct MovementMonitor;

// The entries of the shared search ring.
inline constexpr int32_t kNearLinkQueueSize = 100;

// One entry of the search ring: a null module marks the end.
struct NearLinkQueue {
    int32_t Depth = 0;
    world::AIModule* Module = nullptr;
    world::AIModule* FirstStep = nullptr;  // null for the start
};

// 1 when a has an entry point for arrivals from b that is unrestricted or restricted links are allowed.
int32_t IsModuleLinkPassable(const world::AIModule* a, const world::AIModule* b, int32_t allowRestricted);
// 1 when any module of the AI module is visible this frame.
int32_t IsAnyModuleVisible(const world::AIModule* aiModule);

// The neighbour of start to enter first on a shortest way to target within maxDepth links (a target
// one link beyond is still found); start itself when they are equal; null when none.
world::AIModule* FindModulePathStep(world::AIModule* start, world::AIModule* target, int32_t maxDepth,
                                    int32_t visibleOnly, int32_t allowRestricted);
world::AIModule* GetNextModuleToward(world::AIModule* start, world::AIModule* target, int32_t maxDepth,
                                     int32_t allowRestricted);
// The first passable neighbour of the first AI module found at the depth, breadth first; shares the
// marks of the search before it.
world::AIModule* FindModuleAtDepth(world::StrategyBlock* npc, world::AIModule* start, int32_t depth);
// Where to go to get away from a threat within depth links; null when the threat is out of reach.
world::AIModule* FindNextModuleForNPC(world::StrategyBlock* npc, world::AIModule* threat, int32_t depth);
// The least-scented neighbour for a retreating near Vrask, ties broken by the last direction it went.
world::AIModule* FindNearVraskModuleStep(world::StrategyBlock* npc, MovementMonitor* monitor);

// Patrol paths: (index + 1) modulo the path's count (0 for an empty or missing path); the path's entry
// at index (null outside it); the number of its entries; the position on it of a module's AI module, or
// of the entry nearest to the module.
int32_t NextPathIndex(int32_t index, int32_t path);
world::AIModule* GetPathModule(int32_t index, int32_t path);
int32_t FindModulePathCount(int32_t path);
int32_t FindModuleInPath(int32_t path, const world::Module* module);

// The search number of this frame, for tests.
int32_t ModuleSearchNumber();
// Forgets the marks and the ring, for tests.
void ResetModulePaths();

}  // namespace kov::npc
