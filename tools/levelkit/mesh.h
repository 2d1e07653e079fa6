// Building the shape record of a chunk shape (ChunkShapeData, chunks/data_types.h) from textured quads:
// points shared within a face, one normal per polygon, texture coordinates in texels, and the counts,
// extents and radius the shape header states.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "chunks/data_types.h"
#include "tools/levelkit/level_source.h"

namespace kov::levelkit {

// The polygon item type of every textured polygon the tools write, and of untextured ones.
inline constexpr int32_t kTexturedItemType = 5;

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

class MeshBuilder {
public:
    // A quad of four corners in order, facing along `normal` (the corners are reordered when they turn
    // the other way), showing bitmap `bitmap` with the (u, v) texel pairs given per corner. Returns the
    // polygon's index.
    int AddQuad(const Point3 corners[4], Vec3 normal, int32_t bitmap, const float uv[4][2]);
    // The same quad as two triangles (corners 0, 1, 2 and 0, 2, 3), as a texture animation needs them:
    // the game animates triangles. Returns the first triangle's index; the second follows it.
    int AddQuadAsTriangles(const Point3 corners[4], Vec3 normal, int32_t bitmap, const float uv[4][2]);

    int32_t PolygonCount() const { return static_cast<int32_t>(data_.polygons.size()); }
    int32_t PointCount() const { return static_cast<int32_t>(data_.points.size()); }
    const chunks::ChunkShapeData& Data() const { return data_; }
    chunks::ChunkShapeData& MutableData() { return data_; }

    // The finished record: counts, extents (of the points; zero without points), radius, centre.
    chunks::ChunkShapeData Finish(const std::vector<std::string>& textureNames);

private:
    int AddPoint(const Point3& p, Vec3 normal);
    int AddPolygon(const Point3* corners, int count, Vec3 normal, int32_t bitmap, const float (*uv)[2]);

    chunks::ChunkShapeData data_;
    std::unordered_map<std::string, int> pointIndex_;
};

// Counts, extents and radius of a record from its points.
void FinishShapeData(chunks::ChunkShapeData& data);

// A box whose origin is the centre of its base (its points run from y = -height to 0), faces outward,
// each face showing the whole bitmap of `width` x `height` texels.
chunks::ChunkShapeData MakeBoxShape(const Point3& size, int32_t bitmap, int32_t textureWidth, int32_t textureHeight,
                                    const std::string& textureName, const Point3& offset = {});

}  // namespace kov::levelkit
