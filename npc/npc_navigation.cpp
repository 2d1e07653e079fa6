/*
 * Works out where an NPC should head and in which direction it should move. GetNPCTargetPoint
 * picks the point: the target itself or, when the player is in another AI module, the entry to the
 * neighbour with the strongest scent. NPCNavigateToPoint turns a point into a direction, from a
 * waypoint route if there is one, else straight ahead or out through an edge of the floor polygon
 * underfoot. FindFloorPolygon leaves its polygon in one shared state that the edge functions read,
 * so the NPC's own lookup must be the last before they run.
 */
#include "npc/npc_navigation.h"

#include "npc/far_locations.h"
#include "npc/module_paths.h"
#include "npc/scent_maps.h"
#include "npc/vrask_npc.h"
#include "player/player_status.h"
#include "player/targeting.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/line_of_sight.h"
#include "world/module.h"
#include "world/polygon_walk.h"
#include "world/strategy_block.h"

namespace kov::npc {
namespace {

using shell::Vector3;
using world::AIModule;
using world::StrategyBlock;

constexpr uint32_t kModuleNoFloorExits = 0x40000000u;
constexpr int32_t kShortEdge = 1000;
constexpr int32_t kExitStep = 50;
constexpr int32_t kRayHeight = 1500;
constexpr int32_t kRayRange = 50000;
constexpr int32_t kLeastClearance = 650;
constexpr int32_t kFarBound = 1000000;

struct EdgeData {
    Vector3 Normal;         // outward, horizontal, unit
    Vector3 ExitPoint;      // world x and z, y 0
    Vector3 ExitDirection;  // from the NPC, horizontal, unit
    int32_t Clearance = 0;
    int32_t Length = 0;
};

// Holds one polygon at a time. The edges belong to it only once ComputeEdges has run, and only the
// first Count of them are filled.
struct NavigationState {
    FloorPolygon floor;
    EdgeData edges[4];
};

NavigationState& State() {
    static NavigationState state;
    return state;
}

// Whether the polygon holds the point seen from above (x and z, relative to the module).
bool FloorHolds(const FloorPolygon& p, int32_t x, int32_t z) {
    // Eight values hold the x and z of at most four vertices, the most that FindFloorPolygon
    // accepts.
    int32_t xz[8];
    for (int32_t i = 0; i < p.Count; ++i) {
        xz[2 * i] = p.Vertices[i].x;
        xz[2 * i + 1] = p.Vertices[i].z;
    }
    return shell::PointInPolygon({x, z, 0}, xz, p.Count, 2);
}

// A quadrilateral gives the middle of the diagonal from vertex 0 to vertex 2. A triangle gives the
// point halfway from vertex 0 to the middle of the opposite side: with x of 0, 100 and 300 that is
// 100. The vertices are relative to the module, and adding the origin makes the result a world
// point.
Vector3 PolygonCentre(const FloorPolygon& p, const Vector3& origin) {
    Vector3 c;
    if (p.Count == 3) {
        const Vector3 mid{(p.Vertices[1].x + p.Vertices[2].x) / 2, (p.Vertices[1].y + p.Vertices[2].y) / 2,
                          (p.Vertices[1].z + p.Vertices[2].z) / 2};
        c = {(p.Vertices[0].x + mid.x) / 2, (p.Vertices[0].y + mid.y) / 2, (p.Vertices[0].z + mid.z) / 2};
    } else {
        c = {(p.Vertices[0].x + p.Vertices[2].x) / 2, (p.Vertices[0].y + p.Vertices[2].y) / 2,
             (p.Vertices[0].z + p.Vertices[2].z) / 2};
    }
    return {c.x + origin.x, c.y + origin.y, c.z + origin.z};
}

// Each exit point lies 50 units beyond the middle of its edge. For an edge from (0, 0) to (0,
// 1000) in x and z the normal is (65536, 0), a unit in 16.16, so the exit point is (50, 500) plus
// the module's position.
void ComputeEdges(const StrategyBlock* npc, const world::Module* module) {
    NavigationState& s = State();
    const FloorPolygon& p = s.floor;
    for (int32_t i = 0; i < p.Count; ++i) {
        const Vector3& a = p.Vertices[i];
        const Vector3& b = p.Vertices[(i + 1) % p.Count];
        EdgeData& e = s.edges[i];
        const Vector3 along{b.x - a.x, 0, b.z - a.z};
        e.Length = shell::Magnitude(along);
        // Along x (0, -1, 0): a coincident pair gives no normal, and Normalise leaves it zero.
        e.Normal = {along.z, 0, -along.x};
        shell::Normalise(e.Normal);
        e.ExitPoint = {(a.x + b.x) / 2 + module->Position.x + static_cast<int32_t>(static_cast<int64_t>(e.Normal.x) * kExitStep / 65536), 0,
                       (a.z + b.z) / 2 + module->Position.z + static_cast<int32_t>(static_cast<int64_t>(e.Normal.z) * kExitStep / 65536)};
        e.ExitDirection = HorizontalDirection(npc->DynPtr->Position, e.ExitPoint);
        e.Clearance = 0;
    }
}

// How far a ray from above the centre gets beyond each edge's exit point, against the room itself.
void MeasureClearances(const world::Module* module, const Vector3& centre) {
    NavigationState& s = State();
    // Up is negative y, so the ray starts 1500 units above the centre.
    const Vector3 origin{centre.x, centre.y - kRayHeight, centre.z};
    for (int32_t i = 0; i < s.floor.Count; ++i) {
        EdgeData& e = s.edges[i];
        // An edge without length has no normal; its clearance stays 0 and it is never chosen.
        if (e.Length == 0) continue;
        const Vector3 toExit{e.ExitPoint.x - centre.x, 0, e.ExitPoint.z - centre.z};
        Vector3 ray = toExit;
        shell::Normalise(ray);
        // A ray that hits nothing counts as reaching the full range.
        int32_t hit = kRayRange;
        if (module->DisplayPtr != nullptr && (ray.x != 0 || ray.z != 0)) {
            world::ResetRayHit();
            world::TestRayAgainstObject(module->DisplayPtr, origin, ray);
            const world::RayHitRecord& r = world::NearestRayHit();
            if (r.NearestObject != nullptr && r.HitDistance < kRayRange) hit = r.HitDistance;
        }
        // The ray starts at the centre, so the way to the exit point is taken off: a hit at 3000
        // with the exit 1200 away leaves 1800, well over the 650 an exit needs.
        e.Clearance = hit - shell::Magnitude(toExit);
    }
}

// A point in the edge's frame: x along its outward normal, z along it from its first vertex.
Vector3 EdgeFrame(const Vector3& p, const Vector3& first, const EdgeData& e) {
    const Vector3 rel{p.x - first.x, 0, p.z - first.z};
    // The normal turned back by a quarter, which points from the edge's first vertex to its
    // second.
    const Vector3 tangent{-e.Normal.z, 0, e.Normal.x};
    return {shell::DotProduct(rel, e.Normal), 0, shell::DotProduct(rel, tangent)};
}

// Doubles the part of the exit direction that lies along the line through the NPC and the centre,
// then makes it a unit again. With an exit direction of (1, 0) and the centre towards (0.6, 0.8),
// the part is 0.6, the sum (1.36, 0.48) and the result about (0.94, 0.33).
void AdjustEdgeExitDirection(const StrategyBlock* npc, const EdgeData& edge, const Vector3& centre, Vector3& out) {
    out = edge.ExitDirection;
    Vector3 c{centre.x - npc->DynPtr->Position.x, 0, centre.z - npc->DynPtr->Position.z};
    // At the centre itself there is no such line, and the plain exit direction stands.
    if (c.x == 0 && c.z == 0) return;
    shell::Normalise(c);
    const int32_t e = shell::DotProduct(out, c);
    if (e == 0) return;
    out = {out.x + static_cast<int32_t>(static_cast<int64_t>(c.x) * e / 65536), 0,
           out.z + static_cast<int32_t>(static_cast<int64_t>(c.z) * e / 65536)};
    shell::Normalise(out);
}

// The direction out through an edge of the NPC's floor polygon, or false to keep the straight one.
bool FloorPolygonExit(const StrategyBlock* npc, const Vector3& target, Vector3& direction) {
    NavigationState& s = State();
    const world::Module* module = npc->ContainingModule;
    const FloorPolygon& p = s.floor;
    ComputeEdges(npc, module);
    const Vector3 centre = PolygonCentre(p, module->Position);
    // The rest relies on every exit point lying outside the polygon, so one found inside gives up
    // the whole attempt.
    for (int32_t i = 0; i < p.Count; ++i)
        if (FloorHolds(p, s.edges[i].ExitPoint.x - module->Position.x, s.edges[i].ExitPoint.z - module->Position.z))
            return false;
    if (!FloorHolds(p, centre.x - module->Position.x, centre.z - module->Position.z)) return false;
    // A target over the same polygon needs no exit.
    if (FloorHolds(p, target.x - module->Position.x, target.z - module->Position.z)) return false;
    MeasureClearances(module, centre);
    const Vector3 centreRel{centre.x - module->Position.x, 0, centre.z - module->Position.z};
    const Vector3 targetRel{target.x - module->Position.x, 0, target.z - module->Position.z};
    for (int32_t i = 0; i < p.Count; ++i) {
        const EdgeData& e = s.edges[i];
        if (e.Clearance <= kLeastClearance) continue;
        const Vector3& first = p.Vertices[i];
        // The first open edge that the line from the centre to the target crosses is taken. The
        // line starts at the centre, not at the NPC, so the choice does not change as the NPC
        // moves about on the polygon.
        if (SegmentCrossesEdge(EdgeFrame(centreRel, first, e), EdgeFrame(targetRel, first, e), e.Length)) {
            AdjustEdgeExitDirection(npc, e, centre, direction);
            return true;
        }
    }
    int32_t nearest = kFarBound;
    const EdgeData* best = nullptr;
    // Exit points have y 0, so the target is flattened too and only the horizontal distance
    // counts.
    const Vector3 flatTarget{target.x, 0, target.z};
    for (int32_t i = 0; i < p.Count; ++i) {
        const EdgeData& e = s.edges[i];
        if (e.Clearance <= kLeastClearance) continue;
        const int32_t d = shell::VectorDistance(e.ExitPoint, flatTarget);
        if (d < nearest) {
            nearest = d;
            best = &e;
        }
    }
    // No edge has enough clearance, so the caller keeps its straight direction.
    if (best == nullptr) return false;
    direction = best->ExitDirection;
    return true;
}

}  // namespace

// Looks through the neighbouring AI modules that are visible and can be entered from the NPC's
// own, and takes the one with the highest scent stamp. The point and module are written only when
// 1 is returned.
int32_t FindScentEntryPoint(StrategyBlock* npc, Vector3& point, AIModule*& module, int32_t allowRestricted) {
    AIModule* own = ContainingAIModule(npc);
    if (own == nullptr || own->Adjacency == nullptr) return 0;
    AIModule* best = nullptr;
    const level::AIModuleEntryPoint* bestEntry = nullptr;
    uint32_t bestScent = 0;
    for (AIModule** it = own->Adjacency; *it != nullptr; ++it) {
        if (!IsAnyModuleVisible(*it)) continue;
        const level::AIModuleEntryPoint* entry = FindModuleEntryPoint(*it, own);
        if (entry == nullptr || ((entry->Flags & kEntryPointRestricted) && !allowRestricted)) continue;
        const uint32_t scent = PheromoneStampOf(*it);
        // Being strictly greater leaves out a module with stamp 0 and lets the first of two equals
        // win.
        if (scent > bestScent) {
            best = *it;
            bestEntry = entry;
            bestScent = scent;
        }
    }
    if (best == nullptr) return 0;
    module = best;
    // The entry's position is relative to its AI module.
    point = {bestEntry->Position.x + best->Position.x, bestEntry->Position.y + best->Position.y,
             bestEntry->Position.z + best->Position.z};
    return 1;
}

void GetNPCTargetPoint(StrategyBlock* npc, StrategyBlock* target, Vector3& point, int32_t& flag,
                       int32_t allowRestricted) {
    flag = 0;
    StrategyBlock* player = player::PlayerStrategyBlock();
    if (target != nullptr && target == player) {
        const world::Module* playerModule = PlayerModule();
        const AIModule* theirs = playerModule != nullptr ? playerModule->AIModulePtr : nullptr;
        AIModule* next = nullptr;
        // Scent is followed only while the two are in different AI modules; inside the same one,
        // or with no scent to follow, the NPC aims at the player.
        if (ContainingAIModule(npc) != theirs && FindScentEntryPoint(npc, point, next, allowRestricted)) {
            const world::Module* first = next->ModuleList != nullptr ? next->ModuleList[0] : nullptr;
            // The flag tells the caller that the first module of the AI module ahead has low head
            // room.
            flag = first != nullptr && (first->Flags & kModuleLowHeadRoom) ? 1 : 0;
            return;
        }
        if (player->DisplayPtr != nullptr) {
            player::GetTargetingPointOfDisplayBlock(player->DisplayPtr, point);
            return;
        }
    }
    // Reached for any other target, and for a player without a display block.
    player::GetTargetingPointOfSB(target, point);
}

// Each early return leaves a usable direction behind: flat towards the target without a module,
// the waypoint route when one is found, otherwise the straight line, which only a found floor exit
// replaces.
void NPCNavigateToPoint(StrategyBlock* npc, Vector3& direction, const Vector3& target, WaypointManager* manager) {
    const Vector3& at = npc->DynPtr->Position;
    world::Module* module = npc->ContainingModule;
    if (module == nullptr) {
        direction = HorizontalDirection(at, target);
        return;
    }
    const AIModule* ai = module->AIModulePtr;
    if (ai != nullptr && ai->WaypointHeader != nullptr && manager != nullptr &&
        FindWaypointRoute(static_cast<WaypointList*>(ai->WaypointHeader), npc, direction, target, manager))
        return;
    // Only a Vrask that walks on walls keeps the height difference; the others steer on the level.
    direction = {target.x - at.x, IsWallWalkingVrask(npc) ? target.y - at.y : 0, target.z - at.z};
    shell::Normalise(direction);
    if (module->Flags & kModuleNoFloorExits) return;
    world::Module* playerModule = PlayerModule();
    if (playerModule == nullptr) return;
    const StrategyBlock* player = player::PlayerStrategyBlock();
    // The player's polygon is looked up first because each lookup overwrites the shared one. The
    // NPC's own must be left there for HasShortFloorEdge and FloorPolygonExit.
    const int32_t playerPolygon =
        player != nullptr && player->DynPtr != nullptr ? FindFloorPolygon(player->DynPtr->Position, playerModule) : -1;
    const int32_t polygon = FindFloorPolygon(at, module);
    if (polygon < 0 || HasShortFloorEdge()) return;
    // Polygon numbers count within one module's shape, so they are compared only when both stand
    // in the same module.
    const bool samePlace = npc != player && module == playerModule && playerPolygon >= 0 && playerPolygon == polygon;
    if (samePlace) return;
    // A separate variable, so that the straight direction survives when no exit is found.
    Vector3 exit;
    if (FloorPolygonExit(npc, target, exit)) direction = exit;
}

// Returns the polygon's number within the shape and leaves its vertices in the shared state. On -1
// the shared polygon is empty, and HasShortFloorEdge then finds no edges.
int32_t FindFloorPolygon(const Vector3& point, const world::Module* module) {
    NavigationState& s = State();
    s.floor = FloorPolygon{};
    if (module == nullptr || module->MapBlockPtr == nullptr) return -1;
    const int32_t x = point.x - module->Position.x, z = point.z - module->Position.z;
    const int32_t polygons = world::SelectShapeForPolygonWalk(module->MapBlockPtr->ShapeIndex);
    // The walk moves on in the loop header, so that polygons skipped with continue are stepped
    // past as well.
    for (int32_t i = 0; i < polygons; ++i, world::NextShapePolygon()) {
        world::PolygonRecord p;
        world::ReadPolygonVertices(&p);
        world::ReadPolygonNormal(&p);
        // The record holds three or four vertices; anything else is no floor.
        if (p.VertexCount < 3 || p.VertexCount > 4 || p.Normal.y >= 0) continue;
        FloorPolygon candidate;
        candidate.Count = p.VertexCount;
        for (int32_t k = 0; k < p.VertexCount; ++k) candidate.Vertices[k] = p.Vertices[k];
        // Height plays no part: where floors lie above one another, the first in the shape's order
        // is taken.
        if (!FloorHolds(candidate, x, z)) continue;
        s.floor = candidate;
        return i;
    }
    return -1;
}

int32_t HasShortFloorEdge() {
    const FloorPolygon& p = State().floor;
    for (int32_t i = 0; i < p.Count; ++i) {
        const Vector3& a = p.Vertices[i];
        const Vector3& b = p.Vertices[(i + 1) % p.Count];
        // Unlike the lengths in ComputeEdges, this one includes the height difference between the
        // vertices.
        if (shell::ApproximateMagnitude({b.x - a.x, b.y - a.y, b.z - a.z}) < kShortEdge) return 1;
    }
    return 0;
}

// Works in the frame made by EdgeFrame, where the edge runs along x = 0 from z = 0 to its length.
// From (-100, 200) to (300, 600) in x and z the line meets x = 0 at z = 200 + 400 * 100 / 400 =
// 300, a crossing if the edge is longer than 300.
int32_t SegmentCrossesEdge(const Vector3& a, const Vector3& b, int32_t edgeLength) {
    if ((a.x < 0 && b.x < 0) || (a.x > 0 && b.x > 0)) return 0;
    if (a.z < 0 && b.z < 0) return 0;
    if (a.z > edgeLength && b.z > edgeLength) return 0;
    // Both on the edge line: the segment runs along the edge, it does not cross it.
    if (a.x == b.x) return 0;
    const int64_t z = a.z + static_cast<int64_t>(b.z - a.z) * (0 - static_cast<int64_t>(a.x)) / (static_cast<int64_t>(b.x) - a.x);
    // The ends are left out, so a line exactly through a corner crosses neither of the edges that
    // meet there.
    return z > 0 && z < edgeLength ? 1 : 0;
}

// Points that differ only in height give a zero vector, not a unit one.
Vector3 HorizontalDirection(const Vector3& from, const Vector3& to) {
    Vector3 d{to.x - from.x, 0, to.z - from.z};
    shell::Normalise(d);
    return d;
}

// The reference is to the shared polygon, so the next FindFloorPolygon changes what it shows.
const FloorPolygon& CurrentFloorPolygon() {
    return State().floor;
}

}  // namespace kov::npc
