/*
 * Keeps one pool of trail segments, filled from objects' current and previous placements and
 * narrowed as time passes. The add functions take a slot and set its two ends; the frame update
 * then shrinks each segment, drops the spent ones and hands the rest to the renderer as quads.
 * Width does double duty as size and opacity, so narrowing is also the fade. Removal moves the
 * last segment into the gap, so order is not kept and pointers into the pool do not last. Laser
 * dots are drawn here too but share none of this state.
 */
#include "objects/trails.h"

#include <algorithm>

#include "objects/effect_records.h"
#include "render/effect_polygons.h"
#include "render/particle_kinds.h"
#include "render/vision_modes.h"
#include "shell/core/bytes.h"
#include "shell/core/trig_tables.h"
#include "shell/core/frametime.h"
#include "world/dynamics_block.h"
#include "world/save_stream.h"

namespace kov::objects {
namespace {

using shell::MultiplyFixed;
using shell::Vector3;

// Together with the narrowing rate this sets a trail's life: 127 at 255 a second lasts about half
// a second, and the offset trail's 508 about two seconds.
constexpr int32_t kTrailWidth = 127 << 16;
constexpr int32_t kOffsetTrailWidth = 508 << 16;
constexpr int32_t kNarrowingPerSecond = 255;
constexpr int32_t kLaserStreakKind = 26;

// Slots from 0 to count - 1 are live; anything beyond is leftover data that TakeTrailSegment
// resets before use.
struct TrailState {
    TrailSegment segments[kMaxTrailSegments];
    int32_t count = 0;
};

TrailState& State() {
    static TrailState state;
    return state;
}

// The object's own x axis in world space, used as the sideways direction of the trail.
Vector3 FirstRow(const shell::Matrix3& m) {
    return {m.m11, m.m12, m.m13};
}

// b is a 16.16 unit vector and scale a whole number of units, so a component of 65536 with a scale
// of 127 adds 127.
Vector3 Sum(const Vector3& a, const Vector3& b, int32_t scale) {
    return {a.x + MultiplyFixed(b.x, scale), a.y + MultiplyFixed(b.y, scale), a.z + MultiplyFixed(b.z, scale)};
}

// End A is where the object is now and end B where it was, each with the orientation of that
// moment, so the quad twists as the object turns. When the pool is full the segment is silently
// left out.
void AddSegment(const Vector3& a, const Vector3& b, const world::DYNBLOCK& dyn, int32_t width) {
    TrailSegment* s = TakeTrailSegment();
    if (s == nullptr) return;
    s->EndA = a;
    s->EndB = b;
    s->SideA = FirstRow(dyn.OrientMat);
    s->SideB = FirstRow(dyn.PrevOrientMat);
    s->WidthA = width;
    // As narrow as the segment before it has become.
    s->WidthB = width - kNarrowingPerSecond * shell::PreviousFrameTime();
}

}  // namespace

TrailSegment* TakeTrailSegment() {
    TrailState& s = State();
    if (s.count >= kMaxTrailSegments) return nullptr;
    TrailSegment* segment = &s.segments[s.count++];
    *segment = TrailSegment{};
    return segment;
}

// A pointer outside the live slots, null included, is ignored. Removing the last segment just
// copies it onto itself and lowers the count.
void RemoveTrailSegment(TrailSegment* segment) {
    TrailState& s = State();
    if (segment < s.segments || segment >= s.segments + s.count) return;
    *segment = s.segments[--s.count];
}

int32_t NumTrailSegments() {
    return State().count;
}

// The view covers the live slots as they are now; adding or removing segments afterwards makes its
// length out of date.
std::span<TrailSegment> ActiveTrailSegments() {
    return {State().segments, static_cast<size_t>(State().count)};
}

void ClearTrailSegments() {
    State().count = 0;
}

void AddTrailSegment(const world::DYNBLOCK* dyn) {
    if (dyn == nullptr) return;
    AddSegment(dyn->Position, dyn->PrevPosition, *dyn, kTrailWidth);
}

void AddOffsetTrailSegment(const world::DYNBLOCK* dyn) {
    if (dyn == nullptr) return;
    // The rows are 16.16 unit vectors, so 65536 / 64 gives the 1024 unit offset. Each end uses its
    // own orientation, which keeps the trail fixed to the same spot on a turning object.
    const Vector3 downA{dyn->OrientMat.m21 / 64, dyn->OrientMat.m22 / 64, dyn->OrientMat.m23 / 64};
    const Vector3 downB{dyn->PrevOrientMat.m21 / 64, dyn->PrevOrientMat.m22 / 64, dyn->PrevOrientMat.m23 / 64};
    const Vector3 a{dyn->Position.x - downA.x, dyn->Position.y - downA.y, dyn->Position.z - downA.z};
    const Vector3 b{dyn->PrevPosition.x - downB.x, dyn->PrevPosition.y - downB.y, dyn->PrevPosition.z - downB.z};
    AddSegment(a, b, *dyn, kOffsetTrailWidth);
}

void AddVelocityTrailSegment(const world::DYNBLOCK* dyn) {
    AddOffsetTrailSegment(dyn);
}

void UpdateAndDrawTrails() {
    TrailState& s = State();
    const int32_t c = kNarrowingPerSecond * shell::FrameTime();
    // The index advances only when a segment is kept, because a removal puts an unhandled one in
    // the same slot.
    for (int32_t i = 0; i < s.count;) {
        TrailSegment& seg = s.segments[i];
        seg.WidthA -= c;
        seg.WidthB -= c;
        if (seg.WidthB < 0) seg.WidthB = 0;
        // The head decides when a segment is spent, since it starts wider than the tail. The tail
        // is held at 0 meanwhile, so the quad tapers to a point.
        if (seg.WidthA < 0) {
            // The last one moves here and is handled next.
            RemoveTrailSegment(&seg);
            continue;
        }
        DrawTrailSegment(seg);
        ++i;
    }
}

// A width of 508 stays fully opaque for about a second, until it has narrowed below 256, and only
// then begins to fade.
uint8_t TrailCornerAlpha(int32_t width) {
    return static_cast<uint8_t>(std::clamp(width >> 16, 0, 255));
}

// The corners go round the outline, so the sides do not cross. Widths are half-widths: 127 makes
// that end 254 across.
std::array<Vector3, 4> TrailSegmentCorners(const TrailSegment& s) {
    const int32_t wa = s.WidthA >> 16, wb = s.WidthB >> 16;
    return {Sum(s.EndA, s.SideA, -wa), Sum(s.EndA, s.SideA, wa), Sum(s.EndB, s.SideB, wb), Sum(s.EndB, s.SideB, -wb)};
}

void DrawTrailSegment(const TrailSegment& s) {
    const std::array<Vector3, 4> corners = TrailSegmentCorners(s);
    // The mask keeps the phase within the sine and cosine tables.
    const int32_t phase = shell::FrameTimePhase() & shell::kAngleMask;
    const int32_t scrollU = shell::CosineTable[phase] * 128, scrollV = shell::SineTable[phase] * 128;
    render::TrailQuad quad;
    for (int32_t k = 0; k < 4; ++k) {
        const Vector3& p = corners[static_cast<size_t>(k)];
        quad.Corners[k] = p;
        quad.Alpha[k] = TrailCornerAlpha(k < 2 ? s.WidthA : s.WidthB);
        // The texture crawls along the trail.
        quad.U[k] = static_cast<int32_t>(static_cast<uint32_t>(p.x + p.z) * 8192u + static_cast<uint32_t>(scrollU));
        quad.V[k] = static_cast<int32_t>(static_cast<uint32_t>(p.y + p.z) * 8192u + static_cast<uint32_t>(scrollV));
    }
    render::DrawTrailQuad(quad);
}

// A dot on a surface is two flares at one point, the first coloured to suit the vision mode.
// Otherwise a streak is drawn, with FarPoint passed as its offset.
void DrawLaserDot(const LaserDot& dot) {
    if (dot.On == 0) return;
    if (dot.OnSurface != 0) {
        const int32_t mode = render::VisionMode();
        const uint32_t first = mode == render::kVisionIntensifier ? 0xFFFFFFFFu
                               : (mode >= render::kVisionZharkrinHeat && mode <= render::kVisionZharkrinTech) ? 0xFFFF8000u
                                                                                                               : 0xFF0000FFu;
        render::DrawLightFlare(dot.Point, first);
        render::DrawLightFlare(dot.Point, 0xFFFFFFFFu);
        return;
    }
    render::ParticleDrawRecord streak;
    streak.ParticleKind = kLaserStreakKind;
    streak.Position = dot.Point;
    streak.Offset = dot.FarPoint;
    streak.Colour = 0xFFFFFFFFu;
    streak.Size = 32;
    render::DrawParticle(streak);
}

void SaveTrailSegments() {
    const TrailState& s = State();
    if (s.count == 0) return;
    shell::ByteWriter out;
    // The size must be known before the segments are written: two segments give 12 + 112 = 124
    // bytes.
    world::WriteSaveBlockHeader(out, world::kSaveBlockTrailSegments, kTrailSaveHeaderSize + kTrailSegmentRecordSize * s.count);
    out.I32(s.count);
    for (int32_t i = 0; i < s.count; ++i) {
        const TrailSegment& seg = s.segments[i];
        WriteVector(out, seg.EndA), WriteVector(out, seg.EndB), WriteVector(out, seg.SideA), WriteVector(out, seg.SideB);
        out.I32(seg.WidthA), out.I32(seg.WidthB);
    }
    world::AppendSaveBlock(out);
}

void LoadTrailSegments(std::span<const uint8_t> block) {
    shell::ByteReader in(block);
    const int32_t n = ReadRecordCount(in, block, kTrailSaveHeaderSize, kTrailSegmentRecordSize, kMaxTrailSegments);
    if (n == 0) return;
    for (int32_t i = 0; i < n; ++i) {
        TrailSegment seg;
        // The fields are read in the order SaveTrailSegments writes them. Each segment is read
        // whole before a slot is taken, so data that ends early leaves no half-filled segment
        // live, though those already read stay.
        seg.EndA = ReadVector(in), seg.EndB = ReadVector(in), seg.SideA = ReadVector(in), seg.SideB = ReadVector(in);
        seg.WidthA = in.I32(), seg.WidthB = in.I32();
        if (!in.Ok()) return;
        TrailSegment* slot = TakeTrailSegment();
        if (slot == nullptr) return;
        *slot = seg;
    }
}

}  // namespace kov::objects
