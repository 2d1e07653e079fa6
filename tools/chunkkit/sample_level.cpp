/*
 * Builds a level image of roughly the requested size from one ChunkBuilder and one seeded number
 * stream. The environment is written once, then a shape and the object that shows it are added in
 * turn until the payload is large enough. The two are tied by the object's name, which the shape
 * lists in its header. Values are drawn in writing order, so an added or removed draw changes
 * everything after it.
 */
#include "tools/chunkkit/sample_level.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "tools/chunkkit/chunk_builder.h"
#include "tools/chunkkit/sample_numbers.h"

namespace kov::chunks {
namespace {

// Takes the first two draws of the stream, so the start position depends on the seed alone and not
// on the image's size.
void AddEnvironment(ChunkBuilder& b, SampleNumbers& n, int32_t version) {
    b.Begin("TSLENVDT");
    b.Begin("ENDTHEAD").I32(0).Fixed("sample", 16).I32(version).End();
    b.Begin("RIFFNAME").Padded("sample").End();
    b.Begin("ENVSDSCL").F64(1.0).End();
    b.Begin("ENVACOUS").I32(3).F32(0.5f).I32(0).End();
    b.Begin("SOUNDDIR").Padded("sample").End();
    // The number after the name counts the ids that follow, 3 here and 2 in the next chunk.
    b.Begin("RANTEXID").Padded("hnpcmarine").I32(3).I32s({4, 5, 6}).I32(0).I32(0).End();
    b.Begin("RANTEXID").Padded("hnpc_civvie").I32(2).I32s({7, 8}).I32(0).I32(0).End();
    b.Begin("SPECLOBJ");
    // "KOVSTART": the player's start, position then an identity 16.16 matrix.
    b.Begin("KOVSTART").I32s({n.Between(-5000, 5000), 0, n.Between(-5000, 5000)});
    b.I32s({65536, 0, 0, 0, 65536, 0, 0, 0, 65536}).I32(0).I32(0).End();
    b.End();
    b.End();
}

void AddShape(ChunkBuilder& b, SampleNumbers& n, int index, int points, int32_t version, const std::string& objectName) {
    // 48 points give 46 triangles; fewer than three points give none instead of a negative count.
    const int polygons = std::max(points - 2, 0);
    std::vector<int32_t> xs, ys, zs;
    for (int i = 0; i < points; ++i) {
        xs.push_back(n.Between(-2000, 2000));
        ys.push_back(n.Between(-2000, 2000));
        zs.push_back(n.Between(-2000, 2000));
    }
    // With no points these are end iterators, which must not be dereferenced; hence the tests on
    // `points` where the extents are written.
    auto [minX, maxX] = std::minmax_element(xs.begin(), xs.end());
    auto [minY, maxY] = std::minmax_element(ys.begin(), ys.end());
    auto [minZ, maxZ] = std::minmax_element(zs.begin(), zs.end());
    // Coordinates stay within 2000 of the origin, so no point is farther away than 2000 * sqrt(3),
    // about 3464, and the sphere encloses them all.
    const float radius = 3500.0f;
    char name[17];
    std::snprintf(name, sizeof name, "shape%d", index);

    b.Begin("TSLSHAPE");
    b.Begin("SHPHEAD1").I32(0).Fixed(name, 16).I32(index).I32(points).I32(polygons).F32(radius);
    // The maximum comes before the minimum on each axis.
    b.I32s({points ? *maxX : 0, points ? *minX : 0, points ? *maxY : 0, points ? *minY : 0, points ? *maxZ : 0,
            points ? *minZ : 0});
    b.I32(version).I32(1).StringGroup({objectName}).End();
    b.Begin("SHPRAWVT");
    for (int i = 0; i < points; ++i) b.I32(xs[i]).I32(ys[i]).I32(zs[i]);
    b.End();
    b.Begin("SHPVNORM");
    for (int i = 0; i < points; ++i) b.F32(n.Unit(10000)).F32(n.Unit(10000)).F32(n.Unit(10000));
    b.End();
    b.Begin("SHPPOLYS");
    for (int j = 0; j < polygons; ++j) {
        // The upper half of the last word is the polygon's UV entry, the lower half a number from
        // 0 to 7: polygon 3 of shape 10 gives (3 << 16) | 2 = 196610.
        b.I32(5).I32(j).I32(0).I32((j << 16) | (index % 8));
        // A strip of neighbouring points. The last triangle ends at polygons + 1, which is the
        // last point, and -1 fills the unused places.
        b.I32s({j, j + 1, j + 2, -1, -1});
    }
    b.End();
    b.Begin("SHPPNORM");
    for (int j = 0; j < polygons; ++j) b.F32(n.Unit(10000)).F32(n.Unit(10000)).F32(n.Unit(10000));
    b.End();
    b.Begin("SHPCENTR").I32(0).I32(0).I32(0).F32(radius).End();
    b.Begin("SHPUVCRD").I32(polygons);
    for (int j = 0; j < polygons; ++j) {
        b.I32(3);
        for (int k = 0; k < 3; ++k) b.F32(n.Unit(10000)).F32(n.Unit(10000));
    }
    b.End();
    b.Begin("SHPTEXFN").I32(1).StringGroup({"textures\\wall.bmp"}).End();
    b.End();
}

void AddObject(ChunkBuilder& b, SampleNumbers& n, int index, int32_t version, const std::string& name) {
    b.Begin("TSOBJECT");
    b.Begin("OBJHEAD1").U32(0x400 | 0x800 | 0x8000).Fixed(name, 16);
    b.I32(n.Between(-50000, 50000)).I32(n.Between(-5000, 0)).I32(n.Between(-50000, 50000));
    b.F32(0).F32(0).F32(0).F32(1).I32(index).I32(version).I32(index).Padded(name).End();
    b.Begin("OBJPRJDT");
    b.Begin("MAPBLOCK").Fixed("block", 20).Fixed("", 100);
    for (int v = 0; v < 21; ++v) b.I32(v == 0 ? 6 : 0);
    b.End();
    b.Begin("STRATEGY").Fixed("none", 20).Fixed("", 100).I32(0).End();
    b.End();
    b.End();
}

}  // namespace

std::vector<uint8_t> MakeSampleLevelImage(const SampleLevelOptions& options) {
    SampleNumbers numbers(options.seed, 2654435761u, 1u);
    ChunkBuilder b;
    AddEnvironment(b, numbers, options.environmentVersion);
    b.Begin("RIFVERIN").I32(1).End();
    // The size is tested before each pair, so the image ends with a whole object and may exceed
    // the request by up to one pair. A request smaller than the environment adds no shapes.
    for (int index = 0; b.PayloadSize() < options.approximateBytes; ++index) {
        char name[32];
        std::snprintf(name, sizeof name, "object%d", index);
        AddShape(b, numbers, index, options.pointsPerShape, options.shapeVersion, name);
        AddObject(b, numbers, index, options.objectVersion, name);
    }
    return b.FileImage();
}

}  // namespace kov::chunks
