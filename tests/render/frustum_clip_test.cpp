// Frustum clipping: polygons against each plane (input -> output vertices), the bound of nine vertices
// for a quad, the point codes of both sets, the sphere test and the refusal of polygons the buffers
// cannot take.
#include "render/frustum_clip.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "world/display_block.h"
#include "world/engine_shape.h"

namespace kov::render {
namespace {

using shell::Vector3;

// The defaults let a row leave out u and r where they play no part; they then count as zero in the
// comparison too.
ClipVertex At(int32_t x, int32_t y, int32_t z, int32_t u = 0, uint8_t r = 0) {
    ClipVertex v;
    v.X = x;
    v.Y = y;
    v.Z = z;
    v.U = u;
    v.R = r;
    return v;
}

enum class Kind { Untextured, Textured, Effect };

// Loads the polygon and runs one clipping chain on it with whichever plane set is selected at the
// time. The count comes back here, while the vertices are read afterwards through ClippedPolygon.
// A refused polygon gives 0, the same as one clipped away.
int32_t Clip(Kind kind, const std::vector<ClipVertex>& polygon) {
    if (!SetClipPolygon(polygon)) return 0;
    switch (kind) {
        case Kind::Untextured:
            return ClipUntexturedPolygon();
        case Kind::Textured:
            return ClipTexturedPolygon();
        case Kind::Effect:
            return ClipEffectPolygon();
    }
    return 0;
}

// Polygons are compared as text, so a failure prints both whole. Only x, y, z, u and r take part:
// a difference in another field goes unnoticed. R is widened to int because a uint8_t would print
// as a character.
std::string Show(std::span<const ClipVertex> vs) {
    std::ostringstream out;
    for (const ClipVertex& v : vs)
        out << "(" << v.X << "," << v.Y << "," << v.Z << " u" << v.U << " r" << int{v.R} << ")";
    return out.str();
}

// The selected plane set and the loaded polygon are held outside the fixture, so clipping is reset
// on both sides of a test; tests that select no set depend on this.
class FrustumClipTest : public ::testing::Test {
protected:
    void SetUp() override { ResetFrustumClipping(); }
    void TearDown() override { ResetFrustumClipping(); }
};

// The order of the vertices in out matters, including which comes first, since the whole list is
// compared.
struct ClipRow {
    const char* name;
    bool wide;
    Kind kind;
    std::vector<ClipVertex> in;
    std::vector<ClipVertex> out;  // empty: nothing to draw
};

TEST_F(FrustumClipTest, PolygonsAreCutAtEachPlane) {
    // A corner outside a plane gives way to two new ones, in its place in the walk. In the near
    // row the edge from (0,0,0) to (8,0,8) meets z = 4 halfway, at (4,0,4), and the closing edge
    // gives (-4,0,4). In the textured right row the edge from x = 0 to x = 40 at z = 10 is cut a
    // quarter of the way along, so u is 0x10000 and r is 200 / 4 = 50.
    const ClipRow rows[] = {
        {"inside stays as it is",
         false,
         Kind::Untextured,
         {At(0, 0, 100), At(10, 0, 100), At(0, 10, 100)},
         {At(0, 0, 100), At(10, 0, 100), At(0, 10, 100)}},
        {"near: the eye's corner is cut at z = 4",
         false,
         Kind::Untextured,
         {At(0, 0, 0), At(8, 0, 8), At(-8, 0, 8)},
         {At(4, 0, 4), At(8, 0, 8), At(-8, 0, 8), At(-4, 0, 4)}},
        {"a vertex at z = 4 is inside the near plane",
         false,
         Kind::Untextured,
         {At(0, 0, 4), At(4, 0, 8), At(-4, 0, 8)},
         {At(0, 0, 4), At(4, 0, 8), At(-4, 0, 8)}},
        {"left: depth := -x on the plane",
         false,
         Kind::Untextured,
         {At(-30, 0, 10), At(30, 0, 30), At(-10, 0, 30)},
         {At(-15, 0, 15), At(30, 0, 30), At(-10, 0, 30), At(-20, 0, 20)}},
        {"right: texture and colour follow the cut",
         false,
         Kind::Textured,
         {At(0, 0, 10), At(40, 0, 10, 0x40000, 200), At(0, 0, 30)},
         {At(0, 0, 10), At(10, 0, 10, 0x10000, 50), At(20, 0, 20, 0x20000, 100), At(0, 0, 30)}},
        {"right: an untextured cut leaves u alone",
         false,
         Kind::Untextured,
         {At(0, 0, 10), At(40, 0, 10, 0x40000, 200), At(0, 0, 30)},
         {At(0, 0, 10), At(10, 0, 10, 0, 50), At(20, 0, 20, 0, 100), At(0, 0, 30)}},
        {"top: y := -z",
         false,
         Kind::Effect,
         {At(0, -40, 10), At(0, 0, 10), At(0, 0, 30)},
         {At(0, -10, 10), At(0, 0, 10), At(0, 0, 30), At(0, -20, 20)}},
        {"bottom: y := z",
         false,
         Kind::Untextured,
         {At(0, 40, 10), At(0, 0, 10), At(0, 0, 30)},
         {At(0, 10, 10), At(0, 0, 10), At(0, 0, 30), At(0, 20, 20)}},
        {"left, normal set",
         false,
         Kind::Untextured,
         {At(-40, 0, 10), At(0, 0, 10), At(0, 0, 30)},
         {At(-10, 0, 10), At(0, 0, 10), At(0, 0, 30), At(-20, 0, 20)}},
        {"left, wide set: depth := -x / 2",
         true,
         Kind::Untextured,
         {At(-40, 0, 10), At(0, 0, 10), At(0, 0, 30)},
         {At(-20, 0, 10), At(0, 0, 10), At(0, 0, 30), At(-30, 0, 15)}},
        {"wide top: y := -2z",
         true,
         Kind::Textured,
         {At(0, -40, 10), At(0, 0, 10), At(0, 0, 30)},
         {At(0, -20, 10), At(0, 0, 10), At(0, 0, 30), At(0, -30, 15)}},
        {"wholly behind the eye", false, Kind::Untextured, {At(0, 0, -10), At(5, 0, -10), At(0, 5, -20)}, {}},
        {"wholly right of the view",
         false,
         Kind::Textured,
         {At(50, 0, 10), At(60, 0, 10), At(50, 5, 20)},
         {}},
    };
    for (const ClipRow& r : rows) {
        // The set has to be chosen before the clip. It moves the cut: the same triangle is cut at
        // x = -10 for z = 10 by the normal set and at x = -20 by the wide one.
        SelectFrustumClippers(r.wide ? 1 : 0);
        const int32_t count = Clip(r.kind, r.in);
        EXPECT_EQ(count, static_cast<int32_t>(r.out.size())) << r.name << ": " << Show(ClippedPolygon());
        EXPECT_EQ(Show(ClippedPolygon()), Show(r.out)) << r.name;
    }
}

// A quad that every one of the five planes cuts: each adds one vertex.
TEST_F(FrustumClipTest, AQuadCutByEveryPlaneHasNineVertices) {
    const std::vector<ClipVertex> quad = {At(72, -38, 104), At(30, 43, -19), At(-37, -43, 31),
                                          At(-9, -70, 82)};
    for (Kind kind : {Kind::Untextured, Kind::Textured, Kind::Effect}) {
        // The count must be exactly the bound, not just within it: four corners and one more for
        // each of five planes. A smaller result would mean that the quad no longer tests the worst
        // case.
        ASSERT_EQ(Clip(kind, quad), kMaxClippedQuadVertices) << Show(ClippedPolygon());
        // Every vertex is on or inside every plane, give or take the rounding of the cuts.
        for (const ClipVertex& v : ClippedPolygon()) {
            EXPECT_GE(v.Z, kClipNearZ) << Show(ClippedPolygon());
            // These are the normal set's side planes, |x| = z and |y| = z; the wide set would need
            // 2z here.
            EXPECT_LE(std::abs(v.X), v.Z + 1) << Show(ClippedPolygon());
            EXPECT_LE(std::abs(v.Y), v.Z + 1) << Show(ClippedPolygon());
        }
    }
}

TEST_F(FrustumClipTest, TwoPolygonsSharingAnEdgeAreCutAtTheSamePoint) {
    // Two triangles share the edge from p to q, which the near plane cuts (and, for many, a side plane);
    // each walks it the other way. Their new corners on that edge must be the same points, or a crack
    // shows between them. Edges of many slopes and lengths, from a fixed sequence.
    uint32_t seed = 12345;
    // Returns a value from low up to but not including high, so high must be the greater. The low
    // eight bits of the state are dropped because in a generator of this type they repeat after
    // short periods.
    const auto next = [&seed](int32_t low, int32_t high) {
        seed = seed * 1103515245u + 12345u;
        return low + static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(high - low));
    };
    int compared = 0;
    for (int edge = 0; edge < 200; ++edge) {
        // p always lies behind the eye and q at a depth of 1000 or more, so every shared edge
        // crosses the near plane.
        const ClipVertex p = At(next(-300, 300), next(-300, 300), next(-9000, -5000), next(0, 4000), static_cast<uint8_t>(next(0, 255)));
        const int32_t z = next(1000, 9000);
        // Keeping x and y within half the depth puts q inside every plane, so q itself survives
        // the clip in both triangles.
        const ClipVertex q = At(next(-z / 2, z / 2), next(-z / 2, z / 2), z, next(0, 4000), static_cast<uint8_t>(next(0, 255)));
        // Both third corners are inside the view as well, since 6000 is less than 8000. That
        // leaves p as the one corner cut off.
        const ClipVertex left = At(-6000, 0, 8000), right = At(6000, 0, 8000);
        const std::vector<ClipVertex> triangles[2] = {{p, q, right}, {q, p, left}};
        for (Kind kind : {Kind::Untextured, Kind::Textured}) {
            // The corners of each result on the line p..q (in x and z): q and the cuts of the shared edge.
            std::vector<std::string> onEdge[2];
            for (size_t t = 0; t < 2; ++t) {
                Clip(kind, triangles[t]);
                for (const ClipVertex& v : ClippedPolygon()) {
                    // The cross product is the distance from the line times the edge's length, so
                    // the limit grows with the length. With 3500 in x and 12000 in z the edge is
                    // 12500 long, and a corner two units off gives 25000, which still counts.
                    const int64_t cross = (int64_t{q.X} - p.X) * (int64_t{v.Z} - p.Z) - (int64_t{q.Z} - p.Z) * (int64_t{v.X} - p.X);
                    // Within two units of the line.
                    const int64_t slack = 2 * static_cast<int64_t>(std::hypot(double(q.X - p.X), double(q.Z - p.Z)));
                    if (std::llabs(cross) <= slack) onEdge[t].push_back(Show(std::span<const ClipVertex>(&v, 1)));
                }
                // The two triangles walk the edge in opposite directions and so list its corners
                // in opposite orders. Sorting leaves only real differences, and those include y, u
                // and r as well as the position in x and z.
                std::sort(onEdge[t].begin(), onEdge[t].end());
            }
            // An edge is skipped only when neither triangle kept a corner on it. A corner found on
            // one side alone is still compared, and fails.
            if (onEdge[0].empty() && onEdge[1].empty()) continue;
            ++compared;
            EXPECT_EQ(onEdge[0], onEdge[1]) << edge;
        }
    }
    // Without this the test could pass by skipping everything. The 200 edges and two kinds give at
    // most 400 comparisons.
    EXPECT_GT(compared, 100);
}

TEST_F(FrustumClipTest, PolygonsTheBuffersCannotTakeAreRefused) {
    // Two vertices enclose no area. The refusal must also leave the count at 0, so that no polygon
    // remains for a chain to clip.
    EXPECT_FALSE(SetClipPolygon(std::vector<ClipVertex>(2, At(0, 0, 10))));
    EXPECT_EQ(ClipVertexCount(), 0);
    EXPECT_FALSE(SetClipPolygon(std::vector<ClipVertex>(kMaxClipInputVertices + 1, At(0, 0, 10))));
    // A count set by hand past the input buffer is refused by the chain, not read past it.
    SetClipVertexCount(kClipBufferCapacity + 100);
    EXPECT_EQ(ClipUntexturedPolygon(), 0);
    EXPECT_TRUE(ClippedPolygon().empty());
    // The largest accepted polygon, cut by every plane, still fits.
    std::vector<ClipVertex> big;
    // The points run round a circle of radius 300 in x and y, with depths from -50 to 350. Depth
    // is a linear function of x and y here, so the polygon is flat but for the rounding to whole
    // units, and part of it is behind the near plane.
    for (int i = 0; i < kMaxClipInputVertices; ++i) {
        const double a = i * 6.283185307179586 / kMaxClipInputVertices;
        big.push_back(At(static_cast<int32_t>(300 * std::cos(a)), static_cast<int32_t>(300 * std::sin(a)),
                         static_cast<int32_t>(150 + 200 * std::cos(a + 1.0))));
    }
    const int32_t n = Clip(Kind::Textured, big);
    EXPECT_GE(n, 3);
    EXPECT_LE(n, kClipBufferCapacity);
}

TEST_F(FrustumClipTest, PointCodesOfBothSets) {
    struct Row {
        bool wide;
        Vector3 p;
        uint8_t flags;
    };
    // A set bit means inside that plane, and a point on the plane is inside. The wide set's limit
    // is twice the depth: at z = 10, x = 15 is within 20, but y = -21 is not. A point behind the
    // eye fails all five tests, as even x = 0 is greater than z = -5.
    const Row rows[] = {
        {false, {0, 0, 4}, kInsideAll},
        {false, {0, 0, 3}, kInsideAll & ~kInsideNear},
        {false, {10, 0, 10}, kInsideAll},  // on the right plane: inside
        {false, {15, 0, 10}, kInsideAll & ~kInsideRight},
        {true, {15, 0, 10}, kInsideAll},  // x = 1.5 z
        {false, {-11, 0, 10}, kInsideAll & ~kInsideLeft},
        {false, {0, 11, 10}, kInsideAll & ~kInsideBottom},
        {false, {0, -11, 10}, kInsideAll & ~kInsideTop},
        {true, {0, -21, 10}, kInsideAll & ~kInsideTop},
        {false, {0, 0, -5}, 0},
    };
    for (const Row& r : rows) {
        SelectFrustumClippers(r.wide ? 1 : 0);
        EXPECT_EQ(PointInsideFlags(r.p), r.flags)
            << r.p.x << "," << r.p.y << "," << r.p.z << " wide " << r.wide;
    }
    SelectFrustumClippers(7);
    EXPECT_FALSE(WideFrustumSelected()) << "only 1 selects the wide set";

    // These codes rely on the normal set, which the call with 7 has just selected.
    const Vector3 points[] = {{0, 0, 10}, {100, 0, 10}, {0, 0, 1}};
    uint8_t flags[3] = {};
    ComputeShapePointFlags(points, flags);
    EXPECT_EQ(flags[0], kInsideAll);
    EXPECT_EQ(flags[1], kInsideAll & ~kInsideRight);
    EXPECT_EQ(flags[2], kInsideAll & ~kInsideNear);
    // One point is outside the right plane and another outside the near plane, but no plane has
    // all three outside, so the shape can be neither rejected nor accepted whole.
    EXPECT_EQ(CombinePointFlags(flags), kClipNeeded);
    const uint8_t inside[] = {kInsideAll, kInsideAll};
    EXPECT_EQ(CombinePointFlags(inside), kClipInside);
    // Rejection needs every point to be outside the same plane, here the right one.
    const uint8_t beyondRight[] = {kInsideAll & ~kInsideRight, kInsideAll & ~kInsideRight};
    EXPECT_EQ(CombinePointFlags(beyondRight), kClipReject);

    // A triangle behind the eye is rejected by its codes before any clipping.
    SetClipPolygon(std::vector<ClipVertex>{At(0, 0, -10), At(5, 0, -10), At(0, 5, -20)});
    EXPECT_EQ(ClassifyTrianglePoints(), kClipReject);
    // Only the fourth corner is outside, with x = -50 at depth 20, so the result shows that the
    // quad test looks at all four.
    SetClipPolygon(std::vector<ClipVertex>{At(0, 0, 10), At(5, 0, 10), At(0, 5, 20), At(-50, 0, 20)});
    EXPECT_EQ(ClassifyQuadPoints(), kClipNeeded);
    EXPECT_EQ(ClassifyQuad(nullptr), kClipReject) << "a decal whose module the camera does not see";
}

TEST_F(FrustumClipTest, SpheresNearTheFrustum) {
    struct Row {
        bool wide;
        Vector3 centre;
        int32_t radius;
        int32_t visible;
    };
    // A sphere stays visible until its centre is more than a radius beyond a plane. The slanted
    // planes scale the radius by the length of their normal: sqrt 2 for the normal set, so 141
    // passes and 142 fails against 141.4, and sqrt 5 for the wide set, where x - 2z = 223 passes
    // and 224 fails against 223.6.
    const Row rows[] = {
        {false, {0, 0, -96}, 100, 1},                                    // z + r = 4
        {false, {0, 0, -97}, 100, 0},   {false, {241, 0, 100}, 100, 1},  // x - z = 141 <= r sqrt 2
        {false, {242, 0, 100}, 100, 0}, {true, {423, 0, 100}, 100, 1},
        {true, {424, 0, 100}, 100, 0},  {false, {0, -242, 100}, 100, 0},
    };
    world::DisplayBlock block;
    world::EngineShape shape;
    for (const Row& r : rows) {
        SelectFrustumClippers(r.wide ? 1 : 0);
        shape.Radius = r.radius;
        // The block only points at the shape, so the shape is declared outside the loop and
        // outlives each use.
        block.ObShapeHeader = &shape;
        block.ObViewPosition = r.centre;
        EXPECT_EQ(ObjectInFrustum(&block), r.visible) << r.centre.x << "," << r.centre.y << "," << r.centre.z;
    }
    EXPECT_EQ(ObjectInFrustum(nullptr), 0);
}

}  // namespace
}  // namespace kov::render
