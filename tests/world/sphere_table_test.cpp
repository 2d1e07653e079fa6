/*
 * Checks the sphere tables by their geometry: points at distance one from the origin in 16.16
 * fixed point, joined by outward-facing triangles into a closed surface, and an octant that stays
 * in the positive corner. Each test calls the builder before it reads the table.
 */
#include "world/sphere_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace kov::world {
namespace {

using shell::Vector3;

TEST(SphereTableTest, HasDistinctUnitVerticesPolesAndOutwardTrianglesCoveringEachEdgeTwice) {
    BuildSphereDirectionTable();
    const auto v = SphereVertices();
    EXPECT_EQ(v[0], (Vector3{0, 0, 65536}));
    EXPECT_EQ(v[145], (Vector3{0, 0, -65536}));
    std::set<std::tuple<int32_t, int32_t, int32_t>> distinct;
    for (const Vector3& p : v) {
        distinct.insert({p.x, p.y, p.z});
        const double length = std::sqrt(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z);
        // One is 65536 here. The tolerance of 64, about a tenth of a percent, leaves room for
        // rounding the coordinates to integers.
        EXPECT_NEAR(length, 65536.0, 64.0);
    }
    EXPECT_EQ(distinct.size(), 146u);
    std::map<std::pair<int32_t, int32_t>, int> edges;
    std::set<int32_t> used;
    for (const auto& t : SphereTriangles()) {
        for (int k = 0; k < 3; ++k) {
            const int32_t a = t[static_cast<size_t>(k)], b = t[static_cast<size_t>((k + 1) % 3)];
            ASSERT_GE(a, 0);
            ASSERT_LT(a, kSphereVertices);
            used.insert(a);
            // The smaller index goes first, so two triangles that run along an edge in opposite
            // directions count under one key. A count of two for each edge means no holes and no
            // overlaps.
            ++edges[{std::min(a, b), std::max(a, b)}];
        }
        const Vector3& a = v[static_cast<size_t>(t[0])];
        const Vector3& b = v[static_cast<size_t>(t[1])];
        const Vector3& c = v[static_cast<size_t>(t[2])];
        const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
        const double wx = c.x - a.x, wy = c.y - a.y, wz = c.z - a.z;
        const double nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
        // The cross product gives the triangle's normal and the sum of the corners points from the
        // origin through its middle, so a positive dot product means the winding faces outward.
        // Doubles are used because such products overflow 32 bits.
        EXPECT_GT(nx * (a.x + b.x + c.x) + ny * (a.y + b.y + c.y) + nz * (a.z + b.z + c.z), 0)
            << t[0] << " " << t[1] << " " << t[2];
    }
    EXPECT_EQ(used.size(), 146u);
    for (const auto& [edge, count] : edges) EXPECT_EQ(count, 2) << edge.first << "-" << edge.second;
}

TEST(SphereTableTest, TheOctantRunsFromThePoleToTheEquator) {
    BuildSphereOctant();
    const auto o = SphereOctant();
    EXPECT_EQ(o[0], (Vector3{0, 0, 65536}));
    EXPECT_EQ(o[21], (Vector3{65536, 0, 0}));
    EXPECT_EQ(o[27], (Vector3{0, 65536, 0}));
    for (const Vector3& p : o) {
        EXPECT_GE(p.x, 0);
        EXPECT_GE(p.y, 0);
        EXPECT_GE(p.z, 0);
    }
}

}  // namespace
}  // namespace kov::world
