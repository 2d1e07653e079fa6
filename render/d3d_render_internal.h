// What the submitters outside render/d3d_render.cpp share with it: room for a polygon, the states of a
// polygon, its vertices written in place, its triangles, and the vertex conversion. Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "platform/execute_buffer.h"
#include "render/d3d_render.h"

namespace kov::render::detail {

// The states one polygon sets: texture handle, translucency mode, Gouraud shading, and texture
// perspective when asked.
struct PolygonStates {
    uint32_t Texture = 0;
    int32_t Translucency = 0;
    bool Perspective = false;
};

// Room for `count` vertices and their triangles (the buffer is run first when needed), then the
// states; false when the polygon cannot be drawn (no buffer, fewer than 3 or more than
// kMaxPolygonVertices vertices).
bool BeginPolygon(int32_t count, const PolygonStates& states);
// One vertex into the vertex area, in place.
void QueueVertex(const platform::TLVertex& vertex);
// The triangles of the last `count` vertices queued (3: one, 4: two, 5: the three of a pentagon, 6 and
// more: a fan from vertex 0), then the flush rule.
void EmitPolygonTriangles(int32_t count);
// Given triangles over the last `count` vertices queued, then the flush rule.
void EmitTriangleList(int32_t count, const uint8_t (*triangles)[3], int32_t n);

// The view the submitters project with: the current view descriptor's when there is one, else the
// screen's.
SubmitterView ProjectionView();
// Screen x and y of a view-space point, scale + scaleBoost, clamped into the view's clip rectangle.
void ProjectVertex(const SubmitterView& view, const ClipVertex& v, int32_t scaleBoost,
                   platform::TLVertex& out);
// 1 - near / z, and 1 / z (z kept at least 1).
float DepthOf(const SubmitterView& view, int32_t z);
float RhwOf(int32_t z);
uint32_t Argb(uint8_t a, uint8_t r, uint8_t g, uint8_t b);
// The image table's texture of an image; a handle of 0 when it has none.
ImageTexture LookUpImageTexture(int32_t image);
// ((value >> 16) + 0.5) / size for 16.16 texel coordinates.
float TexelCoordinate(int32_t value, int32_t size);

// A polygon whose vertices `make(view, clipVertex)` converts, each queued as it is made.
template <typename MakeVertex>
void SubmitPolygon(std::span<const ClipVertex> vertices, const PolygonStates& states, MakeVertex make) {
    const int32_t count = static_cast<int32_t>(vertices.size());
    if (!BeginPolygon(count, states)) return;
    const SubmitterView view = ProjectionView();
    for (const ClipVertex& v : vertices) QueueVertex(make(view, v));
    EmitPolygonTriangles(count);
}

}  // namespace kov::render::detail
