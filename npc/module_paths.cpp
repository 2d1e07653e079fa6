/*
 * Breadth-first searches over the graph of AI modules pick the module to head for, and small
 * helpers read the level's fixed module paths. The searches share one ring queue and one table of
 * visit marks, so one must end before another starts. Each expands the entry at the head until it
 * has an answer, the queue runs dry or the ring is full. The search away from a threat runs in two
 * halves, the second keeping the marks of the first. The scent-based step compares direct
 * neighbours only and uses neither queue nor marks.
 */
#include "npc/module_paths.h"

#include <vector>

#include "level/level_environment.h"
#include "npc/far_locations.h"
#include "npc/movement_monitor.h"
#include "npc/scent_maps.h"
#include "shell/core/dx_log.h"
#include "shell/core/frametime.h"
#include "world/dynamics_block.h"
#include "world/module.h"
#include "world/strategy_block.h"

namespace kov::npc {
namespace {

using shell::Vector3;
using world::AIModule;

// A module counts as visited when both numbers equal the current ones, so raising the search
// number clears the whole table at once.
struct Mark {
    int32_t frame = -1;
    int32_t search = -1;
};

// Entries from head up to end are waiting; the slot at end holds a null module, which is how
// AdvanceHead sees that the queue is empty.
struct PathSearchState {
    NearLinkQueue queue[kNearLinkQueueSize];
    int32_t head = 0;
    int32_t end = 0;
    int32_t frame = -1;
    int32_t search = 0;
    std::vector<Mark> marks;  // by AI module number
};

PathSearchState& State() {
    static PathSearchState state;
    return state;
}

// The frame's search number starts again at 0 each frame.
void FollowFrame() {
    PathSearchState& s = State();
    const int32_t frame = shell::FrameCount();
    if (frame != s.frame) {
        s.frame = frame;
        s.search = 0;
    }
}

// The first search of a frame gets number 1. Without this step a search would skip the modules
// marked by the one before it.
void NextSearch() {
    FollowFrame();
    ++State().search;
}

// The marks of an AI module of the table; none (counted as visited) for one outside it.
inline Mark* MarkOf(const AIModule* ai) {
    PathSearchState& s = State();
    // A negative number becomes a huge size_t, so the single bound check below rejects it too.
    const size_t n = static_cast<size_t>(ai->Number);
    return n < s.marks.size() ? &s.marks[n] : nullptr;
}

inline bool Visited(const AIModule* ai) {
    const PathSearchState& s = State();
    const Mark* m = MarkOf(ai);
    return m == nullptr || (m->frame == s.frame && m->search == s.search);
}

inline void MarkVisited(const AIModule* ai) {
    PathSearchState& s = State();
    if (Mark* m = MarkOf(ai)) *m = {s.frame, s.search};
}

// Cuts the ring down to one entry of depth 0 but leaves the marks alone, so a caller that must not
// queue start again marks it itself. The table only grows, and new marks read as unvisited.
void StartQueue(AIModule* start) {
    PathSearchState& s = State();
    const size_t modules = static_cast<size_t>(world::NumAIModules()) + 1;
    if (s.marks.size() < modules) s.marks.resize(modules);
    s.queue[0] = {0, start, nullptr};
    s.queue[1] = {};
    s.head = 0;
    s.end = 1;
}

int32_t Wrap(int32_t index) {
    return index + 1 == kNearLinkQueueSize ? 0 : index + 1;
}

// Appends an entry; false when the ring is full: the search must stop rather than write over the
// entry being expanded.
bool Append(int32_t depth, AIModule* module, AIModule* firstStep) {
    PathSearchState& s = State();
    const int32_t next = Wrap(s.end);
    // One slot is kept for the null entry: a ring of 4 would hold three entries, the one being
    // expanded included, and refuse the fourth.
    if (next == s.head) {
        shell::LogDxFileLine(__LINE__, __FILE__);
        shell::LogDxFormatted("Oh, no.  NearLinkQueue screwed.  NL_Queue_End=%d, depth = %d\n", s.end,
                              s.queue[s.head].Depth);
        return false;
    }
    s.queue[s.end] = {depth, module, firstStep};
    s.end = next;
    // The ring is reused, so an old module left in this slot would send AdvanceHead on into stale
    // entries.
    s.queue[s.end] = {};
    MarkVisited(module);
    return true;
}

// Moves the head on; false when the queue is empty.
bool AdvanceHead() {
    PathSearchState& s = State();
    s.head = Wrap(s.head);
    return s.queue[s.head].Module != nullptr;
}

// A module without an adjacency list is refused even when it is the target itself.
bool CanEnter(const AIModule* n) {
    return n->Adjacency != nullptr && IsModuleDoorPassable(n);
}

}  // namespace

// With no entry point between the two the answer is 0 even if allowRestricted is set; that flag
// only lifts the restricted mark.
int32_t IsModuleLinkPassable(const AIModule* a, const AIModule* b, int32_t allowRestricted) {
    const level::AIModuleEntryPoint* entry = FindModuleEntryPoint(a, b);
    if (entry == nullptr) return 0;
    return !(entry->Flags & kEntryPointRestricted) || allowRestricted ? 1 : 0;
}

int32_t IsAnyModuleVisible(const AIModule* aiModule) {
    if (aiModule == nullptr || aiModule->ModuleList == nullptr) return 0;
    for (world::Module** m = aiModule->ModuleList; *m != nullptr; ++m)
        if (world::ModuleVisibility(*m) != world::kNotVisible) return 1;
    return 0;
}

// Each entry carries the first module stepped to from start, so no route has to be traced back.
// The target may lie maxDepth + 1 links away: with A-B-C and maxDepth 1, B is queued at depth 1,
// and expanding it meets C and returns B. Null means no route was found or the ring filled.
AIModule* FindModulePathStep(AIModule* start, AIModule* target, int32_t maxDepth, int32_t visibleOnly,
                             int32_t allowRestricted) {
    if (start == target) return start;
    NextSearch();
    StartQueue(start);
    if (start == nullptr) return nullptr;
    MarkVisited(start);
    PathSearchState& s = State();
    do {
        const NearLinkQueue head = s.queue[s.head];
        // In a do-while, continue goes to the AdvanceHead test, so this entry is dropped and the
        // search goes on.
        if (head.Module->Adjacency == nullptr) continue;
        for (AIModule** it = head.Module->Adjacency; *it != nullptr; ++it) {
            AIModule* n = *it;
            // What is neither the target nor to be queued needs no door or link test.
            const bool beyond = head.Depth >= maxDepth || Visited(n);
            if (n != target && beyond) continue;
            // A module refused here stays unmarked, so it can still be reached through another
            // link.
            if (!CanEnter(n) || !IsModuleLinkPassable(n, head.Module, allowRestricted)) continue;
            // Sight is tested from start, not from the module being expanded, so every step of the
            // route is visible from start.
            if (visibleOnly && !world::IsAIModuleVisibleFromAIModule(start, n)) continue;
            if (n == target) return head.FirstStep != nullptr ? head.FirstStep : target;
            if (!Append(head.Depth + 1, n, head.FirstStep != nullptr ? head.FirstStep : n)) return nullptr;
        }
    } while (AdvanceHead());
    return nullptr;
}

AIModule* GetNextModuleToward(AIModule* start, AIModule* target, int32_t maxDepth, int32_t allowRestricted) {
    return FindModulePathStep(start, target, maxDepth, 0, allowRestricted);
}

// Takes no new search number, so modules marked by the latest search this frame are not queued.
// With depth 1, start's neighbours are queued at 1 and the first enterable neighbour of one of
// them is returned.
AIModule* FindModuleAtDepth(world::StrategyBlock*, AIModule* start, int32_t depth) {
    FollowFrame();
    StartQueue(start);
    if (start == nullptr) return nullptr;
    PathSearchState& s = State();
    do {
        const NearLinkQueue head = s.queue[s.head];
        if (head.Module->Adjacency == nullptr) continue;
        for (AIModule** it = head.Module->Adjacency; *it != nullptr; ++it) {
            AIModule* n = *it;
            // The marks only limit what is queued; at full depth a marked module can still be
            // returned.
            if (head.Depth < depth && Visited(n)) continue;
            if (!CanEnter(n)) continue;
            if (head.Depth >= depth) return n;
            if (!Append(head.Depth + 1, n, nullptr)) return nullptr;
        }
    } while (AdvanceHead());
    return nullptr;
}

// Searches outward from the threat until it meets the NPC's own module, which marks the modules on
// the threat's side. The second search from there then queues only unmarked ones, leading away
// from the threat. Null also when the threat is more than depth + 1 links away.
AIModule* FindNextModuleForNPC(world::StrategyBlock* npc, AIModule* threat, int32_t depth) {
    AIModule* own = ContainingAIModule(npc);
    if (threat == nullptr) return nullptr;
    NextSearch();
    if (own == threat) return FindModuleAtDepth(npc, own, depth);
    StartQueue(threat);
    MarkVisited(threat);
    PathSearchState& s = State();
    do {
        const NearLinkQueue head = s.queue[s.head];
        if (head.Module->Adjacency == nullptr) continue;
        for (AIModule** it = head.Module->Adjacency; *it != nullptr; ++it) {
            AIModule* n = *it;
            if (n != own && (head.Depth >= depth || Visited(n))) continue;
            if (!CanEnter(n)) continue;
            if (n == own) return FindModuleAtDepth(npc, own, depth);
            if (!Append(head.Depth + 1, n, nullptr)) return nullptr;
        }
    } while (AdvanceHead());
    return nullptr;
}

// The lowest scent wins, and equal scents go to the neighbour best in line with the last movement.
// Scents 7, 5, 5 with ties 0, -100, 300 pick the third. No door or link test is made here.
AIModule* FindNearVraskModuleStep(world::StrategyBlock* npc, MovementMonitor* monitor) {
    AIModule* own = ContainingAIModule(npc);
    if (own == nullptr || own->Adjacency == nullptr || npc->DynPtr == nullptr) return nullptr;
    Vector3 last = monitor != nullptr ? monitor->LastDirection : Vector3{};
    const bool hasLast = last.x != 0 || last.y != 0 || last.z != 0;
    if (hasLast) shell::Normalise(last);
    AIModule* best = nullptr;
    uint32_t bestScent = 0;
    int32_t bestTie = 0;
    for (AIModule** it = own->Adjacency; *it != nullptr; ++it) {
        AIModule* n = *it;
        // Kept when there is no last direction or no entry point to measure toward.
        int32_t tie = -65536;
        const level::AIModuleEntryPoint* entry = FindModuleEntryPoint(n, own);
        if (entry != nullptr && hasLast) {
            Vector3 to{entry->Position.x + n->Position.x - npc->DynPtr->Position.x,
                       entry->Position.y + n->Position.y - npc->DynPtr->Position.y,
                       entry->Position.z + n->Position.z - npc->DynPtr->Position.z};
            if (to.x != 0 || to.y != 0 || to.z != 0) shell::Normalise(to);
            tie = shell::DotProduct(to, last);
        }
        const uint32_t scent = PheromoneStampOf(n);
        if (best == nullptr || scent < bestScent || (scent == bestScent && tie > bestTie)) {
            best = n;
            bestScent = scent;
            bestTie = tie;
        }
    }
    return best;
}

// Wraps at the end: with 3 modules, index 2 gives 0. A missing or empty path also gives 0.
int32_t NextPathIndex(int32_t index, int32_t path) {
    const level::AIPath* p = level::GetPath(path);
    if (p == nullptr || p->Count <= 0) return 0;
    return (index + 1) % p->Count;
}

AIModule* GetPathModule(int32_t index, int32_t path) {
    const level::AIPath* p = level::GetPath(path);
    if (p == nullptr || p->Modules == nullptr || index < 0 || index >= p->Count) return nullptr;
    return p->Modules[index];
}

int32_t FindModulePathCount(int32_t path) {
    const level::AIPath* p = level::GetPath(path);
    return p != nullptr ? p->Count : 0;
}

// An exact match wins, the first one if the module is listed twice; otherwise the nearest entry by
// approximate distance. A result of 0 can also mean there was no module or path to compare.
int32_t FindModuleInPath(int32_t path, const world::Module* module) {
    const level::AIPath* p = level::GetPath(path);
    if (module == nullptr || p == nullptr || p->Modules == nullptr || p->Count <= 0) return 0;
    for (int32_t i = 0; i < p->Count; ++i)
        if (p->Modules[i] == module->AIModulePtr) return i;
    int32_t nearest = 0;
    int32_t best = 0;
    for (int32_t i = 0; i < p->Count; ++i) {
        if (p->Modules[i] == nullptr) continue;
        const Vector3 d{p->Modules[i]->Position.x - module->Position.x, p->Modules[i]->Position.y - module->Position.y,
                        p->Modules[i]->Position.z - module->Position.z};
        const int32_t distance = shell::ApproximateMagnitude(d);
        if (i == 0 || distance < best) {
            nearest = i;
            best = distance;
        }
    }
    return nearest;
}

int32_t ModuleSearchNumber() {
    // Without this, a frame with no search yet would report the previous frame's number.
    FollowFrame();
    return State().search;
}

// Marks go by module number, so they mean nothing once the numbers belong to other modules. The
// table is left empty and StartQueue sizes it again.
void ResetModulePaths() {
    State() = PathSearchState{};
}

}  // namespace kov::npc
