/*
 * Turns particles, flares, decals, stars, clouds and a few fixed shapes into polygons and passes
 * them to the submitters. World points go through ToView and Vertex into a small array,
 * LoadPolygon puts that array in the clip input buffer, and ClipAndSubmit rejects it, takes it
 * whole or clips it before the submitter sees it. That buffer is shared, so a polygon has to be
 * finished before the next is loaded, and point classification comes after loading. Stars and
 * cloud layers live in one static state: GenerateStarfield fills the stars, while the first
 * DrawSkyClouds after a reset picks the layers itself.
 */
#include "render/effect_polygons.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "render/particle_kinds.h"
#include "world/sphere_table.h"
#include "render/d3d_render.h"
#include "render/decal_kinds.h"
#include "render/display.h"
#include "render/effect_submitters.h"
#include "render/frame_render.h"
#include "render/render_api.h"
#include "render/images.h"
#include "render/render_imports.h"
#include "render/view_transform.h"
#include "render/vision_modes.h"
#include "shell/core/call_log.h"
#include "shell/core/random.h"
#include "shell/core/frametime.h"
#include "world/game_options.h"
#include "world/module.h"

namespace kov::render {
namespace {

using shell::kFixedOne;
using shell::MultiplyFixed;
using shell::Vector3;

// 4/3 in 16.16: the vertical stretch of sprites on the 4:3 screen.
constexpr int32_t kFourThirds = 87381;
// u runs once round the sphere over this many 16.16 texels.
constexpr int32_t kSphereTurnU = 0x2000000;
// Seven eighths of a turn: 448 of the 512 texels. Two corners of one triangle further apart than
// this are taken to lie on opposite sides of the seam.
constexpr int32_t kSphereWrapGap = 0x1C00000;
constexpr int32_t kMirrorPlaneX = -5596;
constexpr int32_t kCloudTileSize = 2048;
// Tiles on each side of the middle one: 21 by 21 tiles, which reach 21504 units from the eye along
// x and z.
constexpr int32_t kCloudTileReach = 10;
constexpr int32_t kCloudHeight = -1000;
constexpr int32_t kBonusModeMirrored = 6;

struct EffectState {
    Star stars[kStarCount] = {};
    CloudLayer clouds[kCloudLayers] = {};
    // False until the first DrawSkyClouds has given the layers their random offsets and drifts;
    // ResetEffectPolygons makes it false again.
    bool cloudsChosen = false;
};

EffectState& State() {
    static EffectState state;
    return state;
}

int32_t Texel(int32_t texels) {
    return texels << 16;
}

// Leaves U and V as ClipVertex sets them, so a textured polygon needs its texture coordinates
// filled in afterwards.
ClipVertex Vertex(const Vector3& view, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    ClipVertex v;
    v.X = view.x, v.Y = view.y, v.Z = view.z;
    v.R = r, v.G = g, v.B = b, v.A = a;
    return v;
}

// Takes its argument by value because TransformPointToView works in place; the caller's world
// point stays as it was.
Vector3 ToView(Vector3 world) {
    TransformPointToView(world);
    return world;
}

enum class Chain { Effect, Textured, Untextured };

// Clips the polygon in the input buffer (its count set) with the chain, or takes it whole when the
// classification found it inside; hands the survivor to submit.
template <typename Submit>
void ClipAndSubmit(Chain chain, ClipClass classification, Submit submit) {
    if (classification == kClipReject) return;
    if (classification == kClipInside) {
        // The span points straight into the shared input buffer, so submit has to use the vertices
        // before another polygon is loaded.
        submit(std::span<const ClipVertex>(ClipInputBuffer().data(), static_cast<size_t>(ClipVertexCount())));
        return;
    }
    // Every class other than reject and inside comes here, including the kClipNeeded that callers
    // pass when they do not classify at all.
    const int32_t count = chain == Chain::Effect     ? ClipEffectPolygon()
                          : chain == Chain::Textured ? ClipTexturedPolygon()
                                                     : ClipUntexturedPolygon();
    // Clipping can leave nothing, a point or an edge, and none of these can be drawn as a polygon.
    if (count < 3) return;
    submit(ClippedPolygon());
}

// The polygon into the input buffer; false when the buffer refuses it.
bool LoadPolygon(std::span<const ClipVertex> vertices) {
    return SetClipPolygon(vertices);
}

// Expects the corners in order round the quad: left top, right top, right bottom, left bottom.
// Another order would twist or flip the image.
void SetQuadTexture(std::span<ClipVertex> quad, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    quad[0].U = left, quad[0].V = top;
    quad[1].U = right, quad[1].V = top;
    quad[2].U = right, quad[2].V = bottom;
    quad[3].U = left, quad[3].V = bottom;
}

// Only the low 16 bits of the image number are kept, so -1 would turn into 65535. Callers
// therefore test for a missing image first, and untextured polygons pass 0.
RenderPolygonHeader Header(int32_t image, int32_t translucency, bool usesAlpha) {
    RenderPolygonHeader h;
    h.PolyColour = static_cast<uint32_t>(image) & 0xFFFFu;
    h.PolyFlags = usesAlpha ? kPolygonUsesAlpha : 0;
    h.TranslucencyMode = translucency;
    return h;
}

// Green in the intensifier, blue (or magenta for spheres) in the Zharkrin's modes, else the given colour.
struct Rgb {
    uint8_t r, g, b;
};
Rgb VisionColour(Rgb normal, Rgb zharkrin) {
    const int32_t mode = VisionMode();
    if (mode == kVisionIntensifier) return {0, 255, 0};
    // The range test relies on the Zharkrin modes having consecutive numbers from heat to tech.
    if (mode >= kVisionZharkrinHeat && mode <= kVisionZharkrinTech) return zharkrin;
    return normal;
}

// An image the effects draw with, by name; -1 when the level has none.
int32_t EffectImage(const char* name) {
    return GetImageHeaderIndexByName(name);
}

}  // namespace

// ---- Particles and flares ----

bool IsStreakParticleKind(int32_t kind) {
    // For these kinds the particle's Offset is read as a second world point, the other end of the
    // streak.
    switch (kind) {
        case 0: case 1: case 2: case 7: case 17: case 20: case 21: case 22: case 23: case 25: case 26: case 27:
        case 34: case 35: return true;
        default: return false;
    }
}

bool IsSpinningParticleKind(int32_t kind) {
    return kind == 12 || kind == 13 || kind == 31 || kind == 38;
}

// Size is half the width, and the half height is 4/3 of it: size 300 gives about 400. The second
// point b matters only for streaks, and angle only for the other kinds.
std::array<Vector3, 4> ParticleQuad(int32_t kind, const Vector3& c, const Vector3& b, int32_t size, int32_t angle) {
    const int32_t s = size;
    const int32_t tall = MultiplyFixed(s, kFourThirds);
    if (IsStreakParticleKind(kind)) {
        // The streak is widened across its longer axis, so it does not collapse to a line. The
        // differences are taken in 64 bits because two distant int32 values could overflow.
        if (std::llabs(static_cast<int64_t>(b.x) - c.x) > std::llabs(static_cast<int64_t>(b.y) - c.y)) {
            // Ends along x, away from each other; sides in y.
            const int32_t away = b.x >= c.x ? s : -s;
            // Both ends are pushed outwards by the size: from x 0 to x 1000 with size 50, the quad
            // runs from -50 to 1050.
            const int32_t cx = c.x - away, bx = b.x + away;
            return {{{cx, c.y - tall, c.z}, {bx, b.y - tall, b.z}, {bx, b.y + tall, b.z}, {cx, c.y + tall, c.z}}};
        }
        // Equal points also come here and count as pointing towards larger y, so a streak without
        // length still gives a full sprite-sized quad.
        const int32_t away = b.y >= c.y ? tall : -tall;
        const int32_t cy = c.y - away, by = b.y + away;
        return {{{c.x - s, cy, c.z}, {c.x + s, cy, c.z}, {b.x + s, by, b.z}, {b.x - s, by, b.z}}};
    }
    const shell::Vector2D offsets[4] = {{-s, -s}, {s, -s}, {s, s}, {-s, s}};
    std::array<Vector3, 4> quad;
    for (int i = 0; i < 4; ++i) {
        shell::Vector2D o = offsets[i];
        // The turn comes before the vertical stretch. Stretching first would skew the sprite as it
        // rotates.
        if (angle != 0) shell::RotateVector2D(o, angle);
        quad[static_cast<size_t>(i)] = {c.x + o.x, c.y + MultiplyFixed(o.y, kFourThirds), c.z};
    }
    return quad;
}

bool LightFlareQuad(const Vector3& p, int32_t width, int32_t height, int32_t scaleX, int32_t scaleY,
                    std::array<Vector3, 4>& out) {
    // Turns away points behind the eye or almost at it, which also keeps zero out of the division
    // by z. The scales are divisors below and must be positive too.
    if (p.z < 64 || scaleX <= 0 || scaleY <= 0) return false;
    const int32_t a = shell::DivideFixed(p.x, p.z);
    const int32_t b = shell::DivideFixed(p.y, p.z);
    // The half width depends on the screen and the projection scale but not on distance, so a
    // flare keeps its size however far away it is. Width 640 with scale 320 gives 16384, a quarter
    // of kFixedOne.
    const int32_t hx = static_cast<int32_t>(static_cast<int64_t>(width) * 8192 / scaleX);
    const int32_t hy = static_cast<int32_t>((static_cast<int64_t>(height) << 13) * 4 / 3 / scaleY);
    // A point far off to the side projects beyond the int32 range; the clippers drop it anyway.
    const auto edge = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -(1 << 30), 1 << 30)); };
    const int32_t left = edge(int64_t{a} - hx), right = edge(int64_t{a} + hx);
    const int32_t top = edge(int64_t{b} - hy), bottom = edge(int64_t{b} + hy);
    // At depth kFixedOne the x and y of a view point equal its projected ratios, so the values
    // computed above serve directly as coordinates.
    out = {{{left, top, kFixedOne}, {right, top, kFixedOne}, {right, bottom, kFixedOne}, {left, bottom, kFixedOne}}};
    return true;
}

namespace {

// The texture rectangle of the particle image that flares and stars use.
constexpr int32_t kFlareTexture[4] = {0xC00000, 0, 0xFF0000, 0x3F0000};

// A sprite quad in view space through classification, the effect chain and the particle submitter.
void SubmitSpriteQuad(const std::array<Vector3, 4>& corners, const int32_t texture[4], const ParticleDrawRecord& record) {
    ClipVertex quad[4];
    // The corners are plain white; the particle's own colour and kind reach the submitter through
    // the record.
    for (int k = 0; k < 4; ++k) quad[k] = Vertex(corners[static_cast<size_t>(k)], 255, 255, 255, 255);
    SetQuadTexture(quad, texture[0], texture[1], texture[2], texture[3]);
    if (!LoadPolygon(quad)) return;
    ClipAndSubmit(Chain::Effect, ClassifyQuadPoints(),
                  [&](std::span<const ClipVertex> p) { SubmitParticlePolygon(record, p); });
}

}  // namespace

// For callers that have only the world position. A batch entry already carries its view position
// and skips this transform.
void DrawParticle(const ParticleDrawRecord& particle) {
    DrawParticleInView(particle, ToView(particle.Position));
}

namespace {

// The sprite or streak once the particle image is known to be there.
void DrawTexturedParticleInView(const ParticleDrawRecord& particle, const Vector3& centre) {
    const ParticleKindDescriptor* kind = GetParticleKindDescriptor(particle.ParticleKind);
    if (!kind) return;
    const bool streak = IsStreakParticleKind(particle.ParticleKind);
    const Vector3 second = streak ? ToView(particle.Offset) : centre;
    int32_t angle = 0;
    if (particle.ParticleKind == 4) {
        // Kind 4 takes a new random angle at each draw, so it flickers, and each draw uses up a
        // number of the shared generator.
        angle = shell::FastRandom() & shell::kAngleMask;
    } else if (IsSpinningParticleKind(particle.ParticleKind)) {
        // The angle is worked out afresh from the start angle and the frame time phase, so nothing
        // is stored back in the particle. The mask keeps it within one turn.
        angle = (particle.StartAngle + MultiplyFixed(shell::FrameTimePhase(), particle.SpinSpeed)) & shell::kAngleMask;
    }
    SubmitSpriteQuad(ParticleQuad(particle.ParticleKind, centre, second, particle.Size, angle), kind->TextureRect, particle);
}

bool ParticleImageHasTexture() {
    return LookUpImageTexture(ParticleImageNumber()).Handle != 0;
}

}  // namespace

void DrawParticleInView(const ParticleDrawRecord& particle, const Vector3& centre) {
    shell::LogServiceCall("DrawParticle");
    // Without the particle image nothing can be submitted: no quad is built.
    if (!ParticleImageHasTexture()) return;
    DrawTexturedParticleInView(particle, centre);
}

// Zero for darts promises that the batch holds no dart kinds: without a particle image the whole
// batch is then skipped. The image is looked up once here instead of once for each particle.
void DrawParticleBatch(std::span<const ParticleBatchEntry> batch, int32_t darts) {
    const bool textured = ParticleImageHasTexture();
    if (!textured && darts == 0) {
        // Nothing is drawn, but the log still gets one entry for each particle, as it would from
        // the loop below.
        if (shell::ServiceCallLogEnabled())
            for (size_t i = 0; i < batch.size(); ++i) shell::LogServiceCall("DrawParticle");
        return;
    }
    for (const ParticleBatchEntry& e : batch) {
        // Darts are untextured, so they are drawn even when the particle image is missing.
        if (IsDartParticleKind(e.Record.ParticleKind)) {
            DrawOrientedParticle(e.Record);
            continue;
        }
        shell::LogServiceCall("DrawParticle");
        if (textured) DrawTexturedParticleInView(e.Record, e.View);
    }
}

// Draws a dart as two triangles at right angles to each other that share their tip, so it does not
// vanish when one of them is seen edge on. Here Offset is a direction, not a point.
void DrawOrientedParticle(const ParticleDrawRecord& particle) {
    shell::Matrix3 m;
    shell::MakeOrientationFromDirection(particle.Offset, m);
    // The shifts turn unit axes into sizes: an entry of 65536 becomes 16 across and 128 along. The
    // dart is thus 32 units wide at the tail and 128 long, with its tip at Position.
    const Vector3 x{m.m11 >> 12, m.m12 >> 12, m.m13 >> 12};
    const Vector3 y{m.m21 >> 12, m.m22 >> 12, m.m23 >> 12};
    const Vector3 z{m.m31 >> 9, m.m32 >> 9, m.m33 >> 9};
    const Vector3& p = particle.Position;
    const Vector3 tail{p.x - z.x, p.y - z.y, p.z - z.z};
    const auto plus = [](const Vector3& a, const Vector3& b, int32_t sign) {
        return Vector3{a.x + sign * b.x, a.y + sign * b.y, a.z + sign * b.z};
    };
    const uint32_t c = particle.Colour;
    const auto vertex = [c](const Vector3& world) {
        // The colour is packed with alpha in the top byte, then red, green and blue: 0x80FF4000
        // gives alpha 128, red 255, green 64 and blue 0.
        return Vertex(ToView(world), static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c),
                      static_cast<uint8_t>(c >> 24));
    };
    const RenderPolygonHeader header = Header(0, 1, true);
    const ClipVertex first[3] = {vertex(plus(tail, x, 1)), vertex(plus(tail, x, -1)), vertex(p)};
    const ClipVertex second[3] = {vertex(p), vertex(plus(tail, y, 1)), vertex(plus(tail, y, -1))};
    for (const auto* triangle : {first, second}) {
        // A refused triangle does not stop the other one from being drawn.
        if (!LoadPolygon(std::span<const ClipVertex>(triangle, 3))) continue;
        ClipAndSubmit(Chain::Untextured, ClassifyTrianglePoints(),
                      [&](std::span<const ClipVertex> poly) { SubmitGouraudPolygon(header, poly); });
    }
}

void DrawLightFlare(const Vector3& point, uint32_t colour) {
    const VDB* view = CurrentVDB();
    // The projection scales come from the current view, so without one no flare can be sized.
    if (!view) return;
    std::array<Vector3, 4> quad;
    if (!LightFlareQuad(ToView(point), ScreenWidth(), ScreenHeight(), view->ProjectionScaleX, view->ProjectionScaleY, quad)) return;
    ParticleDrawRecord record;
    record.ParticleKind = kFlareParticleKind;
    record.Position = point;
    record.Colour = colour;
    SubmitSpriteQuad(quad, kFlareTexture, record);
}

// ---- Decals ----

namespace {

// The module of an index into the current module list, or null past its end.
const world::Module* ModuleAt(int32_t index) {
    world::Module** list = world::CurrentModuleList();
    if (!list || index < 0) return nullptr;
    // The list ends with a null entry, and walking up to the index avoids reading past it. With
    // three modules, index 3 returns the end marker itself and index 5 stops at it.
    for (int32_t i = 0; i < index; ++i)
        if (!list[i]) return nullptr;
    return list[index];
}

void DrawDecalCorners(const DecalQuad& decal, bool mirrored) {
    const DecalKindDescriptor* kind = GetDecalKindDescriptor(decal.Kind);
    if (!kind) return;
    ClipVertex quad[4];
    for (int k = 0; k < 4; ++k) {
        Vector3 corner = decal.Corners[k];
        // The value acts as twice the mirror plane's x: with 1000, a corner at 300 goes to 700 and
        // one at 500 stays. This is done in world space, before the view transform.
        if (mirrored) corner.x = MirrorLineX() - corner.x;
        quad[k] = Vertex(ToView(corner), 255, 255, 255, 255);
    }
    // The offset moves the left and right edges together, so it picks another stretch of the image
    // with the same width.
    SetQuadTexture(quad, kind->TextureRect[0] + decal.TextureOffset, kind->TextureRect[1],
                   kind->TextureRect[2] + decal.TextureOffset, kind->TextureRect[3]);
    if (!LoadPolygon(quad)) return;
    ClipAndSubmit(Chain::Effect, ClassifyQuad(ModuleAt(decal.ModuleIndex)),
                  [&](std::span<const ClipVertex> p) { SubmitDecalPolygon(decal.Kind, decal.Centre, p); });
}

}  // namespace

void DrawDecalQuad(const DecalQuad& decal) {
    DrawDecalCorners(decal, false);
    if (MirrorModeOn()) DrawMirroredDecalQuad(decal);
}

// Draws the mirrored copy without asking whether mirror mode is on; that decision is the caller's.
void DrawMirroredDecalQuad(const DecalQuad& decal) {
    DrawDecalCorners(decal, true);
}

// ---- Stars and clouds ----

void DrawStarfield() {
    shell::LogServiceCall("DrawStarfield");
    const VDB* view = CurrentVDB();
    const Vector3 eye = view ? view->CameraPosition : Vector3{};
    for (const Star& star : State().stars) {
        // Stars are placed relative to the eye, so they turn with the camera but never come closer
        // as it moves.
        const Vector3 world{eye.x + star.Direction.x, eye.y + star.Direction.y, eye.z + star.Direction.z};
        const Vector3 p = ToView(world);
        ParticleDrawRecord record;
        record.ParticleKind = kStarParticleKind;
        record.Position = world;
        record.Colour = star.Colour;
        // The half height 341 is 256 times 4/3. The corners are offset in view space, so each star
        // faces the screen.
        SubmitSpriteQuad({{{p.x - 256, p.y - 341, p.z}, {p.x + 256, p.y - 341, p.z}, {p.x + 256, p.y + 341, p.z},
                           {p.x - 256, p.y + 341, p.z}}},
                         kFlareTexture, record);
    }
}

void GenerateStarfield() {
    shell::LogServiceCall("GenerateStarfield");
    shell::SetSeededFastRandom(shell::FastRandom());
    for (Star& star : State().stars) {
        const int32_t a = shell::SeededFastRandom() & shell::kAngleMask;
        // Gives y from -65535 to 65536. Even steps in height, with an even angle round the axis,
        // spread the stars evenly over the sphere.
        const int32_t y = kFixedOne - (shell::SeededFastRandom() & 0x1FFFF);
        const float fy = static_cast<float>(y) / static_cast<float>(kFixedOne);
        // The radius of the sphere's circle at this height: y 32768 gives fy 0.5 and r about
        // 0.866. This keeps each direction close to length kFixedOne.
        const float r = std::sqrt(std::max(0.0f, 1.0f - fy * fy));
        star.Direction = {static_cast<int32_t>(std::nearbyint(static_cast<float>(shell::CosineTable[a]) * r)), y,
                          static_cast<int32_t>(std::nearbyint(static_cast<float>(shell::SineTable[a]) * r))};
        // The unsigned subtraction is the same as adding 0xFF7F7F7F. Alpha is always 255 and each
        // colour component lies between 127 and 254, with no carry from one byte into the next.
        star.Colour = (static_cast<uint32_t>(shell::FastRandom()) & 0x7F7F7Fu) - 0x808081u;
    }
}

// A view of the static table, not a copy: a later GenerateStarfield or reset shows through it.
std::span<const Star, kStarCount> StarTable() {
    return std::span<const Star, kStarCount>(State().stars);
}

std::span<const CloudLayer, kCloudLayers> CloudLayers() {
    return std::span<const CloudLayer, kCloudLayers>(State().clouds);
}

void DrawSkyClouds() {
    shell::LogServiceCall("DrawSkyClouds");
    EffectState& s = State();
    if (!s.cloudsChosen) {
        for (int32_t i = 1; i <= kCloudLayers; ++i) {
            CloudLayer& layer = s.clouds[i - 1];
            // A random start of just under 128 texels at most, so the layers do not begin lined
            // up.
            layer.OffsetU = (shell::FastRandom() & 0xFFFF) << 7;
            layer.OffsetV = (shell::FastRandom() & 0xFFFF) << 7;
            // The multiplication comes before the shift. The first layer drifts at most 4 texels
            // for each 65536 of frame time, and the third up to 12.
            layer.DriftU = i * ((shell::FastRandom() & 0xFFFF) - 0x8000) << 3;
            layer.DriftV = i * ((shell::FastRandom() & 0xFFFF) - 0x8000) << 3;
        }
        s.cloudsChosen = true;
    }
    for (CloudLayer& layer : s.clouds) {
        // Each call moves the layers on by one frame time, so a second call in the same frame
        // would double the drift. It also happens when the cloud image is missing.
        layer.OffsetU += MultiplyFixed(layer.DriftU, shell::FrameTime());
        layer.OffsetV += MultiplyFixed(layer.DriftV, shell::FrameTime());
    }
    const int32_t image = EffectImage(kCloudImageName);
    if (image < 0) return;
    const SkyColour& sky = GetSkyColour();
    const Rgb colour = VisionColour({static_cast<uint8_t>(sky.red), static_cast<uint8_t>(sky.green),
                                     static_cast<uint8_t>(sky.blue)},
                                    {0, 0, 255});
    const VDB* view = CurrentVDB();
    const Vector3 eye = view ? view->CameraPosition : Vector3{};
    const RenderPolygonHeader header = Header(image, 4, true);
    constexpr uint8_t kAlpha[kCloudLayers] = {255, 127, 63};
    // Texels across one tile: 128, 256 and 512. All layers lie at the same height, so the later
    // ones differ by a finer pattern, lower alpha and faster possible drift.
    constexpr int32_t kScale[kCloudLayers] = {0x800000, 0x1000000, 0x2000000};
    for (int32_t i = -kCloudTileReach; i <= kCloudTileReach; ++i) {
        for (int32_t j = -kCloudTileReach; j <= kCloudTileReach; ++j) {
            for (int32_t layer = 0; layer < kCloudLayers; ++layer) {
                // Tile 0 runs from -1024 to 1024, which centres the sheet on the eye.
                const int32_t x0 = i * kCloudTileSize - kCloudTileSize / 2, x1 = x0 + kCloudTileSize;
                const int32_t z0 = j * kCloudTileSize - kCloudTileSize / 2, z1 = z0 + kCloudTileSize;
                const Vector3 corners[4] = {{x0, kCloudHeight, z0}, {x1, kCloudHeight, z0}, {x1, kCloudHeight, z1},
                                            {x0, kCloudHeight, z1}};
                ClipVertex quad[4];
                for (int k = 0; k < 4; ++k)
                    quad[k] = Vertex(ToView({eye.x + corners[k].x, eye.y + corners[k].y, eye.z + corners[k].z}),
                                     colour.r, colour.g, colour.b, kAlpha[layer]);
                // Texel coordinates wrap like the texture does.
                const uint32_t u = static_cast<uint32_t>(kScale[layer]) * static_cast<uint32_t>(i) +
                                   static_cast<uint32_t>(s.clouds[layer].OffsetU);
                const uint32_t v = static_cast<uint32_t>(kScale[layer]) * static_cast<uint32_t>(j) +
                                   static_cast<uint32_t>(s.clouds[layer].OffsetV);
                // The right edge of a tile equals the left edge of the next, so the pattern has no
                // visible joins. In the first layer with no offset, tile 0 covers texels 0 to 128
                // and tile 1 covers 128 to 256.
                SetQuadTexture(quad, static_cast<int32_t>(u), static_cast<int32_t>(v),
                               static_cast<int32_t>(u + static_cast<uint32_t>(kScale[layer])),
                               static_cast<int32_t>(v + static_cast<uint32_t>(kScale[layer])));
                if (!LoadPolygon(quad)) continue;
                ClipAndSubmit(Chain::Textured, kClipNeeded,
                              [&](std::span<const ClipVertex> p) { SubmitFarTexturedPolygon(header, p); });
            }
        }
    }
}

// ---- Fixed shapes ----

namespace {

// Each corner is a y and z pair; x is the fixed mirror plane. The pairs must go round the pane in
// order to match the texture corners. Alpha 128 leaves the pane half transparent.
void DrawMirrorPane(const int32_t corners[4][2]) {
    const int32_t image = EffectImage(kCloudImageName);
    if (image < 0) return;
    ClipVertex quad[4];
    for (int k = 0; k < 4; ++k) quad[k] = Vertex(ToView({kMirrorPlaneX, corners[k][0], corners[k][1]}), 255, 255, 255, 128);
    SetQuadTexture(quad, 0, 0, Texel(127), Texel(127));
    if (!LoadPolygon(quad)) return;
    const RenderPolygonHeader header = Header(image, 3, true);
    ClipAndSubmit(Chain::Textured, kClipNeeded, [&](std::span<const ClipVertex> p) { SubmitGouraudTexturedPolygon(header, p); });
}

}  // namespace

void DrawMirrorPaneUpper() {
    constexpr int32_t kCorners[4][2] = {{-932, -1872}, {-932, -702}, {1212, -702}, {1212, -1872}};
    DrawMirrorPane(kCorners);
}

void DrawMirrorPaneLower() {
    constexpr int32_t kCorners[4][2] = {{-592, 562}, {-592, 1344}, {140, 1344}, {140, 562}};
    DrawMirrorPane(kCorners);
}

void DrawLargeEffectSphere(std::span<const Vector3, world::kSphereVertices> points, int32_t timeLeft) {
    const int32_t image = EffectImage(kBurnImageName);
    if (image < 0) return;
    const Rgb colour = VisionColour({255, 255, 255}, {255, 0, 255});
    // The fireball fades as its time runs out: a large one starts opaque, a small one half seen.
    const uint8_t alpha = static_cast<uint8_t>(std::clamp(timeLeft >> 8, 0, 255));
    const RenderPolygonHeader header = Header(image, 1, true);
    Vector3 view[world::kSphereVertices];
    // Each vertex is transformed once here, since neighbouring triangles share vertices through
    // their indices.
    for (int32_t i = 0; i < world::kSphereVertices; ++i) view[i] = ToView(points[static_cast<size_t>(i)]);
    const auto u = world::SphereVertexU();
    const auto v = world::SphereVertexV();
    // Shifts every u by half a turn, 256 texels. Differences between corners stay the same, so the
    // seam test below is not affected.
    constexpr int32_t kScroll = -0x1000000;
    for (const std::array<int32_t, 3>& triangle : world::SphereTriangles()) {
        ClipVertex corner[3];
        for (int k = 0; k < 3; ++k) {
            const auto index = static_cast<size_t>(triangle[static_cast<size_t>(k)]);
            corner[k] = Vertex(view[index], colour.r, colour.g, colour.b, alpha);
            corner[k].U = u[index] + kScroll;
            corner[k].V = v[index];
        }
        // Where the triangle straddles the seam, its small u is taken round once more.
        for (int a = 0; a < 3; ++a) {
            for (int b = 0; b < 3; ++b) {
                // With corners at 500 and 10 texels the gap is 490, so 10 becomes 522 and the
                // triangle spans 22 texels. Otherwise almost the whole image would be squeezed
                // backwards into it. A raised corner no longer passes the test, so none is raised
                // twice.
                if (static_cast<int64_t>(corner[b].U) - corner[a].U > kSphereWrapGap) corner[a].U += kSphereTurnU;
            }
        }
        if (!LoadPolygon(corner)) continue;
        ClipAndSubmit(Chain::Textured, kClipNeeded, [&](std::span<const ClipVertex> p) { SubmitGouraudTexturedPolygon(header, p); });
    }
}

void DrawTrailQuad(const TrailQuad& trail) {
    const int32_t image = EffectImage(kTrailImageName);
    ClipVertex quad[4];
    for (int k = 0; k < 4; ++k) {
        quad[k] = Vertex(ToView(trail.Corners[k]), 255, 255, 255, trail.Alpha[k]);
        quad[k].U = trail.U[k];
        quad[k].V = trail.V[k];
    }
    if (!LoadPolygon(quad)) return;
    // A trail is still drawn when its image is missing, as an untextured strip that keeps the
    // alpha of each corner.
    if (image < 0) {
        const RenderPolygonHeader header = Header(0, 1, true);
        ClipAndSubmit(Chain::Untextured, kClipNeeded, [&](std::span<const ClipVertex> p) { SubmitGouraudPolygon(header, p); });
        return;
    }
    const RenderPolygonHeader header = Header(image, 1, true);
    ClipAndSubmit(Chain::Textured, kClipNeeded, [&](std::span<const ClipVertex> p) { SubmitGouraudTexturedPolygon(header, p); });
}

// ---- HUD shapes ----

void DrawVraskTongue(int32_t progress) {
    const int32_t image = EffectImage(kTongueImageName);
    if (image < 0) return;
    // Slides the box along the view direction: progress 0 puts it 4096 back, wholly behind the
    // eye, and progress 65536 leaves it from depth 0 to 4096.
    const int32_t back = (kFixedOne - progress) / 16;
    // These corners are already in view space and skip ToView, so the shape stays fixed to the
    // screen whatever the camera does.
    const Vector3 corners[8] = {{1024, -1024, 0},  {1024, 1024, 0},  {1024, 1024, 4096},  {1024, -1024, 4096},
                                {-1024, -1024, 0}, {-1024, 1024, 0}, {-1024, 1024, 4096}, {-1024, -1024, 4096}};
    // The four long sides of the box; the near and far ends stay open.
    constexpr int32_t kFaces[4][4] = {{0, 3, 7, 4}, {1, 2, 3, 0}, {5, 6, 7, 4}, {1, 2, 6, 5}};
    constexpr int32_t kTexels[4][2] = {{255, 127}, {127, 128}, {127, 255}, {0, 255}};
    // The shape brightens as it comes forward: progress 32768 gives shade 16 and 65536 gives 32.
    const uint8_t shade = static_cast<uint8_t>(std::clamp(progress / 2048, 0, 255));
    const RenderPolygonHeader header = Header(image, 4, true);
    for (const auto& face : kFaces) {
        ClipVertex quad[4];
        for (int k = 0; k < 4; ++k) {
            const Vector3& c = corners[face[k]];
            quad[k] = Vertex({c.x, c.y, c.z - back}, shade, shade, shade, 255);
            quad[k].U = Texel(kTexels[k][0]);
            quad[k].V = Texel(kTexels[k][1]);
        }
        if (!LoadPolygon(quad)) continue;
        ClipAndSubmit(Chain::Textured, kClipNeeded, [&](std::span<const ClipVertex> p) { SubmitGouraudTexturedPolygon(header, p); });
    }
}

void DrawZharkrinTargetingSight(int32_t angle, int32_t lock, bool locked) {
    const VDB* view = CurrentVDB();
    if (!view || view->ProjectionScaleX == 0 || view->ProjectionScaleY == 0) return;
    const bool mirrored = world::BonusMode() == kBonusModeMirrored;
    // The distance falls with the square of what is left of the lock: 2048 at lock 0, 512 at 32768
    // and 0 at 65536. A smaller distance makes the sight look larger.
    const int32_t d = MultiplyFixed(MultiplyFixed(kFixedOne - lock, kFixedOne - lock), 2048);
    const shell::Vector2D target = GetRenderImports().autoTargetScreen();
    // Width times 32768 is the screen centre in 16.16 pixels. For a target at pixel 480 on a 640
    // wide screen with scale 320, the offset is 32768, and at distance 2048 x becomes 1024.
    const int64_t offsetX = (static_cast<int64_t>(target.x) - static_cast<int64_t>(ScreenWidth()) * 32768) / view->ProjectionScaleX;
    const int64_t offsetY = (static_cast<int64_t>(target.y) - static_cast<int64_t>(ScreenHeight()) * 32768) / view->ProjectionScaleY;
    int32_t x = MultiplyFixed(static_cast<int32_t>(offsetX), d);
    const int32_t y = MultiplyFixed(static_cast<int32_t>(offsetY), d);
    if (mirrored) x = -x;
    const int32_t depth = static_cast<int32_t>(std::lround(static_cast<double>(d) * CameraZoomFactor()));
    shell::Vector2D wedge[4] = {{-91, 63}, {91, 63}, {160, 103}, {-160, 103}};
    for (shell::Vector2D& corner : wedge) {
        if (angle != 0) shell::RotateVector2D(corner, angle);
        // The flip follows the rotation, so a mirrored sight also turns the opposite way, in step
        // with its negated x position.
        if (mirrored) corner.x = -corner.x;
    }
    auto at = [&](const shell::Vector2D& corner, uint8_t g, uint8_t b, uint8_t alpha) {
        // The 4/3 stretch is applied after the turn, so the wedge keeps its shape at every angle.
        return Vertex({x + corner.x, y + corner.y * 4 / 3, depth}, 255, g, b, alpha);
    };
    // Red stays at 255, so the sight is white while searching and pure red once locked.
    const uint8_t other = locked ? 0 : 255;
    const RenderPolygonHeader header = Header(0, 4, true);
    const auto submit = [&](std::span<const ClipVertex> p) { SubmitGouraudPolygon(header, p); };
    ClipVertex quad[4];
    for (int k = 0; k < 4; ++k) quad[k] = at(wedge[k], other, other, 128);
    if (LoadPolygon(quad)) ClipAndSubmit(Chain::Untextured, kClipNeeded, submit);
    if (!locked) return;
    // A 16.16 factor for the wedge's outer edge: lock 4096 gives one half and takes x 160 to 80,
    // while lock 8192 gives one and leaves the band without width.
    const int32_t inward = 8 * lock;
    const shell::Vector2D inner[2] = {{MultiplyFixed(wedge[2].x, inward), MultiplyFixed(wedge[2].y, inward)},
                                       {MultiplyFixed(wedge[3].x, inward), MultiplyFixed(wedge[3].y, inward)}};
    // The band fades from alpha 128 at the wedge's edge to 0 at the scaled one. The second pair is
    // listed in reverse so that the outline does not cross itself.
    const ClipVertex band[4] = {at(wedge[2], 0, 0, 128), at(wedge[3], 0, 0, 128), at(inner[1], 0, 0, 0),
                                at(inner[0], 0, 0, 0)};
    if (LoadPolygon(band)) ClipAndSubmit(Chain::Untextured, kClipNeeded, submit);
}

void DrawZharkrinGaugeBar(int32_t fraction, const Vector3& position, const shell::Matrix3& orientation) {
    // The left end stays at -100 while the right end moves: fraction 0 gives -100 and no length,
    // 32768 gives -5 and 65536 gives 90.
    const int32_t end = MultiplyFixed(190, fraction) - 100;
    const Vector3 corners[4] = {{-100, -1, -8}, {end, -1, -8}, {end, -1, 0}, {-100, -1, 0}};
    ClipVertex quad[4];
    for (int k = 0; k < 4; ++k) {
        Vector3 c = corners[k];
        // Turns the corner about the gauge's own origin before the position is added; the other
        // order would swing the bar round the world origin.
        shell::RotateVector(c, orientation);
        quad[k] = Vertex(ToView({c.x + position.x, c.y + position.y, c.z + position.z}), 32, 0, 0, 255);
    }
    if (!LoadPolygon(quad)) return;
    const RenderPolygonHeader header = Header(0, 4, true);
    ClipAndSubmit(Chain::Untextured, ClassifyQuadPoints(), [&](std::span<const ClipVertex> p) { SubmitGouraudPolygon(header, p); });
}

// The stars become zeros until GenerateStarfield runs again, while the clouds are chosen afresh by
// the next DrawSkyClouds.
void ResetEffectPolygons() {
    State() = EffectState{};
}

}  // namespace kov::render
