/*
 * Draws one fixed frame through the effect submitters into the back buffer. TexelVertex adds
 * texture coordinates to a ScreenVertex, TexelSquare joins four of them into a polygon, and
 * DrawEffectsFrame sets both image numbers, clears, and submits everything between
 * BeginFrameRendering and EndFrameRendering, the grey wall before the decal laid on it.
 */
#include "tests/render/effects_scene.h"

#include "render/display.h"
#include "render/effect_submitters.h"
#include "render/particle_kinds.h"
#include "render/render_api.h"
#include "tests/render/render_scene.h"

namespace kov::test {

render::ClipVertex TexelVertex(float x, float y, int32_t z, int32_t u, int32_t v, uint32_t argb) {
    render::ClipVertex c = ScreenVertex(x, y, z, argb);
    // Texture coordinates are 16.16 fixed point: texel 7 is stored as 7 << 16 = 458752.
    c.U = u << 16;
    c.V = v << 16;
    return c;
}

std::vector<render::ClipVertex> TexelSquare(float x0, float y0, float x1, float y1, int32_t z) {
    return {TexelVertex(x0, y0, z, 0, 0), TexelVertex(x1, y0, z, 7, 0), TexelVertex(x1, y1, z, 7, 7),
            TexelVertex(x0, y1, z, 0, 7)};
}

void DrawEffectsFrame() {
    using namespace render;
    SetParticleImageNumber(kCheckerImage);
    SetDecalImageNumber(kCheckerImage);
    ClearBackBuffer(0x0010);
    BeginFrameRendering();
    DrawSky();
    const uint32_t grey = 0xFFC0C0C0;
    SubmitGouraudPolygon(
        RenderPolygonHeader{},
        std::vector<ClipVertex>{ScreenVertex(2, 2, 300, grey), ScreenVertex(38, 2, 300, grey),
                                ScreenVertex(38, 30, 300, grey), ScreenVertex(2, 30, 300, grey)});
    SubmitDecalPolygon(1, {0, 0, 0}, TexelSquare(4, 4, 36, 28, 300));
    // This square starts at x = 40, past the wall's right edge at 38, so it lies over the
    // background and not the wall.
    SubmitDecalPolygon(8, {0, 0, 0}, TexelSquare(40, 6, 60, 26, 300));
    ParticleDrawRecord spark;
    spark.ParticleKind = 0;
    spark.Colour = 0xC0FF8000;
    SubmitParticlePolygon(spark, TexelSquare(60, 30, 92, 62, 200));
    ParticleDrawRecord flare;
    flare.ParticleKind = 28;
    flare.Colour = 0xFF40C0FF;
    SubmitParticlePolygon(flare, TexelSquare(8, 40, 40, 68, 500));
    ParticleDrawRecord drop;
    drop.Position = {-60, 120, 400};
    drop.Offset = {30, 0, 0};
    DrawRainDrop(drop, {-60, -80, 300});
    EndFrameRendering();
}

}  // namespace kov::test
