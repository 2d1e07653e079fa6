/*
 * Gathers the polygons that a moving box, a block's neighbourhood or a particle could touch, then
 * tests a box against them. The functions work on one shared state: set the sweep box and
 * direction, call GatherObstaclePolygons, which empties the list, then GatherMoverBoxes, which
 * adds to it, and only then count hits. The mover gatherings read entries that BeginCollisionStep
 * fills, and RefreshMoverBox must follow a change to a mover's corners. Between begin and end,
 * shapes come from a list of obstacles picked once; outside, the display blocks are walked each
 * time.
 */
#include "world/collision_gather.h"

#include <algorithm>

#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics.h"
#include "world/mover_grid.h"
#include "world/polygon_walk.h"
#include "world/strategy_block.h"

namespace kov::world {
namespace {

using shell::Vector3;

// The one working set behind the functions here. Arrays have fixed sizes and their counts say how
// much is current; entries past a count are leftovers.
struct GatherState {
    GatheredPolygonList gathered;
    CollisionPolygon hits[kMaxHitPolygons];
    int32_t hitCount = 0;
    // Counts polygons refused by any full list, callers' own lists included, and runs on until
    // ResetCollisionGathering.
    int64_t dropped = 0;
    CollisionBox sweep;
    Vector3 direction;
    int32_t stepUpMark = 0;
    bool cubeRoutines = false;
    // During a dynamics step: the movers' boxes, kept in step with their corners, and the display blocks
    // that can be obstacles (the display-block list does not change during the step).
    bool stepActive = false;
    MoverBoxEntry movers[kMaxMovers];
    int32_t moverCount = 0;
    int32_t candidates[kMaxMovers] = {};
    DisplayBlock* obstacles[kMaxDisplayBlocks] = {};
    int32_t obstacleCount = 0;
};

GatherState& State() {
    static GatherState state;
    return state;
}

Vector3 Offset(const Vector3& v, int32_t d) {
    return {v.x + d, v.y + d, v.z + d};
}

CollisionBox Relative(const CollisionBox& box, const Vector3& reference) {
    CollisionBox r;
    shell::MakeVectorDifference(box.min, reference, r.min);
    shell::MakeVectorDifference(box.max, reference, r.max);
    return r;
}

CollisionBox ExtentsOf(const DisplayBlock& block) {
    const DisplayExtents& e = block.ObExtents;
    return {{e.MinX, e.MinY, e.MinZ}, {e.MaxX, e.MaxY, e.MaxZ}};
}

CollisionBox RadiusCube(const DisplayBlock& block) {
    const int32_t r = block.ObRadius;
    return {Offset(block.ObWorld, -r), Offset(block.ObWorld, r)};
}

// Whether every vertex lies strictly beyond one side of the box.
bool WhollyBeyondOneSide(const Vector3* vertices, int32_t count, const CollisionBox& box) {
    // With the box at x 0..10, vertices at x 11, 12 and 15 are beyond it, while 10, 12 and 15 are
    // not, because touching counts as inside. A polygon that passes a corner diagonally also gives
    // false and is kept: the test only discards, it does not prove a touch.
    for (int32_t axis = 0; axis < 3; ++axis) {
        const int32_t lo = Component(box.min, axis), hi = Component(box.max, axis);
        bool below = true, above = true;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t c = Component(vertices[i], axis);
            below = below && c < lo;
            above = above && c > hi;
        }
        if (below || above) return true;
    }
    return false;
}

uint32_t FlagsOf(const StrategyBlock* block) {
    return block != nullptr && block->DynPtr != nullptr ? block->DynPtr->DynFlags : 0;
}

// A static or kinematic object whose shape is an obstacle to others.
bool IsShapeObstacle(const DisplayBlock& block) {
    const uint32_t flags = FlagsOf(block.SBptr);
    return block.SBptr != nullptr && block.SBptr->DynPtr != nullptr && (flags & (kDynStatic | kDynKinematicPusher)) &&
           !(flags & kDynLandscapeOnly);
}

// How one shape's polygons are taken.
struct ShapeTake {
    CollisionBox box;         // relative to the object
    bool skipSoft = false;    // polygons with flag 0x1 but not 0x1000 are skipped
    bool neverSoft = false;   // polygons with flag 0x1 are never taken
    bool recordSource = true;
};

void TakeShapePolygons(DisplayBlock* block, const ShapeTake& take, GatheredPolygonList& list) {
    const int32_t count = SelectObjectForPolygonWalk(block);
    const bool turned = (FlagsOf(block->SBptr) & kDynStatic) != 0;
    // NextShapePolygon stands in the loop header so that each continue still advances the walk
    // along with i.
    for (int32_t i = 0; i < count; ++i, NextShapePolygon()) {
        const uint32_t flags = GetPolygonFlags(i);
        if (take.neverSoft && (flags & kPolygonNotSolid)) continue;
        if (take.skipSoft && (flags & kPolygonNotSolid) && !(flags & kPolygonSolidAnyway)) continue;
        PolygonRecord record;
        ReadPolygonVertices(&record);
        if (record.VertexCount < 3 || record.VertexCount > 4) continue;
        // Blocks with kDynStatic have their vertices turned by ObMatrix; the rest are taken as
        // stored and merely shifted. Turning must come before the box test, whose axes are the
        // world's.
        if (turned) {
            for (int32_t v = 0; v < record.VertexCount; ++v) shell::RotateVector(record.Vertices[v], block->ObMatrix);
        }
        if (WhollyBeyondOneSide(record.Vertices, record.VertexCount, take.box)) continue;
        // The walk makes a blended normal from its own vertices, not from the record's.
        ReadPolygonNormal(&record);
        CollisionPolygon polygon;
        polygon.VertexCount = record.VertexCount;
        polygon.Normal = record.Normal;
        if (turned) shell::RotateVector(polygon.Normal, block->ObMatrix);
        for (int32_t v = 0; v < record.VertexCount; ++v) {
            polygon.Vertices[v] = record.Vertices[v];
            shell::AddVector(block->ObWorld, polygon.Vertices[v]);
        }
        polygon.Source = take.recordSource ? block : nullptr;
        list.Add(polygon);
        // Hit counting passes over polygons that face along the movement, so a two-sided one needs
        // a second copy for the other side. Vertices 0, 1, 2, 3 become 3, 2, 1, 0 to match the
        // negated normal.
        if (flags & kPolygonTwoSided) {
            CollisionPolygon back = polygon;
            for (int32_t v = 0; v < polygon.VertexCount; ++v) back.Vertices[v] = polygon.Vertices[polygon.VertexCount - 1 - v];
            back.Normal = {-polygon.Normal.x, -polygon.Normal.y, -polygon.Normal.z};
            list.Add(back);
        }
    }
}

bool SameKindExcluded(const StrategyBlock* a, const StrategyBlock* b) {
    return ((FlagsOf(a) | FlagsOf(b)) & kDynIgnoresOwnKind) && a->Kind == b->Kind;
}

// The six faces of another mover's box that are not wholly beyond one side of the box given.
void AddBoxFaces(const StrategyBlock* other, const CollisionBox& against, bool orientedNormals,
                 DisplayBlock* source, GatheredPolygonList& list) {
    const DYNBLOCK& dyn = *other->DynPtr;
    Vector3 normals[kBoxFaceCount];
    for (int f = 0; f < kBoxFaceCount; ++f) normals[f] = kBoxFaceNormals[f];
    // The rows follow the face order of kBoxFaceCorners, because face f takes normal f: the second
    // matrix row comes first and its negative last. Without this step the normals are the fixed
    // ones from kBoxFaceNormals.
    if (orientedNormals) {
        const shell::Matrix3& m = dyn.OrientMat;
        const Vector3 r0{m.m11, m.m12, m.m13}, r1{m.m21, m.m22, m.m23}, r2{m.m31, m.m32, m.m33};
        const Vector3 rows[kBoxFaceCount] = {r1, r2, r0, {-r2.x, -r2.y, -r2.z}, {-r0.x, -r0.y, -r0.z},
                                              {-r1.x, -r1.y, -r1.z}};
        for (int f = 0; f < kBoxFaceCount; ++f) normals[f] = rows[f];
    }
    for (int f = 0; f < kBoxFaceCount; ++f) {
        CollisionPolygon face;
        face.VertexCount = 4;
        for (int i = 0; i < 4; ++i) face.Vertices[i] = dyn.BoxCorners[kBoxFaceCorners[f][i]];
        if (WhollyBeyondOneSide(face.Vertices, 4, against)) continue;
        face.Normal = normals[f];
        face.Source = source;
        list.Add(face);
    }
}

// The take against a world-space box, made relative to the object.
void TakeShapePolygonsInBox(DisplayBlock* block, const CollisionBox& box, ShapeTake take, GatheredPolygonList& list) {
    if (block == nullptr) return;
    take.box = Relative(box, block->ObWorld);
    TakeShapePolygons(block, take, list);
}

bool MayBeObstacle(const DisplayBlock& block) {
    return block.ObOwnerModule != nullptr || IsShapeObstacle(block);
}

// Which of the three polygon takes a gathering uses.
enum class ShapeAdder { Mover, Near, Particle };

// A cheap box test decides whether the block's polygons are worth walking. For the Mover take the
// box passed must be the current sweep, because AddShapePolygons reads the sweep from the state
// and not this argument.
void TakeIfMet(DisplayBlock* block, const CollisionBox& box, ShapeAdder adder, const StrategyBlock* mover,
               GatheredPolygonList& list) {
    bool taken;
    if (block->ObOwnerModule != nullptr || adder == ShapeAdder::Near) {
        // Modules always, and objects for the neighbourhood tests, by their extents.
        taken = BoxesMeet(Relative(box, block->ObWorld), ExtentsOf(*block));
    } else {
        taken = BoxesMeet(box, RadiusCube(*block));
    }
    if (!taken) return;
    switch (adder) {
        case ShapeAdder::Mover:
            AddShapePolygons(block, mover, block->ObWorld, list);
            break;
        case ShapeAdder::Near:
            AddShapePolygonsNear(block, box, list);
            break;
        case ShapeAdder::Particle:
            AddShapePolygonsForParticle(block, box, list);
            break;
    }
}

// The active display blocks from last to first, modules and shape obstacles only.
void GatherShapes(const CollisionBox& box, ShapeAdder adder, const StrategyBlock* mover, GatheredPolygonList& list) {
    // Both paths run from last to first, so polygons come in the same order with or without a
    // step. That order matters when a list fills up: the blocks at low indices are reached last
    // and lose out.
    const GatherState& s = State();
    if (s.stepActive) {
        for (int32_t i = s.obstacleCount - 1; i >= 0; --i) TakeIfMet(s.obstacles[i], box, adder, mover, list);
        return;
    }
    for (int32_t i = NumActiveDisplayBlocks() - 1; i >= 0; --i) {
        DisplayBlock* block = ActiveDisplayBlock(i);
        if (block != nullptr && MayBeObstacle(*block)) TakeIfMet(block, box, adder, mover, list);
    }
}

}  // namespace

void GatheredPolygonList::Add(const CollisionPolygon& polygon) {
    if (count >= kMaxGatheredPolygons) {
        ++State().dropped;
        return;
    }
    polygons[count++] = polygon;
}

GatheredPolygonList& GatheredPolygons() {
    return State().gathered;
}

int64_t GatheredPolygonsDropped() {
    return State().dropped;
}

int32_t NumHitPolygons() {
    return State().hitCount;
}

const CollisionPolygon& HitPolygon(int32_t index) {
    return State().hits[std::clamp(index, 0, kMaxHitPolygons - 1)];
}

// Grows the corner box by 10 on every side, then stretches the side that leads the movement. With
// x 0..100 and a displacement of 50 the result is -10..160; with -50 it is -60..110.
void SetSweepBox(const DYNBLOCK& block) {
    CollisionBox box = BoxOfCorners(block.BoxCorners);
    box.min = Offset(box.min, -10);
    box.max = Offset(box.max, 10);
    for (int32_t axis = 0; axis < 3; ++axis) {
        const int32_t d = Component(block.Displacement, axis);
        int32_t& target = d > 0 ? (axis == 0 ? box.max.x : axis == 1 ? box.max.y : box.max.z)
                                : (axis == 0 ? box.min.x : axis == 1 ? box.min.y : box.min.z);
        target += d;
    }
    State().sweep = box;
}

const CollisionBox& SweepBox() {
    return State().sweep;
}

void SetSweepBox(const CollisionBox& box) {
    State().sweep = box;
}

const Vector3& MovementDirection() {
    return State().direction;
}

void SetMovementDirection(const Vector3& direction) {
    State().direction = direction;
}

int32_t StepUpMark() {
    return State().stepUpMark;
}

void SetStepUpMark(int32_t mark) {
    State().stepUpMark = mark;
}

// Types other than cube and box leave the last choice standing, so the result depends on what was
// selected before.
void SelectCollisionRoutines(int32_t dynamicsType) {
    if (dynamicsType == kDynamicsCube) State().cubeRoutines = true;
    if (dynamicsType == kDynamicsBox) State().cubeRoutines = false;
}

bool CubeRoutinesSelected() {
    return State().cubeRoutines;
}

int32_t SweptHitDistance(const DYNBLOCK& block, const CollisionPolygon& polygon, int32_t limit) {
    GatherState& s = State();
    if (s.cubeRoutines) return SweptCubeHitDistance(block, s.direction, polygon, limit, s.stepUpMark);
    return SweptBoxHitDistance(block, s.direction, polygon, limit);
}

// With the cube routines a CollisionRadius of 300 gives Position plus and minus 310; otherwise the
// corner box grows by 160 on each side. The choice hangs on the routine last selected, not on the
// block's own type.
CollisionBox NeighbourhoodBox(const DYNBLOCK& block) {
    if (State().cubeRoutines) {
        const int32_t r = block.CollisionRadius + 10;
        return {Offset(block.Position, -r), Offset(block.Position, r)};
    }
    const CollisionBox box = BoxOfCorners(block.BoxCorners);
    return {Offset(box.min, -160), Offset(box.max, 160)};
}

// Empties the shared list, so it has to come before GatherMoverBoxes, which appends. The sweep box
// must already be set for this mover.
void GatherObstaclePolygons(StrategyBlock* mover) {
    GatheredPolygonList& list = State().gathered;
    list.Reset();
    GatherShapes(State().sweep, ShapeAdder::Mover, mover, list);
}

void AddShapePolygons(DisplayBlock* block, const StrategyBlock* mover, const Vector3& reference,
                      GatheredPolygonList& list) {
    if (block == nullptr) return;
    ShapeTake take;
    take.box = Relative(State().sweep, reference);
    take.skipSoft = (FlagsOf(mover) & kDynPassesSoftPolygons) != 0;
    TakeShapePolygons(block, take, list);
}

void AddShapePolygonsNear(DisplayBlock* block, const CollisionBox& box, GatheredPolygonList& list) {
    ShapeTake take;
    take.recordSource = false;
    TakeShapePolygonsInBox(block, box, take, list);
}

void AddShapePolygonsForParticle(DisplayBlock* block, const CollisionBox& box, GatheredPolygonList& list) {
    ShapeTake take;
    take.neverSoft = true;
    TakeShapePolygonsInBox(block, box, take, list);
}

// Adds the box faces of other movers that meet the sweep. The grid returns candidate positions
// into s.movers, each checked against its stored box, then a chain of exclusions decides who
// ignores whom.
void GatherMoverBoxes(StrategyBlock* mover) {
    if (mover == nullptr || mover->DynPtr == nullptr) return;
    GatherState& s = State();
    const CollisionBox& sweep = s.sweep;
    const uint32_t moverFlags = mover->DynPtr->DynFlags;
    const bool moverIsPlayer = IsPlayerBlock(mover);
    int32_t* near = s.candidates;
    const int32_t count = FindMoversNear(sweep, near);
    for (int32_t c = 0; c < count; ++c) {
        const MoverBoxEntry& entry = s.movers[near[c]];
        if (!BoxesMeet(entry.box, sweep)) continue;
        StrategyBlock* other = entry.block;
        if (other == mover || other->DynPtr == nullptr) continue;
        const DYNBLOCK& dyn = *other->DynPtr;
        const uint32_t flags = dyn.DynFlags;
        if (other->DisplayPtr != nullptr && (other->DisplayPtr->ObFlagsA & kObFlagNoDraw)) continue;
        if (dyn.DynamicsType == kDynamicsCubeType1 && mover->DynPtr->DynamicsType == kDynamicsCubeType1) continue;
        if (SameKindExcluded(mover, other)) continue;
        // Kinematic pushers without kDynLandscapeOnly are obstacles by their shape, in
        // GatherObstaclePolygons; adding their box as well would give one block two sets of
        // polygons.
        if (flags & (kDynKinematicPusher | kDynLandscapeOnly)) continue;
        if (IsPlayerBlock(other) && (moverFlags & kDynIgnoresPlayer)) continue;
        if (moverIsPlayer && ((flags & (kDynIgnoresPlayer | kDynPickUp)) ||
                              other->Kind == static_cast<int32_t>(BehaviourKind::HierarchicalDebris)))
            continue;
        AddBoxFaces(other, sweep, false, other->DisplayPtr, s.gathered);
    }
}

void GatherObstaclePolygonsNear(StrategyBlock* block, GatheredPolygonList& list) {
    list.Reset();
    if (block == nullptr || block->DynPtr == nullptr) return;
    GatherShapes(NeighbourhoodBox(*block->DynPtr), ShapeAdder::Near, block, list);
}

// Appends to the list, so call it after GatherObstaclePolygonsNear. Unlike in GatherMoverBoxes,
// the own-kind flag counts only on the block itself, undrawn blocks are not skipped, and faces of
// oriented boxes get turned normals.
void GatherMoverBoxesNear(StrategyBlock* block, GatheredPolygonList& list) {
    if (block == nullptr || block->DynPtr == nullptr) return;
    GatherState& s = State();
    const CollisionBox near = NeighbourhoodBox(*block->DynPtr);
    const DYNBLOCK& own = *block->DynPtr;
    const bool blockIsPlayer = IsPlayerBlock(block);
    const int32_t count = FindMoversNear(near, s.candidates);
    for (int32_t c = 0; c < count; ++c) {
        const MoverBoxEntry& entry = s.movers[s.candidates[c]];
        if (!BoxesMeet(entry.box, near)) continue;
        StrategyBlock* other = entry.block;
        if (other == block || other->DynPtr == nullptr) continue;
        const DYNBLOCK& dyn = *other->DynPtr;
        if (dyn.DynFlags & (kDynKinematicPusher | kDynLandscapeOnly)) continue;
        if (blockIsPlayer && (dyn.DynFlags & kDynPickUp)) continue;
        if (dyn.DynamicsType == kDynamicsCubeType1 && own.DynamicsType == kDynamicsCubeType1) continue;
        if ((own.DynFlags & kDynIgnoresOwnKind) && other->Kind == block->Kind) continue;
        AddBoxFaces(other, near, dyn.DynamicsType == kDynamicsOrientedBox, nullptr, list);
    }
}

void GatherPolygonsInBox(const CollisionBox& box) {
    GatheredPolygonList& list = State().gathered;
    list.Reset();
    GatherShapes(box, ShapeAdder::Particle, nullptr, list);
}

// Moves a copy of the corners by the displacement scaled by t and collects the gathered polygons
// they cut. List and direction must be those of this mover. Counting stops at kMaxHitPolygons, so
// a result equal to it may mean more.
int32_t CountPolygonsHitAtFraction(const DYNBLOCK& mover, int32_t t) {
    GatherState& s = State();
    const Vector3 step = Scaled(mover.Displacement, t);
    Vector3 corners[kBoxCornerCount];
    for (int k = 0; k < kBoxCornerCount; ++k) {
        corners[k] = mover.BoxCorners[k];
        shell::AddVector(step, corners[k]);
    }
    s.hitCount = 0;
    for (int32_t i = 0; i < s.gathered.count && s.hitCount < kMaxHitPolygons; ++i) {
        const CollisionPolygon& polygon = s.gathered.polygons[i];
        // Zero or more means moving along or away from the face: with direction (0, 0, 1), a
        // normal of (0, 0, 1) is skipped and (0, 0, -1) is tested.
        if (shell::DotProduct(s.direction, polygon.Normal) >= 0) continue;
        if (PolygonIntersectsBox(polygon, corners)) s.hits[s.hitCount++] = polygon;
    }
    return s.hitCount;
}

bool AnyPolygonHoldsBoxBack(const GatheredPolygonList& list, const Vector3 corners[kBoxCornerCount]) {
    for (int32_t i = 0; i < list.count; ++i) {
        const CollisionPolygon& polygon = list.polygons[i];
        if (!PolygonIntersectsBox(polygon, corners)) continue;
        Vector3 d;
        // Measures the corner that reaches furthest against the normal from a point on the
        // polygon. Negative means behind its plane; a corner exactly on it gives 0 and does not
        // hold the box.
        shell::MakeVectorDifference(corners[DeepestCornerIndex(polygon.Normal)], polygon.Vertices[0], d);
        if (shell::DotProduct(d, polygon.Normal) < 0) return true;
    }
    return false;
}

// Reads two corners without searching the rest, so those two must hold the least and greatest
// coordinates.
CollisionBox BoxOfCorners(const Vector3 corners[kBoxCornerCount]) {
    return {corners[kBoxMinCorner], corners[kBoxMaxCorner]};
}

// Touching counts: 0..10 and 10..20 meet on that axis.
bool BoxesMeet(const CollisionBox& a, const CollisionBox& b) {
    return a.max.x >= b.min.x && a.min.x <= b.max.x && a.max.y >= b.min.y && a.min.y <= b.max.y &&
           a.max.z >= b.min.z && a.min.z <= b.max.z;
}

// Takes a snapshot of movers and obstacles for the step. The grid is cleared before entries are
// placed, and stepActive is set last, once the obstacle list is complete. A mover without dynamics
// keeps an entry with a default box so that positions still match.
void BeginCollisionStep() {
    GatherState& s = State();
    s.moverCount = std::min(NumDynamicsMovers(), kMaxMovers);
    ClearMoverGrid(s.moverCount);
    for (int32_t i = 0; i < s.moverCount; ++i) {
        StrategyBlock* block = DynamicsMover(i);
        s.movers[i] = {block, block->DynPtr != nullptr ? BoxOfCorners(block->DynPtr->BoxCorners) : CollisionBox{}};
        PlaceMoverInGrid(i, s.movers[i].box);
    }
    s.obstacleCount = 0;
    for (int32_t i = 0; i < NumActiveDisplayBlocks(); ++i) {
        DisplayBlock* block = ActiveDisplayBlock(i);
        if (block != nullptr && MayBeObstacle(*block)) s.obstacles[s.obstacleCount++] = block;
    }
    s.stepActive = true;
}

// Updates the stored box and the grid together; with just one of them changed, later queries would
// look in the old place or test the old box. Positions outside the step's movers are ignored.
void RefreshMoverBox(int32_t position) {
    GatherState& s = State();
    if (position < 0 || position >= s.moverCount) return;
    const StrategyBlock* block = s.movers[position].block;
    if (block->DynPtr == nullptr) return;
    s.movers[position].box = BoxOfCorners(block->DynPtr->BoxCorners);
    PlaceMoverInGrid(position, s.movers[position].box);
}

const CollisionBox& MoverBox(int32_t position) {
    static const CollisionBox none;
    const GatherState& s = State();
    return position >= 0 && position < s.moverCount ? s.movers[position].box : none;
}

void EndCollisionStep() {
    State().stepActive = false;
}

// Sets the counts to zero and leaves the big arrays' contents in place, so old entries are simply
// no longer counted.
void ResetCollisionGathering() {
    GatherState& s = State();
    s.stepActive = false;
    s.moverCount = 0;
    s.obstacleCount = 0;
    ClearMoverGrid(0);
    s.gathered.Reset();
    s.hitCount = 0;
    s.dropped = 0;
    s.sweep = {};
    s.direction = {};
    s.stepUpMark = 0;
    s.cubeRoutines = false;
}

}  // namespace kov::world
