/*
 * Finds up to five standing points per module by laying a six-by-six grid over it and testing each
 * cell against the module's polygons, then serves those points and answers questions about
 * modules, doors and entry points. InitialiseFarModuleLocs counts the places first, gives each AI
 * module a stretch of one shared pool and fills it module by module. FarModuleLocationsOf returns
 * views into that pool. Table, pool and test overrides share one static state, so the table must
 * be built before it can answer, and a rebuild or KillFarModuleLocs ends the views already handed
 * out.
 */
#include "npc/far_locations.h"

#include <algorithm>
#include <map>
#include <vector>

#include "level/load_memory.h"
#include "shell/core/call_log.h"
#include "shell/core/memory.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/module.h"
#include "world/polygon_walk.h"
#include "world/strategy_block.h"

namespace kov::npc {
namespace {

using shell::Vector3;
using world::AIModule;
using world::Module;

constexpr int32_t kGridSteps = 6;
constexpr int32_t kGridCells = kGridSteps * kGridSteps;
// Used twice: it keeps the outer grid points this far inside the module's extents, and it is half
// the width of the box that must be clear around a point.
constexpr int32_t kWallInset = 500;
// A polygon whose normal has a y within plus or minus this value counts as a wall, neither floor
// nor ceiling.
constexpr int32_t kWallNormalY = 50;
constexpr int32_t kHeadRoom = 2000;
constexpr int32_t kLowHeadRoom = 1000;
// Y grows downward here, so subtracting the lift raises a point off its floor.
constexpr int32_t kFloorLift = 10;
constexpr int32_t kContainmentMargin = 50;

struct GridCell {
    int32_t Valid = 0;
    Vector3 Position;
};

// The three raw arrays are allocated and freed together. The maps are keyed by AI module number
// and live on through a rebuild of the table.
struct FarLocationState {
    FarModuleLocs* table = nullptr;  // one entry per slot
    int32_t tableSize = 0;
    int32_t* capacity = nullptr;  // places reserved for each slot
    Vector3* pool = nullptr;
    int32_t poolSize = 0;
    std::map<int32_t, std::vector<Vector3>> testLocations;
    std::map<int32_t, std::vector<level::AIModuleEntryPoint>> testEntryPoints;
};

FarLocationState& State() {
    static FarLocationState state;
    return state;
}

// Also clears up after a partly failed allocation, hence the separate null checks. Resetting the
// pointers makes a second call harmless.
void FreeTable() {
    FarLocationState& s = State();
    if (s.pool != nullptr) shell::DeallocateMem(s.pool);
    if (s.capacity != nullptr) shell::DeallocateMem(s.capacity);
    if (s.table != nullptr) shell::DeallocateMem(s.table);
    s.pool = nullptr;
    s.capacity = nullptr;
    s.table = nullptr;
    s.tableSize = 0;
    s.poolSize = 0;
}

// The list ends at its first null entry. A missing AI module or list counts as length 0.
int32_t ModuleListLength(const AIModule* ai) {
    int32_t n = 0;
    if (ai != nullptr && ai->ModuleList != nullptr)
        while (ai->ModuleList[n] != nullptr) ++n;
    return n;
}

// Seen from above: whether the polygon's outline holds the point (x and z).
bool OutlineContains(const world::PolygonRecord& polygon, int32_t x, int32_t z) {
    const int32_t n = polygon.VertexCount;
    int32_t crossings[3] = {};
    int32_t count = 0;
    for (int32_t i = 0; i < n; ++i) {
        // Each edge runs from the previous vertex to this one, and the first edge starts at the
        // last vertex to close the outline.
        const Vector3& c = polygon.Vertices[i == 0 ? n - 1 : i - 1];
        const Vector3& g = polygon.Vertices[i];
        // An end lying exactly on x can count for both edges that meet there, so an outline may
        // give three crossings, not just two.
        const bool spans = x < c.x ? g.x <= x : x <= g.x;
        if (!spans) continue;
        // An edge with both ends at the same x would divide by zero below, so it gives its end's
        // z. Otherwise z is interpolated: from (0, 0) to (10, 20), x = 5 gives 0 + 20 * 5 / 10 =
        // 10.
        int32_t height = g.z;
        if (c.x != g.x)
            height = static_cast<int32_t>(c.z + static_cast<int64_t>(g.z - c.z) * (x - c.x) / (g.x - c.x));
        if (count == 3) return false;  // a fourth crossing
        crossings[count++] = height;
    }
    if (count == 0) return false;
    // A single crossing touches the outline at one point, so only that very z is inside.
    if (count == 1) return z == crossings[0];
    const int32_t low = *std::min_element(crossings, crossings + count);
    const int32_t high = *std::max_element(crossings, crossings + count);
    return z >= low && z <= high;
}

// Whether some vertex lies strictly inside each of the box's six faces.
bool PolygonOverlapsBox(const world::PolygonRecord& p, const Vector3& lo, const Vector3& hi) {
    // Different vertices may satisfy different faces, so this compares the polygon's extents with
    // the box. A slanted polygon that merely passes a corner can count as overlapping, while one
    // lying flat on a face does not.
    bool sides[6] = {};
    for (int32_t i = 0; i < p.VertexCount; ++i) {
        const Vector3& v = p.Vertices[i];
        sides[0] |= v.x > lo.x;
        sides[1] |= v.x < hi.x;
        sides[2] |= v.y > lo.y;
        sides[3] |= v.y < hi.y;
        sides[4] |= v.z > lo.z;
        sides[5] |= v.z < hi.z;
    }
    return std::all_of(std::begin(sides), std::end(sides), [](bool b) { return b; });
}

int32_t ShapeOf(const Module* module) {
    return module->MapBlockPtr != nullptr ? module->MapBlockPtr->ShapeIndex : -1;
}

// The floor under the cell with enough head room; false when there is none.
bool FindStandingHeight(const Module* module, GridCell& cell, int32_t headRoom) {
    // The search starts from the module's own extents and narrows them: the ceiling moves down to
    // a larger y, the floor up to a smaller one.
    int32_t top = module->MinY;
    int32_t floor = module->MaxY;
    bool floors = false, ceilings = false;
    const int32_t polygons = world::SelectShapeForPolygonWalk(ShapeOf(module));
    for (int32_t i = 0; i < polygons; ++i, world::NextShapePolygon()) {
        world::PolygonRecord p;
        world::ReadPolygonVertices(&p);
        world::ReadPolygonNormal(&p);
        if (p.VertexCount == 0) continue;
        // Walls are skipped because they have no standing surface. IsCellClear tests them later.
        if (p.Normal.y >= -kWallNormalY && p.Normal.y <= kWallNormalY) continue;
        if (!OutlineContains(p, cell.Position.x, cell.Position.z)) continue;
        // With y downward, a negative normal y faces up and marks a floor. The highest vertex of
        // every floor polygon over the point counts, so a sloping floor is taken at its top.
        if (p.Normal.y <= 0) {
            floors = true;
            for (int32_t k = 0; k < p.VertexCount; ++k) floor = std::min(floor, p.Vertices[k].y);
        } else {
            ceilings = true;
            for (int32_t k = 0; k < p.VertexCount; ++k) top = std::max(top, p.Vertices[k].y);
        }
    }
    // Both surfaces must be found. With the floor at 0 and the ceiling at -2500 the gap is 2500,
    // enough for a head room of 2000, and the point is set at y = -10.
    if (!floors || !ceilings || static_cast<int64_t>(floor) - top < headRoom) return false;
    cell.Position.y = floor - kFloorLift;
    return true;
}

// Needs the height that FindStandingHeight put into the cell. For y = -10 and a head room of 2000
// the box reaches from -2020 to -20, so its bottom stays clear of the floor at 0.
bool IsCellClear(const Module* module, const GridCell& cell, int32_t headRoom) {
    const Vector3& c = cell.Position;
    const Vector3 lo{c.x - kWallInset, c.y - headRoom - kFloorLift, c.z - kWallInset};
    const Vector3 hi{c.x + kWallInset, c.y - kFloorLift, c.z + kWallInset};
    const int32_t polygons = world::SelectShapeForPolygonWalk(ShapeOf(module));
    for (int32_t i = 0; i < polygons; ++i, world::NextShapePolygon()) {
        world::PolygonRecord p;
        world::ReadPolygonVertices(&p);
        if (p.VertexCount > 0 && PolygonOverlapsBox(p, lo, hi)) return false;
    }
    return true;
}

void Append(int32_t slot, const Vector3& point) {
    FarLocationState& s = State();
    FarModuleLocs& entry = s.table[slot];
    // The level data lists each module in one AI module; a list that breaks this gets no more places
    // than were kept for it.
    if (entry.Locations == nullptr || entry.Count >= s.capacity[slot]) return;
    entry.Locations[entry.Count++] = point;
}

// Points are computed in the module's own coordinates and stored relative to the AI module. A
// module no wider or deeper than twice the inset gives none.
void ComputeModuleLocations(const Module* module, const AIModule* ai, int32_t slot) {
    const int64_t w = static_cast<int64_t>(module->MaxX) - module->MinX - 2 * kWallInset;
    const int64_t d = static_cast<int64_t>(module->MaxZ) - module->MinZ - 2 * kWallInset;
    if (w <= 0 || d <= 0) return;
    const int32_t headRoom = (module->Flags & kModuleLowHeadRoom) ? kLowHeadRoom : kHeadRoom;
    GridCell grid[kGridCells];
    for (int32_t kx = kGridSteps - 1; kx >= 0; --kx) {
        for (int32_t kz = kGridSteps - 1; kz >= 0; --kz) {
            GridCell& cell = grid[kGridSteps * kx + kz];
            cell.Valid = 1;
            // The six steps span the inset width from edge to edge. For MinX -3000 and MaxX 3000,
            // w is 5000 and the columns stand at -2500, -1500 and so on up to 2500.
            cell.Position = {static_cast<int32_t>(module->MinX + kWallInset + kx * w / (kGridSteps - 1)), 0,
                             static_cast<int32_t>(module->MinZ + kWallInset + kz * d / (kGridSteps - 1))};
        }
    }
    int32_t valid = 0;
    for (GridCell& cell : grid) {
        // The order matters: the clearance test uses the y set by the height test, and the short
        // circuit skips it when no floor was found.
        if (!FindStandingHeight(module, cell, headRoom) || !IsCellClear(module, cell, headRoom)) {
            cell.Valid = 0;
            continue;
        }
        // Moves the point from the module's origin to the AI module's, since modules with
        // different positions share one slot. Both tests above must come first, as they compare
        // with module-relative polygons.
        cell.Position = {cell.Position.x + module->Position.x - ai->Position.x,
                         cell.Position.y + module->Position.y - ai->Position.y,
                         cell.Position.z + module->Position.z - ai->Position.z};
        ++valid;
    }
    if (valid == 0) return;
    if (valid <= kFarLocationsPerModule) {
        for (int32_t i = kGridCells - 1; i >= 0; --i)
            if (grid[i].Valid) Append(slot, grid[i].Position);
        return;
    }
    // Five spread evenly over the valid cells; the last valid one is always among them.
    int32_t seen = 0;
    int32_t k = 1;
    for (const GridCell& cell : grid) {
        if (!cell.Valid) continue;
        ++seen;
        // The k-th pick is valid cell number k * valid / 5, rounded down. With 12 valid cells
        // these are numbers 2, 4, 7, 9 and 12. More than five valid cells make the numbers
        // strictly rise, so no pick is missed.
        if (k <= kFarLocationsPerModule && seen == k * valid / kFarLocationsPerModule) {
            Append(slot, cell.Position);
            ++k;
        }
    }
}

const std::vector<level::AIModuleEntryPoint>* TestEntryPointsOf(int32_t number) {
    const FarLocationState& s = State();
    const auto it = s.testEntryPoints.find(number);
    return it != s.testEntryPoints.end() ? &it->second : nullptr;
}

}  // namespace

// Any earlier table is freed first, so this can be called again for each level. Without modules
// the table stays empty.
void InitialiseFarModuleLocs() {
    shell::LogServiceCall("InitialiseFarModuleLocs");
    FreeTable();
    FarLocationState& s = State();
    Module** modules = world::CurrentModuleList();
    const int32_t moduleCount = modules != nullptr ? world::NumCurrentModules() : 0;
    const int32_t aiCount = world::NumAIModules();
    // One entry per module, and never fewer than the AI modules' indices need.
    const int32_t slots = std::max(moduleCount, aiCount);
    // The pool holds what the AI modules' lists hand out.
    int64_t places = 0;
    // Index 0 gets no places, here or in the loops below.
    for (int32_t i = 1; i < aiCount; ++i)
        places += static_cast<int64_t>(kFarLocationsPerModule) * ModuleListLength(world::AIModuleByIndex(i));
    if (slots <= 0) return;
    s.table = static_cast<FarModuleLocs*>(shell::AllocateMem(sizeof(FarModuleLocs) * static_cast<size_t>(slots)));
    s.capacity = static_cast<int32_t*>(shell::AllocateMem(sizeof(int32_t) * static_cast<size_t>(slots)));
    // At least one place is requested, so a level without any never asks for zero bytes, where a
    // null result would look like a failure.
    s.pool = static_cast<Vector3*>(shell::AllocateMem(sizeof(Vector3) * static_cast<size_t>(std::max<int64_t>(places, 1))));
    if (s.table == nullptr || s.capacity == nullptr || s.pool == nullptr) {
        FreeTable();
        level::SetOutOfLevelMemory(1);
        return;
    }
    s.tableSize = slots;
    s.poolSize = static_cast<int32_t>(places);
    int32_t next = 0;
    for (int32_t i = 0; i < slots; ++i) {
        // The allocated memory is raw, so every entry needs its starting value, including those
        // that get no places.
        s.table[i] = FarModuleLocs{};
        s.capacity[i] = 0;
        const AIModule* ai = i < aiCount ? world::AIModuleByIndex(i) : nullptr;
        if (i == 0 || ai == nullptr || ai->ModuleList == nullptr) continue;
        const int32_t room = kFarLocationsPerModule * ModuleListLength(ai);
        // Each AI module gets the next free stretch, five places per listed module. With lists of
        // 2 and 3 modules, the first takes places 0 to 9 and the second 10 to 24.
        s.table[i].Locations = s.pool + next;
        s.capacity[i] = room;
        next += room;
    }
    for (int32_t i = 0; i < moduleCount; ++i) {
        const Module* module = modules[i];
        if (module == nullptr || module->AIModulePtr == nullptr) continue;
        // Stretches were laid out by AI module index but are filled by Number, so the two must
        // agree.
        const int32_t slot = module->AIModulePtr->Number;
        if (slot <= 0 || slot >= s.tableSize) continue;
        ComputeModuleLocations(module, module->AIModulePtr, slot);
    }
}

void KillFarModuleLocs() {
    shell::LogServiceCall("KillFarModuleLocs");
    FreeTable();
}

std::span<const Vector3> FarModuleLocationsOf(int32_t aiModuleNumber) {
    const FarLocationState& s = State();
    // Test locations replace the table for their own AI module only. The others still get what the
    // level computed.
    if (!s.testLocations.empty()) {
        const auto it = s.testLocations.find(aiModuleNumber);
        if (it != s.testLocations.end()) return it->second;
    }
    if (s.table == nullptr || aiModuleNumber < 0 || aiModuleNumber >= s.tableSize) return {};
    const FarModuleLocs& entry = s.table[aiModuleNumber];
    if (entry.Locations == nullptr || entry.Count <= 0) return {};
    return {entry.Locations, static_cast<size_t>(entry.Count)};
}

int32_t GetModuleDoorKind(const world::Module* module) {
    const world::StrategyBlock* b = module != nullptr ? world::GetModuleBoundBlock(module) : nullptr;
    if (b == nullptr) return 0;
    switch (static_cast<world::BehaviourKind>(b->Kind)) {
    case world::BehaviourKind::ProximityDoor: return 1;
    case world::BehaviourKind::LiftDoor: return 2;
    case world::BehaviourKind::SwitchDoor: return 3;
    default: return 0;
    }
}

int32_t GetAIModuleDoorKind(const AIModule* aiModule) {
    if (aiModule == nullptr || aiModule->ModuleList == nullptr) return 0;
    // Stops at the first door in list order, so a later door of another kind goes unnoticed.
    for (Module** m = aiModule->ModuleList; *m != nullptr; ++m)
        if (const int32_t kind = GetModuleDoorKind(*m)) return kind;
    return 0;
}

bool IsContainerModule(const world::Module* module) {
    return module != nullptr && !(module->Flags & world::kModuleNotContainer) &&
           module->Type != world::kModuleTypeEnd;
}

int32_t AIModuleHasModules(const AIModule* aiModule) {
    return aiModule != nullptr && aiModule->ModuleList != nullptr ? 1 : 0;
}

int32_t CountAdjacentModules(const AIModule* aiModule) {
    int32_t n = 0;
    if (aiModule != nullptr && aiModule->Adjacency != nullptr)
        while (aiModule->Adjacency[n] != nullptr) ++n;
    return n;
}

int32_t HasModuleAdjacency(const AIModule* aiModule) {
    return CountAdjacentModules(aiModule) > 0 ? 1 : 0;
}

// The order of the arguments matters: the points searched are those of a, and b is where the
// arrival comes from.
const level::AIModuleEntryPoint* FindModuleEntryPoint(const AIModule* a, const AIModule* b) {
    if (a == nullptr || b == nullptr) return nullptr;
    // One test entry point anywhere switches every lookup to the test data, so a pair not set
    // there gives null.
    if (!State().testEntryPoints.empty()) {
        const std::vector<level::AIModuleEntryPoint>* points = TestEntryPointsOf(a->Number);
        if (points == nullptr) return nullptr;
        for (const level::AIModuleEntryPoint& p : *points)
            if (p.FromAIModule == b->Number) return &p;
        return nullptr;
    }
    const level::AIModuleEntryPoints* points = level::GetAIModuleEntryPoints(a->Number);
    if (points == nullptr || points->Points == nullptr) return nullptr;
    for (int32_t i = 0; i < points->Count; ++i)
        if (points->Points[i].FromAIModule == b->Number) return &points->Points[i];
    return nullptr;
}

int32_t IsPointInModuleWithMargin(const world::Module* module, const Vector3& p) {
    if (module == nullptr) return 0;
    // The 64-bit margin makes the sums 64-bit, so extents near the integer limits cannot overflow.
    // A MaxX of 3000 accepts 3050 and refuses 3051.
    const int64_t m = kContainmentMargin;
    return p.x >= module->MinX - m && p.x <= module->MaxX + m && p.y >= module->MinY - m &&
                   p.y <= module->MaxY + m && p.z >= module->MinZ - m && p.z <= module->MaxZ + m
               ? 1
               : 0;
}

int32_t IsInCrouchModule(const world::StrategyBlock* block) {
    return block != nullptr && block->ContainingModule != nullptr &&
                   (block->ContainingModule->Flags & kModuleLowHeadRoom) != 0
               ? 1
               : 0;
}

AIModule* ContainingAIModule(const world::StrategyBlock* block) {
    return block != nullptr && block->ContainingModule != nullptr ? block->ContainingModule->AIModulePtr : nullptr;
}

void SetFarModuleLocationsForTesting(int32_t aiModuleNumber, std::span<const Vector3> locations) {
    // Removing the entry, not storing an empty list, lets the level's own locations show again.
    if (locations.empty()) {
        State().testLocations.erase(aiModuleNumber);
        return;
    }
    State().testLocations[aiModuleNumber].assign(locations.begin(), locations.end());
}

// Keeps one point per pair: a second call for the same pair overwrites the first. The stored
// origin is always b's number, whatever the given point says.
void SetModuleEntryPointForTesting(const AIModule* a, const AIModule* b, const level::AIModuleEntryPoint& point) {
    if (a == nullptr || b == nullptr) return;
    std::vector<level::AIModuleEntryPoint>& points = State().testEntryPoints[a->Number];
    for (level::AIModuleEntryPoint& p : points) {
        if (p.FromAIModule == b->Number) {
            p = point;
            p.FromAIModule = b->Number;
            return;
        }
    }
    // Growing the vector can move its elements, so pointers that FindModuleEntryPoint returned
    // earlier for this a may no longer hold.
    points.push_back(point);
    points.back().FromAIModule = b->Number;
}

// Leaves the level's table alone, so lookups return to it and to the loader's entry points.
void ClearFarModuleLocationsForTesting() {
    State().testLocations.clear();
    State().testEntryPoints.clear();
}

}  // namespace kov::npc
