/*
 * Gathers textured polygons into one shape record and then works out the figures that depend on
 * the whole set. Quads and triangles both end in one routine, which settles the winding, merges
 * points within a face and appends the polygon, its normal and its texture coordinates in step, so
 * one index serves all three. Finishing comes last: it takes the record, adds the texture names
 * and derives counts, extents and radius. The box maker runs that whole path for six faces.
 */
#include "tools/levelkit/mesh.h"

#include <algorithm>
#include <cmath>

namespace kov::levelkit {

using chunks::ChunkFloatVector;
using chunks::ChunkIntVector;
using chunks::ChunkPolygon;
using chunks::ChunkShapeData;
using chunks::ChunkUVDescriptor;

// The key is the raw bytes of position and normal, so sharing needs an exact match: a normal
// component of -0.0 does not match 0.0.
int MeshBuilder::AddPoint(const Point3& p, Vec3 normal) {
    // Points are shared by the polygons of one face only: a corner of two faces keeps a normal per face.
    std::string key(reinterpret_cast<const char*>(&p), sizeof p);
    key.append(reinterpret_cast<const char*>(&normal), sizeof normal);
    // The index offered is the size before the push, which is where a new point lands. Points and
    // vertex normals grow together, so it holds for both.
    const auto [it, added] = pointIndex_.emplace(std::move(key), static_cast<int>(data_.points.size()));
    if (added) {
        data_.points.push_back({p.x, p.y, p.z});
        data_.vertexNormals.push_back({normal.x, normal.y, normal.z});
    }
    return it->second;
}

int MeshBuilder::AddQuad(const Point3 corners[4], Vec3 normal, int32_t bitmap, const float uv[4][2]) {
    return AddPolygon(corners, 4, normal, bitmap, uv);
}

// Corners 0 and 2 are used by both triangles with the same normal, so a quad with four distinct
// corners still adds at most four points.
int MeshBuilder::AddQuadAsTriangles(const Point3 corners[4], Vec3 normal, int32_t bitmap, const float uv[4][2]) {
    const Point3 first[3] = {corners[0], corners[1], corners[2]};
    const Point3 second[3] = {corners[0], corners[2], corners[3]};
    const float firstUV[3][2] = {{uv[0][0], uv[0][1]}, {uv[1][0], uv[1][1]}, {uv[2][0], uv[2][1]}};
    const float secondUV[3][2] = {{uv[0][0], uv[0][1]}, {uv[2][0], uv[2][1]}, {uv[3][0], uv[3][1]}};
    const int index = AddPolygon(first, 3, normal, bitmap, firstUV);
    AddPolygon(second, 3, normal, bitmap, secondUV);
    return index;
}

int MeshBuilder::AddPolygon(const Point3* corners, int count, Vec3 normal, int32_t bitmap, const float (*uv)[2]) {
    const auto sub = [](const Point3& a, const Point3& b) {
        return std::array<double, 3>{double(a.x) - b.x, double(a.y) - b.y, double(a.z) - b.z};
    };
    // The first three corners decide the winding, so they must not lie on one line: a zero cross
    // product keeps the order given. For (0,0,0), (10,0,0), (10,10,0) the cross product is
    // (0,0,100); a normal of z = -1 gives -100, and a quad is stored as 0, 3, 2, 1.
    const auto e1 = sub(corners[1], corners[0]);
    const auto e2 = sub(corners[2], corners[1]);
    const double cross[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const bool reverse = cross[0] * normal.x + cross[1] * normal.y + cross[2] * normal.z < 0;
    // Turned round about the first corner: 0, n-1, ..., 1.
    const auto corner = [&](int i) { return reverse && i > 0 ? count - i : i; };

    // Taken before the pushes below, so it is the place the polygon, its normal and its descriptor
    // all get.
    const int index = PolygonCount();
    ChunkPolygon polygon;
    polygon.itemType = kTexturedItemType;
    polygon.normalIndex = index;
    polygon.flags = 0;
    // The high half picks the UV descriptor and the low 15 bits the bitmap: polygon 3 with bitmap
    // 2 gives 0x00030002. An index above 65535 would lose its upper bits.
    polygon.textureWord = static_cast<int32_t>((static_cast<uint32_t>(index) << 16) | (static_cast<uint32_t>(bitmap) & 0x7FFF));
    polygon.vertexCount = count;
    ChunkUVDescriptor descriptor;
    descriptor.pairCount = count;
    for (int i = 0; i < count; ++i) {
        // Point and texture pair go through the same reordering, so each corner keeps its own
        // texel.
        polygon.vertices[i] = AddPoint(corners[corner(i)], normal);
        descriptor.uv[i][0] = uv[corner(i)][0];
        descriptor.uv[i][1] = uv[corner(i)][1];
    }
    data_.polygons.push_back(polygon);
    data_.polygonNormals.push_back({normal.x, normal.y, normal.z});
    data_.uvDescriptors.push_back(descriptor);
    return index;
}

void FinishShapeData(ChunkShapeData& data) {
    data.pointCount = static_cast<int32_t>(data.points.size());
    data.polygonCount = static_cast<int32_t>(data.polygons.size());
    data.uvDescriptorCount = static_cast<int32_t>(data.uvDescriptors.size());
    data.textureNameCount = static_cast<int32_t>(data.textureNames.size());
    ChunkIntVector lo{0, 0, 0}, hi{0, 0, 0};
    double radius = 0;
    for (size_t i = 0; i < data.points.size(); ++i) {
        const ChunkIntVector& p = data.points[i];
        // Starting from the first point keeps the origin out of the extents unless a point lies
        // there.
        if (i == 0) lo = hi = p;
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        radius = std::max(radius, chunks::ChunkIntVectorLength(p));
    }
    data.minimum = lo;
    data.maximum = hi;
    // The radius is measured from the shape's origin, not from the centre below, and rounded up so
    // that the fraction is not lost.
    data.radius = static_cast<float>(std::ceil(radius));
    data.centre = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    data.centreRadius = static_cast<int32_t>(data.radius);
}

ChunkShapeData MeshBuilder::Finish(const std::vector<std::string>& textureNames) {
    ChunkShapeData data;
    data.Assign(data_);
    // The names must be in place before FinishShapeData, which counts them.
    data.textureNames.assign(textureNames.begin(), textureNames.end());
    FinishShapeData(data);
    return data;
}

ChunkShapeData MakeBoxShape(const Point3& size, int32_t bitmap, int32_t textureWidth, int32_t textureHeight,
                            const std::string& textureName, const Point3& offset) {
    const int32_t hx = size.x / 2, hz = size.z / 2;
    // The far side takes what halving leaves, so an odd size keeps its full width: 5 runs from -2
    // to 3.
    const Box box{{offset.x - hx, offset.y - size.y, offset.z - hz}, {offset.x + size.x - hx, offset.y, offset.z + size.z - hz}};
    MeshBuilder mesh;
    const float w = static_cast<float>(textureWidth), h = static_cast<float>(textureHeight);
    const float uv[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    for (int face = 0; face < kFaceCount; ++face) {
        const int axis = FaceAxis(face);
        // Outward: the smaller side faces toward -axis.
        const int32_t plane = FaceIsMaxSide(face) ? box.Max(axis) : box.Min(axis);
        const int u = axis == 0 ? 2 : 0;
        // On the side faces v follows y, whose minimum is the top of the box, so the bitmap's
        // first row lies along the top edge.
        const int v = axis == 1 ? 2 : 1;
        const int32_t u0 = box.Min(u), u1 = box.Max(u), v0 = box.Min(v), v1 = box.Max(v);
        Point3 corners[4];
        const int32_t cu[4] = {u0, u1, u1, u0};
        const int32_t cv[4] = {v0, v0, v1, v1};
        for (int i = 0; i < 4; ++i) {
            int32_t c[3];
            c[axis] = plane;
            c[u] = cu[i];
            c[v] = cv[i];
            corners[i] = {c[0], c[1], c[2]};
        }
        Vec3 normal;
        const float sign = FaceIsMaxSide(face) ? 1.0f : -1.0f;
        (axis == 0 ? normal.x : axis == 1 ? normal.y : normal.z) = sign;
        // Opposite faces list their corners in the same order; AddPolygon turns whichever one
        // disagrees with its normal.
        mesh.AddQuad(corners, normal, bitmap, uv);
    }
    return mesh.Finish({textureName});
}

}  // namespace kov::levelkit
