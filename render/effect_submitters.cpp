/*
 * Gives clipped effect polygons their colour, depth and texture coordinates, and decides what
 * fills the back buffer behind the scene. A decal or particle is looked up by kind, coloured once
 * for the whole polygon, then projected vertex by vertex in a callback handed to SubmitPolygon.
 * Rain drops bypass that path and queue one triangle directly. Light levels and sky visibility are
 * both read from the frame's drawn display blocks, so that list must be filled before these
 * functions run. The two image numbers persist between calls until they are set again or reset.
 */
#include "render/effect_submitters.h"

#include <algorithm>
#include <cstdlib>

#include "render/particle_kinds.h"
#include "render/d3d_render_internal.h"
#include "render/decal_kinds.h"
#include "render/display.h"
#include "render/effect_polygons.h"
#include "render/decals.h"
#include "render/frame_render.h"
#include "render/render_imports.h"
#include "render/view_transform.h"
#include "render/vision_modes.h"
#include "shell/core/debug_display.h"
#include "shell/core/random.h"
#include "world/display_block.h"
#include "world/game_options.h"
#include "world/module.h"

namespace kov::render {
namespace {

// Image numbers shared by the setters and the submitters; -1 is the state before any image is set
// and after a reset.
struct EffectImageNumbers {
    int32_t particle = -1;
    int32_t decal = -1;
};

// The static is built on first use, so a setter may run during program start without depending on
// initialisation order.
EffectImageNumbers& EffectImages() {
    static EffectImageNumbers images;
    return images;
}

using namespace detail;

// Game modes that change what the effects look like or whether the sky is drawn.
constexpr int32_t kBonusRandomColours = 16;
// In these two modes DrawSky returns before touching the back buffer, so not even a clear happens.
constexpr int32_t kBonusNoSkyA = 9;
constexpr int32_t kBonusNoSkyB = 10;
// This mode clears the back buffer even when the player's no-clear flag is set.
constexpr int32_t kBonusIgnoresNoClear = 19;

// Particle kinds lit in their own colour rather than their kind's.
constexpr int32_t kParticleKindOwnColourA = 3;
constexpr int32_t kParticleKindOwnColourB = 31;
// Blood is not lit in this vision mode.
constexpr int32_t kParticleKindBlood = 1;
constexpr int32_t kUnlitBloodVisionMode = 4;

// Kind 0 draws nothing, even if the descriptor table has a row for it.
constexpr int32_t kDecalKindNone = 0;
// The flat kinds are drawn untextured, in plain colour.
constexpr int32_t kDecalKindFlatA = 8;
constexpr int32_t kDecalKindFlatB = 9;

// The a, r, g, b order matters: the brace initialisers below fill the fields by position.
struct Colour {
    uint8_t a = 0, r = 0, g = 0, b = 0;
};

// Index into the per-vision-mode colour columns of both particle and decal kinds. Clamping keeps
// an out-of-range mode inside the arrays; -1, for example, reads column 0.
int32_t ColourState() {
    return std::clamp(VisionMode(), 0, kParticleVisionModes - 1);
}

// Scales a channel by a 16.16 light level: 200 at 32768 gives 100. The clamp is needed because
// light can exceed 1.0 through the ambient level; 200 at 98304 would be 300 and wrap in a byte.
uint8_t Lit(uint8_t channel, int32_t light) {
    return static_cast<uint8_t>(std::clamp(shell::MultiplyFixed(channel, light), 0, 255));
}

Colour LitColour(uint8_t alpha, uint8_t r, uint8_t g, uint8_t b, int32_t light) {
    return {alpha, Lit(r, light), Lit(g, light), Lit(b, light)};
}

// In the random-colour game mode every effect flickers through random colours with its kind's alpha.
void ApplyRandomColours(Colour& c, uint8_t alpha) {
    if (world::BonusMode() != kBonusRandomColours) return;
    // Three fresh draws on each call, so a polygon is one colour throughout but changes the next
    // time it is drawn.
    c = {alpha, static_cast<uint8_t>(shell::FastRandom()), static_cast<uint8_t>(shell::FastRandom()),
         static_cast<uint8_t>(shell::FastRandom())};
}

Colour DecalColour(const DecalKindDescriptor& kind, const shell::Vector3& centre) {
    const int32_t s = ColourState();
    Colour c{kind.Alpha, kind.Red[s], kind.Green[s], kind.Blue[s]};
    // Light is sampled once, at the centre, so the decal is evenly lit; alpha is never scaled by
    // light.
    if (kind.Flags & kDecalKindLit) c = LitColour(kind.Alpha, c.r, c.g, c.b, GetLightLevelAtPoint(centre));
    ApplyRandomColours(c, kind.Alpha);
    return c;
}

// An unlit particle keeps its record's colour and alpha. A lit one takes its alpha from the kind,
// and its red, green and blue from the kind too, except for the two own-colour kinds.
Colour ParticleColour(const ParticleDrawRecord& p, const ParticleKindDescriptor& kind) {
    const int32_t s = ColourState();
    const bool lit = (kind.Flags & kParticleKindLit) != 0 &&
                     !(p.ParticleKind == kParticleKindBlood && VisionMode() == kUnlitBloodVisionMode);
    // Colour is packed 0xAARRGGBB and the casts keep the low byte: 0x80FF4020 gives alpha 128, red
    // 255, green 64, blue 32.
    const uint8_t ownR = static_cast<uint8_t>(p.Colour >> 16);
    const uint8_t ownG = static_cast<uint8_t>(p.Colour >> 8);
    const uint8_t ownB = static_cast<uint8_t>(p.Colour);
    Colour c{static_cast<uint8_t>(p.Colour >> 24), ownR, ownG, ownB};
    if (lit) {
        const int32_t light = GetLightLevelAtPoint(p.Position);
        if (p.ParticleKind == kParticleKindOwnColourA || p.ParticleKind == kParticleKindOwnColourB)
            c = LitColour(kind.Alpha, ownR, ownG, ownB, light);
        else
            c = LitColour(kind.Alpha, kind.Red[s], kind.Green[s], kind.Blue[s], light);
    }
    ApplyRandomColours(c, kind.Alpha);
    return c;
}

// A display block of this frame in a module the camera sees directly and that shows the sky.
bool SkyIsSeen() {
    // One qualifying block is enough; blocks without an owner module are passed over, and an empty
    // list means no sky.
    for (int32_t i = 0; i < NumDrawnDisplayBlocks(); ++i) {
        const world::DisplayBlock* block = DrawnDisplayBlock(i);
        const world::Module* module = block != nullptr ? block->ObOwnerModule : nullptr;
        if (module != nullptr && world::ModuleVisibility(module) == world::kCameraVisible &&
            (module->Flags & kModuleShowsSky) != 0)
            return true;
    }
    return false;
}

}  // namespace

int32_t ParticleImageNumber() {
    return EffectImages().particle;
}
void SetParticleImageNumber(int32_t image) {
    EffectImages().particle = image;
}
int32_t DecalImageNumber() {
    return EffectImages().decal;
}
void SetDecalImageNumber(int32_t image) {
    EffectImages().decal = image;
}
void ResetEffectImages() {
    EffectImages() = EffectImageNumbers{};
}

// The vertices are already clipped and in view space, while worldCentre stays in world space
// because the lights it is compared with are there too.
void SubmitDecalPolygon(int32_t kind, const shell::Vector3& worldCentre,
                        std::span<const ClipVertex> vertices) {
    const DecalKindDescriptor* row = GetDecalKindDescriptor(kind);
    if (row == nullptr || kind == kDecalKindNone) return;
    const bool flat = kind == kDecalKindFlatA || kind == kDecalKindFlatB;
    ImageTexture texture;
    // Flat kinds skip the lookup, so they still draw when there is no decal image; textured kinds
    // are dropped without one.
    if (!flat) {
        texture = LookUpImageTexture(DecalImageNumber());
        if (texture.Handle == 0) return;
    }
    const Colour c = DecalColour(*row, worldCentre);
    const PolygonStates states{static_cast<uint32_t>(texture.Handle), row->TranslucencyMode, true};
    SubmitPolygon(vertices, states, [&](const SubmitterView& view, const ClipVertex& v) {
        platform::TLVertex t;
        ProjectVertex(view, v, 1, t);
        // Pulled towards the eye so the decal wins against its wall; kept in the depth range even for a
        // decal nearer than the bias.
        t.sz = std::max(DepthOf(view, std::max(v.Z - kDecalDepthBias, 1)), 0.0f);
        // Uses the true depth, not the biased one, so the pull towards the eye does not distort
        // the texture's perspective.
        t.rhw = RhwOf(v.Z);
        t.colour = Argb(c.a, c.r, c.g, c.b);
        t.specular = 0;
        if (!flat) {
            t.tu = TexelCoordinate(v.U, texture.Width);
            t.tv = TexelCoordinate(v.V, texture.Height);
        }
        return t;
    });
}

void SubmitParticlePolygon(const ParticleDrawRecord& particle, std::span<const ClipVertex> vertices) {
    const ParticleKindDescriptor* kind = GetParticleKindDescriptor(particle.ParticleKind);
    if (kind == nullptr) return;
    const ImageTexture texture = LookUpImageTexture(ParticleImageNumber());
    if (texture.Handle == 0) return;
    const Colour c = ParticleColour(particle, *kind);
    const PolygonStates states{static_cast<uint32_t>(texture.Handle), kind->DrawMode, true};
    SubmitPolygon(vertices, states, [&](const SubmitterView& view, const ClipVertex& v) {
        platform::TLVertex t;
        ProjectVertex(view, v, 1, t);
        // Nearest wins if a kind has both flags. Only the depth value is forced to an end of the
        // range; position and rhw still follow the real distance.
        if (kind->Flags & kParticleKindNearestDepth)
            t.sz = 0.0f;
        else if (kind->Flags & kParticleKindFarthestDepth)
            t.sz = 1.0f;
        else
            t.sz = DepthOf(view, v.Z);
        t.rhw = RhwOf(v.Z);
        t.colour = Argb(c.a, c.r, c.g, c.b);
        t.specular = Argb(255, 0, 0, 0);
        t.tu = TexelCoordinate(v.U, texture.Width);
        t.tv = TexelCoordinate(v.V, texture.Height);
        return t;
    });
}

// Draws a thin triangle from position, the tail, to two points either side of the drop's own
// Position. The drop is skipped whole when its tail is outside the view pyramid.
void DrawRainDrop(const ParticleDrawRecord& drop, const shell::Vector3& position) {
    shell::Vector3 tail = position;
    TransformPointToView(tail);
    // Behind the eye nothing can be projected: the pyramid test alone lets z = 0 through.
    if (tail.z <= 0 || std::abs(int64_t{tail.x}) > tail.z || std::abs(int64_t{tail.y}) > tail.z) return;
    shell::Vector3 ends[2] = {drop.Position, drop.Position};
    // The ends are spread horizontally only; Offset.y is not used. Position (100, 50, 200) with
    // Offset x 3, z 4 gives (103, 50, 204) and (97, 50, 196).
    ends[0].x += drop.Offset.x;
    ends[0].z += drop.Offset.z;
    ends[1].x -= drop.Offset.x;
    ends[1].z -= drop.Offset.z;
    for (shell::Vector3& e : ends) TransformPointToView(e);
    if (!BeginPolygon(3, {0, 1, false})) return;
    const SubmitterView view = ProjectionView();
    const shell::Vector3 points[3] = {tail, ends[0], ends[1]};
    for (int i = 0; i < 3; ++i) {
        ClipVertex v;
        v.X = points[i].x;
        v.Y = points[i].y;
        v.Z = points[i].z;
        platform::TLVertex t;
        ProjectVertex(view, v, 0, t);
        t.sz = DepthOf(view, v.Z);
        t.rhw = 0;
        // The tail is cyan and both ends white, all at alpha 32 of 255, so the colour blends along
        // the drop.
        t.colour = i == 0 ? Argb(32, 0, 255, 255) : Argb(32, 255, 255, 255);
        QueueVertex(t);
    }
    static constexpr uint8_t kDrop[1][3] = {{0, 2, 1}};
    EmitTriangleList(3, kDrop, 1);
}

// Sums the lights of all drawn blocks, each fading linearly to nothing at its range: brightness
// 65536, range 1000 and distance 250 add 49152.
int32_t GetLightLevelAtPoint(const shell::Vector3& point) {
    const int32_t blocks = NumDrawnDisplayBlocks();
    int64_t sum = 0;
    for (int32_t i = 0; i < blocks; ++i) {
        const world::DisplayBlock* block = DrawnDisplayBlock(i);
        if (block == nullptr) continue;
        // Bounds the count to the light array; a negative count reads no lights.
        const int32_t lights = std::clamp(block->ObLightCount, 0, world::kMaxLightsPerBlock);
        for (int32_t l = 0; l < lights; ++l) {
            const world::LightBlock* light = block->ObLightList[l];
            if (light == nullptr || light->LightRange <= 0) continue;
            const int32_t distance = shell::VectorDistance(light->LightWorld, point);
            // Keeps the difference below positive, so a light out of range cannot subtract from
            // the sum.
            if (light->LightRange <= distance) continue;
            sum += int64_t{light->LightBright} * (light->LightRange - distance) / light->LightRange;
        }
    }
    // Only the summed lights are capped at 1.0. The ambient level is applied afterwards as a
    // floor, not added, and may lift the result above 1.0.
    if (blocks > 0) sum = std::min<int64_t>(sum, shell::kFixedOne);
    sum = std::max<int64_t>({sum, GlobalAmbientLevel(), kMinimumLightLevel});
    return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

// The checks run in priority order: sky-less game modes, wireframe, the debug flat colour, a
// visible sky, then a plain clear.
void DrawSky() {
    const int32_t bonus = world::BonusMode();
    if (bonus == kBonusNoSkyA || bonus == kBonusNoSkyB) return;
    if (GetRendererSettings().WireframeMode != 0) {
        ClearBackBuffer(0);
        return;
    }
    if (shell::DebugDisplayFlags() & kDebugFlatSky) {
        ClearBackBuffer(kFlatSkyColour);
        return;
    }
    if (SkyIsSeen()) {
        ClearBackBuffer(0);
        // The clouds are added over the stars, so both show.
        DrawStarfield();
        DrawSkyClouds();
        return;
    }
    // With no sky in view the flag leaves the back buffer's previous contents in place; otherwise
    // it is cleared to 0.
    if (GetRenderImports().playerNoClearFlag() && bonus != kBonusIgnoresNoClear) return;
    ClearBackBuffer(0);
}

}  // namespace kov::render
