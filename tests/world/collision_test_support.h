// Polygons and boxes for the collision tests, in world units; y grows downwards, so "up" is -y.
#pragma once

#include <initializer_list>

#include "shell/core/maths.h"
#include "world/collision_tests.h"
#include "world/dynamics_block.h"

namespace kov::world::test {

// A polygon of the vertices in order, its normal made from the first three (anticlockwise about it).
inline CollisionPolygon MakePolygon(std::initializer_list<shell::Vector3> vertices) {
    CollisionPolygon p;
    for (const shell::Vector3& v : vertices) p.Vertices[p.VertexCount++] = v;
    shell::MakeNormal(p.Vertices[0], p.Vertices[1], p.Vertices[2], p.Normal);
    return p;
}

// A level floor square at height y facing up (-y), from (x0, z0) to (x1, z1).
inline CollisionPolygon FloorQuad(int32_t y, int32_t x0, int32_t z0, int32_t x1, int32_t z1) {
    return MakePolygon({{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}});
}

// A wall in the plane x = x facing -x, spanning y0..y1 (y0 above) and z0..z1.
inline CollisionPolygon WallFacingMinusX(int32_t x, int32_t y0, int32_t y1, int32_t z0, int32_t z1) {
    return MakePolygon({{x, y0, z0}, {x, y0, z1}, {x, y1, z1}, {x, y1, z0}});
}

// The eight corners of the box min..max in the dynamics corner order.
inline void SetBoxCorners(shell::Vector3 corners[kBoxCornerCount], const shell::Vector3& min,
                          const shell::Vector3& max) {
    for (int k = 0; k < kBoxCornerCount; ++k) {
        corners[k] = {(k & 4) ? min.x : max.x, (k & 2) ? min.y : max.y, (k & 1) ? min.z : max.z};
    }
}

}  // namespace kov::world::test
