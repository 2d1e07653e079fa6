/*
 * Keeps the camera record and takes world points into view space with it. AddActiveVDB hands out a
 * record from the pool, ConfigureVDB works out its projection, clip rectangle and clip planes, and
 * SetActiveVDB names it as the view to draw. PrepareViewTransform then folds that view's matrix
 * and position, the zoom, the vision flash and the bonus-mode distortion into one float matrix,
 * which the point functions apply. The matrix is a snapshot: a changed camera, zoom or flash shows
 * only after PrepareViewTransform has run again.
 */
#include "render/view_transform.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "render/d3_func.h"
#include "render/display.h"
#include "render/render_api.h"
#include "render/vision_modes.h"
#include "shell/core/call_log.h"
#include "shell/core/frametime.h"
#include "world/game_options.h"

namespace kov::render {
namespace {

// Game modes that bend the view: a wobbling stretch, and the world mirrored left to right.
constexpr int32_t kBonusWobble = 18;
constexpr int32_t kBonusMirror = 6;

ViewTransformMatrix Identity() {
    ViewTransformMatrix m;
    for (int i = 0; i < 3; ++i) m.M[i][i] = 1.0f;
    return m;
}

// The free and active lists hold pointers into pool, free as a stack with its top at freeCount -
// 1. Entries at or past a list's count mean nothing. The view pointer may also name a record
// outside the pool.
struct ViewState {
    VDB pool[kMaxActiveVDBs];
    VDB* free[kMaxActiveVDBs] = {};
    int32_t freeCount = 0;
    VDB* active[kMaxActiveVDBs] = {};
    int32_t activeCount = 0;
    VDB* view = nullptr;
    int32_t ambient = 0;
    float zoom = 1.0f;
    ViewTransformMatrix transform = Identity();
    bool pooled = false;
    shell::Vector3 mainViewPosition;
    shell::Matrix3 mainViewMatrix{shell::kFixedOne, 0, 0, 0, shell::kFixedOne, 0, 0, 0, shell::kFixedOne};
};

ViewState& State() {
    static ViewState state;
    return state;
}

// Leaves the records' contents alone; AddActiveVDB clears one when it hands it out.
void FillPool(ViewState& s) {
    s.freeCount = 0;
    for (VDB& record : s.pool) s.free[s.freeCount++] = &record;
    s.activeCount = 0;
    s.pooled = true;
}

ViewState& Pooled() {
    ViewState& s = State();
    if (!s.pooled) FillPool(s);
    return s;
}

int32_t ActiveIndexOf(const ViewState& s, const VDB* vdb) {
    for (int32_t i = 0; i < s.activeCount; ++i)
        if (s.active[i] == vdb) return i;
    return -1;
}

// value * numerator / denominator with a 64-bit product, truncated.
int32_t Rescale(int32_t value, int32_t numerator, int32_t denominator) {
    return static_cast<int32_t>(int64_t{value} * numerator / denominator);
}

// A screen point at a depth taken to view space; a zero scale (a broken set-up record) counts as 1.
shell::Vector3 ScreenPointAtDepth(const VDB& v, int32_t sx, int32_t sy, int32_t depth) {
    // This undoes the projection: with centre and scale 320, screen x 0 at depth 1024 gives -320 *
    // 1024 / 320 = -1024. The product is narrowed to 32 bits before the division, so at depth
    // 65536 a point must lie less than 32768 pixels from the centre.
    const int64_t scaleX = v.ProjectionScaleX != 0 ? v.ProjectionScaleX : 1;
    const int64_t scaleY = v.ProjectionScaleY != 0 ? v.ProjectionScaleY : 1;
    const int32_t x =
        static_cast<int32_t>(static_cast<int32_t>((int64_t{sx} - v.ProjectionCentreX) * depth) / scaleX);
    const int32_t y =
        static_cast<int32_t>(static_cast<int32_t>((int64_t{sy} - v.ProjectionCentreY) * depth) / scaleY);
    return {x, y, depth};
}

VDBClipPlane PlaneThrough(const shell::Vector3& a, const shell::Vector3& b, const shell::Vector3& c) {
    VDBClipPlane plane;
    shell::MakeNormal(a, b, c, plane.Normal);
    plane.Point = a;
    return plane;
}

// Reads the projection, the clip edges and NearDistance, so all of them must be final. Each side
// plane takes its edge's two corners at depth 1024 and the midpoint at 65536, which keeps the
// three points off one line. Opposite planes list their points in opposite turning order so that
// their normals face opposite sides; the near normal points back at the eye.
void BuildClipPlanes(VDB& v) {
    const int32_t l = v.ClipLeft, r = v.ClipRight, t = v.ClipTop, b = v.ClipBottom;
    const int32_t mx = (l + r) / 2, my = (t + b) / 2;
    auto at = [&](int32_t x, int32_t y, int32_t depth) { return ScreenPointAtDepth(v, x, y, depth); };
    v.ClipPlanes[kPlaneNear] = {{0, 0, -65536}, {0, 0, v.NearDistance}};
    v.ClipPlanes[kPlaneLeft] = PlaneThrough(at(l, t, 1024), at(l, my, 65536), at(l, b, 1024));
    v.ClipPlanes[kPlaneRight] = PlaneThrough(at(r, t, 1024), at(r, b, 1024), at(r, my, 65536));
    v.ClipPlanes[kPlaneTop] = PlaneThrough(at(l, t, 1024), at(r, t, 1024), at(mx, t, 65536));
    v.ClipPlanes[kPlaneBottom] = PlaneThrough(at(l, b, 1024), at(mx, b, 65536), at(r, b, 1024));
}

int32_t RoundToViewInt(float value) {
    // Far outside the world a coordinate is pinned rather than overflowing the conversion.
    const float limit = 2147483520.0f;  // the largest float below 2^31
    // With the default rounding mode 2.5 becomes 2 and 3.5 becomes 4, and 3e9 is pinned to
    // 2147483520. A NaN fails both comparisons, so it gets through the pinning.
    const float pinned = std::min(std::max(value, -limit), limit);
#if defined(__SSE2__)
    // The current rounding mode, as nearbyint, without the library call: the particle pass takes
    // thousands of points a frame.
    return _mm_cvtss_si32(_mm_set_ss(pinned));
#else
    return static_cast<int32_t>(std::nearbyint(pinned));
#endif
}

}  // namespace

VDBScreenSettings CurrentScreenSettings() {
    const ScreenDescriptor& screen = GetScreenDescriptor();
    VDBScreenSettings s;
    s.Width = screen.Width;
    s.Height = screen.Height;
    s.DrawMode = Direct3DMode() != 0 ? kVDBDrawModeDirect3D : 0;
    s.ColourDepthClass = screen.DepthClass;
    s.CentreX = s.ScaleX = screen.Width / 2;
    s.CentreY = s.ScaleY = screen.Height / 2;
    s.ClipRight = screen.Width;
    s.ClipBottom = screen.Height;
    return s;
}

void InitialiseVDBs() {
    shell::LogServiceCall("InitialiseVDBs");
    ViewState& s = State();
    // A view taken from the pool goes with it; one the caller keeps elsewhere stays named.
    for (const VDB& record : s.pool)
        if (s.view == &record) s.view = nullptr;
    FillPool(s);
}

VDB* AddActiveVDB() {
    shell::LogServiceCall("AddActiveVDB");
    ViewState& s = Pooled();
    if (s.freeCount == 0 || s.activeCount >= kMaxActiveVDBs) return nullptr;
    VDB* vdb = s.free[--s.freeCount];
    *vdb = VDB{};
    // The new view ranks one above the highest active priority; the first gets 1.
    int32_t highest = 0;
    for (int32_t i = 0; i < s.activeCount; ++i) highest = std::max(highest, s.active[i]->Priority);
    vdb->Priority = highest + 1;
    s.active[s.activeCount++] = vdb;
    return vdb;
}

// The order of steps matters: values are copied or rescaled to screen pixels, then the clip edges
// are pulled in, and the sizes and planes are derived from the result. Priority and the camera
// fields are not written, so configuring a view again keeps them.
void ConfigureVDB(VDB* vdb, std::span<const int32_t, kVDBSettingWords> w) {
    shell::LogServiceCall("ConfigureVDB");
    if (vdb == nullptr) return;
    ViewState& s = State();
    VDB& v = *vdb;
    std::copy(w.begin(), w.end(), v.Settings);
    // Written afresh, so clipped bits set by an earlier call do not linger.
    v.Flags = w[0];
    v.Value = w[1];
    v.AmbientLight = w[15];
    s.ambient = w[15];
    const VDBScreenSettings screen = CurrentScreenSettings();
    if (v.Flags & kVDBUseScreenSettings) {
        v.DrawMode = screen.DrawMode;
        v.ColourDepthClass = screen.ColourDepthClass;
        v.ProjectionCentreX = screen.CentreX;
        v.ProjectionCentreY = screen.CentreY;
        v.ProjectionScaleX = screen.ScaleX;
        v.ProjectionScaleY = screen.ScaleY;
        v.Extra = screen.Extra;
        v.ClipLeft = screen.ClipLeft;
        v.ClipRight = screen.ClipRight;
        v.ClipTop = screen.ClipTop;
        v.ClipBottom = screen.ClipBottom;
    } else {
        // While Direct3D renders, it overrules the draw mode in the set-up words.
        v.DrawMode = Direct3DMode() != 0 ? kVDBDrawModeDirect3D : w[2];
        v.ColourDepthClass = screen.ColourDepthClass;
        v.ProjectionCentreX = w[3];
        v.ProjectionCentreY = w[4];
        v.ProjectionScaleX = w[5];
        v.ProjectionScaleY = w[6];
        v.Extra = w[7];
        v.ClipLeft = w[8];
        v.ClipRight = w[9];
        v.ClipTop = w[10];
        v.ClipBottom = w[11];
        // On a 640 x 480 screen a clip right of 320 becomes 640, and a vertical scale of 100
        // becomes 100 * 480 / 200 = 240. Extra scales with the width.
        if (v.Flags & kVDBReferenceScreen) {
            for (int32_t* x :
                 {&v.ProjectionCentreX, &v.ProjectionScaleX, &v.Extra, &v.ClipLeft, &v.ClipRight})
                *x = Rescale(*x, screen.Width, 320);
            for (int32_t* y : {&v.ProjectionCentreY, &v.ProjectionScaleY, &v.ClipTop, &v.ClipBottom})
                *y = Rescale(*y, screen.Height, 200);
        }
    }
    v.NearDistance = kVDBNearDistance;
    // A clip right of 700 on a 640-wide screen becomes 640 and sets the clipped-right bit; an edge
    // already inside keeps its value and sets nothing.
    if (v.ClipLeft < screen.ClipLeft) v.ClipLeft = screen.ClipLeft, v.Flags |= kVDBClippedLeft;
    if (v.ClipRight > screen.ClipRight) v.ClipRight = screen.ClipRight, v.Flags |= kVDBClippedRight;
    if (v.ClipTop < screen.ClipTop) v.ClipTop = screen.ClipTop, v.Flags |= kVDBClippedTop;
    if (v.ClipBottom > screen.ClipBottom) v.ClipBottom = screen.ClipBottom, v.Flags |= kVDBClippedBottom;
    v.ClipWidth = v.ClipRight - v.ClipLeft;
    v.ClipHeight = v.ClipBottom - v.ClipTop;
    BuildClipPlanes(v);
}

void NotePlatformVDB(VDB* vdb) {
    shell::LogServiceCall("NotePlatformVDB");
    if (vdb != nullptr) vdb->PlatformNoted = true;
}

int32_t RemoveActiveVDB(VDB* vdb) {
    ViewState& s = Pooled();
    const int32_t index = vdb != nullptr ? ActiveIndexOf(s, vdb) : -1;
    if (index < 0) return -1;
    shell::LogServiceCall("RemoveActiveVDB");
    // The last entry fills the gap, so nothing has to shift. When the removed view is itself the
    // last, the next line clears its slot.
    s.active[index] = s.active[--s.activeCount];
    s.active[s.activeCount] = nullptr;
    s.free[s.freeCount++] = vdb;
    return 0;
}

int32_t NumActiveVDBs() {
    return Pooled().activeCount;
}

VDB* ActiveVDBAt(int32_t index) {
    const ViewState& s = Pooled();
    return index >= 0 && index < s.activeCount ? s.active[index] : nullptr;
}

VDB* ActiveVDB() {
    return State().view;
}

void SetActiveVDB(VDB* view) {
    State().view = view;
    PrepareViewTransform();
}

int32_t GlobalAmbientLevel() {
    return State().ambient;
}

void SetSceneAmbience(int32_t level) {
    ViewState& s = State();
    s.ambient = level;
    // Every view there is: the one drawn may be named only after the level's views are made.
    for (int32_t i = 0; i < s.activeCount; ++i)
        if (s.active[i] != nullptr) s.active[i]->AmbientLight = level;
    // Covers a drawn view that is not in the active list.
    if (s.view != nullptr) s.view->AmbientLight = level;
}

const ViewTransformMatrix& ViewTransform() {
    return State().transform;
}

float CameraZoomFactor() {
    return State().zoom;
}

// Only the depth row is scaled, from the next PrepareViewTransform on: a factor of 0.5 halves z,
// so projected offsets double and the picture is magnified.
void SetCameraZoomFactor(float factor) {
    State().zoom = factor;
}

void PrepareViewTransform() {
    ViewState& s = State();
    const VDB* v = s.view;
    if (v == nullptr) {
        s.transform = Identity();
        return;
    }
    const shell::Matrix3& m = v->ViewMatrix;
    float sx = 1.0f;
    // A flash of 65536 stretches the picture to twice its height, easing back to normal as the
    // flash runs down.
    float sy = 1.0f + static_cast<float>(VisionFlash()) / 65536.0f;
    // The wobble replaces the flash stretch. Squaring keeps both factors at 1 or above, and the
    // different divisors of the time make width and height swell out of step.
    if (world::BonusMode() == kBonusWobble) {
        const int32_t t = shell::FrameTimePhase();
        const float sine = static_cast<float>(shell::SineTable[(t / 3) & shell::kAngleMask]) / 65536.0f;
        const float cosine = static_cast<float>(shell::CosineTable[(t / 5) & shell::kAngleMask]) / 65536.0f;
        sy = 1.0f + sine * sine;
        sx = 1.0f + cosine * cosine;
    }
    // The vertical stretch gives square pixels on a 4:3 screen whose vertical scale is half its height.
    const float fx = sx / 65536.0f;
    // At 640 x 480 the vertical scale is 240, and 240 * 4/3 = 320 matches the horizontal one.
    // Dividing by 65536 takes the 16.16 matrix entries to plain floats.
    const float fy = sy * (4.0f / 3.0f) / 65536.0f;
    const float fz = s.zoom / 65536.0f;
    ViewTransformMatrix& f = s.transform;
    // Transposed: each float row is a column of ViewMatrix, the layout TransformFloatPoint
    // multiplies by.
    const int32_t columns[3][3] = {{m.m11, m.m21, m.m31}, {m.m12, m.m22, m.m32}, {m.m13, m.m23, m.m33}};
    const float factors[3] = {fx, fy, fz};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            f.M[row][col] = static_cast<float>(columns[row][col]) * factors[row];
    // The camera position, rotated and negated, becomes the translation, so that the camera itself
    // lands at the view-space origin. It is in whole world units, so its factors go without the
    // division by 65536. The copy keeps CameraPosition unrotated.
    shell::Vector3 q = v->CameraPosition;
    shell::RotateVector(q, m);
    f.M[0][3] = -static_cast<float>(q.x) * sx;
    f.M[1][3] = -static_cast<float>(q.y) * sy * (4.0f / 3.0f);
    f.M[2][3] = -static_cast<float>(q.z) * s.zoom;
    // Comes last so that the translation changes sign with the rest of the row: a point at view x
    // 100 then lands at -100.
    if (world::BonusMode() == kBonusMirror)
        for (float& e : f.M[0]) e = -e;
}

void TransformFloatPoint(const shell::FloatVector3& source, shell::FloatVector3& destination,
                         const ViewTransformMatrix& matrix) {
    const auto& f = matrix.M;
    // Copied first so that source and destination may be the same object.
    const shell::FloatVector3 p = source;
    destination.x = f[0][0] * p.x + f[0][1] * p.y + f[0][2] * p.z + f[0][3];
    destination.y = f[1][0] * p.x + f[1][1] * p.y + f[1][2] * p.z + f[1][3];
    destination.z = f[2][0] * p.x + f[2][1] * p.y + f[2][2] * p.z + f[2][3];
}

void TransformPointToView(shell::Vector3& point) {
    shell::FloatVector3 out;
    TransformFloatPoint(
        {static_cast<float>(point.x), static_cast<float>(point.y), static_cast<float>(point.z)}, out,
        State().transform);
    point = {RoundToViewInt(out.x), RoundToViewInt(out.y), RoundToViewInt(out.z)};
}

void TransformPointsToView(std::span<shell::Vector3> points) {
    const ViewTransformMatrix matrix = State().transform;
    size_t i = 0;
#if defined(__SSE2__)
    // Four points at a time: each lane does the scalar path's operations in its order, so the results
    // are the same bits. The pinning takes the limit first so that a NaN passes through as it does there.
    const auto& f = matrix.M;
    const __m128 limit = _mm_set1_ps(2147483520.0f), lowest = _mm_set1_ps(-2147483520.0f);
    // Ten points take two rounds here, leaving i at 8 for the scalar loop to finish the last two.
    for (; i + 4 <= points.size(); i += 4) {
        shell::Vector3* p = &points[i];
        const __m128 x = _mm_cvtepi32_ps(_mm_setr_epi32(p[0].x, p[1].x, p[2].x, p[3].x));
        const __m128 y = _mm_cvtepi32_ps(_mm_setr_epi32(p[0].y, p[1].y, p[2].y, p[3].y));
        const __m128 z = _mm_cvtepi32_ps(_mm_setr_epi32(p[0].z, p[1].z, p[2].z, p[3].z));
        __m128i row[3];
        for (int r = 0; r < 3; ++r) {
            __m128 v = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(f[r][0]), x), _mm_mul_ps(_mm_set1_ps(f[r][1]), y));
            v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(f[r][2]), z));
            v = _mm_add_ps(v, _mm_set1_ps(f[r][3]));
            row[r] = _mm_cvtps_epi32(_mm_min_ps(limit, _mm_max_ps(lowest, v)));
        }
        // _mm_store_si128 needs 16-byte alignment, which each four-int row of this array has.
        alignas(16) int32_t out[3][4];
        for (int r = 0; r < 3; ++r) _mm_store_si128(reinterpret_cast<__m128i*>(out[r]), row[r]);
        for (int k = 0; k < 4; ++k) p[k] = {out[0][k], out[1][k], out[2][k]};
    }
#endif
    for (shell::Vector3& point : points.subspan(i)) {
        shell::FloatVector3 out;
        TransformFloatPoint({static_cast<float>(point.x), static_cast<float>(point.y), static_cast<float>(point.z)}, out,
                            matrix);
        point = {RoundToViewInt(out.x), RoundToViewInt(out.y), RoundToViewInt(out.z)};
    }
}

// The main view is stored apart from the VDBs; PrepareViewTransform does not read it.
void SetMainViewPosition(const shell::Vector3& position) {
    State().mainViewPosition = position;
}
shell::Vector3 MainViewPosition() {
    return State().mainViewPosition;
}
void SetMainViewMatrix(const shell::Matrix3& matrix) {
    State().mainViewMatrix = matrix;
}
shell::Matrix3 MainViewMatrix() {
    return State().mainViewMatrix;
}

// Clearing pooled makes the next pool call refill the free list. The records stay at the same
// addresses but are blank.
void ResetViewTransform() {
    State() = ViewState{};
}

}  // namespace kov::render
