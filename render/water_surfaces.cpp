/*
 * Draws rippling water, and the grapple's rope, through one shared grid of vertices.
 * DrawLevelWaterSurfaces picks pools by level name and visible module, DrawWaterSurface splits a
 * pool into patches, and DrawWaterPatch fills the grid from the water heights. SubmitWaterMesh
 * then sends the grid whole or cell by cell, depending on what is in view. The surface record
 * holds the texture mapping, image and patch size, so it must be set before a patch is drawn. The
 * rope borrows both grid and record and puts the record back afterwards.
 */
#include "render/render_imports.h"
#include "render/water_surfaces.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/d3d_render.h"
#include "render/effect_polygons.h"
#include "render/frustum_clip.h"
#include "render/hud_graphics.h"
#include "render/view_transform.h"
#include "render/vision_modes.h"
#include "shell/core/random.h"
#include "shell/core/trig_tables.h"
#include "shell/core/frametime.h"
#include "world/game_options.h"
#include "world/module.h"

namespace kov::render {
namespace {

// Index of the last row or column, and so also the number of cells along a side.
constexpr int32_t kLast = kWaterGridSize - 1;

struct WaterState {
    WaterSurfaceState surface;
    std::array<WaterVertex, kWaterMeshVertices> mesh = {};
};

// A single instance serves every patch: each one overwrites the mesh, so a patch must be submitted
// before the next is built.
WaterState& State() {
    static WaterState state;
    return state;
}

int32_t Index(int32_t column, int32_t row) {
    return kWaterGridSize * column + row;
}

// A full turn is 4096 steps. The mask wraps angles of either sign, so -1 reads entry 4095, and the
// 64-bit argument lets callers multiply large coordinates without overflow.
int32_t Sine(int64_t angle) {
    return shell::SineTable[static_cast<size_t>(angle & 4095)];
}

// The product is formed in 64 bits and then shifted, so with a 16.16 factor the result keeps the
// scale of the other one.
int32_t Product16(int32_t a, int32_t b) {
    return static_cast<int32_t>((int64_t{a} * b) >> 16);
}

uint32_t WaterColour(int32_t height) {
    // Alpha follows the ripple: height 0 gives 128, 512 gives 0 and -508 gives 255. World y grows
    // downwards, so crests are more opaque than troughs.
    const uint32_t alpha = static_cast<uint32_t>(std::clamp(128 - height / 4, 0, 255)) << 24;
    const int32_t mode = VisionMode();
    // The vision modes replace the white with a dark tint of their own but keep the alpha from the
    // height.
    if (mode == 2) return alpha | 0x003300u;
    if (mode >= 3 && mode <= 5) return alpha | 0x00001Cu;
    return alpha | 0xFFFFFFu;
}

platform::TLVertex ScreenVertex(const WaterVertex& w) {
    const WaterSurfaceState& s = State().surface;
    platform::TLVertex t;
    ProjectViewPoint(w.View.x, w.View.y, w.View.z, t);
    t.colour = w.Colour;
    t.specular = 0;
    // U holds a quarter of the distance from the pool's edge and the scale is 4 / width, so the
    // far edge comes to 1.0: for 19288, 4822 * 4 / 19288. The small constant shifts the lookup
    // slightly.
    t.tu = static_cast<float>(w.U) * s.TextureScaleU + 1.0f / 256.0f;
    t.tv = static_cast<float>(w.V) * s.TextureScaleV + 1.0f / 256.0f;
    return t;
}

std::vector<platform::TLVertex> ScreenVertices() {
    std::vector<platform::TLVertex> out;
    out.reserve(kWaterMeshVertices);
    // The vertices keep the mesh's order, so the numbers made by Index serve directly as triangle
    // indices.
    for (const WaterVertex& w : State().mesh) out.push_back(ScreenVertex(w));
    return out;
}

void AddCell(std::vector<platform::Triangle>& out, int32_t c, int32_t r) {
    auto v = [](int32_t column, int32_t row) { return static_cast<uint16_t>(Index(column, row)); };
    // The cell is split along the diagonal from (c, r + 1) to (c + 1, r), and both triangles run
    // round in the same direction.
    out.push_back({{v(c, r), v(c, r + 1), v(c + 1, r)}, platform::kTriangleEdgesAll});
    out.push_back({{v(c, r + 1), v(c + 1, r + 1), v(c + 1, r)}, platform::kTriangleEdgesAll});
}

bool CellInView(int32_t c, int32_t r) {
    const auto& m = State().mesh;
    return m[Index(c, r)].InView && m[Index(c, r + 1)].InView && m[Index(c + 1, r)].InView &&
           m[Index(c + 1, r + 1)].InView;
}

ClipVertex ToClipVertex(const WaterVertex& w) {
    const WaterSurfaceState& s = State().surface;
    ClipVertex v;
    v.X = w.View.x;
    v.Y = w.View.y;
    v.Z = w.View.z;
    // The clipper wants fixed-point coordinates, so a span of 1.0 across the texture becomes
    // 8388608, which is 2 to the power 23.
    v.U = static_cast<int32_t>(static_cast<float>(w.U) * s.TextureScaleU * 8388608.0f);
    v.V = static_cast<int32_t>(static_cast<float>(w.V) * s.TextureScaleV * 8388608.0f);
    v.A = static_cast<uint8_t>(w.Colour >> 24);
    v.R = static_cast<uint8_t>(w.Colour >> 16);
    v.G = static_cast<uint8_t>(w.Colour >> 8);
    v.B = static_cast<uint8_t>(w.Colour);
    return v;
}

// Exact and case-sensitive. The name must not be null; the callers check that first.
bool NameIs(const char* name, std::initializer_list<const char*> names) {
    for (const char* n : names) {
        if (std::strcmp(name, n) == 0) return true;
    }
    return false;
}

// "prefix01" to "prefixNN".
bool NumberedName(const char* name, const char* prefix, int32_t last) {
    const size_t n = std::strlen(prefix);
    // The length test demands exactly two digits after the prefix: with "well" and 8, "well08"
    // matches, while "well8", "well00" and "well09" do not.
    if (std::strncmp(name, prefix, n) != 0 || std::strlen(name) != n + 2) return false;
    if (name[n] < '0' || name[n] > '9' || name[n + 1] < '0' || name[n + 1] > '9') return false;
    const int32_t number = (name[n] - '0') * 10 + (name[n + 1] - '0');
    return number >= 1 && number <= last;
}

// The first module of this frame's visible list that answers `match`, or null.
template <typename Match>
const world::Module* VisibleModule(Match match) {
    world::Module** list = world::CurrentModuleList();
    for (world::Module** m = list; m && *m; ++m) {
        // The list ends at a null entry, and a null list finds nothing. Modules without a display
        // block or a name are skipped, so the matcher never receives null.
        if ((*m)->DisplayPtr && (*m)->Name && match((*m)->Name)) return *m;
    }
    return nullptr;
}

bool LevelIs(std::initializer_list<const char*> names) {
    const char* level = world::CurrentLevelName();
    return level && NameIs(level, names);
}

bool PointInView(const shell::Vector3& view) {
    // At depth 1000 a point with x 1500 is in view only in the wide frustum. Behind the viewer the
    // limit is negative and no point passes. The 64-bit sums keep the doubling and the absolute
    // values from overflowing.
    const int64_t limit = int64_t{WideFrustumSelected() ? 2 : 1} * view.z;
    return std::abs(int64_t{view.x}) <= limit && std::abs(int64_t{view.y}) <= limit;
}

// The mesh in hand, whole when its four corners are in view, else cell by cell.
void SubmitWaterMesh() {
    const auto& m = State().mesh;
    // The mesh needs the vertex area to itself.
    if (QueuedVertexCount() > 0) FlushExecuteBuffer();
    if (m[Index(0, 0)].InView && m[Index(0, kLast)].InView && m[Index(kLast, 0)].InView && m[Index(kLast, kLast)].InView) {
        SubmitWaterMeshUnclipped();
    } else {
        SubmitWaterMeshClipped();
    }
}

}  // namespace

const WaterSurfaceState& GetWaterSurfaceState() {
    return State().surface;
}

std::span<const WaterVertex, kWaterMeshVertices> WaterMesh() {
    return State().mesh;
}

void DrawWaterPatch(int32_t x, int32_t y, int32_t z) {
    WaterState& s = State();
    for (int32_t i = 0; i < kWaterGridSize; ++i) {
        for (int32_t j = 0; j < kWaterGridSize; ++j) {
            // Positions are scaled from the patch edge rather than stepped, so the last column
            // lands exactly at x + PatchWidth and meets the next patch without a gap. The
            // multiplication is in 64 bits.
            shell::Vector3 point{static_cast<int32_t>(x + int64_t{s.surface.PatchWidth} * i / kLast), y,
                                 static_cast<int32_t>(z + int64_t{s.surface.PatchDepth} * j / kLast)};
            // The height is sampled at the flat position, before y is moved by it.
            const int32_t h = GetRenderImports().waterHeight(point);
            point.y = y + h;
            WaterVertex& w = s.mesh[static_cast<size_t>(Index(i, j))];
            w.Colour = WaterColour(h);
            // Texture coordinates are measured from the pool's origin, not the patch's, so the
            // image runs on across patches. The sine of the rippled height shifts them by up to
            // 128 units, which makes the image waver.
            w.U = (point.x - s.surface.TextureOriginX) / 4 + Product16(128, Sine(int64_t{16} * point.y));
            w.V = (point.z - s.surface.TextureOriginZ) / 4 + Product16(128, Sine(int64_t{16} * point.y + 200));
            // Overwrites point with its view-space position, so everything that needs world
            // coordinates has to be done above.
            TransformPointToView(point);
            w.View = point;
            w.InView = PointInView(point);
        }
    }
    SubmitWaterMesh();
}

void SubmitWaterMeshUnclipped() {
    std::vector<platform::Triangle> triangles;
    triangles.reserve(kWaterMeshTriangles);
    for (int32_t c = 0; c < kLast; ++c) {
        for (int32_t r = 0; r < kLast; ++r) AddCell(triangles, c, r);
    }
    const std::vector<platform::TLVertex> vertices = ScreenVertices();
    if (SubmitScreenMesh(vertices, triangles, true)) FlushExecuteBuffer();
}

void SubmitWaterMeshClipped() {
    const WaterState& s = State();
    std::vector<platform::Triangle> triangles;
    for (int32_t c = 0; c < kLast; ++c) {
        for (int32_t r = 0; r < kLast; ++r) {
            // First pass: cells with all four corners in view need no clipping and go out together
            // in one mesh.
            if (CellInView(c, r)) AddCell(triangles, c, r);
        }
    }
    // Points out of view are projected too, to keep the indices in step, but no triangle of this
    // mesh refers to them.
    const std::vector<platform::TLVertex> vertices = ScreenVertices();
    if (SubmitScreenMesh(vertices, triangles, false)) FlushExecuteBuffer();
    RenderPolygonHeader header;
    // The clipped quads take their image and translucency from this header, so it has to agree
    // with the render states used for the mesh.
    header.PolyColour = static_cast<uint32_t>(s.surface.Image) & 0xFFFFu;
    header.PolyFlags = kPolygonUsesAlpha;
    header.TranslucencyMode = s.surface.Translucency;
    for (int32_t c = 0; c < kLast; ++c) {
        for (int32_t r = 0; r < kLast; ++r) {
            if (CellInView(c, r)) continue;
            // Corners are listed round the edge of the cell; in grid order the quad would cross
            // itself.
            const ClipVertex quad[4] = {ToClipVertex(s.mesh[Index(c, r)]), ToClipVertex(s.mesh[Index(c, r + 1)]),
                                        ToClipVertex(s.mesh[Index(c + 1, r + 1)]), ToClipVertex(s.mesh[Index(c + 1, r)])};
            if (!SetClipPolygon(quad)) continue;
            const int32_t count = ClipTexturedPolygon();
            if (count >= 3) SubmitGouraudTexturedPolygon(header, ClippedPolygon());
        }
    }
    FlushExecuteBuffer();
}

void DrawWaterSurface(const WaterSurfaceBox& box, int32_t patchesAcross, int32_t patchesDown, int32_t image,
                      int32_t scaleWidth) {
    WaterState& s = State();
    // Both counts are divisors below, so zero or less draws nothing.
    if (patchesAcross <= 0 || patchesDown <= 0) return;
    // Objects disturb the water before the patches sample its height, so their ripples show in
    // this same draw.
    GetRenderImports().makeObjectsRippleWater(box);
    const int32_t width = box.MaxX - box.MinX, depth = box.MaxZ - box.MinZ;
    s.surface.TextureOriginX = box.MinX;
    s.surface.TextureOriginZ = box.MinZ;
    // The scale width is separate from the box width, so the image can repeat: the shaft pool is
    // 13671 wide with a scale of 11689, about 1.17 images across.
    s.surface.TextureScaleU = scaleWidth > 0 ? 4.0f / static_cast<float>(scaleWidth) : 0.0f;
    s.surface.TextureScaleV = depth > 0 ? 4.0f / static_cast<float>(depth) : 0.0f;
    s.surface.Image = image;
    s.surface.Translucency = 1;
    // Whole-number division: a depth of 11689 in 2 patches gives 5844 each, so the pool ends one
    // unit before MaxZ.
    s.surface.PatchWidth = width / patchesAcross;
    s.surface.PatchDepth = depth / patchesDown;
    SetTextureHandleRenderState(static_cast<uint32_t>(LookUpImageTexture(image).Handle));
    SetTranslucencyRenderStates(1);
    if (QueuedVertexCount() > 0) FlushExecuteBuffer();
    for (int32_t k = 0; k < patchesAcross; ++k) {
        for (int32_t l = 0; l < patchesDown; ++l) {
            DrawWaterPatch(box.MinX + k * s.surface.PatchWidth, box.Height, box.MinZ + l * s.surface.PatchDepth);
        }
    }
}

void DrawLevelWaterSurfaces() {
    const HUDImages& images = GetHUDImages();
    if (LevelIs({"fall", "fall_m"})) {
        if (VisibleModule([](const char* n) {
                return NumberedName(n, "well", 8) || NameIs(n, {"well", "stream02", "stream03", "watergate"});
            })) {
            // The box reads MinX, MaxX, MinZ, MaxZ, Height, with each maximum written as the
            // minimum plus the size.
            DrawWaterSurface({68581, 68581 + 19288, 93696, 93696 + 11689, 12925}, 4, 2, images.Water[0], 19288);
        }
        if (VisibleModule([](const char* n) { return NameIs(n, {"fall01"}); })) {
            SetTextureHandleRenderState(0);
            DisableZWrites();
            WaterSurfaceState& s = State().surface;
            // No pool is drawn here. The patch size is set because ThrowWaterSplashes takes its
            // spread from PatchDepth: 15 * 1036 = 15540 along z.
            s.PatchWidth = 2510;
            s.PatchDepth = 1036;
            ThrowWaterSplashes(175545, -3039, 51026);
            EnableZWrites();
        }
    } else if (LevelIs({"invasion_a"})) {
        // One chain, so at most one of these pools is drawn in a frame. The shaft and its bottom
        // share the same water, but rain is updated only when a shaft module is found.
        if (VisibleModule([](const char* n) { return NameIs(n, {"hivepool", "hivepool04"}); })) {
            DrawWaterSurface({20767, 20767 + 15586, 30238, 30238 + 11689, -35800}, 4, 2, images.Water[0], 15586);
        } else if (const world::Module* shaft = VisibleModule([](const char* n) { return NumberedName(n, "shaft", 6); })) {
            GetRenderImports().updateRainOnWaterSurface(shaft, -11726, -107080, 10);
            DrawWaterSurface({-15471, -15471 + 13671, -55875, -55875 + 19483, -12220}, 4, 2, images.Water[1], 11689);
        } else if (VisibleModule([](const char* n) { return NameIs(n, {"shaftbot"}); })) {
            DrawWaterSurface({-15471, -15471 + 13671, -55875, -55875 + 19483, -12220}, 4, 2, images.Water[1], 11689);
        }
    } else if (LevelIs({"derelict"})) {
        if (const world::Module* water = VisibleModule([](const char* n) { return NameIs(n, {"water-01"}); })) {
            GetRenderImports().updateRainOnWaterSurface(water, 32000, 0, 16);
            DrawWaterSurface({-102799, -102799 + 15583, -200964, -200964 + 19978, 32000}, 2, 2, images.Water[0], 15583);
        }
        // The mirror room's glass (its smoke-like particles belong to the particle system).
        if (VisibleModule([](const char* n) { return NameIs(n, {"start-en01", "start"}); })) {
            DrawMirrorPaneUpper();
            DrawMirrorPaneLower();
        }
    } else if (LevelIs({"genshd1"})) {
        if (VisibleModule([](const char* n) {
                return NameIs(n, {"largespace", "proc13"}) || NumberedName(n, "trench", 9);
            })) {
            GetRenderImports().updateAndDrawRain(999);
        }
    }
    // The demo levels' effects corner, on any level that has a module of that name: rain from under the
    // ceiling onto a pool 200 above the floor.
    if (const world::Module* yard = VisibleModule([](const char* n) { return NameIs(n, {"effects"}); })) {
        const int32_t minX = yard->Position.x + yard->MinX, maxX = yard->Position.x + yard->MaxX;
        const int32_t minZ = yard->Position.z + yard->MinZ, maxZ = yard->Position.z + yard->MaxZ;
        // MaxY is the floor because y grows downwards, so subtracting 200 lifts the pool above it;
        // adding 200 to MinY likewise starts the rain below the ceiling.
        const int32_t water = yard->Position.y + yard->MaxY - 200;
        GetRenderImports().updateRainOnWaterSurface(yard, water, yard->Position.y + yard->MinY + 200, 300);
        DrawWaterSurface({minX, maxX, minZ, maxZ, water}, 2, 2, images.Water[0], maxX - minX);
    }
}

void DrawObjectWaterSurface(const world::Module* module) {
    // The null tests come before the string compare, which needs a real name. Only module "05" of
    // this one level has such a pool.
    if (!module || !module->Name || !LevelIs({"genshd1"}) || std::strcmp(module->Name, "05") != 0) return;
    const int32_t minX = module->Position.x + module->MinX;
    const int32_t minZ = module->Position.z + module->MinZ;
    const int32_t height = module->Position.y + module->MaxY - 500;
    DrawWaterSurface({minX, minX + 15585, minZ, minZ + 15585, height}, 2, 2, GetHUDImages().Water[0], 15585);
    GetRenderImports().updateRainOnWaterSurface(module, height, -21000, 1);
}

void ThrowWaterSplashes(int32_t x, int32_t y, int32_t z) {
    // At least 1, because the spread is the divisor of the remainder below and PatchDepth may
    // still be 0.
    const int32_t spread = std::max(15 * State().surface.PatchDepth, 1);
    // Rate times the 16.16 frame time, rounded down. At 100 a second, a frame of 1092 (about 1/60
    // s) gives 1 splash; the fraction is not carried over to the next frame.
    const int32_t count = static_cast<int32_t>((int64_t{kWaterSplashesPerSecond} * shell::FrameTime()) >> 16);
    for (int32_t i = 0; i < count; ++i) {
        // Braces evaluate from left to right, so the random numbers are drawn in a fixed order: y,
        // then z, then the two velocities.
        const shell::Vector3 position{x, y - (shell::FastRandom() & 511), z + shell::FastRandom() % spread};
        // The sideways speed lies between 512 and 1534 and the downward speed between 512 and
        // 1023.
        const shell::Vector3 velocity{512 + 2 * (shell::FastRandom() & 511), 512 + (shell::FastRandom() & 511), 0};
        GetRenderImports().makeParticle(position, velocity, kWaterSplashParticleKind);
    }
}

void DrawGrappleRope(std::span<const shell::Vector3, kGrappleRopePoints> points, const shell::Matrix3& orientation) {
    WaterState& s = State();
    SetTextureHandleRenderState(0);
    SetTranslucencyRenderStates(4);
    if (QueuedVertexCount() > 0) FlushExecuteBuffer();
    DisableZWrites();
    // The water's settings are kept aside and cleared, since the clipped path reads image and
    // translucency from this record. Translucency 4 matches the render state set above.
    const WaterSurfaceState kept = s.surface;
    s.surface = WaterSurfaceState{};
    s.surface.Translucency = 4;
    const int32_t phase = shell::FrameTimePhase();
    for (int32_t tube = 0; tube < 3; ++tube) {
        for (int32_t i = 0; i < kWaterGridSize; ++i) {
            // Each tube begins 15 points further along the rope. i runs along the rope and l round
            // it.
            const int32_t index = 15 * tube + i;
            for (int32_t l = 0; l < kWaterGridSize; ++l) {
                // The last column comes to a full 4096, the same angle as the first, which closes
                // the tube.
                const int32_t a = 4096 * l / kLast;
                const int32_t wave = Sine(int64_t{64} * index + a / 32 - phase);
                // Squaring the sine keeps the pulse between 0 and 1.0, so the radius below swells
                // from 20 to 36. Subtracting the phase makes the pulse travel along the rope.
                const int32_t w = shell::MultiplyFixed(wave, wave);
                const int32_t r = 20 + w / 4096;
                // Adding 1024, a quarter turn, gives the cosine. The ring lies flat in x and y
                // until the orientation turns it across the rope.
                shell::Vector3 offset{shell::MultiplyFixed(r, Sine(a)), shell::MultiplyFixed(r, Sine(int64_t{a} + 1024)), 0};
                shell::RotateVector(offset, orientation);
                shell::Vector3 point = points[static_cast<size_t>(index)];
                shell::AddVector(offset, point);
                TransformPointToView(point);
                WaterVertex& v = s.mesh[static_cast<size_t>(Index(i, l))];
                // Clears the texture coordinates a water patch may have left in this vertex.
                v = WaterVertex{};
                v.View = point;
                v.InView = PointInView(point);
                // Half-transparent blue, with green rising from 0 to 128 where the pulse is
                // strongest.
                v.Colour = 0x800000FFu | (static_cast<uint32_t>(std::clamp(w / 512, 0, 255)) << 8);
            }
        }
        SubmitWaterMesh();
    }
    // Puts the water's settings back, so drawing the rope leaves no trace in the state that
    // GetWaterSurfaceState reports.
    s.surface = kept;
    EnableZWrites();
}

void ResetWaterSurfaces() {
    State() = WaterState{};
}

}  // namespace kov::render
