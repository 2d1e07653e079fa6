// Vertex and texture animations of shapes into the engine: the records an animated shape carries, and
// the builders the shape conversion calls. Everything is made in the arena of the file whose shape it
// belongs to, so it lives exactly as long as the shape (a model file kept across levels keeps its
// animations; nothing points into memory a level teardown frees).
#pragma once

#include <cstdint>
#include <span>

#include "chunks/chunk.h"
#include "level/engine_shape.h"

namespace kov::chunks {
class ShapeMergeDataChunk;
class TextureAnimationChunk;
struct ChunkTextureAnimation;
}  // namespace kov::chunks

namespace kov::level {

struct RifHandle;

// One vertex-animation sequence of a shape: extents relative to the animation centre, its frames (each
// a points array of the shape's point count and a polygon-normal array of its polygon count) and the
// vertex normals over the whole sequence. A sequence number no chunk uses has no frames.
struct ShapeAnimSequence {
    int32_t Radius = 0;
    int32_t MaxX = 0, MaxY = 0, MaxZ = 0;
    int32_t MinX = 0, MinY = 0, MinZ = 0;
    int32_t FrameCount = 0;
    struct Frame {
        shell::Vector3* Points = nullptr;
        shell::Vector3* PolygonNormals = nullptr;
    }* Frames = nullptr;
    shell::Vector3* VertexNormals = nullptr;
};

// Hung in a shape's animation word; alternate-texture copies share it, counting themselves in.
struct ShapeAnimationRecord {
    int32_t SequenceCount = 0;
    ShapeAnimSequence* Sequences = nullptr;
    int32_t ReferenceCount = 0;
};

// Sequence numbers from this on are passed over: the table is indexed by number, and a number of a
// damaged file would otherwise size it. Hierarchies number their animations (type << 16) + subtype.
inline constexpr int32_t kShapeAnimSequenceLimit = 1 << 22;

// The polygon flag that marks a UV table entry as a texture-animation list.
inline constexpr uint32_t kPolygonTextureAnimated = 0x40000000;

// One picture of an animated polygon: its (u, v) pairs in 16.16 and its image. A sprite's frame holds
// per view a block and an image instead of the pairs and the one image (level/sprites.h).
struct SpriteViewBlock;
struct TxAnimFrame {
    int32_t Word0 = 0;
    int32_t Scale = 0x10000;
    int32_t Words[5] = {};
    int32_t PairCount = 0;  // 3 for a triangle, 4 for a quadrilateral
    int32_t* Pairs = nullptr;
    int32_t ImageNumber = -1;
    SpriteViewBlock** Views = nullptr;  // sprites: one block per view
    int32_t* ViewImages = nullptr;      // sprites: one image per view
};

// One sequence of pictures of a polygon (or one action of a sprite).
struct TxAnimSequence {
    // Bit 0 set unless the polygon's record asks to keep the sequence's flags.
    uint32_t Flags = 0;
    int32_t CurrentFrame = 0;
    int32_t FrameCount = 0;
    TxAnimFrame* Frames = nullptr;
    int32_t Position = 0;           // 16.16
    int32_t LastFramePosition = 0;  // (frame count - 1) << 16
    int32_t Speed = 0;              // 16.16 frames a second
    int32_t PolygonWord = 0;        // copied from the polygon's record
    // Sprites only: the views a frame holds, and the shifts that turn a 12-bit angle into a view.
    int32_t ViewCount = 0;
    int32_t SubViewShift = 0;
    int32_t DirectionShift = 0;
};

// The texture animation of one polygon, hung in place of its UV pairs. Its first word is where the
// animation control writes the sequence being played; the sequences end with a null entry.
struct TxAnimList {
    int32_t SelectedSequence = 0;
    int32_t SequenceCount = 0;
    TxAnimSequence** Sequences = nullptr;  // SequenceCount entries, then null
};

// The list a UV table entry holds when its polygon carries kPolygonTextureAnimated.
inline int32_t* TxAnimListEntry(TxAnimList* list) {
    return &list->SelectedSequence;
}
inline TxAnimList* TxAnimListOfEntry(int32_t* entry) {
    return reinterpret_cast<TxAnimList*>(entry);
}
// The texture animation of one of the shape's polygons, or null when it has none.
TxAnimList* GetShapePolygonTxAnim(const EngineShape* shape, int32_t polygonIndex);

// The vertex animation of a shape chunk's "ANIMSEQU" children, hung in `shape`. 1, or 0 when a
// sequence's frames do not fit the shape or memory ran out: the shape must then be refused whole, as
// its cells could be left pointing at frames that were never made. A shape none of whose sequences has
// frames keeps its own points and normals.
int32_t BuildShapeAnimation(RifHandle& handle, chunks::ParentChunk* shapeChunk, EngineShape* shape,
                            const chunks::ShapeMergeDataChunk* mergeChunk);
// An alternate-texture copy shares the source's animation and takes a frame's cells. 0 when the copy
// has more points or polygons than the source's frames hold (it would be drawn from outside them).
int32_t ShareShapeAnimation(EngineShape* source, EngineShape* copy);

// The texture animations of a "TEXTANIM", hung in the shape's UV table. A chunk that does not fit the
// shape's data builds nothing (the polygons keep their still textures); false only when memory ran out.
bool BuildTextureAnimations(RifHandle& handle, chunks::ParentChunk* shapeChunk, EngineShape* shape,
                            const chunks::TextureAnimationChunk* animationChunk,
                            const chunks::ShapeMergeDataChunk* mergeChunk, std::span<const int32_t> imageTable);
// One polygon record on one engine polygon; `uvEntries` is the length of the shape's UV table. False
// only when memory ran out.
bool BuildPolygonTextureAnimation(RifHandle& handle, EngineShape* shape, const chunks::ChunkTextureAnimation& record,
                                  int32_t enginePolygon, std::span<const int32_t> imageTable, int32_t uvEntries);
// A merged quadrilateral's two triangle records combined into one list of four-pair frames.
bool BuildMergedPolygonTextureAnimation(RifHandle& handle, chunks::ParentChunk* shapeChunk, EngineShape* shape,
                                        const chunks::ChunkTextureAnimation& record,
                                        const chunks::ChunkTextureAnimation& partner, int32_t enginePolygon,
                                        std::span<const int32_t> imageTable, int32_t uvEntries);

}  // namespace kov::level
