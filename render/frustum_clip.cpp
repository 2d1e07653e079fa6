#include "render/frustum_clip.h"

#include <algorithm>
#include <tuple>

#include "world/display_block.h"
#include "world/engine_shape.h"
#include "world/module.h"

namespace kov::render {
namespace {

enum class Plane { Near, Left, Right, Top, Bottom };
enum class Buffer { Input, Output };

// Which of the two clip sets is installed: the side clippers, the point codes and the sphere test.
struct ClipperSet {
    void (*untextured[4])();
    void (*textured[4])();
    uint8_t (*point)(const shell::Vector3&);
    int32_t (*sphere)(const shell::Vector3&, int32_t);
};

struct ClipState {
    ClipVertex input[kClipBufferCapacity] = {};
    ClipVertex output[kClipBufferCapacity] = {};
    int32_t count = 0;
    const ClipperSet* set = nullptr;
};

ClipState& State();

int32_t Saturate(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The plane's value at a vertex, positive (or zero) on the inside for the side planes; for the near
// plane 4 - z, inside when not above zero. Side width: z, or 2z in the wide set.
template <Plane P, int Width>
int64_t PlaneValue(const ClipVertex& v) {
    const int64_t w = int64_t{v.Z} * Width;
    if constexpr (P == Plane::Near) return int64_t{kClipNearZ} - v.Z;
    if constexpr (P == Plane::Left) return int64_t{v.X} + w;
    if constexpr (P == Plane::Right) return w - v.X;
    if constexpr (P == Plane::Top) return int64_t{v.Y} + w;
    if constexpr (P == Plane::Bottom) return w - v.Y;
}

template <Plane P, int Width>
bool Inside(int64_t d) {
    if constexpr (P == Plane::Near) return d <= 0;
    return d >= 0;
}

// f0 + t (f1 - f0) with t in 16.16, the product rounded towards minus infinity.
int32_t Lerp(int32_t f0, int32_t f1, int64_t t) {
    return Saturate(f0 + ((t * (int64_t{f1} - f0)) >> 16));
}

uint8_t LerpByte(uint8_t f0, uint8_t f1, int64_t t) {
    return static_cast<uint8_t>(Lerp(f0, f1, t));
}

// The crossing of an edge, put exactly on the plane. Worked out from the same end whichever way the
// edge is walked: two polygons sharing an edge walk it in opposite directions, and a crossing rounded
// from each end would put their new corners apart, leaving a crack between them.
template <Plane P, int Width, bool Textured>
ClipVertex Crossing(const ClipVertex& from, const ClipVertex& to, int64_t d0From, int64_t d1To) {
    const bool swap = std::tie(to.X, to.Y, to.Z) < std::tie(from.X, from.Y, from.Z);
    const ClipVertex& a = swap ? to : from;
    const ClipVertex& b = swap ? from : to;
    const int64_t d0 = swap ? d1To : d0From;
    const int64_t d1 = swap ? d0From : d1To;
    // d0 and d1 have opposite signs (or one is 0 and the edge still crosses), so t lies in 0..1.
    const int64_t t = (d0 << 16) / (d0 - d1);
    ClipVertex c;
    c.X = Lerp(a.X, b.X, t);
    c.Y = Lerp(a.Y, b.Y, t);
    c.Z = Lerp(a.Z, b.Z, t);
    if constexpr (Textured) {
        c.U = Lerp(a.U, b.U, t);
        c.V = Lerp(a.V, b.V, t);
    }
    c.R = LerpByte(a.R, b.R, t);
    c.G = LerpByte(a.G, b.G, t);
    c.B = LerpByte(a.B, b.B, t);
    c.A = LerpByte(a.A, b.A, t);
    c.SpecR = LerpByte(a.SpecR, b.SpecR, t);
    c.SpecG = LerpByte(a.SpecG, b.SpecG, t);
    c.SpecB = LerpByte(a.SpecB, b.SpecB, t);
    if constexpr (P == Plane::Near) c.Z = kClipNearZ;
    if constexpr (P == Plane::Left) c.Z = Width == 1 ? Saturate(-int64_t{c.X}) : Saturate(-int64_t{c.X} / 2);
    if constexpr (P == Plane::Right) c.Z = Width == 1 ? c.X : c.X / 2;
    if constexpr (P == Plane::Top) c.Y = Saturate(-int64_t{c.Z} * Width);
    if constexpr (P == Plane::Bottom) c.Y = Saturate(int64_t{c.Z} * Width);
    return c;
}

// One Sutherland-Hodgman pass from one buffer into the other. Every plane adds at most one vertex, and
// the chain accepts at most kMaxClipInputVertices, so the destination has room for every vertex.
template <Plane P, int Width, bool Textured, Buffer From>
void ClipAtPlane() {
    ClipState& s = State();
    const ClipVertex* src = From == Buffer::Input ? s.input : s.output;
    ClipVertex* dst = From == Buffer::Input ? s.output : s.input;
    const int32_t n = std::clamp(s.count, 0, kClipBufferCapacity);
    int32_t out = 0;
    for (int32_t i = 0; i < n; ++i) {
        const ClipVertex& a = src[i];
        const ClipVertex& b = src[i + 1 == n ? 0 : i + 1];
        const int64_t d0 = PlaneValue<P, Width>(a);
        const int64_t d1 = PlaneValue<P, Width>(b);
        const bool in0 = Inside<P, Width>(d0);
        if (in0 && out < kClipBufferCapacity) dst[out++] = a;
        if (in0 != Inside<P, Width>(d1) && out < kClipBufferCapacity)
            dst[out++] = Crossing<P, Width, Textured>(a, b, d0, d1);
    }
    s.count = out;
}

template <int Width>
uint8_t PointFlags(const shell::Vector3& v) {
    const int64_t w = int64_t{v.z} * Width;
    uint8_t flags = 0;
    if (v.z > kClipNearZ - 1) flags |= kInsideNear;
    if (v.x <= w) flags |= kInsideRight;
    if (-int64_t{v.x} <= w) flags |= kInsideLeft;
    if (v.y <= w) flags |= kInsideBottom;
    if (-int64_t{v.y} <= w) flags |= kInsideTop;
    return flags;
}

// r times the square root of 2 (normal set) or of 5 (wide set), 16.16.
template <int Width>
int32_t SphereInFrustum(const shell::Vector3& v, int32_t r) {
    if (int64_t{v.z} + r < kClipNearZ) return 0;
    const int64_t b = shell::MultiplyFixed(Width == 1 ? 92682 : 146543, r);
    const int64_t z = int64_t{v.z} * Width;
    if (v.x - z > b || -int64_t{v.x} - z > b || v.y - z > b || -int64_t{v.y} - z > b) return 0;
    return 1;
}

template <int Width>
constexpr ClipperSet MakeSet() {
    return {
        {ClipAtPlane<Plane::Left, Width, false, Buffer::Output>,
         ClipAtPlane<Plane::Bottom, Width, false, Buffer::Input>,
         ClipAtPlane<Plane::Top, Width, false, Buffer::Output>,
         ClipAtPlane<Plane::Right, Width, false, Buffer::Input>},
        {ClipAtPlane<Plane::Left, Width, true, Buffer::Output>,
         ClipAtPlane<Plane::Bottom, Width, true, Buffer::Input>,
         ClipAtPlane<Plane::Top, Width, true, Buffer::Output>,
         ClipAtPlane<Plane::Right, Width, true, Buffer::Input>},
        PointFlags<Width>,
        SphereInFrustum<Width>,
    };
}

constexpr ClipperSet kNormalSet = MakeSet<1>();
constexpr ClipperSet kWideSet = MakeSet<2>();

ClipState& State() {
    static ClipState state{.set = &kNormalSet};
    return state;
}

ClipClass ClassifyInput(int32_t n) {
    uint8_t flags[4];
    const ClipState& s = State();
    for (int32_t i = 0; i < n; ++i) flags[i] = s.set->point({s.input[i].X, s.input[i].Y, s.input[i].Z});
    return CombinePointFlags({flags, static_cast<size_t>(n)});
}

// Near, then the installed sides; 0 as soon as fewer than 3 vertices remain.
int32_t RunChain(void (*nearClipper)(), void (*const sides[4])()) {
    ClipState& s = State();
    if (s.count < 3 || s.count > kMaxClipInputVertices) {
        s.count = 0;
        return 0;
    }
    nearClipper();
    for (int i = 0; i < 4 && s.count >= 3; ++i) sides[i]();
    if (s.count < 3) s.count = 0;
    return s.count;
}

}  // namespace

std::span<ClipVertex, kClipBufferCapacity> ClipInputBuffer() {
    return State().input;
}

std::span<ClipVertex, kClipBufferCapacity> ClipOutputBuffer() {
    return State().output;
}

int32_t ClipVertexCount() {
    return State().count;
}

void SetClipVertexCount(int32_t count) {
    State().count = count;
}

std::span<const ClipVertex> ClippedPolygon() {
    const ClipState& s = State();
    return {s.output, static_cast<size_t>(std::clamp(s.count, 0, kClipBufferCapacity))};
}

bool SetClipPolygon(std::span<const ClipVertex> polygon) {
    ClipState& s = State();
    if (polygon.size() < 3 || polygon.size() > static_cast<size_t>(kMaxClipInputVertices)) {
        s.count = 0;
        return false;
    }
    std::copy(polygon.begin(), polygon.end(), s.input);
    s.count = static_cast<int32_t>(polygon.size());
    return true;
}

ClipClass CombinePointFlags(std::span<const uint8_t> flags) {
    uint8_t any = 0, all = kInsideAll;
    for (uint8_t f : flags) {
        any |= f;
        all &= f;
    }
    if (any != kInsideAll) return kClipReject;
    return all == kInsideAll ? kClipInside : kClipNeeded;
}

uint8_t PointInsideFlags(const shell::Vector3& view) {
    return State().set->point(view);
}

void ComputeShapePointFlags(std::span<const shell::Vector3> viewPoints, std::span<uint8_t> flags) {
    const size_t n = std::min(viewPoints.size(), flags.size());
    auto* point = State().set->point;
    for (size_t i = 0; i < n; ++i) flags[i] = point(viewPoints[i]);
}

int32_t ObjectInFrustum(const world::DisplayBlock* block) {
    if (block == nullptr) return 0;
    const int32_t r = block->ObShapeHeader != nullptr ? block->ObShapeHeader->Radius : block->ObRadius;
    return State().set->sphere(block->ObViewPosition, r);
}

ClipClass ClassifyQuadPoints() {
    return ClassifyInput(4);
}

ClipClass ClassifyTrianglePoints() {
    return ClassifyInput(3);
}

ClipClass ClassifyQuad(const world::Module* decalModule) {
    if (world::ModuleVisibility(decalModule) != world::kCameraVisible) return kClipReject;
    return ClassifyQuadPoints();
}

void SelectFrustumClippers(int32_t wide) {
    State().set = wide == 1 ? &kWideSet : &kNormalSet;
}

bool WideFrustumSelected() {
    return State().set == &kWideSet;
}

void ClipUntexturedPolygonAtNearPlane() {
    ClipAtPlane<Plane::Near, 1, false, Buffer::Input>();
}
void ClipTexturedPolygonAtNearPlane() {
    ClipAtPlane<Plane::Near, 1, true, Buffer::Input>();
}
void ClipEffectPolygonAtNearPlane() {
    ClipAtPlane<Plane::Near, 1, true, Buffer::Input>();
}

void ClipUntexturedPolygonAtLeftPlane() {
    State().set->untextured[0]();
}
void ClipUntexturedPolygonAtBottomPlane() {
    State().set->untextured[1]();
}
void ClipUntexturedPolygonAtTopPlane() {
    State().set->untextured[2]();
}
void ClipUntexturedPolygonAtRightPlane() {
    State().set->untextured[3]();
}
void ClipTexturedPolygonAtLeftPlane() {
    State().set->textured[0]();
}
void ClipTexturedPolygonAtBottomPlane() {
    State().set->textured[1]();
}
void ClipTexturedPolygonAtTopPlane() {
    State().set->textured[2]();
}
void ClipTexturedPolygonAtRightPlane() {
    State().set->textured[3]();
}

int32_t ClipUntexturedPolygon() {
    return RunChain(ClipUntexturedPolygonAtNearPlane, State().set->untextured);
}

int32_t ClipTexturedPolygon() {
    return RunChain(ClipTexturedPolygonAtNearPlane, State().set->textured);
}

int32_t ClipEffectPolygon() {
    return RunChain(ClipEffectPolygonAtNearPlane, State().set->textured);
}

void ResetFrustumClipping() {
    State() = ClipState{.set = &kNormalSet};
}

}  // namespace kov::render
