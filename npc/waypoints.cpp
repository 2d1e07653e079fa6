/*
 * Finds a way across one module through linked boxes and picks the point an NPC should walk to
 * next. FindWaypointRoute marks the boxes that the NPC touches and that hold the target, searches
 * outward from the goal once for each touched box, and keeps the route of lowest value. The
 * heading drawn from it stays in the caller's manager between calls. Working values sit in one
 * static state and in each waypoint's RouteWord, so searches must not overlap.
 * IsTargetWaypointNear, IsRouteLinkRestricted and BestWaypointRouteValue read what the last search
 * left, whichever NPC it was for.
 */
#include "npc/waypoints.h"

#include "npc/npc_navigation.h"
#include "npc/scent_maps.h"
#include "npc/vrask_npc.h"
#include "shell/core/random.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/module.h"
#include "world/strategy_block.h"

namespace kov::npc {
namespace {

using shell::Vector3;

// RouteWord is shared: the low 14 bits hold the search value and the next two bits are the marks
// below, so each must be changed without disturbing the other.
constexpr int32_t kRouteValueMask = 0x3fff;
constexpr int32_t kTouchedByNPC = 0x4000;
constexpr int32_t kHoldsTarget = 0x8000;
// The goal starts at this value and each step outward takes off a weight, so a higher value means
// nearer the goal. It fits the signed 14-bit field, whose top is 8191.
constexpr int32_t kGoalValue = 5000;
constexpr int32_t kQueueSize = 100;
constexpr uint8_t kLeastWeight = 5;
constexpr uint8_t kHeaviestWeight = 25;

// A lower Value is better. The default is above any value a search gives, so the first route found
// replaces it.
struct Route {
    int32_t Value = kNoWaypointRoute;
    Waypoint* Start = nullptr;
    Waypoint* Next = nullptr;
    Waypoint* Goal = nullptr;
    WaypointLink* Link = nullptr;
};

struct QueueEntry {
    int32_t Value = 0;
    Waypoint* Point = nullptr;  // null marks the end
};

// Shared by all NPCs. FindWaypointRoute resets the counts, pointers and best route on each search,
// while routeMode stays as ResetWaypointManager last set it.
struct WaypointRouteState {
    int32_t routeMode = 0;
    Vector3 origin;
    Route best;
    int32_t npcCount = 0;
    Waypoint* npcWaypoint = nullptr;
    int32_t targetCount = 0;
    Waypoint* goalWaypoint = nullptr;
    int32_t scatter = 0;
    QueueEntry queue[kQueueSize];
    int32_t head = 0;
    int32_t tail = 0;
};

WaypointRouteState& State() {
    static WaypointRouteState state;
    return state;
}

// The signed 14-bit route value of the search under way.
int32_t RouteValue(const Waypoint& w) {
    // Bit 13 is the sign: 0x3ffb is 16379, and taking off 16384 gives -5.
    const int32_t v = w.RouteWord & kRouteValueMask;
    return v & 0x2000 ? v - 0x4000 : v;
}

void SetRouteValue(Waypoint& w, int32_t value) {
    w.RouteWord = (w.RouteWord & ~kRouteValueMask) | (value & kRouteValueMask);
}

Vector3 Minus(const Vector3& a, const Vector3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The NPC's box relative to the module origin: its display block's extents about its position.
void NPCBox(const world::StrategyBlock* npc, Vector3& lo, Vector3& hi) {
    // There is no null test here; FindWaypointRoute turns away an NPC without a display block
    // before this can run.
    const world::DisplayExtents& e = npc->DisplayPtr->ObExtents;
    const Vector3 p = Minus(npc->DynPtr->Position, State().origin);
    lo = {p.x + e.MinX, p.y + e.MinY, p.z + e.MinZ};
    hi = {p.x + e.MaxX, p.y + e.MaxY, p.z + e.MaxZ};
}

bool DoesNPCTouchWaypoint(const world::StrategyBlock* npc, const Waypoint& w) {
    Vector3 lo, hi;
    NPCBox(npc, lo, hi);
    // Tries the eight corners, with the bits of k choosing the low or high side: k = 5 gives low
    // x, high y, low z. One corner inside is enough.
    for (int k = 0; k < 8; ++k) {
        const Vector3 corner{(k & 4) ? lo.x : hi.x, (k & 2) ? lo.y : hi.y, (k & 1) ? lo.z : hi.z};
        if (IsPointInWaypoint(w, corner)) return true;
    }
    return false;
}

bool IsPointInNPCBox(const world::StrategyBlock* npc, const Vector3& p) {
    Vector3 lo, hi;
    NPCBox(npc, lo, hi);
    return lo.x < p.x && p.x < hi.x && lo.y < p.y && p.y < hi.y && lo.z < p.z && p.z < hi.z;
}

// Clears the marks of the search before and sets new ones. Where several waypoints match, the
// counts tell how many and the pointers keep the last in list order.
void MarkWaypointsOfNPCAndTarget(WaypointList* list, const world::StrategyBlock* npc, const Vector3& target) {
    WaypointRouteState& s = State();
    const Vector3 t = Minus(target, s.origin);
    for (int32_t i = 0; i < list->Count; ++i) {
        Waypoint& w = list->Waypoints[i];
        w.RouteWord &= ~(kTouchedByNPC | kHoldsTarget);
        if (IsPointInWaypoint(w, t)) {
            w.RouteWord |= kHoldsTarget;
            ++s.targetCount;
            s.goalWaypoint = &w;
        }
        if (DoesNPCTouchWaypoint(npc, w)) {
            w.RouteWord |= kTouchedByNPC;
            ++s.npcCount;
            s.npcWaypoint = &w;
        }
    }
}

int32_t Wrap(int32_t i) {
    return i + 1 == kQueueSize ? 0 : i + 1;
}

// Best first outward from the goal; false when the start cannot be reached.
bool SearchWaypointRoute(WaypointList* list, Route& result, Waypoint* start, Waypoint* goal) {
    WaypointRouteState& s = State();
    // The NPC and the target share this waypoint, so no search is needed. Start equal to Goal
    // tells FindWaypointRoute to head straight for the target.
    if ((start->RouteWord & kTouchedByNPC) && (start->RouteWord & kHoldsTarget)) {
        result = {0, start, start, start, nullptr};
        return true;
    }
    result = {0, start, nullptr, goal, nullptr};
    // Zero stands for "not reached yet"; values left from another search would block the test for
    // a better route below.
    for (int32_t i = 0; i < list->Count; ++i) SetRouteValue(list->Waypoints[i], 0);
    SetRouteValue(*goal, kGoalValue);
    s.queue[0] = {kGoalValue, goal};
    s.queue[1] = {};
    s.head = 0;
    s.tail = 1;
    bool found = false;
    while (s.queue[s.head].Point != nullptr) {
        Waypoint* cur = s.queue[s.head].Point;
        const int32_t headValue = s.queue[s.head].Value;
        // A waypoint without links has nothing to try (and no order to scatter).
        for (int32_t n = 0; n < cur->LinkCount && cur->Links != nullptr; ++n) {
            // Rotates the link tried first, so NPCs with different scatter settle equal routes
            // differently. With scatter 37 and 4 links the order is 1, 2, 3, 0.
            WaypointLink* link = &cur->Links[(s.scatter % cur->LinkCount + n) % cur->LinkCount];
            if (link->Flags & kWaypointLinkClosed) continue;
            if ((link->Flags & kWaypointLinkRestricted) && s.routeMode != 1) continue;
            if (link->Index < 0 || link->Index >= list->Count) continue;
            Waypoint* nb = &list->Waypoints[link->Index];
            // The search runs from the goal, so cur is the step after start and link is the one
            // leading from cur back to it. A start linked to the goal itself gives 5001 - 5000 =
            // 1; one waypoint of weight 5 between them gives 5001 - 4995 = 6.
            if (nb == start) {
                result = {kGoalValue + 1 - RouteValue(*cur), start, cur, goal, link};
                found = true;
                continue;
            }
            // Goes on only if this way improves the neighbour. From 4990 with weight 5, an
            // unreached neighbour passes (0 + 5) and gets 4985; coming again, 4985 + 5 is not
            // below 4990 and it is skipped.
            if (RouteValue(*nb) + nb->Weight >= RouteValue(*cur)) continue;
            // A full ring takes no more: the search goes on with what it holds.
            if (Wrap(s.tail) == s.head) continue;
            const int32_t value = headValue - nb->Weight;
            int32_t at = s.tail;
            s.queue[at] = {value, nb};
            SetRouteValue(*nb, value);
            // Moves the new entry forward past lower values, so the queue stays sorted with the
            // highest first. It stops behind the head, which is still being worked on.
            while (at != s.head) {
                const int32_t before = at == 0 ? kQueueSize - 1 : at - 1;
                if (before == s.head || s.queue[at].Value <= s.queue[before].Value) break;
                std::swap(s.queue[at], s.queue[before]);
                at = before;
            }
            // The null entry after the last one ends the outer loop. The full-ring test above
            // keeps a slot free, so this mark cannot overwrite the head.
            s.tail = Wrap(s.tail);
            s.queue[s.tail] = {};
        }
        s.head = Wrap(s.head);
        if (found) return true;
    }
    result = {0, start, goal, goal, nullptr};
    return false;
}

bool FindBestWaypointRoute(WaypointList* list) {
    WaypointRouteState& s = State();
    s.best = Route{};
    for (int32_t i = 0; i < list->Count; ++i) {
        Waypoint& w = list->Waypoints[i];
        if (!(w.RouteWord & kTouchedByNPC)) continue;
        Route route;
        if (!SearchWaypointRoute(list, route, &w, s.goalWaypoint)) return false;
        // On equal values the route found first, in list order, stays.
        if (route.Value < s.best.Value) s.best = route;
    }
    return true;
}

}  // namespace

// The extents are offsets from the centre, and points on the faces count as inside.
bool IsPointInWaypoint(const Waypoint& w, const Vector3& p) {
    return IsPointInWaypointXZ(w, p) && p.y >= w.Centre.y + w.LowerExtent.y && p.y <= w.Centre.y + w.UpperExtent.y;
}

bool IsPointInWaypointXZ(const Waypoint& w, const Vector3& p) {
    return p.x >= w.Centre.x + w.LowerExtent.x && p.x <= w.Centre.x + w.UpperExtent.x &&
           p.z >= w.Centre.z + w.LowerExtent.z && p.z <= w.Centre.z + w.UpperExtent.z;
}

void RandomPointInWaypoint(const Waypoint& w, Vector3& out) {
    // For centre 1000 and extents -100 and 100, lo is 925 and hi 1075, so the result runs from 925
    // to 1074. The early return also avoids a remainder by zero.
    auto axis = [](int32_t centre, int32_t lower, int32_t upper) {
        const int32_t lo = centre + ((lower * 3) >> 2);
        const int32_t hi = centre + ((upper * 3) >> 2);
        if (hi <= lo) return lo;
        return lo + static_cast<int32_t>(shell::FastRandom() % static_cast<uint32_t>(hi - lo));
    };
    out.x = axis(w.Centre.x, w.LowerExtent.x, w.UpperExtent.x);
    out.y = axis(w.Centre.y, w.LowerExtent.y, w.UpperExtent.y);
    out.z = axis(w.Centre.z, w.LowerExtent.z, w.UpperExtent.z);
}

void InitialiseWaypointManager(WaypointManager* manager) {
    if (manager != nullptr) *manager = WaypointManager{};
}

void ResetWaypointManager(int32_t routeMode) {
    WaypointRouteState& s = State();
    s.best.Value = kNoWaypointRoute;
    s.best.Start = s.best.Next = s.best.Goal = nullptr;
    s.routeMode = routeMode;
}

int32_t FindWaypointRoute(WaypointList* list, world::StrategyBlock* npc, Vector3& direction, const Vector3& target,
                          WaypointManager* manager) {
    WaypointRouteState& s = State();
    const Vector3 straight = HorizontalDirection(npc->DynPtr->Position, target);
    // Used when waypoints cannot help: the NPC heads straight for the target, its stored route is
    // cleared, and 0 tells the caller so.
    auto fail = [&]() {
        direction = straight;
        InitialiseWaypointManager(manager);
        return 0;
    };
    if (list == nullptr || list->Waypoints == nullptr || manager == nullptr || npc->DisplayPtr == nullptr) return fail();
    if (PlayerModule() == nullptr || npc->ContainingModule == nullptr || npc->ContainingModule->AIModulePtr == nullptr)
        return fail();
    // Waypoint boxes are relative to this position, so it must be set before the marking, which
    // takes it off the NPC's box and the target.
    s.origin = npc->ContainingModule->AIModulePtr->Position;
    s.best = Route{};
    s.npcCount = s.targetCount = 0;
    s.npcWaypoint = s.goalWaypoint = nullptr;
    MarkWaypointsOfNPCAndTarget(list, npc, target);
    if (s.npcCount == 0 || s.targetCount == 0) return fail();
    // The factor spreads neighbouring block indexes apart, and the mask keeps the value from 0 to
    // 4095, so the remainders in the search are never negative. Index 200 gives 7400, masked to
    // 3304.
    s.scatter = (world::StrategyBlockIndex(npc) * 37) & 0xfff;
    // Unlike fail, this leaves direction as the caller passed it.
    if (!FindBestWaypointRoute(list)) {
        InitialiseWaypointManager(manager);
        return 0;
    }
    const Route& best = s.best;
    if (best.Start == best.Goal) {
        direction = straight;
        return 1;
    }
    Waypoint* chosen = best.Start;
    // Touching one waypoint only, the NPC can make for the next. Touching several, it first walks
    // to the aim point in Start, and goes on to Next once its box covers that point.
    if (s.npcCount == 1) {
        chosen = best.Next;
    } else if (IsPointInNPCBox(npc, manager->AimPoint) && s.npcWaypoint == best.Start) {
        chosen = best.Next;
    }
    if (chosen == nullptr) chosen = best.Start;
    // While the heading stays the same the aim point is kept, so a random one is not drawn anew on
    // each call. It is moved to the centre only if it lies outside the waypoint.
    if (chosen == manager->Heading) {
        if (!IsPointInWaypoint(*chosen, manager->AimPoint)) manager->AimPoint = chosen->Centre;
    } else {
        manager->Heading = chosen;
        manager->Link = best.Link;
        if (best.Link != nullptr && (best.Link->Flags & kWaypointLinkRandomAim)) {
            RandomPointInWaypoint(*chosen, manager->AimPoint);
        } else {
            manager->AimPoint = chosen->Centre;
        }
    }
    // The weight grows only when the start changes, so standing still does not make a waypoint
    // dearer. A weight of 25 goes to 26, and the easing then brings it back to 25 and lowers the
    // others above 5 by one.
    if (manager->LastStart != best.Start) {
        manager->LastStart = best.Start;
        manager->Link = best.Link;
        // Much-used waypoints grow dearer; past the top every weight above the least eases off.
        if (++best.Start->Weight > kHeaviestWeight) {
            for (int32_t i = 0; i < list->Count; ++i)
                if (list->Waypoints[i].Weight > kLeastWeight) --list->Waypoints[i].Weight;
        }
    }
    direction = {manager->AimPoint.x + s.origin.x - npc->DynPtr->Position.x,
                 manager->AimPoint.y + s.origin.y - npc->DynPtr->Position.y,
                 manager->AimPoint.z + s.origin.z - npc->DynPtr->Position.z};
    // An NPC exactly on its aim point has a zero vector, which has no length to normalise by; it
    // is returned as zero.
    if (direction.x != 0 || direction.y != 0 || direction.z != 0) shell::Normalise(direction);
    return 1;
}

// The value is 0 when one waypoint holds both ends and 1 when start and goal are linked directly,
// so 2 or more means a waypoint lies between. Call it after this NPC's own search, since the value
// is shared.
int32_t IsTargetWaypointNear(world::StrategyBlock* npc) {
    const VraskData* v = GetVraskData(npc);
    // Only the Vrask and zharvrask bodies move specially.
    const bool special = v != nullptr && v->BodyKind != 2;
    const world::Module* m = npc != nullptr ? npc->ContainingModule : nullptr;
    const bool waypoints = m != nullptr && m->AIModulePtr != nullptr && m->AIModulePtr->WaypointHeader != nullptr;
    const int32_t value = State().best.Value;
    if (special && waypoints && value >= 2 && value != kNoWaypointRoute) return 0;
    return 1;
}

int32_t IsRouteLinkRestricted() {
    const WaypointLink* link = State().best.Link;
    return link != nullptr && (link->Flags & kWaypointLinkRestricted) ? 1 : 0;
}

Waypoint* FindWaypointAtPoint(const world::Module* module, const Vector3& point, Vector3& out) {
    out = point;
    const auto* list = module != nullptr ? static_cast<WaypointList*>(module->WaypointHeader) : nullptr;
    if (list == nullptr || list->Waypoints == nullptr) return nullptr;
    const Vector3 p = Minus(point, module->Position);
    Waypoint* found = nullptr;
    for (int32_t i = 0; i < list->Count; ++i)
        if (IsPointInWaypoint(list->Waypoints[i], p)) found = &list->Waypoints[i];
    if (found != nullptr) return found;
    for (int32_t i = 0; i < list->Count; ++i)
        if (IsPointInWaypointXZ(list->Waypoints[i], p)) found = &list->Waypoints[i];
    // The point was above or below the box, so y moves to the middle. With centre 200 and extents
    // -300 and 100 that is 200 - 100 = 100 over the module's own height.
    if (found != nullptr)
        out.y = module->Position.y + found->Centre.y + ((found->UpperExtent.y + found->LowerExtent.y) >> 1);
    return found;
}

int32_t BestWaypointRouteValue() {
    return State().best.Value;
}

}  // namespace kov::npc
