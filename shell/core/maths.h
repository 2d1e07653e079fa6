// The shared maths layer: 16.16 fixed point, angles of 4096 units a turn, vectors, matrices, Euler
// angles and quaternions.
//
// Per-frame maths is integer: trigonometry is table lookup and every product goes through MultiplyFixed.
// Floating point (single precision) appears only where a length must be exact, and is always rounded
// back to integers. Table lookups do not mask their argument: callers pass angles already in 0..4095.
#pragma once

#include <cstdint>
#include <limits>
#include <span>

#include "shell/core/trig_tables.h"

namespace kov::shell {

inline constexpr int32_t kFixedOne = 65536;
inline constexpr int32_t kAngleMask = 4095;

// World units or 16.16, by use.
struct Vector3 {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    friend bool operator==(const Vector3&, const Vector3&) = default;
};

// Row by row, 16.16. A vector is a row vector: it is rotated as v' = v * M.
// A pair of 16.16 values (screen positions, HUD shape corners).
struct Vector2D {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const Vector2D&, const Vector2D&) = default;
};

struct Matrix3 {
    int32_t m11 = 0, m12 = 0, m13 = 0;
    int32_t m21 = 0, m22 = 0, m23 = 0;
    int32_t m31 = 0, m32 = 0, m33 = 0;
    friend bool operator==(const Matrix3&, const Matrix3&) = default;
};

// Angles about x, y and z, 4096 units a turn.
struct EulerAngles {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    friend bool operator==(const EulerAngles&, const EulerAngles&) = default;
};

// 16.16 components in the order w, x, y, z.
struct Quaternion {
    int32_t w = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    friend bool operator==(const Quaternion&, const Quaternion&) = default;
};

struct FloatVector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// A signed 64-bit value as two 32-bit words, the way the 64-bit helpers pass it.
struct Int64Words {
    uint32_t low = 0;
    int32_t high = 0;

    int64_t Value() const {
        return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | low);
    }
    static Int64Words From(int64_t v) {
        return {static_cast<uint32_t>(v), static_cast<int32_t>(static_cast<uint64_t>(v) >> 32)};
    }
};

// ---- Fixed point and 64-bit helpers -------------------------------------------------------------------

// (a * b) >> 16 of the 64-bit product, low 32 bits kept: rounds towards minus infinity.
inline int32_t MultiplyFixed(int32_t a, int32_t b) {
    return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 16);
}

namespace detail {
// Quotient truncated towards zero and held to the 32-bit range; a zero divisor gives the limit of the
// dividend's sign, so bad data never stops the program.
inline int32_t DivideSaturated(int64_t n, int64_t d) {
    if (d == 0) {
        return n < 0 ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    }
    if (n == std::numeric_limits<int64_t>::min() && d == -1) return std::numeric_limits<int32_t>::max();
    const int64_t q = n / d;
    if (q > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (q < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(q);
}
}  // namespace detail

// (a * 65536) / b in 64 bits, truncated towards zero. Callers pass a nonzero b and a quotient that fits;
// outside that the result saturates.
inline int32_t DivideFixed(int32_t a, int32_t b) {
    return detail::DivideSaturated(static_cast<int64_t>(a) * 65536, b);
}

// (a*b + c*d) / e with exact products and sum, truncated towards zero.
int32_t MultiplyAddDivide(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);

// out = a * b, the exact 64-bit product.
void Multiply32To64(int32_t a, int32_t b, Int64Words& out);
// acc += x (wrapping).
void Add64(Int64Words& acc, const Int64Words& x);
// x / d truncated towards zero; as DivideFixed outside the 32-bit range.
int32_t Divide64By32(const Int64Words& x, int32_t d);
// -1, 0 or 1 by the sign of a - b.
int Compare64(const Int64Words& a, const Int64Words& b);

// Square root of a non-negative integer, in floating point, rounded to nearest (ties to even).
// A negative x gives 0.
int32_t SquareRoot32(int32_t x);

// ---- Tables ---------------------------------------------------------------------------------------------

// Fills the 1/sin table; called once during start-up, before the first frame.
void BuildOneOverSinTable();
// 16.16 reciprocal of each sine, 42949672 where the sine is zero; read-only.
std::span<const int32_t, kAngleTableSize> OneOverSinTable();
int32_t GetOneOverSin(int32_t angle);

// The argument is clamped to -65535..65535 and looked up at argument >> 5; the angle is 0..4095.
inline int32_t ArcCos(int32_t c) {
    if (c > 65535) c = 65535;
    if (c < -65535) c = -65535;
    return ArcCosTable[(c >> 5) + kArcTableOffset] & kAngleMask;
}
inline int32_t ArcSin(int32_t s) {
    if (s > 65535) s = 65535;
    if (s < -65535) s = -65535;
    return ArcSinTable[(s >> 5) + kArcTableOffset] & kAngleMask;
}

// Angle 0..4095 of the direction (x, y); y comes first.
int32_t ArcTan(int32_t y, int32_t x);

// ---- Vectors --------------------------------------------------------------------------------------------
// Sums wrap in 32 bits; they never overflow into undefined behaviour.

namespace detail {
inline int32_t Wrap(int64_t v) {
    return static_cast<int32_t>(v);
}
}  // namespace detail

inline int32_t DotProduct(const Vector3& a, const Vector3& b) {
    return detail::Wrap(static_cast<int64_t>(MultiplyFixed(a.x, b.x)) + MultiplyFixed(a.y, b.y) +
                        MultiplyFixed(a.z, b.z));
}
inline int32_t VectorDotProduct(const Vector3& a, const Vector3& b) {
    return DotProduct(a, b);
}

void CrossProduct(const Vector3& a, const Vector3& b, Vector3& out);
int32_t CrossProductMagnitude(const Vector3& a, const Vector3& b);

// Length in single precision, rounded to the nearest integer.
int32_t Magnitude(const Vector3& v);
int32_t VectorDistance(const Vector3& a, const Vector3& b);

// Scales v to length 65536. A zero vector stays zero.
void Normalise(Vector3& v);
// Rotates in place by a 4096-unit angle: x' = x cos - y sin, y' = y cos + x sin.
void RotateVector2D(Vector2D& vector, int32_t angle);
// A matrix whose third row is the unit direction.
void MakeOrientationFromDirection(const Vector3& direction, Matrix3& out);
// Scales v to length 1. A zero vector stays zero.
void NormaliseFloatVector(FloatVector3& v);
// 16.16 unit normal of the plane through three points, (p1 - p0) x (p2 - p0) normalised; zero when the
// points are collinear.
void MakeNormal(const Vector3& p0, const Vector3& p1, const Vector3& p2, Vector3& out);

// Cheap length estimates, good only for comparing distances.
int32_t ApproximateMagnitude(const Vector3& v);
int32_t ApproximateDistance2d(const Vector3& a, const Vector3& b);
int32_t ApproximateDistance3d(const Vector3& a, const Vector3& b);

inline void CopyVector(const Vector3& src, Vector3& dst) {
    dst = src;
}
// out = a - b.
inline void MakeVectorDifference(const Vector3& a, const Vector3& b, Vector3& out) {
    out = {detail::Wrap(static_cast<int64_t>(a.x) - b.x), detail::Wrap(static_cast<int64_t>(a.y) - b.y),
           detail::Wrap(static_cast<int64_t>(a.z) - b.z)};
}
// b += a.
inline void AddVector(const Vector3& a, Vector3& b) {
    b = {detail::Wrap(static_cast<int64_t>(b.x) + a.x), detail::Wrap(static_cast<int64_t>(b.y) + a.y),
         detail::Wrap(static_cast<int64_t>(b.z) + a.z)};
}
// b -= a.
inline void SubtractVector(const Vector3& a, Vector3& b) {
    MakeVectorDifference(b, a, b);
}

// ---- Matrices and rotations ---------------------------------------------------------------------------

// v := v * m.
inline void RotateVector(Vector3& v, const Matrix3& m) {
    const int32_t x = v.x, y = v.y, z = v.z;
    v.x = detail::Wrap(static_cast<int64_t>(MultiplyFixed(m.m11, x)) + MultiplyFixed(m.m21, y) +
                       MultiplyFixed(m.m31, z));
    v.y = detail::Wrap(static_cast<int64_t>(MultiplyFixed(m.m12, x)) + MultiplyFixed(m.m22, y) +
                       MultiplyFixed(m.m32, z));
    v.z = detail::Wrap(static_cast<int64_t>(MultiplyFixed(m.m13, x)) + MultiplyFixed(m.m23, y) +
                       MultiplyFixed(m.m33, z));
}
// dst = src * m; src may be dst.
inline void RotateAndCopyVector(const Vector3& src, Vector3& dst, const Matrix3& m) {
    Vector3 v = src;
    RotateVector(v, m);
    dst = v;
}

// out = b * a, so rotating by out is rotating by b and then by a. out may be a or b.
void MatrixMultiply(const Matrix3& a, const Matrix3& b, Matrix3& out);
void TransposeMatrix(Matrix3& m);
inline void CopyMatrix(const Matrix3& src, Matrix3& dst) {
    dst = src;
}

// out = (point - origin) rotated by the transpose of m: world to the frame whose orientation is m.
void TransformToLocalFrame(const Vector3& point, Vector3& out, const Vector3& origin, const Matrix3& m);

// The rotation matrix of Euler angles (each 0..4095).
void CreateEulerMatrix(const EulerAngles& angles, Matrix3& m);
// The angles of the transpose of a CreateEulerMatrix matrix, to within two units, x folded into the
// half-turn where cos x >= 0.
void MatrixToEuler(const Matrix3& m, EulerAngles& angles);
// Removes drift: rebuilds two rows as unit normals of the others.
void OrthonormaliseMatrix(Matrix3& m);
// A matrix whose last row is the unit direction d and whose first row lies in the x/z plane.
void MakeMatrixFromDirection(const Vector3& d, Matrix3& m);
void QuaternionToMatrix(const Quaternion& q, Matrix3& m);

// ---- Geometry --------------------------------------------------------------------------------------------

// Whether (point.x, point.y) lies inside the polygon of count vertices read every stride ints from
// vertices (x at +0, y at +1), by the parity of crossings of a ray from the point towards +y. Points on
// the boundary are decided by that rule, not symmetrically. Fewer than 3 vertices or a stride below 2: false.
bool PointInPolygon(const Vector3& point, const int32_t* vertices, int count, int stride);

}  // namespace kov::shell
