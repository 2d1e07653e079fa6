// The textures of the shapes in the main shape list: each shape's own texture names are loaded into
// the image table and the polygons and texture-animation frames that refer to them by index are given
// the image numbers. Main thread only.
#pragma once

#include <cstdint>

#include "level/engine_shape.h"
#include "level/shape_animation.h"
#include "render/images.h"

namespace kov::render {

// Load flags of a shape texture: a restorable transparent texture on a 3D device, else an empty header.
inline constexpr uint32_t kShapeTextureFlagsDirect3D = 298;
inline constexpr uint32_t kShapeTextureFlagsSoftware = 296;
// The folder the shapes' texture names are under.
inline constexpr const char* kShapeTextureFolder = "kov/";

// Every textured polygon of the shape whose word refers to texture `index` gets the image number in
// its low half (the high half stays); an animated polygon's frames that refer to it get the number whole.
void ReplaceShapeTextureIndex(level::EngineShape* shape, int32_t imageNumber, int32_t index);
// The frames of the polygon's texture animation that refer to texture `index` get the image number.
// A polygon whose animation number is outside the shape's table is left alone.
void ReplaceAnimatedTextureIndex(level::EngineShape* shape, const level::EnginePolygon& polygon, int32_t index,
                                 int32_t imageNumber);
// A shape's texture references that name no texture of its list (past its end, or no list at all)
// become "no image" (-1 in the low half, or -1 whole in a frame). The number of references changed.
int32_t RefuseUnmatchedShapeTextures(level::EngineShape* shape);

// The smallest whole-pixel box (inclusive) holding every non-zero pixel of the image inside the box of
// the (u, v) pairs (16.16); the pairs' box itself, in whole pixels, when there is none or no pixels.
struct PixelBox {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
PixelBox FindOpaqueImageBox(const ImageHeader* header, const int32_t* pairs, int32_t pairCount);
// Trims every animation frame of a sprite to the visible part of its image and scales its quad to match.
void FitSpriteFramesToImages(level::EngineShape* shape);
// a * b / c with a 64-bit product; 0 for c == 0.
int32_t MulDiv64(int32_t a, int32_t b, int32_t c);

}  // namespace kov::render
