// The frame's drawing order: the visible rooms (module display blocks) far to near, each followed by the
// objects standing in it and its water, with translucent polygons held back in the deferred list and
// drawn last, deepest first, between the effect system's particles. Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "render/d3d_render.h"
#include "shell/core/maths.h"

namespace kov::world {
struct DisplayBlock;
}

namespace kov::render {

struct VDB;

inline constexpr int32_t kMaxSortedModules = 400;
inline constexpr int32_t kMaxDeferredPolygons = 1000;
inline constexpr int32_t kMaxDeferredVertices = 9;
// The key of a room that holds the camera: nearer than any distance.
inline constexpr int32_t kCameraInsideModuleKey = -1073741824;
// The module slot of an object that stands in no visible room.
inline constexpr int32_t kNoModuleSlot = 0x7FFFFFFF;
// The key after which DrawParticlesBehindDepth draws every particle left.
inline constexpr uint32_t kRemainingParticlesDepth = 0x80000001u;
// Bit of a module's flags: the module's block is an object, not room geometry.
inline constexpr uint32_t kModuleDrawnAsObject = 0x40;

// The polygon header a deferred polygon keeps, and what its submitter reads of it.
struct DeferredPolygonHeader {
    int32_t DrawType = 0;
    int32_t NormalIndex = 0;
    uint32_t Flags = 0;
    int32_t TextureWord = 0;
    int32_t FirstVertex = 0;
    RenderPolygonHeader Render;
};

struct DeferredPolygon {
    ClipVertex Vertices[kMaxDeferredVertices];
    int32_t VertexCount = 0;
    uint32_t DepthKey = 0;  // the greatest z of its vertices
    DeferredPolygonHeader Header;
};

// Orders and draws OnScreenBlockList; a frame with more than 400 rooms in view draws none of them.
void SortAndRenderDisplayBlocks(VDB* vdb);

// The sort key of a module block: kCameraInsideModuleKey while the camera is in its box (bounds
// included), else the distance from the player's block to the nearest point of the box.
int32_t ModuleSortKey(const world::DisplayBlock& block, const shell::Vector3& camera, const shell::Vector3& player);

// ---- Deferred translucent polygons ----

void ClearDeferredPolygonList();
// Appends a copy of a clipped polygon; false (nothing kept) when the list is full or the polygon has
// fewer than 3 or more than 9 vertices.
bool QueueDeferredPolygon(const DeferredPolygonHeader& header, std::span<const ClipVertex> vertices);
// Deepest first, each after the particles deeper than it, then the particles left. Sorted once: equal
// depths keep the order the single scan gave (entry 0 first, then the later entries first).
void DrawDeferredPolygonsByDepth();
// Last queued first, translucent, for the HUD's weapon models.
void DrawDeferredPolygonsReversed();
int32_t NumDeferredPolygons();
// The entry, or null outside the list.
const DeferredPolygon* DeferredPolygonAt(int32_t index);
// Polygons refused because the list was full, since the last reset.
int64_t DeferredPolygonsDropped();

// Set while a reflected copy is drawn, so the lights are gathered reflected too.
bool MirrorLightFlag();

// Sorted rooms of the last frame (nearest first) and how many of them, for tests.
int32_t NumSortedModules();
world::DisplayBlock* SortedModuleAt(int32_t index);

void ResetDepthSort();

}  // namespace kov::render
