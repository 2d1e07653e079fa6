// Vertex and texture animations of shapes into the engine: the records an animated shape carries, and
// the builders the shape conversion calls. The builders are least forms until shape animation is built:
// they record their calls and build nothing, so the shapes stay still.
#pragma once

#include <cstdint>
#include <span>

#include "chunks/chunk.h"
#include "level/engine_shape.h"

namespace kov::chunks {
class ShapeMergeDataChunk;
class TextureAnimationChunk;
}  // namespace kov::chunks

namespace kov::level {

// One vertex-animation sequence of a shape: extents relative to the animation centre, its frames (each
// a points array and a polygon-normal array) and the normals over the whole sequence.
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

// Texture animations. A frame names one texture, or with the shape flag kShapeFramesHaveTextureLists
// the sequence's TexturesPerFrame of them; each is a shape texture reference until the shape texture
// loader makes it an image number. Its coordinates are CoordinateCount (u, v) pairs in 16.16 followed by
// four (x, y) quad positions.
struct TxAnimFrame {
    int32_t CoordinateCount = 0;
    int32_t* Coordinates = nullptr;
    int32_t Texture = 0;
    int32_t* Textures = nullptr;
};

struct TxAnimSequence {
    int32_t FrameCount = 0;
    TxAnimFrame* Frames = nullptr;
    int32_t TexturesPerFrame = 1;
};

struct TxAnimHeader {
    int32_t Word = 0;
    TxAnimSequence** Sequences = nullptr;  // null-terminated
};

// The vertex animation of a shape chunk's "ANIMSEQU" children, hung in `shape`.
void BuildShapeAnimation(chunks::ParentChunk* shapeChunk, EngineShape* shape,
                         const chunks::ShapeMergeDataChunk* mergeChunk);
// An alternate-texture copy shares the source's animation and takes a frame's cells.
void ShareShapeAnimation(EngineShape* source, EngineShape* copy);
// The texture animations of a "TEXTANIM", hung in the shape's UV table.
void BuildTextureAnimations(chunks::ParentChunk* shapeChunk, EngineShape* shape,
                            const chunks::TextureAnimationChunk* animationChunk,
                            const chunks::ShapeMergeDataChunk* mergeChunk, std::span<const int32_t> imageTable);

}  // namespace kov::level
