// Sprites into the engine: each "SPRIHEAD" becomes an engine shape of one camera-facing quadrilateral
// whose texture animation holds, for every frame of every action, a picture and its corners per viewing
// direction. The renderer picks the action, frame and view when it draws. Everything is made in the
// arena of the file the sprite comes from.
#pragma once

#include <cstdint>

#include "level/shape_animation.h"
#include "world/engine_shape.h"

namespace kov::chunks {
class SpriteChunk;
}

namespace kov::level {

struct RifHandle;

inline constexpr uint32_t kSpriteShapeFlags = 0x18400;
inline constexpr uint32_t kSpritePolygonFlags = 0x40000024;
inline constexpr int32_t kSpriteDepth = 501;

// The sprite in a new slot of the main shape list, listed in the handle; its number, or -1 when the
// sprite cannot be made (its slot is then given back, so no slot is left without a shape).
int32_t LoadSpriteShape(RifHandle* handle, chunks::SpriteChunk* sprite, int32_t flags);
// Makes the shape into `destination`. 1, or 0 when the sprite lacks "SPRITEPC", "SPRISIZE" or
// "SPRBMPSC", has actions but no bitmap list, or memory ran out; nothing of it is then registered.
int32_t CopySpriteToEngine(RifHandle* handle, world::EngineShape*& destination, chunks::SpriteChunk* sprite,
                           int32_t shapeNumber);

}  // namespace kov::level
