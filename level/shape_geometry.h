// One engine shape from a shape chunk's description: points scaled into world units, normals in 16.16,
// polygons with their draw types and image numbers, texture coordinates, texture names, extents and the
// renderer's instruction list; triangle pairs merged into quadrilaterals as the file's merge data asks;
// ready-made shapes from "SHPPRPRO"; per-vertex light intensities. Which shapes are made is
// level/shape_copy.h. Everything made lives in the arena of the file being converted.
#pragma once

#include <cstdint>
#include <span>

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

// Makes the record from the data (merged first when the shape chunk has "SHPMRGDT") and stores it in
// the destination slot of the main shape list. 1, or 0 when the data does not hold together (the
// reason in LastShapeFault) or the file's memory ran out.
int32_t CopyShapeData(RifHandle& handle, const chunks::ChunkShapeData& data, int32_t destination,
                      chunks::ParentChunk* shapeChunk, const ShapeImageTable& images,
                      const chunks::ChunkIntVector* objectPosition);
// The ready-made block of a "SHPPRPRO" with its images remapped; without scaling or position. A block
// that does not describe a shape falls back to the shape's own data. 1 or 0 as CopyShapeData.
int32_t CopyPreprocessedShape(RifHandle& handle, const chunks::PreprocessedShapeChunk& preprocessed,
                              int32_t destination, chunks::ParentChunk* shapeChunk, const ShapeImageTable& images);
// Joins the triangle pairs the merge words name into quadrilaterals (data assumed valid).
void MergeShapePolygons(chunks::ChunkShapeData& data, const chunks::ShapeMergeDataChunk& merge);
// Draw types and polygon flags as the renderer's mode wants them; the shape gains flags 0x30.
void SetShapePolygonDrawTypes(world::EngineShape* shape);
// The object's "SHPVTINT" lit for "NORMALLT", one word per point with the grey level in the top byte,
// hung in the shape. False only when memory ran out.
bool LoadObjectVertexIntensities(RifHandle& handle, const chunks::ObjectChunk& object, world::EngineShape* shape);

// Why the last CopyShapeData refused its data.
const char* LastShapeFault();

}  // namespace kov::level
