/*
 * Builds the sphere mesh from one eighth of it: BuildSphereOctant computes the points, AddRing
 * mirrors them into full rings from pole to pole, and BuildTriangles joins neighbouring rings by
 * index alone. The texture coordinates come last because they are worked out from the finished
 * vertices. All results sit in one static set of tables that the span functions expose, so
 * BuildSphereDirectionTable has to run before the spans hold the mesh.
 */
#include "world/sphere_table.h"

#include "shell/core/trig_tables.h"

namespace kov::world {
namespace {

using shell::Vector3;

constexpr int32_t kRings = 6;
constexpr int32_t kQuarterTurn = 1024;

struct SphereTables {
    Vector3 octant[kSphereOctantPoints];
    Vector3 vertices[kSphereVertices];
    std::array<int32_t, 3> triangles[kSphereTriangles];
    int32_t u[kSphereVertices] = {};
    int32_t v[kSphereVertices] = {};
};

SphereTables& Tables() {
    static SphereTables tables;
    return tables;
}

int32_t Sin(int32_t a) {
    return shell::SineTable[a & shell::kAngleMask];
}
int32_t Cos(int32_t a) {
    return shell::CosineTable[a & shell::kAngleMask];
}

// The first octant point of ring r (ring 0 the pole).
int32_t OctantRingStart(int32_t r) {
    // Ring r holds r + 1 points, so ring 3 starts after 1 + 2 + 3 = 6.
    return r * (r + 1) / 2;
}

// The first vertex of a ring counted from the north pole (0) through the equator (6) to the south
// pole (12).
int32_t RingStart(int32_t ring) {
    // A northern ring r holds 4r vertices, which puts ring 6 at 1 + 4 * (1 + 2 + 3 + 4 + 5) = 61.
    if (ring <= kRings) return ring == 0 ? 0 : 1 + 2 * ring * (ring - 1);
    const int32_t north = 1 + 2 * kRings * (kRings - 1) + 4 * kRings;  // past the equator
    // The equator's 24 vertices end at 84, so ring 7 starts at 85. Ring 8 adds the 20 of ring 7
    // and starts at 105, and the south pole comes out at 145, the last vertex.
    int32_t index = north;
    for (int32_t r = kRings - 1; r > 2 * kRings - ring; --r) index += 4 * r;
    return index;
}

void AddRing(int32_t& n, int32_t r, bool south) {
    SphereTables& t = Tables();
    const Vector3* ring = t.octant + OctantRingStart(r);
    const int32_t zs = south ? -1 : 1;
    auto put = [&](const Vector3& p, int32_t xs, int32_t ys) { t.vertices[n++] = {xs * p.x, ys * p.y, zs * p.z}; };
    // Each of the four runs covers a quarter and leaves out its end point, which the next run
    // starts with, so the ring gets exactly 4r vertices and none twice. The second and fourth walk
    // the octant backwards to keep going round the same way.
    for (int32_t k = 0; k < r; ++k) put(ring[k], 1, 1);
    for (int32_t k = r; k > 0; --k) put(ring[k], -1, 1);
    for (int32_t k = 0; k < r; ++k) put(ring[k], -1, -1);
    for (int32_t k = r; k > 0; --k) put(ring[k], 1, -1);
}

void BuildTriangles() {
    SphereTables& t = Tables();
    int32_t n = 0;
    auto tri = [&](int32_t a, int32_t b, int32_t c) { t.triangles[n++] = {a, b, c}; };
    for (int32_t j = 0; j < kRings; ++j) {
        const int32_t u0 = RingStart(j), l0 = RingStart(j + 1);
        int32_t u = u0, l = l0;
        // Three quarters run alike, with 2j + 1 triangles each. The fourth is written out because
        // its last steps must wrap to u0 and l0 instead of running into the next ring. A band has
        // 4 * (2j + 1) triangles, a hemisphere 144.
        for (int32_t q = 0; q < 3; ++q) {
            tri(u, l, l + 1), ++l;
            for (int32_t i = 0; i < j; ++i) {
                tri(u, l, u + 1), ++u;
                tri(u, l, l + 1), ++l;
            }
        }
        for (int32_t i = 0; i < j; ++i) {
            tri(u, l, l + 1), ++l;
            if (i + 1 < j)
                tri(u, l, u + 1), ++u;
            else
                tri(u, l, u0);
        }
        tri(u0, l, l0);
    }
    for (int32_t j = kRings - 1; j >= 0; --j) {
        // South of the equator the upper ring is the larger, with 4 * (j + 1) vertices against 4 *
        // j below, so the two kinds of triangle swap roles.
        const int32_t upperRing = 2 * kRings - 1 - j;
        const int32_t u0 = RingStart(upperRing), l0 = RingStart(upperRing + 1);
        int32_t u = u0, l = l0;
        for (int32_t q = 0; q < 3; ++q) {
            tri(u, l, u + 1), ++u;
            for (int32_t i = 0; i < j; ++i) {
                tri(u, l, l + 1), ++l;
                tri(u, l, u + 1), ++u;
            }
        }
        for (int32_t i = 0; i < j; ++i) {
            tri(u, l, u + 1), ++u;
            if (i + 1 < j)
                tri(u, l, l + 1), ++l;
            else
                tri(u, l, l0);
        }
        tri(u, l0, u0);
    }
}

}  // namespace

void BuildSphereOctant() {
    SphereTables& t = Tables();
    int32_t n = 0;
    t.octant[n++] = {0, 0, shell::kFixedOne};
    for (int32_t r = 1; r < kRings; ++r) {
        // Integer division rounds down: r = 1 gives 170 of the 1024 units in a quarter turn.
        const int32_t e = kQuarterTurn * r / kRings;
        const int32_t se = Sin(e), ce = Cos(e);
        t.octant[n++] = {se, 0, ce};
        for (int32_t k = 1; k < r; ++k) {
            const int32_t a = kQuarterTurn * k / r;
            t.octant[n++] = {shell::MultiplyFixed(Cos(a), se), shell::MultiplyFixed(Sin(a), se), ce};
        }
        t.octant[n++] = {0, se, ce};
    }
    t.octant[n++] = {shell::kFixedOne, 0, 0};
    for (int32_t k = 1; k < kRings; ++k) {
        const int32_t a = kQuarterTurn * k / kRings;
        t.octant[n++] = {Cos(a), Sin(a), 0};
    }
    t.octant[n++] = {0, shell::kFixedOne, 0};
}

void BuildSphereDirectionTable() {
    BuildSphereOctant();
    SphereTables& t = Tables();
    int32_t n = 0;
    t.vertices[n++] = {0, 0, shell::kFixedOne};
    for (int32_t r = 1; r <= kRings; ++r) AddRing(n, r, false);
    for (int32_t r = kRings - 1; r >= 1; --r) AddRing(n, r, true);
    t.vertices[n++] = {0, 0, -shell::kFixedOne};
    BuildTriangles();
    for (int32_t i = 0; i < kSphereVertices; ++i) {
        t.u[i] = shell::ArcCos(t.vertices[i].y) << 14;
        t.v[i] = shell::ArcTan(t.vertices[i].z, t.vertices[i].x) << 13;
    }
}

std::span<const Vector3, kSphereVertices> SphereVertices() {
    return std::span<const Vector3, kSphereVertices>(Tables().vertices);
}
std::span<const Vector3, kSphereOctantPoints> SphereOctant() {
    return std::span<const Vector3, kSphereOctantPoints>(Tables().octant);
}
std::span<const std::array<int32_t, 3>, kSphereTriangles> SphereTriangles() {
    return std::span<const std::array<int32_t, 3>, kSphereTriangles>(Tables().triangles);
}
std::span<const int32_t, kSphereVertices> SphereVertexU() {
    return std::span<const int32_t, kSphereVertices>(Tables().u);
}
std::span<const int32_t, kSphereVertices> SphereVertexV() {
    return std::span<const int32_t, kSphereVertices>(Tables().v);
}

}  // namespace kov::world
