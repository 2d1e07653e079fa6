// The geometry of collision: convex polygons of three or four vertices with unit normals against the
// axis-aligned boxes of movers, swept cubes and boxes, and rays. Pure functions of their arguments, in
// the fixed-point arithmetic of the shell's maths, so that movement is the same on every machine.
// Coordinates are world units; normals, directions and fractions are 16.16.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"
#include "world/dynamics_block.h"

namespace kov::world {

struct DisplayBlock;

// One obstacle polygon in world space.
struct CollisionPolygon {
    int32_t VertexCount = 0;  // 3 or 4
    shell::Vector3 Vertices[4];
    shell::Vector3 Normal;               // unit, 16.16
    DisplayBlock* Source = nullptr;  // the display block it came from, null when none is recorded
};

// The six faces of a box as corner quadruples, in the order every face walk uses, with their outward
// axis normals.
inline constexpr int kBoxFaceCount = 6;
inline constexpr int kBoxFaceCorners[kBoxFaceCount][4] = {
    {0, 1, 5, 4}, {0, 4, 6, 2}, {0, 2, 3, 1}, {1, 3, 7, 5}, {4, 5, 7, 6}, {3, 2, 6, 7}};
inline constexpr shell::Vector3 kBoxFaceNormals[kBoxFaceCount] = {
    {0, shell::kFixedOne, 0}, {0, 0, shell::kFixedOne},  {shell::kFixedOne, 0, 0},
    {0, 0, -shell::kFixedOne}, {-shell::kFixedOne, 0, 0}, {0, -shell::kFixedOne, 0}};

// The box corner index of the box maximum and minimum.
inline constexpr int kBoxMaxCorner = 0;
inline constexpr int kBoxMinCorner = 7;

// 0 (x) when |x| is strictly the largest, else 1 (y) when |y| > |z|, else 2 (z).
int32_t DominantAxis(const shell::Vector3& normal);
// The box corner lying furthest against the normal.
int32_t DeepestCornerIndex(const shell::Vector3& normal);
// The two axes other than the dominant one, ordered so that a polygon wound anticlockwise about its
// normal turns anticlockwise in them when the dominant component is positive.
void ProjectionAxes(int32_t dominantAxis, int32_t& first, int32_t& second);
// v times a 16.16 factor, per component (MultiplyFixed).
inline shell::Vector3 Scaled(const shell::Vector3& v, int32_t k) {
    return {shell::MultiplyFixed(v.x, k), shell::MultiplyFixed(v.y, k), shell::MultiplyFixed(v.z, k)};
}
// v -= n * k, per component: takes away k along the unit n.
inline void RemoveAlong(shell::Vector3& v, const shell::Vector3& n, int32_t k) {
    shell::SubtractVector(Scaled(n, k), v);
}

inline int32_t Component(const shell::Vector3& v, int32_t axis) {
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

// Whether the point, projected on the two axes other than the normal's dominant one, lies inside the
// polygon projected the same way.
bool ProjectedPointInPolygon(const shell::Vector3& point, const CollisionPolygon& polygon);

// 1 when the polygon cuts the box given by its eight corners (corner 0 the maxima, corner 7 the minima).
int32_t PolygonIntersectsBox(const CollisionPolygon& polygon, const shell::Vector3 corners[kBoxCornerCount]);

// A type-2 cube of half size CollisionRadius about Position, moving along the unit direction: the
// distance it can go before it meets the polygon; -1 facing away, -2 already behind the plane, -4 not
// within the limit, -5 outside the polygon's bounds. A contact low on the polygon (the cube's bottom
// less than 450 below the polygon's top) sets stepUpMark to that height + 10.
int32_t SweptCubeHitDistance(const DYNBLOCK& block, const shell::Vector3& direction,
                             const CollisionPolygon& polygon, int32_t limit, int32_t& stepUpMark);
// The type-3 box of BoxCorners moving along the unit direction: the distance to the plane of its nearest
// corner, when the box moved there overlaps the polygon; -1 facing away or a corner already behind the
// plane, -2 not within the limit, -3 no overlap.
int32_t SweptBoxHitDistance(const DYNBLOCK& block, const shell::Vector3& direction,
                            const CollisionPolygon& polygon, int32_t limit);
// Whether the corners, each already moved onto the polygon's plane, overlap the polygon in the plane of
// the two axes other than the normal's dominant one.
bool SweptBoxOverlapsPolygon(const shell::Vector3 moved[kBoxCornerCount], const CollisionPolygon& polygon);

// A point moving along the unit direction: the distance at which it meets the polygon's face from the
// front, at more than a grazing angle, within the limit; else -1.
int32_t RayHitsPolygon(const shell::Vector3& position, const shell::Vector3& direction,
                       const CollisionPolygon& polygon, int32_t limit);

}  // namespace kov::world
