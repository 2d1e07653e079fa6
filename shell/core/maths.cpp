/*
 * Implements integer geometry on 16.16 values, going through float where a root is needed and back
 * through RoundToInt32. Products are shifted down one by one by MultiplyFixed and summed in 64
 * bits or wrapped, while quotients and negations are saturated. Angles come from the sine and arc
 * tables, and the matrix routines build on the vector ones: NormalThroughOrigin wraps MakeNormal
 * and supplies the perpendicular rows. The one piece of mutable shared state is the 1/sin table,
 * which reads as zeros until BuildOneOverSinTable or the testing setter fills it.
 */
#include "shell/core/maths.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "shell/core/numeric.h"
#include "shell/core/trig_tables.h"

namespace kov::shell {
namespace {

constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();

// Built by BuildOneOverSinTable; read through OneOverSinTable and GetOneOverSin.
struct MathsState {
    std::array<int32_t, kAngleTableSize> oneOverSin{};
};

MathsState& State() {
    static MathsState state;
    return state;
}

// Nearest integer, ties to even, held to the 32-bit range; NaN gives 0.
int32_t RoundToInt32(float f) {
    if (!(f == f)) return 0;
    // The limits are tested as floats because 2^31 is exactly representable and 2^31 - 1 is not.
    // Any float that passes both tests fits in 32 bits, so the cast is well defined.
    if (f >= 2147483648.0f) return kInt32Max;
    if (f <= -2147483648.0f) return kInt32Min;
    return static_cast<int32_t>(std::lrint(f));
}

float SquaredLength(float x, float y, float z) {
    return x * x + y * y + z * z;
}

// Length in single precision of a vector whose components may exceed 32 bits.
int32_t MagnitudeOf(int64_t x, int64_t y, int64_t z) {
    return RoundToInt32(
        std::sqrt(SquaredLength(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z))));
}

int32_t Abs32(int32_t v) {
    // Widened first because -2147483648 has no positive counterpart in 32 bits, and std::abs on it
    // would be undefined. Negate widens for the same reason.
    return Clamp32(std::abs(static_cast<int64_t>(v)));
}

int32_t Negate(int32_t v) {
    return Clamp32(-static_cast<int64_t>(v));
}

Vector3 Negated(const Vector3& v) {
    return {Negate(v.x), Negate(v.y), Negate(v.z)};
}

Vector3 Row(const Matrix3& m, int row) {
    switch (row) {
        case 0:
            return {m.m11, m.m12, m.m13};
        case 1:
            return {m.m21, m.m22, m.m23};
        default:
            return {m.m31, m.m32, m.m33};
    }
}

void SetRow(Matrix3& m, int row, const Vector3& v) {
    switch (row) {
        case 0:
            m.m11 = v.x, m.m12 = v.y, m.m13 = v.z;
            break;
        case 1:
            m.m21 = v.x, m.m22 = v.y, m.m23 = v.z;
            break;
        default:
            m.m31 = v.x, m.m32 = v.y, m.m33 = v.z;
            break;
    }
}

// The 16.16 unit normal of the plane through the origin, a and b: a x b normalised.
Vector3 NormalThroughOrigin(const Vector3& a, const Vector3& b) {
    Vector3 n;
    // If a and b are parallel or either is zero, the result is the zero vector.
    MakeNormal(Vector3{}, a, b, n);
    return n;
}

// The angle 0..4095 with 16.16 sine s and cosine c; the better-conditioned table decides.
int32_t AngleFromSinCos(int32_t s, int32_t c) {
    // 46341 is 65536 / sqrt(2), the cosine of 45 degrees. Above it the cosine is flat and hardly
    // changes with the angle, so the sine gives the finer answer; below it the roles swap.
    if (Abs32(c) > 46341) {
        const int32_t a = ArcSin(s);
        // A negative cosine mirrors the angle to half a turn minus a. Since -2048 and 2048 are the
        // same angle modulo 4096, a = 100 gives 1948 after the mask.
        return c < 0 ? (-2048 - a) & kAngleMask : a;
    }
    const int32_t a = ArcCos(c);
    // The arc cosine cannot tell an angle from its negative, so the sign of s chooses: a = 1000
    // becomes 3096 when s is negative.
    return s < 0 ? (-a) & kAngleMask : a;
}

int32_t Sum3(int32_t a, int32_t b, int32_t c) {
    return detail::Wrap(static_cast<int64_t>(a) + b + c);
}

int32_t Add(int32_t a, int32_t b) {
    return detail::Wrap(static_cast<int64_t>(a) + b);
}

int32_t Sub(int32_t a, int32_t b) {
    return detail::Wrap(static_cast<int64_t>(a) - b);
}

// Sign of p*q - r*s for 32-bit factors.
int CompareProducts(int32_t p, int32_t q, int32_t r, int32_t s) {
    // Each product can need 63 bits, so both are kept whole and compared rather than subtracted.
    Int64Words left, right;
    Multiply32To64(p, q, left);
    Multiply32To64(r, s, right);
    return Compare64(left, right);
}

bool Fits32(int64_t v) {
    return v >= kInt32Min && v <= kInt32Max;
}

}  // namespace

// ---- Fixed point and 64-bit helpers -------------------------------------------------------------------

int32_t MultiplyAddDivide(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) {
    // With all four factors at -2147483648 the sum is 2^63, one more than int64_t can hold, hence
    // the 128-bit sum.
    const __int128 n = static_cast<__int128>(static_cast<int64_t>(a) * b) + static_cast<int64_t>(c) * d;
    if (e == 0) return n < 0 ? kInt32Min : kInt32Max;
    return Clamp32(n / e);
}

void Multiply32To64(int32_t a, int32_t b, Int64Words& out) {
    out = Int64Words::From(static_cast<int64_t>(a) * b);
}

void Add64(Int64Words& acc, const Int64Words& x) {
    // Added as unsigned because signed overflow is undefined; the bits are those of a wrapping
    // signed sum.
    acc = Int64Words::From(
        static_cast<int64_t>(static_cast<uint64_t>(acc.Value()) + static_cast<uint64_t>(x.Value())));
}

int32_t Divide64By32(const Int64Words& x, int32_t d) {
    return detail::DivideSaturated(x.Value(), d);
}

int Compare64(const Int64Words& a, const Int64Words& b) {
    const int64_t x = a.Value(), y = b.Value();
    // Comparing instead of subtracting avoids overflow when x and y are far apart.
    return (x > y) - (x < y);
}

int32_t SquareRoot32(int32_t x) {
    if (x <= 0) return 0;
    // The double root rounded once to float is the correctly rounded single-precision root.
    return RoundToInt32(static_cast<float>(std::sqrt(static_cast<double>(x))));
}

// ---- Tables ---------------------------------------------------------------------------------------------

void BuildOneOverSinTable() {
    for (int i = 0; i < kAngleTableSize; ++i) {
        // A zero sine would divide by zero; 100 is the smallest nonzero sine's size.
        const int32_t s = SineTable[i] == 0 ? 100 : SineTable[i];
        // Computes 2^32 / s: a sine of 32768 (one half) gives 131072 (two). The sign of the sine
        // carries over.
        State().oneOverSin[i] = DivideFixed(kFixedOne, s);
    }
}

void SetOneOverSinTableForTesting(std::span<const int32_t> values) {
    // Extra values are ignored, and with too few the remaining entries keep their old contents.
    const size_t n = std::min(values.size(), State().oneOverSin.size());
    std::copy_n(values.begin(), n, State().oneOverSin.begin());
}

std::span<const int32_t, kAngleTableSize> OneOverSinTable() {
    return State().oneOverSin;
}

int32_t GetOneOverSin(int32_t angle) {
    // The mask accepts any angle, so -1024 reads entry 3072.
    return State().oneOverSin[angle & kAngleMask];
}

int32_t ArcTan(int32_t y, int32_t x) {
    // The slope is looked up for the first octant and then moved to the right quadrant. Zero
    // counts as positive in this sign test, which the x == 0 case below relies on.
    const bool same = (x >= 0) == (y >= 0);
    const int64_t ay = std::abs(static_cast<int64_t>(y));
    const int64_t ax = std::abs(static_cast<int64_t>(x));
    int32_t r;
    if (x == 0) {
        // Chosen so that the later steps land on the y axis: y >= 0 gives -1024 + 2048 = 1024, y <
        // 0 gives 1024 + 2048 = 3072. Testing x first also gives (0, 0) the result 1024 and keeps
        // it away from the divisions.
        r = -1024;
    } else if (ax == ay) {
        r = 512;
    } else if (ax > ay) {
        // 64-bit so that a large y cannot push the index past the table.
        r = ArcTanTable[(ay * 256) / ax];
    } else {
        // Past 45 degrees the ratio is inverted to keep the index within 0..255, and the angle is
        // measured back from the y axis.
        r = 1024 - ArcTanTable[(ax * 256) / ay];
    }
    // Opposite signs mean a negative slope, and a left-hand x adds half a turn. For x = -5, y = 5
    // this gives 512, then -512, then 1536.
    if (!same) r = -r;
    if (x <= 0) r += 2048;
    return r & kAngleMask;
}

// ---- Vectors --------------------------------------------------------------------------------------------

void CrossProduct(const Vector3& a, const Vector3& b, Vector3& out) {
    // Built in a local so that out may be the same vector as a or b.
    const Vector3 r{Sub(MultiplyFixed(a.y, b.z), MultiplyFixed(a.z, b.y)),
                    Sub(MultiplyFixed(a.z, b.x), MultiplyFixed(a.x, b.z)),
                    Sub(MultiplyFixed(a.x, b.y), MultiplyFixed(a.y, b.x))};
    out = r;
}

int32_t CrossProductMagnitude(const Vector3& a, const Vector3& b) {
    Vector3 c;
    CrossProduct(a, b, c);
    return Magnitude(c);
}

int32_t Magnitude(const Vector3& v) {
    return MagnitudeOf(v.x, v.y, v.z);
}

int32_t VectorDistance(const Vector3& a, const Vector3& b) {
    // Differences are taken in 64 bits because two 32-bit coordinates can lie almost 2^32 apart.
    return MagnitudeOf(static_cast<int64_t>(a.x) - b.x, static_cast<int64_t>(a.y) - b.y,
                       static_cast<int64_t>(a.z) - b.z);
}

void Normalise(Vector3& v) {
    const float x = static_cast<float>(v.x), y = static_cast<float>(v.y), z = static_cast<float>(v.z);
    const float length = std::sqrt(SquaredLength(x, y, z));
    // Only the zero vector has a zero length; it has no direction and stays zero.
    if (!(length > 0.0f)) {
        v = {};
        return;
    }
    // For (3, 0, 4) the length is 5 and s is 13107.2, giving (39322, 0, 52429). Rounding each
    // component leaves the length only approximately 65536.
    const float s = 65536.0f / length;
    v = {RoundToInt32(x * s), RoundToInt32(y * s), RoundToInt32(z * s)};
}

void RotateVector2D(Vector2D& v, int32_t angle) {
    const int32_t c = CosineTable[angle & kAngleMask];
    const int32_t s = SineTable[angle & kAngleMask];
    // Both new components need both old ones, so v is overwritten after the two are ready.
    const int32_t x = MultiplyFixed(v.x, c) - MultiplyFixed(v.y, s);
    const int32_t y = MultiplyFixed(v.y, c) + MultiplyFixed(v.x, s);
    v = {x, y};
}

void MakeOrientationFromDirection(const Vector3& z, Matrix3& out) {
    Vector3 a;
    // Picks a unit vector a perpendicular to z. An axis serves when the matching component of z is
    // zero; otherwise (z.z, 0, -z.x) does, since its dot product with z cancels.
    if (z.x == 0) {
        a = {65536, 0, 0};
    } else if (z.y != 0 && z.z != 0) {
        a = {z.z, 0, -z.x};
        Normalise(a);
    } else if (z.z == 0) {
        a = {0, 0, 65536};
    } else {
        a = {0, 65536, 0};
    }
    Vector3 y;
    // The order z x a makes the rows right-handed: a x y points along z. z is stored as passed, so
    // it must already have length 65536 for the matrix to be a rotation.
    CrossProduct(z, a, y);
    out.m11 = a.x;
    out.m12 = a.y;
    out.m13 = a.z;
    out.m21 = y.x;
    out.m22 = y.y;
    out.m23 = y.z;
    out.m31 = z.x;
    out.m32 = z.y;
    out.m33 = z.z;
}

void NormaliseFloatVector(FloatVector3& v) {
    const float length = std::sqrt(SquaredLength(v.x, v.y, v.z));
    // The negated test also catches a NaN length. Infinite lengths are cleared as well, because
    // dividing by them would not give a unit vector.
    if (!(length > 0.0f) || std::isinf(length)) {
        v = {};
        return;
    }
    v = {v.x / length, v.y / length, v.z / length};
}

void MakeNormal(const Vector3& p0, const Vector3& p1, const Vector3& p2, Vector3& out) {
    const float ax = static_cast<float>(static_cast<int64_t>(p1.x) - p0.x);
    const float ay = static_cast<float>(static_cast<int64_t>(p1.y) - p0.y);
    const float az = static_cast<float>(static_cast<int64_t>(p1.z) - p0.z);
    const float bx = static_cast<float>(static_cast<int64_t>(p2.x) - p0.x);
    const float by = static_cast<float>(static_cast<int64_t>(p2.y) - p0.y);
    const float bz = static_cast<float>(static_cast<int64_t>(p2.z) - p0.z);
    FloatVector3 n{ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
    NormaliseFloatVector(n);
    out = {RoundToInt32(n.x * 65536.0f), RoundToInt32(n.y * 65536.0f), RoundToInt32(n.z * 65536.0f)};
}

int32_t ApproximateMagnitude(const Vector3& v) {
    const int64_t x = std::abs(static_cast<int64_t>(v.x));
    const int64_t y = std::abs(static_cast<int64_t>(v.y));
    const int64_t z = std::abs(static_cast<int64_t>(v.z));
    int64_t r;
    if (x >= y && x >= z) {
        // The largest component plus a quarter of the other two: (300, 400, 0) gives 475 where the
        // true length is 500.
        r = x + ((y + z) >> 2);
    } else if (y >= z) {
        r = y + ((x + z) >> 2);
    } else {
        r = z + ((x + y) >> 2);
    }
    return detail::Wrap(r);
}

int32_t ApproximateDistance2d(const Vector3& a, const Vector3& b) {
    const int64_t dx = std::abs(static_cast<int64_t>(b.x) - a.x);
    const int64_t dy = std::abs(static_cast<int64_t>(b.y) - a.y);
    // About three times the real distance: offsets 300 and 400 give 700 + 800 = 1500 for a true
    // 500. Compare it only with other results of this function.
    return detail::Wrap(dx + dy + 2 * std::max(dx, dy));
}

int32_t ApproximateDistance3d(const Vector3& a, const Vector3& b) {
    const int64_t d = ApproximateDistance2d(a, b);
    // dz is tripled to match the scale of the 2D estimate, and the same formula then triples
    // again. An offset of 100 along one axis gives 900, so these results are not comparable with
    // the 2D ones.
    const int64_t dz = 3 * std::abs(static_cast<int64_t>(b.z) - a.z);
    return detail::Wrap(d + dz + 2 * std::max(d, dz));
}

// ---- Matrices and rotations ---------------------------------------------------------------------------

void MatrixMultiply(const Matrix3& a, const Matrix3& b, Matrix3& out) {
    // Row i of b times column j of a.
    auto e = [](int32_t b1, int32_t b2, int32_t b3, int32_t a1, int32_t a2, int32_t a3) {
        return Sum3(MultiplyFixed(b1, a1), MultiplyFixed(b2, a2), MultiplyFixed(b3, a3));
    };
    const Matrix3 r{
        e(b.m11, b.m12, b.m13, a.m11, a.m21, a.m31), e(b.m11, b.m12, b.m13, a.m12, a.m22, a.m32),
        e(b.m11, b.m12, b.m13, a.m13, a.m23, a.m33), e(b.m21, b.m22, b.m23, a.m11, a.m21, a.m31),
        e(b.m21, b.m22, b.m23, a.m12, a.m22, a.m32), e(b.m21, b.m22, b.m23, a.m13, a.m23, a.m33),
        e(b.m31, b.m32, b.m33, a.m11, a.m21, a.m31), e(b.m31, b.m32, b.m33, a.m12, a.m22, a.m32),
        e(b.m31, b.m32, b.m33, a.m13, a.m23, a.m33),
    };
    out = r;
}

void TransposeMatrix(Matrix3& m) {
    std::swap(m.m12, m.m21);
    std::swap(m.m13, m.m31);
    std::swap(m.m23, m.m32);
}

void TransformToLocalFrame(const Vector3& point, Vector3& out, const Vector3& origin, const Matrix3& m) {
    Vector3 d;
    MakeVectorDifference(point, origin, d);
    // The rows of m are dotted with the offset, which multiplies by the transpose. That undoes
    // RotateVector as long as m is orthonormal.
    out = {Sum3(MultiplyFixed(m.m11, d.x), MultiplyFixed(m.m12, d.y), MultiplyFixed(m.m13, d.z)),
           Sum3(MultiplyFixed(m.m21, d.x), MultiplyFixed(m.m22, d.y), MultiplyFixed(m.m23, d.z)),
           Sum3(MultiplyFixed(m.m31, d.x), MultiplyFixed(m.m32, d.y), MultiplyFixed(m.m33, d.z))};
}

void CreateEulerMatrix(const EulerAngles& angles, Matrix3& m) {
    // Masked so that an unreduced angle cannot read outside the tables.
    const int32_t sx = SineTable[angles.x & kAngleMask], cx = CosineTable[angles.x & kAngleMask];
    const int32_t sy = SineTable[angles.y & kAngleMask], cy = CosineTable[angles.y & kAngleMask];
    const int32_t sz = SineTable[angles.z & kAngleMask], cz = CosineTable[angles.z & kAngleMask];
    // The matrix is the product Ry * Rx * Rz, so a row vector is turned about y first, then x,
    // then z. These two products are shared by four of the entries.
    const int32_t sxsy = MultiplyFixed(sx, sy);
    const int32_t sxcy = MultiplyFixed(sx, cy);
    m.m11 = MultiplyFixed(cy, cz) + MultiplyFixed(sxsy, sz);
    m.m12 = -MultiplyFixed(cy, sz) + MultiplyFixed(sxsy, cz);
    m.m13 = MultiplyFixed(cx, sy);
    m.m21 = MultiplyFixed(cx, sz);
    m.m22 = MultiplyFixed(cx, cz);
    m.m23 = -sx;
    m.m31 = -MultiplyFixed(sy, cz) + MultiplyFixed(sxcy, sz);
    m.m32 = MultiplyFixed(sy, sz) + MultiplyFixed(sxcy, cz);
    m.m33 = MultiplyFixed(cx, cy);
}

void MatrixToEuler(const Matrix3& m, EulerAngles& angles) {
    // The layout read here is the transpose of CreateEulerMatrix, so m32 holds -sin x. Near
    // +-65536 cos x is almost zero, and the divisions used for y and z would lose their precision.
    if (m.m32 <= -65500 || m.m32 >= 65500) {
        // At a pole only y - z is defined; z is taken as 0.
        angles.x = m.m32 <= 0 ? 1024 : 3072;
        angles.z = 0;
        // With z = 0 the transposed layout has m13 = -sin y and m11 = cos y.
        angles.y = AngleFromSinCos(Negate(m.m13), m.m11);
        return;
    }
    // 14-bit fractions keep the products in range.
    const int32_t s = (-m.m32) >> 2;
    // cos x from 1 - sin^2 x in 14-bit form. For s = 8192 (one half) it is the root of 12287 *
    // 16383, which is 14188. The root is non-negative, which is what confines x to the half-turn
    // with cos x >= 0.
    int32_t c = SquareRoot32((16383 - ((s * s) >> 14)) * 16383);
    if (c == 0) c = 1;
    c = std::clamp(c, -16383, 16383);
    // m31, m33, m12 and m22 are each a sine or cosine of y or z multiplied by cos x; dividing by c
    // removes that factor, and the final * 4 returns to 16.16.
    auto divided = [c](int32_t v) { return Clamp32((static_cast<int64_t>(v >> 2) * 16383 / c) * 4); };
    angles.x = AngleFromSinCos(s * 4, c * 4);
    angles.y = AngleFromSinCos(divided(m.m31), divided(m.m33));
    angles.z = AngleFromSinCos(divided(m.m12), divided(m.m22));
}

void OrthonormaliseMatrix(Matrix3& m) {
    Vector3 r0 = Row(m, 0), r1 = Row(m, 1), r2 = Row(m, 2);
    // The dot products measure how far each pair of rows is from perpendicular, and the largest
    // decides which row is kept unchanged. Ties, including three zeros, take the last branch.
    const int32_t d01 = DotProduct(r0, r1);
    const int32_t d02 = DotProduct(r0, r2);
    const int32_t d12 = DotProduct(r1, r2);
    if (d01 > d02 && d01 > d12) {
        // Two steps: a row perpendicular to the pair, then the second row again from the kept row
        // and that new one. The first must finish before the second reads it. The negations keep
        // row 0 x row 1 = row 2 in all three branches.
        r2 = NormalThroughOrigin(r0, r1);
        r1 = Negated(NormalThroughOrigin(r0, r2));
    } else if (d02 > d01 && d02 > d12) {
        r1 = Negated(NormalThroughOrigin(r0, r2));
        r2 = NormalThroughOrigin(r0, r1);
    } else {
        r0 = NormalThroughOrigin(r1, r2);
        r2 = Negated(NormalThroughOrigin(r1, r0));
    }
    SetRow(m, 0, r0);
    SetRow(m, 1, r1);
    SetRow(m, 2, r2);
}

void MakeMatrixFromDirection(const Vector3& d, Matrix3& m) {
    // Perpendicular to d with no y part, because d.z * d.x - d.x * d.z is zero.
    Vector3 row0{d.z, 0, Negate(d.x)};
    Normalise(row0);
    // Straight up or down the horizontal row has no direction of its own: the x axis serves.
    if (row0.x == 0 && row0.z == 0) row0 = {kFixedOne, 0, 0};
    // The negated normal is d x row0, which makes the rows right-handed: d = (0, 0, 65536) yields
    // the identity matrix. d itself is not normalised here.
    const Vector3 row1 = Negated(NormalThroughOrigin(row0, d));
    SetRow(m, 0, row0);
    SetRow(m, 1, row1);
    SetRow(m, 2, d);
}

void QuaternionToMatrix(const Quaternion& q, Matrix3& m) {
    // MF(2a, b); doubling wraps like the 32-bit original rather than overflowing.
    auto p = [](int32_t a, int32_t b) {
        return MultiplyFixed(static_cast<int32_t>(static_cast<uint32_t>(a) * 2u), b);
    };
    const int32_t w = q.w, x = q.x, y = q.y, z = q.z;
    // Expects a quaternion of length 65536, as nothing here rescales it. (65536, 0, 0, 0) gives
    // the identity.
    m.m11 = Sub(Sub(kFixedOne, p(z, z)), p(y, y));
    m.m12 = Sub(p(x, y), p(z, w));
    m.m13 = Add(p(y, w), p(x, z));
    m.m21 = Add(p(z, w), p(x, y));
    m.m22 = Sub(Sub(kFixedOne, p(z, z)), p(x, x));
    m.m23 = Sub(p(y, z), p(x, w));
    m.m31 = Sub(p(x, z), p(y, w));
    m.m32 = Add(p(x, w), p(y, z));
    m.m33 = Sub(Sub(kFixedOne, p(y, y)), p(x, x));
}

// ---- Geometry --------------------------------------------------------------------------------------------

bool PointInPolygon(const Vector3& point, const int32_t* vertices, int count, int stride) {
    if (vertices == nullptr || count < 3 || stride < 2) return false;
    const int64_t px = point.x, py = point.y;
    auto vertex = [&](int i) {
        const int32_t* v = vertices + static_cast<ptrdiff_t>(i) * stride;
        return std::array<int64_t, 2>{v[0], v[1]};
    };
    int crossings = 0;
    // Starting from the last vertex makes the closing edge the first one tested, so the polygon
    // need not repeat its first point.
    std::array<int64_t, 2> prev = vertex(count - 1);
    for (int i = 0; i < count; ++i) {
        const std::array<int64_t, 2> cur = vertex(i);
        int direction = 0;
        // One end is exclusive and the other inclusive, so when the outline passes through a
        // vertex at exactly px, one of its two edges counts and not both. Vertical edges match
        // neither test.
        if (prev[0] < px && px <= cur[0]) {
            direction = 1;
        } else if (cur[0] < px && px <= prev[0]) {
            direction = -1;
        }
        if (direction != 0) {
            // With both ends above the point the ray must hit the edge; with both below it cannot.
            // Other edges need the cross product.
            if (prev[1] > py && cur[1] > py) {
                ++crossings;
            } else if (!(prev[1] < py && cur[1] < py)) {
                // Sign of dy * ex - dx * ey. Here py lies between the edge's ends, so |ex| <= |dx| and
                // |ey| <= |dy|: below 46341 the 32-bit products cannot overflow.
                const int64_t dx = cur[0] - prev[0], dy = cur[1] - prev[1];
                const int64_t ex = px - prev[0], ey = py - prev[1];
                int sign;
                if (std::abs(dx) <= 46340 && std::abs(dy) <= 46340) {
                    const int32_t left = static_cast<int32_t>(dy) * static_cast<int32_t>(ex);
                    const int32_t right = static_cast<int32_t>(dx) * static_cast<int32_t>(ey);
                    sign = (left > right) - (left < right);
                } else if (Fits32(dx) && Fits32(dy)) {
                    // Each difference fits in 32 bits but the products may not, so they are
                    // compared as exact 64-bit values.
                    sign = CompareProducts(static_cast<int32_t>(dy), static_cast<int32_t>(ex),
                                           static_cast<int32_t>(dx), static_cast<int32_t>(ey));
                } else {
                    // Ends more than 2^31 apart.
                    const __int128 left = static_cast<__int128>(dy) * ex;
                    const __int128 right = static_cast<__int128>(dx) * ey;
                    sign = (left > right) - (left < right);
                }
                // The sign flips with the edge's direction, so equality means the edge passes
                // above the point. For (0, 0) to (10, 10) and the point (4, 2), 40 > 20 gives 1
                // and counts. A point exactly on the edge gives 0 and does not.
                if (sign == direction) ++crossings;
            }
        }
        prev = cur;
    }
    // An odd number of crossings means inside, whichever way the vertices wind.
    return (crossings & 1) != 0;
}

}  // namespace kov::shell
