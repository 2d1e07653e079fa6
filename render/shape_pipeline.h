// Drawing one display block: a rigid shape, a morphing shape, or every section of a hierarchical model.
// The shape's points go into view space, are coded against the frustum, and each polygon becomes a
// ClipVertex list (position, texture coordinates, lit colour) that is clipped and handed to the
// execute-buffer renderer, or held back in the deferred list when translucent. Vertex lighting is
// cached per shape point by a stamp, so a point shared by several polygons is lit once a shape.
// Not re-entrant: the shape in hand and the clip buffers are shared. Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "render/d3d_render.h"
#include "shell/core/maths.h"

namespace kov::world {
struct DisplayBlock;
struct EngineShape;
struct EnginePolygon;
}

namespace kov::render {

struct VDB;

// Draw types this renderer draws.
inline constexpr int32_t kDrawTypeGouraud = 19;
inline constexpr int32_t kDrawTypeTexturedGouraud = 22;
inline constexpr int32_t kDrawTypeTexturedGouraud2 = 25;
// Polygon flags read here.
inline constexpr uint32_t kPolygonNeverDrawn = 0x1;
inline constexpr uint32_t kPolygonVisionColoured = 0x2;
inline constexpr uint32_t kPolygonTranslucent = 0x10;
inline constexpr uint32_t kPolygonDoubleSided = 0x20;
inline constexpr uint32_t kPolygonAnimatedTexture = 0x40000000;
// Shape flags read here.
inline constexpr uint32_t kShapeNoBackFaceCull = 0x400;
inline constexpr uint32_t kShapePreLit = 0x1000;
// The texture animations are sprite sequences, their view chosen by the viewing angle.
inline constexpr uint32_t kShapeSpriteSequences = 0x10000;
// First flag word bit: the block's points are already relative to the camera (HUD models).
inline constexpr uint32_t kObFlagViewRelative = 0x10000;

inline constexpr int32_t kVertexColourCacheSize = 10000;
// The largest shape drawn: its points beyond this are not drawn (the arrays have this room).
inline constexpr int32_t kMaxShapePoints = kVertexColourCacheSize;
// Texture coordinates reach the submitter in a 128-texel space (16.16), whatever the image's size.
inline constexpr int32_t kClipTextureSpace = 128;

void DrawDisplayBlock(world::DisplayBlock* block, VDB* vdb);
void DrawDisplayBlockInCurrentView(world::DisplayBlock* block);
// One hierarchical-model section given as a temporary display block, drawn with the first active view
// (and in mirror mode again, reflected).
void DrawHModelSection(world::DisplayBlock* block);
// What DrawHModelSection draws each time: the section's block in the view.
void DrawSectionBlock(world::DisplayBlock* block, VDB* vdb);

// The globals of the shape in hand, with a new stamp for the colour cache.
void PrepareShapeForRendering();
void RenderShapePolygons(const world::EngineShape* shape);
// 0 skip, 1 clip, 2 draw whole.
int32_t ClassifyShapePolygon(const world::EnginePolygon& polygon);

// The shape's points into the view-space array.
void TransformShapePoints();

// ---- Vertex lighting ----

// One light that reaches the shape, in the shape's object space.
struct ShapeLight {
    shell::Vector3 Position;
    int32_t Radius = 0;
    int32_t BrightnessPerRadius = 0;  // 16.16
    int32_t Red = 0, Green = 0, Blue = 0;  // 16.16
    uint32_t Flags = 0;  // 0x40, 0x800: no specular
};
inline constexpr int32_t kMaxShapeLights = 100;
// The lights the next shape is lit with (CollectLightsInRange fills them); at most 100 are kept.
void SetShapeLights(std::span<const ShapeLight> lights);
void ClearVertexColourCache();
int32_t CurrentShapeStamp();
// The default shading function: point i's colour into the vertex (cached per shape).
void ShadeVertexLit(int32_t point, ClipVertex& vertex);
// The shading function of the shape in hand: ShadeVertexLit unless SelectPolygonShadingFunction picked
// a vision or bonus colouring.
using PolygonShadingFunction = void (*)(int32_t point, ClipVertex& vertex);
void SetPolygonShadingFunction(PolygonShadingFunction function);
std::span<const ShapeLight> ShapeLights();
// The colour cache of the shape in hand: true, with the vertex's colours filled, when point's entry is
// current; otherwise the entry takes the current stamp and false is returned.
bool TakeCachedVertexColour(int32_t point, ClipVertex& vertex);
void StoreCachedVertexColour(int32_t point, const ClipVertex& vertex);
// A polygon's vertices as the main path sets them up (positions; for textured polygons texture
// coordinates, alpha and shading): the count, 0 when it is not drawable; translucent for textured ones.
int32_t SetupShapePolygonVertices(const world::EnginePolygon& polygon, ClipVertex* out, bool& translucent);
// The texture word of the polygon set up last; an animated polygon's carries its current frame's image.
int32_t SetupPolygonTextureWord();

// ---- The shape in hand, for tests ----

world::DisplayBlock* CurrentDisplayBlock();
const world::EngineShape* CurrentShape();
std::span<const shell::Vector3> ViewSpacePoints();
std::span<const uint8_t> ShapePointFlags();
// Polygons handed to a submitter or queued, since the last reset.
int64_t ShapePolygonsSubmitted();
// Model sections handed to DrawHModelSection since the last reset.
int32_t CountHModelSectionsDrawn();

void ResetShapePipeline();

}  // namespace kov::render
