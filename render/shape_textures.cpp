/*
 * Turns the texture indices stored in shapes into numbers of loaded images, changing the shape
 * data in place. LoadShapeTextures drives the work: it empties the image table, then takes the
 * shapes in use one at a time, loads their names in list order and swaps the matching index in
 * polygons and animation frames after each load. References still left in polygons then become "no
 * image". Sprites with the fitting flags are trimmed to their visible pixels last, because the
 * trimming reads pixels through the image numbers in their frames.
 */
#include "render/shape_textures.h"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_set>

#include "render/d3_func.h"
#include "render/display.h"
#include "render/render_imports.h"
#include "render/shape_pipeline.h"
#include "shell/core/call_log.h"
#include "world/engine_shape.h"

namespace kov::render {

namespace {

using world::EnginePolygon;
using world::EngineShape;

// The kinds of polygon whose word names a texture (9 among them, which the draw-type helper leaves out).
bool TakesShapeTexture(int32_t type) {
    return world::IsTexturedDrawType(type) || type == 9;
}

// A word of -1 has the reference bit set like all its other bits, so it is ruled out first.
bool IsShapeReference(int32_t word) {
    return word != -1 && (word & world::kShapeTextureReference) != 0;
}

// Null polygon slots are passed over, and a shape without a polygon table gets no visits.
template <typename Visit>
void ForEachTexturedPolygon(EngineShape& shape, Visit visit) {
    if (!shape.Polygons) return;
    for (int32_t p = 0; p < shape.PolygonCount; ++p) {
        EnginePolygon* polygon = shape.Polygons[p];
        if (polygon && TakesShapeTexture(polygon->DrawType)) visit(*polygon);
    }
}

// The name list carries no count: it ends at its first null pointer, and a missing list counts as
// 0.
int32_t NameCount(const EngineShape& shape) {
    int32_t count = 0;
    while (shape.TextureNames && shape.TextureNames[count]) ++count;
    return count;
}

// The image of a shape texture name, or -1 when the path would not fit the loader's buffer.
int32_t LoadShapeTexture(const char* name, uint32_t flags) {
    const std::string path = std::string(kShapeTextureFolder) + name;
    // A path exactly as long as the buffer is refused too, since the terminating zero needs a
    // place.
    if (path.size() >= render::kImagePathBufferSize) return -1;
    return GetRenderImports().loadImageByName(path.c_str(), flags);
}

// The caller keeps x and y inside the image and makes sure there is a pixel source: `pixels` may
// be null only when the header has its own pixel pointer. The row offset is worked out in 64 bits
// so a large image cannot overflow it.
uint32_t PixelOf(const ImageHeader& header, const AwPixels* pixels, int32_t x, int32_t y) {
    if (header.ImagePtr) return header.ImagePtr[static_cast<int64_t>(y) * header.ImageWidth + x];
    return pixels->PixelAt(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
}

// The bounds of n (x, y) pairs, in 64 bits so their spans cannot overflow.
struct Bounds {
    int64_t minX, minY, maxX, maxY;
};
// Needs at least one pair, as the first one seeds the bounds.
Bounds BoundsOf(const int32_t* pairs, int32_t n) {
    Bounds b{pairs[0], pairs[1], pairs[0], pairs[1]};
    for (int32_t i = 1; i < n; ++i) {
        b.minX = std::min<int64_t>(b.minX, pairs[2 * i]);
        b.maxX = std::max<int64_t>(b.maxX, pairs[2 * i]);
        b.minY = std::min<int64_t>(b.minY, pairs[2 * i + 1]);
        b.maxY = std::max<int64_t>(b.maxY, pairs[2 * i + 1]);
    }
    return b;
}

// Adding a shift to a scaled corner can leave the 32-bit range even though both parts fit, so the
// sum is held at the nearest end.
int32_t Clamp32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// a * b / c in 64 bits throughout, clamped to 32.
int32_t ScaleBy(int64_t a, int64_t b, int64_t c) {
    if (c == 0) return 0;
    // The division drops the fraction toward zero: -100 * 15 / 64 gives -23.
    const __int128 q = static_cast<__int128>(a) * b / c;
    if (q > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (q < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(q);
}

// Four (u, v) pairs trimmed to their image; `positions`, when there are any, the four corners fitted
// to the quad `quad` (x, y of its four vertices).
void FitQuadBlock(int32_t* pairs, int32_t* positions, int32_t image, const int32_t (&quad)[4][2]) {
    const Bounds coords = BoundsOf(pairs, 4);
    const int64_t coordWidth = coords.maxX - coords.minX, coordHeight = coords.maxY - coords.minY;
    // A block with no width or height is left as it was; its span is the divisor for the corners
    // below.
    if (coordWidth <= 0 || coordHeight <= 0) return;
    const PixelBox seen = FindOpaqueImageBox(GetImageHeader(image), pairs, 4);
    const int64_t left = int64_t{seen.left} * 65536, right = int64_t{seen.right} * 65536;
    const int64_t top = int64_t{seen.top} * 65536, bottom = int64_t{seen.bottom} * 65536;
    // Left-top, left-bottom, right-bottom, right-top: pair k receives corner k, while position k
    // is made from quad vertex k.
    const int64_t corners[4][2] = {{left, top}, {left, bottom}, {right, bottom}, {right, top}};
    for (int k = 0; k < 4; ++k) {
        pairs[2 * k] = Clamp32(corners[k][0]);
        pairs[2 * k + 1] = Clamp32(corners[k][1]);
    }
    if (!positions) return;
    const Bounds q = BoundsOf(&quad[0][0], 4);
    // With coordinates over pixels 0 to 64, visible pixels 0 to 32 and a quad from x -100 to 100,
    // the centre moves by -16 pixels, which is -16 * 200 / 64 = -50 in quad units. The corners
    // scale to -50 and 50, and the shift puts them at -100 and 0, the left half of the quad.
    const int64_t shiftX = ScaleBy((left + right) / 2 - (coords.minX + coords.maxX) / 2, q.maxX - q.minX, coordWidth);
    const int64_t shiftY = ScaleBy((top + bottom) / 2 - (coords.minY + coords.maxY) / 2, q.maxY - q.minY, coordHeight);
    for (int k = 0; k < 4; ++k) {
        positions[2 * k] = Clamp32(ScaleBy(quad[k][0], right - left, coordWidth) + shiftX);
        positions[2 * k + 1] = Clamp32(ScaleBy(quad[k][1], bottom - top, coordHeight) + shiftY);
    }
}

}  // namespace

int32_t MulDiv64(int32_t a, int32_t b, int32_t c) {
    return ScaleBy(a, b, c);
}

PixelBox FindOpaqueImageBox(const ImageHeader* header, const int32_t* pairs, int32_t pairCount) {
    PixelBox box;
    if (!pairs || pairCount <= 0) return box;
    const Bounds coords = BoundsOf(pairs, pairCount);
    // The shift rounds down, for negative coordinates as well, so -1 in 16.16 falls in pixel -1.
    box = {static_cast<int32_t>(coords.minX >> 16), static_cast<int32_t>(coords.minY >> 16),
           static_cast<int32_t>(coords.maxX >> 16), static_cast<int32_t>(coords.maxY >> 16)};
    const AwPixels* pixels = header && !header->ImagePtr ? AwTexturePixels(header->D3DTexture) : nullptr;
    if (!header || (!header->ImagePtr && !pixels)) return box;
    const int32_t width = header->ImagePtr ? header->ImageWidth : static_cast<int32_t>(std::min<uint32_t>(pixels->width, std::numeric_limits<int32_t>::max()));
    const int32_t height = header->ImagePtr ? header->ImageHeight : static_cast<int32_t>(std::min<uint32_t>(pixels->height, std::numeric_limits<int32_t>::max()));
    // Only pixels the image has are looked at, whatever the coordinates say.
    const int32_t x0 = std::max(box.left, 0), x1 = std::min(box.right, width - 1);
    // Coordinates reaching 64 on a 64-pixel side are searched up to pixel 63. When the box misses
    // the image the loops do not run, and the unclipped box is returned.
    const int32_t y0 = std::max(box.top, 0), y1 = std::min(box.bottom, height - 1);
    bool found = false;
    PixelBox seen;
    for (int32_t y = y0; y <= y1; ++y) {
        for (int32_t x = x0; x <= x1; ++x) {
            if (PixelOf(*header, pixels, x, y) == 0) continue;
            seen = found ? PixelBox{std::min(seen.left, x), std::min(seen.top, y), std::max(seen.right, x),
                                    std::max(seen.bottom, y)}
                         : PixelBox{x, y, x, y};
            found = true;
        }
    }
    return found ? seen : box;
}

void FitSpriteFramesToImages(EngineShape* shape) {
    const EnginePolygon* first = shape ? shape->Polygon(0) : nullptr;
    const shell::Vector3* points = shape ? shape->Points() : nullptr;
    // The first polygon supplies the quad for the whole sprite, so it needs four vertices with
    // valid point indices; otherwise nothing is fitted.
    if (!first || !points || first->VertexCount() < 4) return;
    int32_t quad[4][2];
    for (int k = 0; k < 4; ++k) {
        const int32_t v = first->Vertices[k];
        if (v < 0 || v >= shape->PointCount) return;
        quad[k][0] = points[v].x;
        quad[k][1] = points[v].y;
    }
    const world::TxAnimList* list = world::GetShapePolygonTxAnim(shape, 0);
    if (!list || !list->Sequences) return;
    // Mirrored views share a block, and a sprite's last frame shares the first one's views.
    std::unordered_set<const void*> fitted;
    for (int32_t s = 0; s < list->SequenceCount && list->Sequences[s]; ++s) {
        world::TxAnimSequence& sequence = *list->Sequences[s];
        if (!sequence.Frames) continue;
        for (int32_t f = 0; f < sequence.FrameCount; ++f) {
            world::TxAnimFrame& frame = sequence.Frames[f];
            if (frame.Views && frame.ViewImages) {
                for (int32_t v = 0; v < sequence.ViewCount; ++v) {
                    world::SpriteViewBlock* block = frame.Views[v];
                    // The block is marked before it is fitted, so it is trimmed once. A second fit
                    // would measure the already trimmed coordinates, find a scale of 1 and no
                    // shift, and set the corners back to the full quad.
                    if (block && fitted.insert(block).second)
                        FitQuadBlock(&block->Pairs[0][0], &block->Offsets[0][0], frame.ViewImages[v], quad);
                }
            } else if (frame.Pairs && frame.PairCount == 4 && fitted.insert(frame.Pairs).second) {
                FitQuadBlock(frame.Pairs, nullptr, frame.ImageNumber, quad);
            }
        }
    }
}

void ReplaceAnimatedTextureIndex(EngineShape* shape, const EnginePolygon& polygon, int32_t index, int32_t imageNumber) {
    if (!shape || !shape->UVTable || !(polygon.Flags & world::kPolygonTextureAnimated)) return;
    // The high half of the word picks the animation's table entry: 0x00038001 uses entry 3, while
    // its low half refers to texture 1. The unsigned cast keeps a set top bit from making the
    // index negative.
    int32_t* entry = shape->UVTable[static_cast<uint32_t>(polygon.TextureWord) >> 16];
    const world::TxAnimList* list = entry ? world::TxAnimListOfEntry(entry) : nullptr;
    if (!list || !list->Sequences) return;
    // The whole value apart from the reference bit must equal the index. A failed load stores -1,
    // which matches no later index, and an image number below 0x8000 lacks the bit, so later
    // passes leave both alone. Polygons sharing one list are harmless for the same reason.
    const auto replace = [&](int32_t& reference) {
        if ((reference & world::kShapeTextureReference) && (reference & ~world::kShapeTextureReference) == index)
            reference = imageNumber;
    };
    // Sprite shapes keep an image per view and other shapes one per frame, so only the kind in use
    // is rewritten.
    const bool perView = (shape->Flags & kShapeSpriteSequences) != 0;
    for (int32_t s = 0; s < list->SequenceCount && list->Sequences[s]; ++s) {
        world::TxAnimSequence& sequence = *list->Sequences[s];
        for (int32_t f = 0; sequence.Frames && f < sequence.FrameCount; ++f) {
            world::TxAnimFrame& frame = sequence.Frames[f];
            if (perView) {
                for (int32_t v = 0; frame.ViewImages && v < sequence.ViewCount; ++v) replace(frame.ViewImages[v]);
            } else {
                replace(frame.ImageNumber);
            }
        }
    }
}

void ReplaceShapeTextureIndex(EngineShape* shape, int32_t imageNumber, int32_t index) {
    if (!shape) return;
    ForEachTexturedPolygon(*shape, [&](EnginePolygon& polygon) {
        ReplaceAnimatedTextureIndex(shape, polygon, index, imageNumber);
        const int32_t word = polygon.TextureWord;
        // For index 1 and image 12, 0x00038001 becomes 0x0003000C. Keeping the high half lets
        // later passes still find the polygon's animation. A failed load puts 0xFFFF in the low
        // half.
        if (IsShapeReference(word) && (word & 0x7FFF) == index) {
            polygon.TextureWord = static_cast<int32_t>((static_cast<uint32_t>(word) & 0xFFFF0000u) |
                                                       (static_cast<uint32_t>(imageNumber) & 0xFFFFu));
        }
    });
}

// Call this after the shape's names have been replaced, or references still waiting for their
// image are lost. Words whose load failed still carry the reference bit and are normally counted
// too; animation frames are not touched.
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
    // Comes before any load, since it would otherwise free the images just loaded.
    DeallocateAllImages();
    const uint32_t flags = Direct3DMode() != 0 ? kShapeTextureFlagsDirect3D : kShapeTextureFlagsSoftware;
    const int32_t used = world::MainShapeListUsedCount();
    for (int32_t number = 0; number < used; ++number) {
        if (world::IsFreeShapeSlot(number)) continue;
        EngineShape* shape = world::GetShapeByIndex(number);
        if (!shape) continue;
        const int32_t names = NameCount(*shape);
        for (int32_t i = 0; i < names; ++i) ReplaceShapeTextureIndex(shape, LoadShapeTexture(shape->TextureNames[i], flags), i);
        RefuseUnmatchedShapeTextures(shape);
        // Both bits are required: a shape with 0x8000 alone is not fitted.
        if ((shape->Flags & kShapeSpriteFitsFrames) == kShapeSpriteFitsFrames) FitSpriteFramesToImages(shape);
    }
    return 1;
}

}  // namespace kov::render
