// Vertex and texture animations of shapes into the engine: the records an animated shape carries, and
// the builders the shape conversion calls. Everything is made in the arena of the file whose shape it
// belongs to, so it lives exactly as long as the shape (a model file kept across levels keeps its
// animations; nothing points into memory a level teardown frees).
#pragma once

#include <cstdint>
#include <span>

#include "chunks/chunk.h"
#include "world/engine_shape.h"

namespace kov::chunks {
class ShapeMergeDataChunk;
class TextureAnimationChunk;
struct ChunkTextureAnimation;
}  // namespace kov::chunks

namespace kov::level {

struct RifHandle;

// Sequence numbers from this on are passed over: the table is indexed by number, and a number of a
// damaged file would otherwise size it. Hierarchies number their animations (type << 16) + subtype.
inline constexpr int32_t kShapeAnimSequenceLimit = 1 << 22;


// The vertex animation of a shape chunk's "ANIMSEQU" children, hung in `shape`. 1, or 0 when a
// sequence's frames do not fit the shape or memory ran out: the shape must then be refused whole, as
// its cells could be left pointing at frames that were never made. A shape none of whose sequences has
// frames keeps its own points and normals.
int32_t BuildShapeAnimation(RifHandle& handle, chunks::ParentChunk* shapeChunk, world::EngineShape* shape,
                            const chunks::ShapeMergeDataChunk* mergeChunk);
// An alternate-texture copy shares the source's animation and takes a frame's cells. 0 when the copy
// has more points or polygons than the source's frames hold (it would be drawn from outside them).
int32_t ShareShapeAnimation(world::EngineShape* source, world::EngineShape* copy);

// The texture animations of a "TEXTANIM", hung in the shape's UV table. A chunk that does not fit the
// shape's data builds nothing (the polygons keep their still textures); false only when memory ran out.
bool BuildTextureAnimations(RifHandle& handle, chunks::ParentChunk* shapeChunk, world::EngineShape* shape,
                            const chunks::TextureAnimationChunk* animationChunk,
                            const chunks::ShapeMergeDataChunk* mergeChunk, std::span<const int32_t> imageTable);
// One polygon record on one engine polygon; `uvEntries` is the length of the shape's UV table. False
// only when memory ran out.
bool BuildPolygonTextureAnimation(RifHandle& handle, world::EngineShape* shape, const chunks::ChunkTextureAnimation& record,
                                  int32_t enginePolygon, std::span<const int32_t> imageTable, int32_t uvEntries);
// A merged quadrilateral's two triangle records combined into one list of four-pair frames.
bool BuildMergedPolygonTextureAnimation(RifHandle& handle, chunks::ParentChunk* shapeChunk, world::EngineShape* shape,
                                        const chunks::ChunkTextureAnimation& record,
                                        const chunks::ChunkTextureAnimation& partner, int32_t enginePolygon,
                                        std::span<const int32_t> imageTable, int32_t uvEntries);

}  // namespace kov::level
