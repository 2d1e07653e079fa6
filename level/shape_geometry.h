// One engine shape from a shape chunk's description: points scaled into world units, normals in 16.16,
// polygons with their draw types and image numbers, texture coordinates, texture names, extents and the
// renderer's instruction list; triangle pairs merged into quadrilaterals as the file's merge data asks;
// ready-made shapes from "SHPPRPRO"; per-vertex light intensities. Which shapes are made is
// level/shape_copy.h. Everything made lives in the arena of the file being converted.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "chunks/data_types.h"
#include "world/engine_shape.h"

namespace kov::chunks {
class ParentChunk;
class ObjectChunk;
class PreprocessedShapeChunk;
class ShapeMergeDataChunk;
}  // namespace kov::chunks

namespace kov::level {

struct RifHandle;

// The image number of each bitmap index a shape's polygons may name.
struct ShapeImageTable {
    int32_t highestIndex = 0;
    std::span<const int32_t> images;

    // The image of a bitmap index, or -1 when the index is past the list, the table is missing or no
    // image was loaded for it.
    int32_t ImageOf(int32_t bitmapIndex) const;
};

// One shape's arrays to be copied from its record: points, normals, polygons (with their draw types
// as SetShapePolygonDrawTypes sets them) and texture pairs, into arrays already made.
struct ShapeFill {
    world::EngineShape* shape = nullptr;
    const chunks::ChunkShapeData* data = nullptr;
    const chunks::ChunkIntVector* objectPosition = nullptr;
    double scale = 1.0;
    ShapeImageTable images;
    int32_t* pairs = nullptr;  // room for the pairs of every descriptor
    // The polygon records, when the polygon pointers and the UV table are still to be set.
    world::EnginePolygon* records = nullptr;
    // Room for the texture names one after another, when they are still to be copied.
    char* names = nullptr;
    bool texturedAsType5 = false;
    bool direct3D = false;
};

// The copies of a run of shapes (a level's), made together on a few threads once the run is made:
// each writes only its own shape's arrays, from records nothing changes meanwhile, so the shapes come
// out as they would one by one. Until then the shapes' arrays hold nothing: only their records, counts
// and extents may be read.
class ShapeFillQueue {
public:
    ShapeFillQueue() = default;
    // Makes what is still queued.
    ~ShapeFillQueue() { Run(); }
    ShapeFillQueue(const ShapeFillQueue&) = delete;
    ShapeFillQueue& operator=(const ShapeFillQueue&) = delete;

    // The record known to hold together (checked beforehand by CheckShapeRecords), whose copy may wait,
    // and the bytes of its texture names.
    void SetCheckedRecord(const chunks::ChunkShapeData* data, size_t nameBytes) {
        checked_ = data;
        checkedNameBytes_ = nameBytes;
    }
    const chunks::ChunkShapeData* CheckedRecord() const { return checked_; }
    size_t CheckedNameBytes() const { return checkedNameBytes_; }
    void Add(const ShapeFill& fill) { fills_.push_back(fill); }
    size_t Count() const { return fills_.size(); }
    // Light intensities from an object's colours (LoadObjectVertexIntensities), one word per colour.
    void AddIntensities(std::span<const uint32_t> colours, uint32_t* intensities) {
        intensities_.push_back({colours, intensities});
    }
    // Makes every queued copy and empties the queue.
    void Run();

private:
    struct IntensityFill {
        std::span<const uint32_t> colours;
        uint32_t* intensities;
    };
    std::vector<ShapeFill> fills_;
    std::vector<IntensityFill> intensities_;
    const chunks::ChunkShapeData* checked_ = nullptr;
    size_t checkedNameBytes_ = 0;
};

struct ShapeRecordCheck {
    bool holds = false;
    size_t nameBytes = 0;  // its texture names with their ends
};

// Whether each record holds together (ValidateChunkShapeData), checked on a few threads; empty when
// the records are too small to share out, and their shapes are best made one by one without a queue.
std::vector<ShapeRecordCheck> CheckShapeRecords(std::span<const chunks::ChunkShapeData* const> records);

// Makes the record from the data (merged first when the shape chunk has "SHPMRGDT") and stores it in
// the destination slot of the main shape list. 1, or 0 when the data does not hold together (the
// reason in LastShapeFault) or the file's memory ran out. With a queue, the data its checked record,
// and the shape neither merged nor animated, the arrays are made and their copy queued: the shape's
// draw types come with it, and the caller leaves them.
int32_t CopyShapeData(RifHandle& handle, const chunks::ChunkShapeData& data, int32_t destination,
                      chunks::ParentChunk* shapeChunk, const ShapeImageTable& images,
                      const chunks::ChunkIntVector* objectPosition, ShapeFillQueue* queue = nullptr);
// The ready-made block of a "SHPPRPRO" with its images remapped; without scaling or position. A block
// that does not describe a shape falls back to the shape's own data. 1 or 0 as CopyShapeData.
int32_t CopyPreprocessedShape(RifHandle& handle, const chunks::PreprocessedShapeChunk& preprocessed,
                              int32_t destination, chunks::ParentChunk* shapeChunk, const ShapeImageTable& images);
// Joins the triangle pairs the merge words name into quadrilaterals (data assumed valid).
void MergeShapePolygons(chunks::ChunkShapeData& data, const chunks::ShapeMergeDataChunk& merge);
// Draw types and polygon flags as the renderer's mode wants them; the shape gains flags 0x30.
void SetShapePolygonDrawTypes(world::EngineShape* shape);
// The object's "SHPVTINT" lit for "NORMALLT", one word per point with the grey level in the top byte,
// hung in the shape; while the handle has a queue, the words are left to it. False only when memory
// ran out.
bool LoadObjectVertexIntensities(RifHandle& handle, const chunks::ObjectChunk& object, world::EngineShape* shape);

// Why the last CopyShapeData refused its data.
const char* LastShapeFault();

}  // namespace kov::level
