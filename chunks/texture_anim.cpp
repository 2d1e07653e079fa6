/*
 * Checks a texture animation against the shape it is meant for, and registers its chunk class.
 */
#include "chunks/texture_anim.h"

#include <cstdio>

#include "chunks/registry.h"

namespace kov::chunks {

bool TextureAnimationFitsShape(const TextureAnimationChunk& chunk, const ChunkShapeData& shape, std::string* why) {
    const int32_t polygons = shape.UsablePolygonCount();
    for (const auto& animation : chunk.polygons) {
        char text[96];
        // The range test has to come first, because the next branch indexes the polygon table with
        // this number.
        if (animation->polygonNumber < 0 || animation->polygonNumber >= polygons) {
            std::snprintf(text, sizeof text, "animated polygon %d of %d", static_cast<int>(animation->polygonNumber),
                          static_cast<int>(polygons));
        } else if (animation->uvPairsPerImage <
                   shape.polygons[static_cast<size_t>(animation->polygonNumber)].vertexCount) {
            // Surplus pairs are accepted: a polygon of 4 vertices fails with 3 pairs an image but
            // passes with 4 or 5.
            std::snprintf(text, sizeof text, "polygon %d animated with %d pairs an image",
                          static_cast<int>(animation->polygonNumber), static_cast<int>(animation->uvPairsPerImage));
        } else {
            continue;
        }
        if (why) *why = text;
        return false;
    }
    return true;
}

void RegisterTextureAnimationChunkClasses() {
    RegisterChunkClass<TextureAnimationChunk>();
}

}  // namespace kov::chunks
