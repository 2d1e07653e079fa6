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
using level::TxAnimFrame;
using level::TxAnimHeader;
using level::TxAnimSequence;

// The kinds of polygon whose word names a texture (9 among them, which the draw-type helper leaves out).
bool TakesShapeTexture(int32_t type) {
    return level::IsTexturedDrawType(type) || type == 9;
}

bool IsShapeReference(int32_t word) {
    return word != -1 && (word & level::kShapeTextureReference) != 0;
}

// The animation of a polygon, or null when its number (the word's high half) is outside the table.
TxAnimHeader* AnimationOf(const EngineShape& shape, const EnginePolygon& polygon) {
    const int32_t number = polygon.TextureWord >> 16;
    if (!shape.TextureAnimations || number < 0 || number >= shape.TextureAnimationCount) return nullptr;
    return shape.TextureAnimations[number];
}

// Calls `visit` on each texture reference (a mutable int32_t) of every frame of the animation.
template <typename Visit>
void ForEachFrameTexture(const EngineShape& shape, TxAnimHeader* animation, Visit visit) {
    if (!animation || !animation->Sequences) return;
    const bool lists = (shape.Flags & level::kShapeFramesHaveTextureLists) != 0;
    for (TxAnimSequence** s = animation->Sequences; *s; ++s) {
        TxAnimSequence& sequence = **s;
        if (!sequence.Frames) continue;
        for (int32_t f = 0; f < sequence.FrameCount; ++f) {
            TxAnimFrame& frame = sequence.Frames[f];
            if (!lists) {
                visit(frame, frame.Texture);
            } else if (frame.Textures) {
                for (int32_t t = 0; t < sequence.TexturesPerFrame; ++t) visit(frame, frame.Textures[t]);
            }
        }
    }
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

uint32_t PixelOf(const ImageHeader& header, const AwPixels* pixels, int32_t x, int32_t y) {
    if (header.ImagePtr) return header.ImagePtr[static_cast<int64_t>(y) * header.ImageWidth + x];
    return pixels->PixelAt(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
}

}  // namespace

int32_t MulDiv64(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return 0;
    return static_cast<int32_t>(static_cast<int64_t>(a) * b / c);
}

void ReplaceAnimatedTextureIndex(EngineShape* shape, const EnginePolygon& polygon, int32_t index, int32_t imageNumber) {
    if (!shape) return;
    ForEachFrameTexture(*shape, AnimationOf(*shape, polygon), [&](TxAnimFrame&, int32_t& texture) {
        if (IsShapeReference(texture) && (texture & ~level::kShapeTextureReference) == index) texture = imageNumber;
    });
}

void ReplaceShapeTextureIndex(EngineShape* shape, int32_t imageNumber, int32_t index) {
    if (!shape) return;
    ForEachTexturedPolygon(*shape, [&](EnginePolygon& polygon) {
        if (polygon.Flags & level::kPolygonAnimatedTexture) ReplaceAnimatedTextureIndex(shape, polygon, index, imageNumber);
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
        if (polygon.Flags & level::kPolygonAnimatedTexture) {
            ForEachFrameTexture(*shape, AnimationOf(*shape, polygon), [&](TxAnimFrame&, int32_t& texture) {
                if (IsShapeReference(texture)) texture = -1, ++refused;
            });
        }
        if (IsShapeReference(polygon.TextureWord)) {
            polygon.TextureWord = static_cast<int32_t>(static_cast<uint32_t>(polygon.TextureWord) | 0xFFFFu);
            ++refused;
        }
    });
    return refused;
}

PixelBox FindOpaqueImageBox(const ImageHeader* header, const int32_t* pairs, int32_t pairCount) {
    PixelBox box;
    if (!pairs || pairCount <= 0) return box;
    int32_t minU = pairs[0], maxU = pairs[0], minV = pairs[1], maxV = pairs[1];
    for (int32_t i = 1; i < pairCount; ++i) {
        minU = std::min(minU, pairs[2 * i]);
        maxU = std::max(maxU, pairs[2 * i]);
        minV = std::min(minV, pairs[2 * i + 1]);
        maxV = std::max(maxV, pairs[2 * i + 1]);
    }
    box = {minU >> 16, minV >> 16, maxU >> 16, maxV >> 16};
    const AwPixels* pixels = header && !header->ImagePtr ? AwTexturePixels(header->D3DTexture) : nullptr;
    if (!header || (!header->ImagePtr && !pixels)) return box;
    const int32_t width = header->ImagePtr ? header->ImageWidth : static_cast<int32_t>(pixels->width);
    const int32_t height = header->ImagePtr ? header->ImageHeight : static_cast<int32_t>(pixels->height);
    // Only pixels the image has are looked at, whatever the coordinates say.
    const int32_t x0 = std::max(box.left, 0), x1 = std::min(box.right, width - 1);
    const int32_t y0 = std::max(box.top, 0), y1 = std::min(box.bottom, height - 1);
    PixelBox seen{x1 + 1, y1 + 1, x0 - 1, y0 - 1};
    for (int32_t y = y0; y <= y1; ++y) {
        for (int32_t x = x0; x <= x1; ++x) {
            if (PixelOf(*header, pixels, x, y) == 0) continue;
            seen = {std::min(seen.left, x), std::min(seen.top, y), std::max(seen.right, x), std::max(seen.bottom, y)};
        }
    }
    return seen.left <= seen.right ? seen : box;
}

void FitSpriteFramesToImages(EngineShape* shape) {
    const EnginePolygon* first = shape ? shape->Polygon(0) : nullptr;
    const shell::Vector3* points = shape ? shape->Points() : nullptr;
    if (!first || !points || first->VertexCount() < 4) return;
    int32_t quad[4][2];
    for (int k = 0; k < 4; ++k) {
        const int32_t v = first->Vertices[k];
        if (v < 0 || v >= shape->PointCount) return;
        quad[k][0] = points[v].x;
        quad[k][1] = points[v].y;
    }
    int32_t minX = quad[0][0], maxX = quad[0][0], minY = quad[0][1], maxY = quad[0][1];
    for (const auto& q : quad) {
        minX = std::min(minX, q[0]);
        maxX = std::max(maxX, q[0]);
        minY = std::min(minY, q[1]);
        maxY = std::max(maxY, q[1]);
    }
    const int32_t quadWidth = maxX - minX, quadHeight = maxY - minY;

    ForEachFrameTexture(*shape, AnimationOf(*shape, *first), [&](TxAnimFrame& frame, int32_t& texture) {
        // A frame needs its four corners and the four quad positions after its pairs.
        if (!frame.Coordinates || frame.CoordinateCount < 4) return;
        int32_t* pairs = frame.Coordinates;
        int32_t minU = pairs[0], maxU = pairs[0], minV = pairs[1], maxV = pairs[1];
        for (int32_t i = 1; i < frame.CoordinateCount; ++i) {
            minU = std::min(minU, pairs[2 * i]);
            maxU = std::max(maxU, pairs[2 * i]);
            minV = std::min(minV, pairs[2 * i + 1]);
            maxV = std::max(maxV, pairs[2 * i + 1]);
        }
        const int32_t coordWidth = maxU - minU, coordHeight = maxV - minV;
        if (coordWidth <= 0 || coordHeight <= 0) return;
        const PixelBox seen = FindOpaqueImageBox(GetImageHeader(texture), pairs, frame.CoordinateCount);
        const int32_t left = seen.left * 65536, right = seen.right * 65536;
        const int32_t top = seen.top * 65536, bottom = seen.bottom * 65536;
        const int32_t corners[4][2] = {{left, top}, {left, bottom}, {right, bottom}, {right, top}};
        for (int k = 0; k < 4; ++k) {
            pairs[2 * k] = corners[k][0];
            pairs[2 * k + 1] = corners[k][1];
        }
        const auto centreShift = [](int64_t low, int64_t high, int64_t coordLow, int64_t coordHigh) {
            return static_cast<int32_t>((low + high) / 2 - (coordLow + coordHigh) / 2);
        };
        const int32_t shiftX = MulDiv64(centreShift(left, right, minU, maxU), quadWidth, coordWidth);
        const int32_t shiftY = MulDiv64(centreShift(top, bottom, minV, maxV), quadHeight, coordHeight);
        int32_t* positions = pairs + 2 * static_cast<int64_t>(frame.CoordinateCount);
        for (int k = 0; k < 4; ++k) {
            positions[2 * k] = MulDiv64(quad[k][0], right - left, coordWidth) + shiftX;
            positions[2 * k + 1] = MulDiv64(quad[k][1], bottom - top, coordHeight) + shiftY;
        }
    });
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
        if ((shape->Flags & level::kShapeTexturedAsType5) && (shape->Flags & level::kShapeSpriteFitsFrames))
            FitSpriteFramesToImages(shape);
    }
    return 1;
}

}  // namespace kov::render
