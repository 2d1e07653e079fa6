// Frustum clipping in view space: the polygon vertex record, the two polygon buffers the clippers pass a
// polygon between, the inside-flag codes of points, the sphere test of whole objects and the switch
// between the normal frustum (x and y within +-z) and the wide one of the Vrask's view (+-2z). The near
// plane is z = 4 in both.
//
// A caller writes its polygon into the input buffer, sets the count and runs a clip chain; the result is
// in the output buffer with the count updated. The buffers are scratch for one polygon at a time: main
// thread only, not re-entrant.
#pragma once

#include <cstdint>
#include <span>

#include "shell/core/maths.h"

namespace kov::world {
struct DisplayBlock;
struct Module;
}  // namespace kov::world

namespace kov::render {

// One polygon vertex: view-space position (z the depth, > 0 in front of the eye), texture coordinates
// (16.16 texels; untextured polygons ignore them), colour and specular bytes.
struct ClipVertex {
    int32_t X = 0, Y = 0, Z = 0;
    int32_t U = 0, V = 0;
    uint8_t R = 0, G = 0, B = 0, A = 255;
    uint8_t SpecR = 0, SpecG = 0, SpecB = 0;
    friend bool operator==(const ClipVertex&, const ClipVertex&) = default;
};

// A polygon handed to the clippers has at most this many vertices (shapes hand 3 or 4).
inline constexpr int32_t kMaxClipInputVertices = 12;
// Each of the five planes adds at most one vertex: a quad comes out with at most 9, and no input the
// chain accepts can outgrow the buffers.
inline constexpr int32_t kClipPlaneCount = 5;
inline constexpr int32_t kMaxClippedQuadVertices = 4 + kClipPlaneCount;
inline constexpr int32_t kClipBufferCapacity = kMaxClipInputVertices + kClipPlaneCount;
// The near plane's depth.
inline constexpr int32_t kClipNearZ = 4;

std::span<ClipVertex, kClipBufferCapacity> ClipInputBuffer();
std::span<ClipVertex, kClipBufferCapacity> ClipOutputBuffer();
// The vertex count of the polygon in hand.
int32_t ClipVertexCount();
void SetClipVertexCount(int32_t count);
// The polygon in hand after a chain: the first ClipVertexCount vertices of the output buffer.
std::span<const ClipVertex> ClippedPolygon();
// Copies a polygon into the input buffer and sets the count; false (count 0) when it has fewer than 3 or
// more than kMaxClipInputVertices vertices.
bool SetClipPolygon(std::span<const ClipVertex> polygon);

// ---- Point codes ----

// Inside-flag bits of a view-space point; all five set: inside everything.
inline constexpr uint8_t kInsideNear = 1;    // z > 3
inline constexpr uint8_t kInsideRight = 2;   // x <= z
inline constexpr uint8_t kInsideLeft = 4;    // -x <= z
inline constexpr uint8_t kInsideBottom = 8;  // y <= z (y grows downwards)
inline constexpr uint8_t kInsideTop = 16;    // -y <= z
inline constexpr uint8_t kInsideAll = 31;

// What a polygon's codes say: every vertex outside one plane, or all inside, or in between.
enum ClipClass : int32_t { kClipReject = 0, kClipNeeded = 1, kClipInside = 2 };
// OR of the codes short of 31: reject; AND of them 31: inside; else clip.
ClipClass CombinePointFlags(std::span<const uint8_t> flags);

// The installed set's code of one point.
uint8_t PointInsideFlags(const shell::Vector3& view);
// The installed set's codes of a shape's view-space points, one byte each (as many as both hold).
void ComputeShapePointFlags(std::span<const shell::Vector3> viewPoints, std::span<uint8_t> flags);
// 1 when the block's bounding sphere (its view-space position, its shape's radius) may be visible.
int32_t ObjectInFrustum(const world::DisplayBlock* block);
// The codes of the first four (or three) vertices of the input buffer combined.
ClipClass ClassifyQuadPoints();
ClipClass ClassifyTrianglePoints();
// A decal's quad in the input buffer: rejected first when its module is not seen by the camera.
ClipClass ClassifyQuad(const world::Module* decalModule);

// ---- Clippers ----

// 1 installs the wide set, any other value the normal one.
void SelectFrustumClippers(int32_t wide);
bool WideFrustumSelected();

// The near plane, input buffer to output buffer; the count updated.
void ClipUntexturedPolygonAtNearPlane();
void ClipTexturedPolygonAtNearPlane();
// The same for decals, particles, flares and stars.
void ClipEffectPolygonAtNearPlane();

// The installed side clippers, in the order they run after the near clipper: left (output to input),
// bottom (input to output), top (output to input), right (input to output).
void ClipUntexturedPolygonAtLeftPlane();
void ClipUntexturedPolygonAtBottomPlane();
void ClipUntexturedPolygonAtTopPlane();
void ClipUntexturedPolygonAtRightPlane();
void ClipTexturedPolygonAtLeftPlane();
void ClipTexturedPolygonAtBottomPlane();
void ClipTexturedPolygonAtTopPlane();
void ClipTexturedPolygonAtRightPlane();

// The whole chain on the polygon in the input buffer: near, then the four sides, stopping as soon as
// fewer than 3 vertices remain. Returns the count (0: nothing to draw); the polygon is in the output
// buffer. A count outside 3..kMaxClipInputVertices is refused (0).
int32_t ClipUntexturedPolygon();
int32_t ClipTexturedPolygon();
int32_t ClipEffectPolygon();

// The normal set installed and the buffers emptied, for tests.
void ResetFrustumClipping();

}  // namespace kov::render
