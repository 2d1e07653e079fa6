// The textures of the shapes in the main shape list: each shape's own texture names are loaded into
// the image table and the polygons that refer to them by index are given the image numbers (the frames of
// texture animations carry image numbers from the level loader already). Main thread only.
#pragma once

#include <cstdint>

#include "level/engine_shape.h"
#include "render/images.h"

namespace kov::render {

// Load flags of a shape texture: a restorable transparent texture on a 3D device, else an empty header.
inline constexpr uint32_t kShapeTextureFlagsDirect3D = 298;
inline constexpr uint32_t kShapeTextureFlagsSoftware = 296;
// The folder the shapes' texture names are under.
inline constexpr const char* kShapeTextureFolder = "kov/";

// Every textured polygon of the shape whose word refers to texture `index` gets the image number in
// its low half (the high half stays).
void ReplaceShapeTextureIndex(level::EngineShape* shape, int32_t imageNumber, int32_t index);
// A shape's texture references that name no texture of its list (past its end, or no list at all)
// become "no image" (0xFFFF in the low half). The number of references changed.
int32_t RefuseUnmatchedShapeTextures(level::EngineShape* shape);

}  // namespace kov::render
