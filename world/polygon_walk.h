// The walk over the polygons of a display block's shape, with the block's morph blend applied, used by
// collision, line of sight and the weapons. One walk at a time: its state is this file's own, so a
// caller finishes its walk before another starts one.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {

struct DisplayBlock;

// A morph blends at most this many points; a larger shape is walked unblended on its nearer frame.
inline constexpr int kMaxMorphedPoints = 1024;

// Polygon flag: the polygon has an animated texture.
inline constexpr uint32_t kPolygonHasTxAnim = 0x40000000;

// What one polygon read gives: the vertex count (3 or 4; 0 for a polygon whose points are not in its
// shape), the vertices, and the unit normal (length 65536).
struct PolygonRecord {
    int32_t VertexCount = 0;
    shell::Vector3 Vertices[4];
    shell::Vector3 Normal;
};

// Starts a walk over the block's shape, morph-blended when it has a morph controller; the polygon
// count, 0 when the block or its shape is missing.
int32_t SelectObjectForPolygonWalk(const DisplayBlock* block);
// Starts a walk over a shape with no morph; the polygon count.
int32_t SelectShapeForPolygonWalk(int32_t shapeIndex);
void NextShapePolygon();
// The current polygon's vertex count and vertices.
void ReadPolygonVertices(PolygonRecord* out);
// The current polygon's unit normal into out->Normal; the vertices must have been read first when the
// walk is morphing.
void ReadPolygonNormal(PolygonRecord* out);
// The flag word of polygon index of the walk's shape; 0 outside it.
uint32_t GetPolygonFlags(int32_t polygon);

// Whether the walk blends two frames, for tests.
bool PolygonWalkIsMorphing();
// Forgets the walk, for tests.
void ResetPolygonWalk();

}  // namespace kov::world
