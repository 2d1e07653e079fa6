// Gathering what a mover could touch this frame: the polygons of landscape modules and of static and
// kinematic shapes, and the faces of other movers' boxes, each list culled against the mover's sweep box
// (or a neighbourhood box for the step-up, stand-up and pusher tests); then the polygons that cut the
// mover's box at a fraction of its move. One mover is processed at a time: the working state is this
// file's own and is rebuilt for every mover and every re-gather. Nothing is allocated.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"
#include "world/collision_tests.h"
#include "world/dynamics_block.h"

namespace kov::world {

struct DisplayBlock;
struct StrategyBlock;

inline constexpr int kMaxGatheredPolygons = 3000;
inline constexpr int kMaxHitPolygons = 100;

// Polygon flags of shapes the gathering reads.
inline constexpr uint32_t kPolygonNotSolid = 0x1;   // not solid for particles and soft-passing movers
inline constexpr uint32_t kPolygonSolidAnyway = 0x1000;
inline constexpr uint32_t kPolygonTwoSided = 0x20;

// An axis-aligned box in world space.
struct CollisionBox {
    shell::Vector3 min;
    shell::Vector3 max;
};

// A bounded list of polygons. A polygon offered to a full list is dropped and counted; gathering goes on
// dropping until the list is reset, so the list never overruns.
struct GatheredPolygonList {
    CollisionPolygon polygons[kMaxGatheredPolygons];
    int32_t count = 0;

    void Reset() { count = 0; }
    void Add(const CollisionPolygon& polygon);
};

// The shared list every mover's gathering fills (and the particles' search).
GatheredPolygonList& GatheredPolygons();
// How many polygons were dropped because a list was full, since start-up or the last reset.
int64_t GatheredPolygonsDropped();

// The hit list of the last CountPolygonsHitAtFraction.
int32_t NumHitPolygons();
const CollisionPolygon& HitPolygon(int32_t index);

// ---- The working state of the mover being moved ----

// The mover's box grown by 10 on every side and stretched by its displacement.
void SetSweepBox(const DYNBLOCK& block);
const CollisionBox& SweepBox();
void SetSweepBox(const CollisionBox& box);
// The mover's unit direction of movement (a pusher's is negated once its own polygons are gathered).
const shell::Vector3& MovementDirection();
void SetMovementDirection(const shell::Vector3& direction);
// The height of the last step-up tried or made, nonzero while one is in effect.
int32_t StepUpMark();
void SetStepUpMark(int32_t mark);

// The cube or box routines, by the dynamics type of the block being moved; other types keep the last
// choice (the box routines before any).
void SelectCollisionRoutines(int32_t dynamicsType);
bool CubeRoutinesSelected();
// The selected swept test: the distance the block can go along the movement direction before it meets
// the polygon, or a negative refusal.
int32_t SweptHitDistance(const DYNBLOCK& block, const CollisionPolygon& polygon, int32_t limit);
// The selected neighbourhood box: a cube's position +- (radius + 10), or the box grown by 160.
CollisionBox NeighbourhoodBox(const DYNBLOCK& block);

// ---- Gathering ----

// Resets the shared list, then takes the polygons of every module whose extents and of every static or
// kinematic object whose radius cube meets the sweep box.
void GatherObstaclePolygons(StrategyBlock* mover);
// The polygons of a display block's shape that are not wholly beyond one side of the sweep box (taken
// relative to the reference point), in world space. Soft polygons are skipped for a mover that passes them.
void AddShapePolygons(DisplayBlock* block, const StrategyBlock* mover, const shell::Vector3& reference,
                      GatheredPolygonList& list);
// As AddShapePolygons against a world-space box, for the neighbourhood tests: polygons of every flag,
// no display block recorded.
void AddShapePolygonsNear(DisplayBlock* block, const CollisionBox& box, GatheredPolygonList& list);
// As AddShapePolygons against a world-space box, for particles: soft polygons are never taken.
void AddShapePolygonsForParticle(DisplayBlock* block, const CollisionBox& box, GatheredPolygonList& list);
// Appends the faces of every other mover's box that may be met.
void GatherMoverBoxes(StrategyBlock* mover);
// The same two gatherings against the block's neighbourhood box, into a list of the caller's choice.
void GatherObstaclePolygonsNear(StrategyBlock* block, GatheredPolygonList& list);
void GatherMoverBoxesNear(StrategyBlock* block, GatheredPolygonList& list);
// The particles' search: resets the shared list, then takes modules and static or kinematic objects
// whose boxes meet the given box; soft polygons are never taken.
void GatherPolygonsInBox(const CollisionBox& box);

// Refills the hit list with the gathered polygons that face the motion and cut the mover's box moved by
// the fraction t of its displacement; stops at 100. The count.
int32_t CountPolygonsHitAtFraction(const DYNBLOCK& mover, int32_t t);
// Whether any polygon of the list cuts the box and has the box's deepest corner behind its plane.
bool AnyPolygonHoldsBoxBack(const GatheredPolygonList& list, const shell::Vector3 corners[kBoxCornerCount]);

// ---- The dynamics step ----

// One mover of the step and its box, kept equal to its corners' box.
struct MoverBoxEntry {
    StrategyBlock* block = nullptr;
    CollisionBox box;
};
// At the start of the movement: the movers' boxes in mover-list order, and the display blocks that can
// be obstacles (nothing makes or destroys display blocks while the movers move). Mover boxes are
// gathered only during the step.
void BeginCollisionStep();
// After a mover's corners change (its own move, a pusher's lift), its box is read again.
void RefreshMoverBox(int32_t position);
const CollisionBox& MoverBox(int32_t position);
void EndCollisionStep();

// Box helpers.
CollisionBox BoxOfCorners(const shell::Vector3 corners[kBoxCornerCount]);
bool BoxesMeet(const CollisionBox& a, const CollisionBox& b);

// The working state forgotten, the dropped count cleared, for tests.
void ResetCollisionGathering();

}  // namespace kov::world
