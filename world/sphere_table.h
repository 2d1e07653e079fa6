// A fixed triangle mesh of the unit sphere: an octahedron whose faces are cut six times along each edge,
// its vertices pushed onto the sphere. Explosion spheres are drawn on it and things are spread evenly in
// all directions along its vertices. Built once at level start; read-only afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "shell/core/maths.h"

namespace kov::world {

inline constexpr int32_t kSphereOctantPoints = 28;
inline constexpr int32_t kSphereVertices = 146;
inline constexpr int32_t kSphereTriangles = 288;

// Fills the octant, vertex, triangle and texture tables.
void BuildSphereDirectionTable();
// The octant x, y, z >= 0 as rings from the +z pole to the equator.
void BuildSphereOctant();

// 16.16 unit vectors, the north pole (0, 0, 1) first and the south pole last.
std::span<const shell::Vector3, kSphereVertices> SphereVertices();
std::span<const shell::Vector3, kSphereOctantPoints> SphereOctant();
// Vertex indices; (b - a) x (c - a) points away from the centre.
std::span<const std::array<int32_t, 3>, kSphereTriangles> SphereTriangles();
// The texture coordinates of each vertex: u = ArcCos(y) << 14, v = ArcTan(z, x) << 13.
std::span<const int32_t, kSphereVertices> SphereVertexU();
std::span<const int32_t, kSphereVertices> SphereVertexV();

}  // namespace kov::world
