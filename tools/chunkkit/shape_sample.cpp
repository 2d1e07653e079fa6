/*
 * Builds an image of shapes that between them carry animations, morphs and fragments. A mesh is
 * drawn first, then its extents go into a header and its arrays into geometry chunks; sub-shapes
 * repeat that path with meshes of their own. Shapes cycle through three variants by number, and
 * the objects that show them follow after the last shape. One number stream feeds everything, so
 * the order of the calls decides the bytes.
 */
#include "tools/chunkkit/shape_sample.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "tools/chunkkit/chunk_builder.h"
#include "tools/chunkkit/sample_numbers.h"

namespace kov::chunks {
namespace {

// The point count isn't stored: it is points.size() / 3, and coordinate `axis` of point i is at i
// * 3 + axis.
struct Mesh {
    std::vector<int32_t> points;  // x, y, z per point
    int32_t polygons = 0;
    float radius = 0;
    int32_t max[3] = {};
    int32_t min[3] = {};
};

Mesh MakeMesh(SampleNumbers& n, int points) {
    Mesh mesh;
    // At least three points, so a mesh has at least one triangle and polygon 0 can be named by
    // other chunks.
    points = std::max(points, 3);
    for (int i = 0; i < points * 3; ++i) mesh.points.push_back(n.Between(-1000, 1000));
    mesh.polygons = points - 2;
    for (int axis = 0; axis < 3; ++axis) {
        // Starting values far outside the drawn range of -1000 to 1000, so the first point
        // replaces both.
        mesh.max[axis] = -2000000000;
        mesh.min[axis] = 2000000000;
        for (int i = 0; i < points; ++i) {
            mesh.max[axis] = std::max(mesh.max[axis], mesh.points[static_cast<size_t>(i * 3 + axis)]);
            mesh.min[axis] = std::min(mesh.min[axis], mesh.points[static_cast<size_t>(i * 3 + axis)]);
        }
    }
    // The farthest possible point is 1000 * sqrt(3), about 1732, from the origin, so this radius
    // holds any mesh made here.
    mesh.radius = 1800.0f;
    return mesh;
}

// The nine words that shape and sub-shape headers have in common, maximum before minimum on each
// axis.
void Extents(ChunkBuilder& b, const Mesh& mesh) {
    b.I32(static_cast<int32_t>(mesh.points.size() / 3)).I32(mesh.polygons).F32(mesh.radius);
    for (int axis = 0; axis < 3; ++axis) b.I32(mesh.max[axis]).I32(mesh.min[axis]);
}

// The arrays of a shape or sub-shape: points, normals, a triangle fan, its normals and texture data.
void Geometry(ChunkBuilder& b, SampleNumbers& n, const Mesh& mesh, bool textured) {
    const int points = static_cast<int>(mesh.points.size() / 3);
    b.Begin("SHPRAWVT");
    for (int32_t v : mesh.points) b.I32(v);
    b.End();
    b.Begin("SHPVNORM");
    for (int i = 0; i < points; ++i) b.F32(n.Unit(1000)).F32(n.Unit(1000)).F32(n.Unit(1000));
    b.End();
    b.Begin("SHPPOLYS");
    for (int j = 0; j < mesh.polygons; ++j) {
        // Textured triangles name bitmap j % 4 and UV descriptor j; the others are flat.
        b.I32(textured ? 5 : 2).I32(j).I32(0).I32(textured ? (j << 16) | (j % 4) : 0x7f);
        // A fan around point 0: triangle 2 uses points 0, 3 and 4. With points - 2 triangles the
        // last one ends at the last point.
        b.I32s({0, j + 1, j + 2, -1, -1});
    }
    b.End();
    b.Begin("SHPPNORM");
    for (int j = 0; j < mesh.polygons; ++j) b.F32(n.Unit(1000)).F32(n.Unit(1000)).F32(n.Unit(1000));
    b.End();
    b.Begin("SHPCENTR").I32s({mesh.max[0] / 2, mesh.max[1] / 2, mesh.max[2] / 2}).F32(mesh.radius).End();
    // Flat polygons refer to no UV descriptor, so both texture chunks are left out for them.
    if (textured) {
        b.Begin("SHPUVCRD").I32(mesh.polygons);
        for (int j = 0; j < mesh.polygons; ++j) {
            b.I32(3);
            for (int k = 0; k < 3; ++k) b.F32(static_cast<float>(n.Between(0, 255))).F32(static_cast<float>(n.Between(0, 255)));
        }
        b.End();
        b.Begin("SHPTEXFN").I32(2).StringGroup({"textures\\metal.bmp", "textures\\glow.bmp"}).End();
    }
}

// Draws a new mesh, so it shares the point count with its parent but not the points. A null file
// name leaves that chunk out.
void SubShape(ChunkBuilder& b, SampleNumbers& n, int points, int32_t index, const char* fileName) {
    const Mesh mesh = MakeMesh(n, points);
    b.Begin("SUBSHAPE");
    b.Begin("SUBSHPHD").I32(0).I32(index);
    Extents(b, mesh);
    b.End();
    if (fileName) b.Begin("SHPFNAME").Padded(fileName).End();
    Geometry(b, n, mesh, true);
    b.End();
}

// A description chunk of an animation: five words, the name, padding to (length + 38) & ~3 in all.
void Description(ChunkBuilder& b, const char* identifier, std::initializer_list<int32_t> words, const std::string& name) {
    b.Begin(identifier).I32s(words).Terminated(name);
    // Text, terminator and zeros fill (length + 6) & ~3 bytes. "walk" gives 8, so 3 zeros; "up"
    // also gives 8, so 5. The result lies between 2 and 5 and can't wrap below zero.
    b.Zeros(((name.size() + 6) & ~size_t{3}) - name.size() - 1);
    b.End();
}

void Animation(ChunkBuilder& b, SampleNumbers& n, const Mesh& mesh) {
    const int points = static_cast<int>(mesh.points.size() / 3);
    b.Begin("ANIMSEQU");
    Description(b, "ANISEQDT", {0, 0, 1, 2, 3}, "walk");
    // Frames stored out of order: their numbers place them.
    for (int32_t frame : {1, 0}) {
        b.Begin("ANIMFRAM");
        Description(b, "ANIFRADT", {frame, frame == 1 ? 4 : 0, 0, 0, 0}, frame == 1 ? "up" : "down");
        b.Begin("SHPRAWVT");
        // Frame 0 repeats the shape's own points and frame 1 adds 10 to every coordinate. Both
        // need as many points as the shape.
        for (int i = 0; i < points * 3; ++i) b.I32(mesh.points[static_cast<size_t>(i)] + frame * 10);
        b.End();
        b.Begin("SHPPNORM");
        for (int j = 0; j < mesh.polygons; ++j) b.F32(0).F32(-1).F32(0);
        b.End();
        b.End();
    }
    b.End();
    b.Begin("PNOTINBB").I32(mesh.polygons - 1).I32(0).I32(0).End();
    b.Begin("ANSHCEN2").I32s({10, 20, 30, 0, 0}).End();
    b.Begin("ASALTTEX");
    // `points` comes from the finished mesh, after the minimum of three was applied, so the
    // alternate has exactly the shape's count.
    SubShape(b, n, points, 0, "alt_skin");
    b.End();
}

void TextureAnimation(ChunkBuilder& b) {
    b.Begin("TEXTANIM").I32(1);
    b.I32(0).I32(1).I32(1).I32(3).I32(0).I32(7);  // polygon 0, group 1, 1 sequence, 3 pairs, flags, word
    b.I32(65536).I32(0).I32(2).I32(0).I32(0);     // speed, flags, 2 images, two words
    b.I32s({0, 1});
    // 2 images with 3 pairs each make 12 words, 0 to 176. The counts written above must change
    // together with this bound.
    for (int i = 0; i < 2 * 3 * 2; ++i) b.I32(i * 16);
    b.End();
}

// Each variant needs its own shape number, so an image with fewer than three shapes lacks some of
// them.
void Shape(ChunkBuilder& b, SampleNumbers& n, int shape, const ShapeSampleOptions& options) {
    const Mesh mesh = MakeMesh(n, options.pointsPerShape);
    char name[32];
    std::snprintf(name, sizeof name, "shape%d", shape);
    char object[32];
    std::snprintf(object, sizeof object, "object%d", shape);

    b.Begin("TSLSHAPE");
    // Numbers start at 1 here; Object writes the same shape + 1 to refer back to the shape.
    b.Begin("SHPHEAD1").I32(shape == 0 ? 0x1000 : 0).Fixed(name, 16).I32(shape + 1);
    Extents(b, mesh);
    b.I32(options.version);
    // Without objects the count is 0 and no string group follows it.
    if (options.withObjects) {
        b.I32(1).StringGroup({object});
    } else {
        b.I32(0);
    }
    b.End();
    Geometry(b, n, mesh, true);

    // Triangles 0 and 1 share an edge of the fan.
    b.Begin("SHPMRGDT");
    // One word per triangle, naming its partner or -1: five points give 1, 0, -1.
    for (int j = 0; j < mesh.polygons; ++j) b.I32(j == 0 ? 1 : j == 1 ? 0 : -1);
    b.End();
    TextureAnimation(b);

    switch (shape % 3) {
    case 0:
        Animation(b, n, mesh);
        break;
    case 1:
        b.Begin("SHPMORPH");
        // Both targets use the shape's own point count, so their points correspond one to one.
        SubShape(b, n, options.pointsPerShape, 1, nullptr);
        SubShape(b, n, options.pointsPerShape, 2, nullptr);
        b.Begin("FRMMORPH").I32(1).I32(65536).I32(2).I32s({-1, 1, 0, 1, 2, 0}).End();
        b.End();
        b.Begin("SHPFRAGS").Begin("SHPFRGTP").Padded("debris").I32(0).I32(0).End().End();
        break;
    default:
        b.Begin("SHPFRAGS");
        for (int piece = 0; piece < 2; ++piece) {
            b.Begin("SUBSHAPE");
            b.Begin("SUBSHPHD").I32(0).I32(piece + 1);
            // The draw happens while the header is open, because the extents that complete it come
            // from this mesh. Four points make two triangles.
            const Mesh pieceMesh = MakeMesh(n, 4);
            Extents(b, pieceMesh);
            b.End();
            Geometry(b, n, pieceMesh, false);
            b.Begin("FRAGDATA").I32s({piece + 2, 0, 0, 0}).End();
            b.Begin("FRAGLOCN").I32s({piece * 100, -50, 25, 0, 0, 0, 0}).End();
            b.End();
        }
        b.Begin("FRGSOUND").I32s({1000, 8000, 127, 0, 0}).Padded("glass").End();
        b.End();
        b.Begin("SHPEXTFL");
        b.Begin("SHPEXTFN").I32s({1, 2, 3}).Padded("kov_rifs\\other.rif").End();
        b.Begin("EXTOBJNM").I32(0).Padded("crate").End();
        b.Begin("RIFFNAME").Padded("other").End();
        b.End();
        b.Begin("SHPPCINF").I32(5).I32(1).I32s({1, 2, 3}).End();
        b.Begin("CONSTYPE").I32(3).End();
        // A block of four words whose head link addresses word 2 and continues at word 1, which
        // addresses word 0 and ends the chain.
        b.Begin("SHPPRPRO").I32(4).U32((1u << 16) | 2u).U32(0x11).U32(0xFFFF0000u).U32(7).U32(8);
        b.I32(1).I32(99).End();
        break;
    }
    b.End();
}

// The name must be built as in Shape, which lists it in the shape's header.
void Object(ChunkBuilder& b, SampleNumbers& n, int shape, int32_t version) {
    char name[32];
    std::snprintf(name, sizeof name, "object%d", shape);
    b.Begin("TSOBJECT");
    b.Begin("OBJHEAD1").U32(0x400 | 0x800 | 0x8000).Fixed(name, 16);
    b.I32(n.Between(-50000, 50000)).I32(n.Between(-5000, 0)).I32(n.Between(-50000, 50000));
    b.F32(0).F32(0).F32(0).F32(1).I32(shape).I32(version).I32(shape + 1).Padded(name).End();
    b.End();
}

}  // namespace

std::vector<uint8_t> MakeShapeSampleImage(const ShapeSampleOptions& options) {
    SampleNumbers numbers(options.seed, 2246822519u, 7u);
    ChunkBuilder b;
    b.Begin("TSLENVDT");
    b.Begin("ENDTHEAD").I32(0).Fixed("shapes", 16).I32(options.version).End();
    b.Begin("RIFFNAME").Padded("shapes").End();
    b.Begin("FRAGTYPE");
    // "debris" is the name the second variant's "SHPFRGTP" chunk refers to, and "shape1" and
    // "shape2" below are names that Shape generates.
    b.Begin("FRGTYPDC").Padded("debris").I32s({0, 0, 0}).End();
    b.Begin("FRGTYPSC").Padded("shape1").I32(3).I32s({0, 0, 0, 0, 0, 0}).End();
    b.Begin("FRGTYPSC").Padded("shape2").I32(1).I32s({0, 0, 0, 0, 0, 0}).End();
    b.Begin("FRGSOUND").I32s({500, 4000, 100, 0, 0}).Padded("crunch").End();
    b.End();
    b.End();
    // A negative count is treated as none.
    const int shapes = std::max(options.shapes, 0);
    for (int shape = 0; shape < shapes; ++shape) Shape(b, numbers, shape, options);
    // Objects draw their positions after all shapes are done, so switching them off leaves the
    // shapes' drawn values unchanged.
    if (options.withObjects) {
        for (int shape = 0; shape < shapes; ++shape) Object(b, numbers, shape, options.version);
    }
    return b.FileImage();
}

}  // namespace kov::chunks
