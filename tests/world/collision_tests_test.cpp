// The collision geometry: axis choice, polygon against box, swept boxes and cubes, rays.
#include <gtest/gtest.h>

#include "collision_test_support.h"
#include "shell/core/dx_log.h"
#include "world/collision_tests.h"

namespace kov::world {
namespace {

using shell::Vector3;
using test::FloorQuad;
using test::MakePolygon;
using test::SetBoxCorners;
using test::WallFacingMinusX;

// The comparison is on magnitude, and a tie goes to the later axis. So x must beat both others and
// y must beat z: (40000, -30000, 39999) gives x by one unit, while (0, 46341, 46341) gives z. The
// zero vector is a three-way tie and falls through to z.
TEST(CollisionAxesTest, DominantAxisPrefersXOnlyWhenStrictlyLargest) {
    struct Row {
        Vector3 normal;
        int32_t axis;
    } rows[] = {
        {{65536, 0, 0}, 0}, {{-65536, 0, 0}, 0}, {{0, -65536, 0}, 1}, {{0, 0, 65536}, 2},
        {{46341, 46341, 0}, 1},   // x ties with y: y
        {{46341, 0, -46341}, 2},  // x ties with z: z
        {{0, 46341, 46341}, 2},   // y ties with z: z
        {{40000, -30000, 39999}, 0}, {{0, 0, 0}, 2},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(DominantAxis(r.normal), r.axis) << r.normal.x << " " << r.normal.y << " " << r.normal.z;
    }
}

// The corner index is a bit mask from SetBoxCorners: 4, 2 and 1 pick the minimum x, y and z. A bit
// is set only for a strictly positive normal component, so (1, 1, 1) gives 4 + 2 + 1 = 7. A zero
// component leaves its bit clear and takes the maximum, which is why the floor normal gives corner
// 0.
TEST(CollisionAxesTest, TheDeepestCornerLiesFurthestAgainstTheNormal) {
    struct Row {
        Vector3 normal;
        int32_t corner;
    } rows[] = {
        {{0, -65536, 0}, 0},  // a floor: the bottom corner with the largest x and z
        {{0, 65536, 0}, 2},   {{65536, 0, 0}, 4}, {{0, 0, 65536}, 1}, {{1, 1, 1}, 7}, {{-1, -1, -1}, 0},
    };
    Vector3 corners[kBoxCornerCount];
    SetBoxCorners(corners, {0, 0, 0}, {1000, 1000, 1000});
    for (const Row& r : rows) {
        const int32_t k = DeepestCornerIndex(r.normal);
        EXPECT_EQ(k, r.corner);
        // No corner lies further against the normal.
        for (const Vector3& c : corners) {
            // An axis-aligned normal leaves four corners equally deep, so equality has to pass.
            EXPECT_GE(shell::DotProduct(c, r.normal), shell::DotProduct(corners[k], r.normal));
        }
    }
}

TEST(CollisionAxesTest, TheBoxFaceTableMatchesTheCornerOrder) {
    Vector3 corners[kBoxCornerCount];
    SetBoxCorners(corners, {0, 0, 0}, {1000, 1000, 1000});
    for (int f = 0; f < kBoxFaceCount; ++f) {
        CollisionPolygon face;
        face.VertexCount = 4;
        // The winding matters as much as the choice of corners: the same four corners listed the
        // other way round would give the opposite normal.
        for (int i = 0; i < 4; ++i) face.Vertices[i] = corners[kBoxFaceCorners[f][i]];
        Vector3 made;
        shell::MakeNormal(face.Vertices[0], face.Vertices[1], face.Vertices[2], made);
        EXPECT_EQ(made, kBoxFaceNormals[f]) << f;
        // The face lies on the side of the box its normal points to.
        const int32_t axis = DominantAxis(kBoxFaceNormals[f]);
        const int32_t expected = Component(kBoxFaceNormals[f], axis) > 0 ? 1000 : 0;
        for (const Vector3& v : face.Vertices) EXPECT_EQ(Component(v, axis), expected);
    }
}

struct BoxCutRow {
    const char* name;
    CollisionPolygon polygon;
    int32_t expected;
};

// The box bounds are inclusive: a floor at y = 1000 touches and counts, one at 1001 does not. In
// the row beside the box, the polygon's x and z ranges both cover the box, yet its near edge runs
// along x + z = 2400 and the box reaches only 1000 + 1000 = 2000, so comparing ranges would not be
// enough.
TEST(PolygonIntersectsBoxTest, Table) {
    CollisionPolygon zeroNormal =
        MakePolygon({{-100, 500, 2500}, {2500, 500, -100}, {3000, 500, 3000}});
    // Cleared afterwards because MakePolygon derives a normal from the vertices.
    zeroNormal.Normal = {};
    const BoxCutRow rows[] = {
        {"a floor through the middle, no vertex or edge inside", FloorQuad(500, -2000, -2000, 3000, 3000), 1},
        {"the same plane, the polygon beside the box", MakePolygon({{-100, 500, 2500}, {2500, 500, -100}, {3000, 500, 3000}}), 0},
        {"a vertex inside", MakePolygon({{500, 500, 500}, {5000, 500, 500}, {5000, 500, 5000}}), 1},
        {"an edge through the box", MakePolygon({{-1000, 500, 500}, {2000, 500, 500}, {2000, 500, 5000}}), 1},
        {"all vertices above the box", FloorQuad(-500, -2000, -2000, 3000, 3000), 0},
        {"all vertices below the box", FloorQuad(1001, -2000, -2000, 3000, 3000), 0},
        {"touching the bottom face counts", FloorQuad(1000, -2000, -2000, 3000, 3000), 1},
        {"a wall through the box", WallFacingMinusX(500, -2000, 3000, -2000, 3000), 1},
        {"a wall beside the box", WallFacingMinusX(1500, -2000, 3000, -2000, 3000), 0},
        {"a degenerate normal is refused", zeroNormal, 0},
    };
    Vector3 corners[kBoxCornerCount];
    SetBoxCorners(corners, {0, 0, 0}, {1000, 1000, 1000});
    for (const BoxCutRow& r : rows) EXPECT_EQ(PolygonIntersectsBox(r.polygon, corners), r.expected) << r.name;
    shell::ResetDxLog();
}

// A box 1000 a side standing on y = 0 at the origin.
DYNBLOCK BoxMover() {
    DYNBLOCK b;
    b.DynamicsType = kDynamicsBox;
    SetBoxCorners(b.BoxCorners, {0, -1000, 0}, {1000, 0, 1000});
    return b;
}

// A non-negative result is the distance travelled before contact; a negative one is a reason for
// refusal. The box and cube sweeps number their reasons differently: out of reach is -2 for the
// box and -4 for the cube.
struct SweepRow {
    const char* name;
    CollisionPolygon polygon;
    Vector3 direction;
    int32_t limit;
    int32_t expected;
};

TEST(SweptBoxHitDistanceTest, Table) {
    const Vector3 east{65536, 0, 0};
    // The box's leading face is at x = 1000, so the wall at 2000 is 1000 away, and a limit of
    // exactly 1000 refuses it. For the triangles, take z - y across the path: the box reaches at
    // most 1000 - (-1000) = 2000. The first triangle's slanted edge lies on z - y = 2100 and
    // misses; the second's lies on 2000, and touching counts as a hit.
    const SweepRow rows[] = {
        {"a wall ahead", WallFacingMinusX(2000, -3000, 1000, -1000, 2000), east, 5000, 1000},
        {"the wall just out of reach", WallFacingMinusX(2000, -3000, 1000, -1000, 2000), east, 1000, -2},
        {"moving away", WallFacingMinusX(2000, -3000, 1000, -1000, 2000), {-65536, 0, 0}, 5000, -1},
        {"a corner already behind the plane", WallFacingMinusX(500, -3000, 1000, -1000, 2000), east, 5000, -1},
        {"the wall beside the path", WallFacingMinusX(2000, -3000, 1000, 3000, 4000), east, 5000, -3},
        {"an edge separates the box from a triangle",
         MakePolygon({{2000, -3000, -900}, {2000, -3000, 3100}, {2000, 1000, 3100}}), east, 5000, -3},
        {"a triangle edge touching the box's path still blocks",
         MakePolygon({{2000, -3000, -1000}, {2000, -3000, 3000}, {2000, 1000, 3000}}), east, 5000, 1000},
        {"a floor below, moving down", FloorQuad(500, -5000, -5000, 5000, 5000), {0, 65536, 0}, 5000, 500},
    };
    const DYNBLOCK mover = BoxMover();
    for (const SweepRow& r : rows) {
        EXPECT_EQ(SweptBoxHitDistance(mover, r.direction, r.polygon, r.limit), r.expected) << r.name;
    }
}

TEST(SweptCubeHitDistanceTest, Table) {
    struct CubeRow {
        SweepRow sweep;
        int32_t stepUpMark;  // 0 when the contact is not low on the polygon
    };
    const Vector3 east{65536, 0, 0};
    // The cube spans -500 to 500 in x and z, and y from -1000 to 0, so the wall at 2000 is 1500
    // away. Bounds are widened by the radius and tested against the centre: a wall starting at z =
    // 501 widens to 1 and misses centre 0, one starting at 500 widens to 0 and hits. The low
    // step's top is 300 above the cube's underside and its mark is 310.
    const CubeRow rows[] = {
        {{"a tall wall ahead", WallFacingMinusX(2000, -3000, 1000, -1000, 2000), east, 5000, 1500}, 0},
        {{"a low step ahead marks a step-up", WallFacingMinusX(2000, -300, 1000, -1000, 2000), east, 5000, 1500}, 310},
        {{"out of reach", WallFacingMinusX(2000, -3000, 1000, -1000, 2000), east, 1500, -4}, 0},
        {{"moving away", WallFacingMinusX(2000, -3000, 1000, -1000, 2000), {-65536, 0, 0}, 5000, -1}, 0},
        {{"the cube reaches behind the plane", WallFacingMinusX(300, -3000, 1000, -1000, 2000), east, 5000, -2}, 0},
        {{"beside the wall, beyond its widened bounds", WallFacingMinusX(2000, -3000, 1000, 501, 2000), east, 5000, -5}, 0},
        {{"beside the wall, within its widened bounds", WallFacingMinusX(2000, -3000, 1000, 500, 2000), east, 5000, 1500}, 0},
    };
    DYNBLOCK cube;
    cube.DynamicsType = kDynamicsCube;
    cube.CollisionRadius = 500;
    cube.Position = {0, -500, 0};
    for (const CubeRow& r : rows) {
        // Reset for each row so that a mark from the low step cannot carry into the next.
        int32_t mark = 0;
        EXPECT_EQ(SweptCubeHitDistance(cube, r.sweep.direction, r.sweep.polygon, r.sweep.limit, mark), r.sweep.expected)
            << r.sweep.name;
        EXPECT_EQ(mark, r.stepUpMark) << r.sweep.name;
    }
}

TEST(RayHitsPolygonTest, Table) {
    struct RayRow {
        const char* name;
        Vector3 position;
        Vector3 direction;
        int32_t limit;
        int32_t expected;
    };
    const Vector3 downEast{46341, 46341, 0};
    // At 45 degrees, 100 units of height take 100 / 0.7071 = 141.4 units of travel, returned as
    // 141. The limit is exclusive, so 141 refuses that same hit. Starting from x = 5000 the ray
    // meets the plane near x = 5100, well past the floor's edge at 1000.
    const RayRow rows[] = {
        {"down onto the floor at 45 degrees", {0, -100, 0}, downEast, 1000, 141},
        {"the hit must be nearer than the limit", {0, -100, 0}, downEast, 141, -1},
        {"a grazing ray", {0, -100, 0}, {65536, 300, 0}, 100000, -1},
        {"from behind the face", {0, 100, 0}, {0, -65536, 0}, 1000, -1},
        {"beside the polygon", {5000, -100, 0}, downEast, 1000, -1},
        {"straight down", {0, -250, 0}, {0, 65536, 0}, 1000, 250},
    };
    const CollisionPolygon floor = FloorQuad(0, -1000, -1000, 1000, 1000);
    // The rows depend on which side the floor faces, so a wrong normal stops the test here.
    ASSERT_EQ(floor.Normal, (Vector3{0, -65536, 0}));
    for (const RayRow& r : rows) {
        EXPECT_EQ(RayHitsPolygon(r.position, r.direction, floor, r.limit), r.expected) << r.name;
    }
}

}  // namespace
}  // namespace kov::world
