#include "render/shape_textures.h"

#include <algorithm>
#include <string>

#include "level/image_names.h"
#include "render/d3_func.h"
#include "render/display.h"
#include "shell/core/call_log.h"

namespace kov::render {

namespace {

using level::EnginePolygon;
using level::EngineShape;

// The kinds of polygon whose word names a texture (9 among them, which the draw-type helper leaves out).
bool TakesShapeTexture(int32_t type) {
    return level::IsTexturedDrawType(type) || type == 9;
}

bool IsShapeReference(int32_t word) {
    return word != -1 && (word & level::kShapeTextureReference) != 0;
}

template <typename Visit>
void ForEachTexturedPolygon(EngineShape& shape, Visit visit) {
    if (!shape.Polygons) return;
    for (int32_t p = 0; p < shape.PolygonCount; ++p) {
        EnginePolygon* polygon = shape.Polygons[p];
        if (polygon && TakesShapeTexture(polygon->DrawType)) visit(*polygon);
    }
}

int32_t NameCount(const EngineShape& shape) {
    int32_t count = 0;
    while (shape.TextureNames && shape.TextureNames[count]) ++count;
    return count;
}

// The image of a shape texture name, or -1 when the path would not fit the loader's buffer.
int32_t LoadShapeTexture(const char* name, uint32_t flags) {
    const std::string path = std::string(kShapeTextureFolder) + name;
    if (path.size() >= level::kImagePathBufferSize) return -1;
    return level::LoadImageByName(path.c_str(), flags);
}

}  // namespace

void ReplaceShapeTextureIndex(EngineShape* shape, int32_t imageNumber, int32_t index) {
    if (!shape) return;
    ForEachTexturedPolygon(*shape, [&](EnginePolygon& polygon) {
        const int32_t word = polygon.TextureWord;
        if (IsShapeReference(word) && (word & 0x7FFF) == index) {
            polygon.TextureWord = static_cast<int32_t>((static_cast<uint32_t>(word) & 0xFFFF0000u) |
                                                       (static_cast<uint32_t>(imageNumber) & 0xFFFFu));
        }
    });
}

int32_t RefuseUnmatchedShapeTextures(EngineShape* shape) {
    if (!shape) return 0;
    int32_t refused = 0;
    ForEachTexturedPolygon(*shape, [&](EnginePolygon& polygon) {
        if (IsShapeReference(polygon.TextureWord)) {
            polygon.TextureWord = static_cast<int32_t>(static_cast<uint32_t>(polygon.TextureWord) | 0xFFFFu);
            ++refused;
        }
    });
    return refused;
}

int32_t LoadShapeTextures() {
    shell::LogServiceCall("LoadShapeTextures");
    DeallocateAllImages();
    const uint32_t flags = Direct3DMode() != 0 ? kShapeTextureFlagsDirect3D : kShapeTextureFlagsSoftware;
    const int32_t used = level::MainShapeListUsedCount();
    for (int32_t number = 0; number < used; ++number) {
        if (level::IsFreeShapeSlot(number)) continue;
        EngineShape* shape = level::GetShapeByIndex(number);
        if (!shape) continue;
        const int32_t names = NameCount(*shape);
        for (int32_t i = 0; i < names; ++i) ReplaceShapeTextureIndex(shape, LoadShapeTexture(shape->TextureNames[i], flags), i);
        RefuseUnmatchedShapeTextures(shape);
    }
    return 1;
}

}  // namespace kov::render
