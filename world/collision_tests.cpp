/*
 * Decides in fixed point whether a polygon touches a box, and how far a cube, a box or a point can
 * travel before it meets one. The swept tests share a pattern: reject motion that does not
 * approach the face, divide the distance from the plane by the closing rate, compare with the
 * limit, then check that the contact lies on the polygon. The static box test instead runs from
 * cheap rejections to edge and diagonal cuts. Checks inside a polygon's outline drop the normal's
 * dominant axis, so the flattened polygon does not collapse to a line.
 */
#include "world/collision_tests.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "shell/core/dx_log.h"

namespace kov::world {
namespace {

constexpr const char* kSourceName = "collision_tests.cpp";

using shell::DotProduct;
using shell::MultiplyFixed;
using shell::Vector3;

int32_t& ComponentRef(Vector3& v, int32_t axis) {
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

Vector3 Difference(const Vector3& a, const Vector3& b) {
    Vector3 d;
    shell::MakeVectorDifference(a, b, d);
    return d;
}

// a + direction * t, per component.
Vector3 AlongDirection(const Vector3& a, const Vector3& direction, int32_t t) {
    Vector3 p = a;
    shell::AddVector(Scaled(direction, t), p);
    return p;
}

struct Extent {
    int32_t min;
    int32_t max;
};

Extent PolygonExtent(const CollisionPolygon& polygon, int32_t axis) {
    Extent e{Component(polygon.Vertices[0], axis), Component(polygon.Vertices[0], axis)};
    for (int i = 1; i < polygon.VertexCount; ++i) {
        const int32_t c = Component(polygon.Vertices[i], axis);
        e.min = std::min(e.min, c);
        e.max = std::max(e.max, c);
    }
    return e;
}

// Keeps vertex loops inside the four-entry array whatever count the polygon carries.
// PolygonIntersectsBox and SweptBoxOverlapsPolygon then turn away a count below three.
int VertexCountOf(const CollisionPolygon& polygon) {
    return std::clamp(polygon.VertexCount, 0, 4);
}

// The maximum is passed before the minimum, as in the helpers below. A point exactly on a face
// counts as inside.
bool InsideBox(const Vector3& p, const Vector3& max, const Vector3& min) {
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
}

// True proves a miss, but false proves nothing: a slanted polygon can pass a box corner without
// lying wholly beyond one face, so the later tests must decide. The comparisons are strict, so a
// polygon that just touches a face is kept.
bool OutsideOnOneSide(const CollisionPolygon& polygon, const Vector3& max, const Vector3& min) {
    const int n = VertexCountOf(polygon);
    for (int32_t axis : {0, 2, 1}) {
        bool allBelow = true;
        for (int i = 0; i < n; ++i) allBelow = allBelow && Component(polygon.Vertices[i], axis) < Component(min, axis);
        if (allBelow) return true;
    }
    for (int32_t axis : {0, 2, 1}) {
        bool allAbove = true;
        for (int i = 0; i < n; ++i) allAbove = allAbove && Component(polygon.Vertices[i], axis) > Component(max, axis);
        if (allAbove) return true;
    }
    return false;
}

// Whether an edge crosses one of the box's six planes inside the box's face.
bool EdgeCutsBox(const Vector3& start, const Vector3& end, const Vector3& max, const Vector3& min) {
    const Vector3 delta = Difference(end, start);
    for (int32_t axis : {1, 0, 2}) {
        const int32_t d = Component(delta, axis);
        // An edge parallel to this pair of planes cannot cross them, and its zero delta must not
        // reach the division.
        if (d == 0) continue;
        for (int32_t plane : {Component(min, axis), Component(max, axis)}) {
            // Where along the edge the plane lies: from 0 to 400 with the plane at 100 the
            // fraction is 0.25, which becomes t = 16384.
            const float fraction = static_cast<float>(static_cast<int64_t>(plane) - Component(start, axis)) /
                                   static_cast<float>(d);
            const float scaled = fraction * 65536.0f;
            // This loose range keeps the rounding and the cast within int32_t; the exact limits
            // are applied to the rounded value. A scaled value of -0.4 therefore rounds to 0 and
            // counts as a crossing at the edge's start.
            if (!(scaled >= -1.0f && scaled <= 65537.0f)) continue;
            const int32_t t = static_cast<int32_t>(std::lrint(scaled));
            if (t < 0 || t > 65536) continue;
            bool inside = true;
            for (int32_t other = 0; other < 3 && inside; ++other) {
                if (other == axis) continue;
                const int32_t c = Component(start, other) + MultiplyFixed(t, Component(delta, other));
                inside = c >= Component(min, other) && c <= Component(max, other);
            }
            if (inside) return true;
        }
    }
    return false;
}

// Whether the box's diagonal that runs along the normal crosses the polygon's plane inside the polygon.
bool DiagonalCutsPolygon(const CollisionPolygon& polygon, const Vector3& max, const Vector3& min) {
    Vector3 start, end;
    for (int32_t axis = 0; axis < 3; ++axis) {
        // Starting at the minimum where the normal is positive and at the maximum elsewhere gives
        // each diagonal component the normal's sign. The terms of the dot product then add up
        // instead of cancelling, and this diagonal spans the box's full depth along the normal.
        const bool backwards = Component(polygon.Normal, axis) < 1;
        ComponentRef(start, axis) = backwards ? Component(max, axis) : Component(min, axis);
        ComponentRef(end, axis) = backwards ? Component(min, axis) : Component(max, axis);
    }
    const Vector3 diagonal = Difference(end, start);
    const int32_t denominator = DotProduct(polygon.Normal, diagonal);
    // Zero means the box has no measurable depth along the normal, or the normal itself is zero.
    // The polygon is logged and treated as not cut, since there is nothing to divide by.
    if (denominator == 0) {
        const Vector3& n = polygon.Normal;
        const Vector3& v = polygon.Vertices[0];
        shell::LogDxFileLine(__LINE__, kSourceName);
        shell::LogDxFormatted("POLY NORMAL IS %d %d %d\n", n.x, n.y, n.z);
        shell::LogDxFileLine(__LINE__, kSourceName);
        shell::LogDxFormatted("POLY NO OF VERTICES %d\n", polygon.VertexCount);
        shell::LogDxFileLine(__LINE__, kSourceName);
        shell::LogDxFormatted("POLY POINT IS %d %d %d\n", v.x, v.y, v.z);
        return false;
    }
    // With a box from 0 to 100, a normal along +y and the polygon at y = 25, this is 25 / 100, so
    // t = 16384. Values outside 0 to 65536 put the plane beyond the box.
    const int32_t t = shell::DivideFixed(DotProduct(polygon.Normal, Difference(polygon.Vertices[0], start)), denominator);
    if (t < 0 || t > 65536) return false;
    return ProjectedPointInPolygon(AlongDirection(start, diagonal, t), polygon);
}

}  // namespace

int32_t DominantAxis(const Vector3& normal) {
    // Widened before taking the absolute value, because that of the smallest int32_t does not fit
    // in 32 bits.
    const int64_t x = std::abs(static_cast<int64_t>(normal.x));
    const int64_t y = std::abs(static_cast<int64_t>(normal.y));
    const int64_t z = std::abs(static_cast<int64_t>(normal.z));
    if (x > y && x > z) return 0;
    return y > z ? 1 : 2;
}

// Bits 4, 2 and 1 of a corner index select the minimum of x, y and z. A normal of (0, 65536, 0)
// gives 2, a corner at minimum y; a zero component leaves the maximum.
int32_t DeepestCornerIndex(const Vector3& normal) {
    return (normal.x > 0 ? 4 : 0) | (normal.y > 0 ? 2 : 0) | (normal.z > 0 ? 1 : 0);
}

void ProjectionAxes(int32_t dominantAxis, int32_t& first, int32_t& second) {
    // (y, z) for x, (z, x) for y, (x, y) for z: each pair followed by its dominant axis is a cyclic
    // order of (x, y, z), so the projected winding keeps the sign of the dominant component.
    first = (dominantAxis + 1) % 3;
    second = (dominantAxis + 2) % 3;
}

bool ProjectedPointInPolygon(const Vector3& point, const CollisionPolygon& polygon) {
    int32_t a, b;
    ProjectionAxes(DominantAxis(polygon.Normal), a, b);
    const int n = VertexCountOf(polygon);
    int32_t flat[8];
    for (int i = 0; i < n; ++i) {
        flat[2 * i] = Component(polygon.Vertices[i], a);
        flat[2 * i + 1] = Component(polygon.Vertices[i], b);
    }
    return shell::PointInPolygon(Vector3{Component(point, a), Component(point, b), 0}, flat, n, 2);
}

int32_t PolygonIntersectsBox(const CollisionPolygon& polygon, const Vector3 corners[kBoxCornerCount]) {
    const Vector3& max = corners[kBoxMaxCorner];
    const Vector3& min = corners[kBoxMinCorner];
    const int n = VertexCountOf(polygon);
    if (n < 3) return 0;
    // This must follow the count check, because with no vertices the helper's conditions hold
    // trivially.
    if (OutsideOnOneSide(polygon, max, min)) return 0;
    for (int i = 0; i < n; ++i) {
        if (InsideBox(polygon.Vertices[i], max, min)) return 1;
    }
    // Edges n-1 -> 0, then n-2 -> n-1, down to 0 -> 1.
    for (int e = n - 1; e >= 0; --e) {
        const Vector3& start = polygon.Vertices[e];
        const Vector3& end = polygon.Vertices[(e + 1) % n];
        if (EdgeCutsBox(start, end, max, min)) return 1;
    }
    // Reached when no vertex is inside and no edge cuts a face. The polygon can still pass right
    // through the box with its outline outside, and only the diagonal finds that.
    return DiagonalCutsPolygon(polygon, max, min) ? 1 : 0;
}

int32_t SweptCubeHitDistance(const DYNBLOCK& block, const Vector3& direction, const CollisionPolygon& polygon,
                             int32_t limit, int32_t& stepUpMark) {
    const int32_t r = block.CollisionRadius;
    const int32_t dn = DotProduct(direction, polygon.Normal);
    // Only motion against the normal can hit the front. The negation is done in 64 bits so that
    // the smallest int32_t does not overflow.
    if (-static_cast<int64_t>(dn) < 1) return -1;
    // The gap between the plane and the near side of a body reaching r along the normal. A gap of
    // exactly 0 is kept and gives a distance of 0.
    const int32_t d = DotProduct(Difference(block.Position, polygon.Vertices[0]), polygon.Normal) - r;
    if (d < 0) return -2;
    // The gap is measured along the normal, the result along the direction: a gap of 100 closed at
    // dn = -32768, half speed, takes 200 units.
    const int32_t t = shell::DivideFixed(d, -dn);
    if (t >= limit) return -4;
    Vector3 base = block.Position;
    // Shifts the centre to the point that touches the plane first, so that moving it by t lands on
    // the plane.
    RemoveAlong(base, polygon.Normal, r);
    const Vector3 contact = AlongDirection(base, direction, t);
    const int32_t dominant = DominantAxis(polygon.Normal);
    // The contact is compared with the polygon's bounds widened by r, not with its outline. The
    // dominant axis is skipped because the plane distance has already settled it.
    for (int32_t axis : {0, 2, 1}) {
        if (axis == dominant) continue;
        const Extent e = PolygonExtent(polygon, axis);
        const int64_t c = Component(contact, axis);
        if (c < static_cast<int64_t>(e.min) - r || c > static_cast<int64_t>(e.max) + r) return -5;
    }
    // Faces whose normal is mainly vertical leave the mark alone. Here y grows downwards, so
    // contact.y + r is the cube's bottom and the smallest y is the polygon's top: 1000 + 300
    // against 1000 gives a height of 300 and a mark of 310. The bounds check above keeps the
    // height at 0 or more. At 450 or more the caller's value stays, so it must be set beforehand.
    if (dominant != 1) {
        const int64_t height = static_cast<int64_t>(contact.y) + r - PolygonExtent(polygon, 1).min;
        if (height < 450) stepUpMark = static_cast<int32_t>(height + 10);
    }
    return t;
}

// A separating-axis test in two dimensions: first the two projection axes, then each polygon edge.
// The box is represented by the rectangle that bounds its moved corners. Touching counts as
// overlap.
bool SweptBoxOverlapsPolygon(const Vector3 moved[kBoxCornerCount], const CollisionPolygon& polygon) {
    const int n = VertexCountOf(polygon);
    if (n < 3) return false;
    const int32_t dominant = DominantAxis(polygon.Normal);
    int32_t a, b;
    ProjectionAxes(dominant, a, b);
    Extent box[2];
    const int32_t axes[2] = {a, b};
    for (int k = 0; k < 2; ++k) {
        box[k] = {Component(moved[0], axes[k]), Component(moved[0], axes[k])};
        for (int c = 1; c < kBoxCornerCount; ++c) {
            box[k].min = std::min(box[k].min, Component(moved[c], axes[k]));
            box[k].max = std::max(box[k].max, Component(moved[c], axes[k]));
        }
        const Extent poly = PolygonExtent(polygon, axes[k]);
        if (box[k].max < poly.min || box[k].min > poly.max) return false;
    }
    // Separating edges: with the winding the normal gives, the inside of each edge is on its left for a
    // positive dominant component and on its right for a negative one.
    const int64_t side = Component(polygon.Normal, dominant) >= 0 ? 1 : -1;
    const int64_t rect[4][2] = {
        {box[0].min, box[1].min}, {box[0].max, box[1].min}, {box[0].max, box[1].max}, {box[0].min, box[1].max}};
    for (int i = 0; i < n; ++i) {
        const Vector3& p = polygon.Vertices[i];
        const Vector3& q = polygon.Vertices[(i + 1) % n];
        const int64_t pa = Component(p, a), pb = Component(p, b);
        const int64_t ea = Component(q, a) - pa, eb = Component(q, b) - pb;
        bool allOutside = true;
        for (const auto& r : rect) {
            const int64_t cross = ea * (r[1] - pb) - eb * (r[0] - pa);
            // One rectangle corner on or inside the edge is enough to show that this edge does not
            // separate the two shapes. The multiplication by side lets one comparison serve both
            // windings.
            if (cross * side >= 0) {
                allOutside = false;
                break;
            }
        }
        if (allOutside) return false;
    }
    return true;
}

int32_t SweptBoxHitDistance(const DYNBLOCK& block, const Vector3& direction, const CollisionPolygon& polygon,
                            int32_t limit) {
    const int32_t dn = DotProduct(direction, polygon.Normal);
    if (-static_cast<int64_t>(dn) < 1) return -1;
    const int32_t planeDistance = DotProduct(polygon.Vertices[0], polygon.Normal);
    int32_t t[kBoxCornerCount];
    int32_t tmin = 0;
    for (int k = kBoxCornerCount - 1; k >= 0; --k) {
        const int32_t d = DotProduct(block.BoxCorners[k], polygon.Normal) - planeDistance;
        // A corner already behind the plane: the box reaches through it.
        if (d < 0) return -1;
        t[k] = shell::DivideFixed(d, -dn);
        // The first corner visited seeds the minimum; the corner with the smallest distance is the
        // one that stops the box.
        if (k == kBoxCornerCount - 1 || t[k] < tmin) tmin = t[k];
    }
    if (tmin >= limit) return -2;
    Vector3 moved[kBoxCornerCount];
    // Each corner travels its own distance, not tmin, so all eight land on the plane and form the
    // box's shadow along the direction.
    for (int k = 0; k < kBoxCornerCount; ++k) moved[k] = AlongDirection(block.BoxCorners[k], direction, t[k]);
    if (!SweptBoxOverlapsPolygon(moved, polygon)) return -3;
    return tmin;
}

int32_t RayHitsPolygon(const Vector3& position, const Vector3& direction, const CollisionPolygon& polygon,
                       int32_t limit) {
    const int32_t dn = DotProduct(polygon.Normal, direction);
    // In 16.16, -500 is about -0.008, so rays within roughly half a degree of the surface are
    // ignored.
    if (!(dn <= -500)) return -1;
    const int32_t d = DotProduct(polygon.Normal, Difference(polygon.Vertices[0], position));
    // Negative means that the position is in front of the plane. A point exactly on it is not a
    // hit, unlike a box corner in SweptBoxHitDistance.
    if (!(d < 0)) return -1;
    // Both values are negative here, so the distance is positive: -100 over -65536 gives 100.
    const int32_t t = shell::DivideFixed(d, dn);
    if (t >= limit) return -1;
    if (!ProjectedPointInPolygon(AlongDirection(position, direction, t), polygon)) return -1;
    return t;
}

}  // namespace kov::world
