// The textures of the shapes in the main shape list: each shape's own texture names are loaded into
// the image table and the polygons that refer to them by index are given the image numbers (the frames of
// texture animations carry image numbers from the level loader already). Main thread only.
#pragma once

#include <cstdint>

#include "render/images.h"
#include "world/engine_shape.h"

namespace kov::render {

// Load flags of a shape texture: a restorable transparent texture on a 3D device, else an empty header.
inline constexpr uint32_t kShapeTextureFlagsDirect3D = 298;
inline constexpr uint32_t kShapeTextureFlagsSoftware = 296;
// The folder the shapes' texture names are under.
inline constexpr const char* kShapeTextureFolder = "kov/";
// Both flags set: a sprite whose frames are fitted to the visible part of their images.
inline constexpr uint32_t kShapeSpriteFitsFrames = 0x8400;

// Every textured polygon of the shape whose word refers to texture `index` gets the image number in
// its low half (the high half stays).
void ReplaceShapeTextureIndex(world::EngineShape* shape, int32_t imageNumber, int32_t index);
// The frames of an animated polygon that name the shape's texture `index` (bit 0x8000 set, the rest
// equal to it) take the image number whole; each view's picture of a sprite's frame likewise.
void ReplaceAnimatedTextureIndex(world::EngineShape* shape, const world::EnginePolygon& polygon, int32_t index,
                                 int32_t imageNumber);
// A shape's texture references that name no texture of its list (past its end, or no list at all)
// become "no image" (0xFFFF in the low half). The number of references changed.
int32_t RefuseUnmatchedShapeTextures(world::EngineShape* shape);

// A box of whole pixels, bounds inclusive.
struct PixelBox {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
// The smallest box holding every non-zero pixel of the image inside the box of the (u, v) pairs
// (16.16); the pairs' box as whole pixels when the image has no pixels to look at or none is set there.
PixelBox FindOpaqueImageBox(const ImageHeader* header, const int32_t* pairs, int32_t pairCount);
// Trims every view of every frame of a sprite to the visible part of its image, and its corners to
// match: the corners become the sprite's quad scaled by the trimmed box over the untrimmed one and
// moved by the shift of the box's centre. A block shared by several views or frames is fitted once.
// Frames without views (no corners after their pairs) have their four pairs trimmed only.
void FitSpriteFramesToImages(world::EngineShape* shape);
// a * b / c with a 64-bit product; 0 when c is 0, and a quotient past 32 bits held at the nearest end.
int32_t MulDiv64(int32_t a, int32_t b, int32_t c);

}  // namespace kov::render
