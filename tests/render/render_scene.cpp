/*
 * Draws small frames with known contents, so that tests can compare the back buffer with stored or
 * hand-worked pixels. The display has to be set up first, then the checker texture, and only then
 * can a scene be drawn; teardown undoes both. Textured polygons name their image by number, and
 * the lookup installed with the texture turns that number into the handle kept here. Vertices are
 * given in screen pixels and turned back into view space, so the renderer still projects them
 * itself.
 */
#include "render/render_api.h"
#include "tests/render/render_scene.h"

#include <cstring>

#include "tests/render/demo_scene.h"

#include "render/d3_func.h"
#include "render/display.h"

namespace kov::test {
namespace {

int32_t checkerHandle = 0;

// Answers for one image number only, and refuses while the handle is zero, so a texture that could
// not be created is not handed to the renderer.
bool CheckerLookup(int32_t image, render::ImageTexture& out) {
    if (image != kCheckerImage || !checkerHandle) return false;
    out = render::ImageTexture{checkerHandle, 8, 8};
    return true;
}

render::SurfaceHandle checkerSurface = nullptr;

}  // namespace

bool SetUpSceneDisplay(bool bits32) { return SetUpDemoDisplay(kSceneWidth, kSceneHeight, bits32); }

bool MakeCheckerTexture() {
    checkerSurface = render::CreateImageSurface(8, 8);
    if (!checkerSurface) return false;
    render::LockedPixels pixels;
    if (render::LockSurface(checkerSurface, pixels) != render::DD_OK) return false;
    // Bytes a pixel, found from the row length: 16 / 8 = 2 in 16 bits, 32 / 8 = 4 in 32 bits. The
    // division drops row padding of fewer than 8 bytes.
    const int32_t bytes = pixels.pitch / pixels.width;
    const uint32_t key = static_cast<uint32_t>(render::DisplayPixel(255, 0, 255));
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Halving both coordinates makes 2 x 2 squares: texel (0, 0) sums to 0 and is blue,
            // (2, 0) sums to 1 and is white, (2, 2) sums to 2 and is blue again.
            uint32_t pixel = ((x / 2 + y / 2) & 1) ? static_cast<uint32_t>(render::DisplayPixel(255, 255, 255))
                                                   : static_cast<uint32_t>(render::DisplayPixel(40, 120, 220));
            // One corner of transparent texels.
            if (x >= 6 && y >= 6) pixel = key;
            std::memcpy(pixels.pixels + y * pixels.pitch + x * bytes, &pixel, static_cast<size_t>(bytes));
        }
    }
    render::UnlockSurface(checkerSurface);
    render::SetSurfaceColourKey(checkerSurface, key);
    checkerHandle = render::CreateTextureFromSurface(checkerSurface);
    render::SetImageTextureLookup(CheckerLookup);
    return checkerHandle != 0;
}

// Undoes the projection: a point 10 pixels right of the centre at z 200, with ScaleX + 1 equal to
// 100, gets X = 10 * 200 / 100 = 20. The view must already be set for the scene's display. The
// casts cut towards zero, so a vertex can land slightly nearer the centre.
render::ClipVertex ScreenVertex(float x, float y, int32_t z, uint32_t argb, float u, float v) {
    const render::SubmitterView& view = render::GetSubmitterView();
    render::ClipVertex c;
    c.Z = z;
    c.X = static_cast<int32_t>((x - static_cast<float>(view.CentreX)) * static_cast<float>(z) / static_cast<float>(view.ScaleX + 1));
    c.Y = static_cast<int32_t>((y - static_cast<float>(view.CentreY)) * static_cast<float>(z) / static_cast<float>(view.ScaleY + 1));
    c.A = static_cast<uint8_t>(argb >> 24);
    c.R = static_cast<uint8_t>(argb >> 16);
    c.G = static_cast<uint8_t>(argb >> 8);
    c.B = static_cast<uint8_t>(argb);
    // A coordinate of 1 becomes 2 to the power 23, so u and v must stay below 256 to fit in 32
    // signed bits.
    c.U = static_cast<int32_t>(u * 8388608.0f);
    c.V = static_cast<int32_t>(v * 8388608.0f);
    return c;
}

void DrawScene() {
    using render::ClipVertex;
    render::ClearZBuffer();
    render::BeginFrameRendering();
    render::ClearBackBuffer(render::DisplayPixel(0, 0, 64));
    render::SetTextureFilterRenderStates(0);

    render::RenderPolygonHeader opaque;
    // A Gouraud triangle.
    const ClipVertex triangle[] = {ScreenVertex(4, 4, 200, 0xFFFF0000), ScreenVertex(4, 60, 200, 0xFF0000FF),
                                   ScreenVertex(56, 30, 200, 0xFF00FF00)};
    render::SubmitGouraudPolygon(opaque, triangle);
    // A textured quad leaning away: near on the left, far on the right.
    render::RenderPolygonHeader textured;
    textured.PolyColour = kCheckerImage;
    // With depths of 100 and 400, the middle of the top edge samples u = 0.4 when perspective is
    // applied: (2 / 400) / (1 / 100 + 1 / 400). Plain interpolation across the screen would give
    // 1.
    const ClipVertex quad[] = {ScreenVertex(40, 8, 100, 0xFFFFFFFF, 0, 0), ScreenVertex(90, 16, 400, 0xFFFFFFFF, 2, 0),
                               ScreenVertex(90, 40, 400, 0xFFFFFFFF, 2, 2), ScreenVertex(40, 50, 100, 0xFFFFFFFF, 0, 2)};
    render::SubmitGouraudTexturedPolygon(textured, quad);
    // In front of the triangle, then one hidden behind it.
    const ClipVertex front[] = {ScreenVertex(20, 20, 150, 0xFFE0E0E0), ScreenVertex(34, 20, 150, 0xFFE0E0E0),
                                ScreenVertex(34, 34, 150, 0xFFE0E0E0), ScreenVertex(20, 34, 150, 0xFFE0E0E0)};
    render::SubmitGouraudPolygon(opaque, front);
    // Submitted after the triangle, so only the depth test keeps it back. Its lower right corner
    // reaches past the triangle's edge, from about x = 18 at y = 52, and still shows.
    const ClipVertex hidden[] = {ScreenVertex(8, 36, 500, 0xFF808080), ScreenVertex(24, 36, 500, 0xFF808080),
                                 ScreenVertex(24, 52, 500, 0xFF808080), ScreenVertex(8, 52, 500, 0xFF808080)};
    render::SubmitGouraudPolygon(opaque, hidden);
    // Half-transparent yellow (alpha blend), additive green and a darkening band.
    render::RenderPolygonHeader blended;
    blended.PolyFlags = render::kPolygonUsesAlpha;
    blended.TranslucencyMode = 1;
    // At z 120 this lies in front of the triangle at 200 but cuts through the leaning quad, which
    // is nearer than 120 left of about x = 51.
    const ClipVertex yellow[] = {ScreenVertex(28, 40, 120, 0x80FFFF00), ScreenVertex(70, 40, 120, 0x80FFFF00),
                                 ScreenVertex(70, 56, 120, 0x80FFFF00), ScreenVertex(28, 56, 120, 0x80FFFF00)};
    render::SubmitGouraudPolygon(blended, yellow);
    blended.TranslucencyMode = 4;
    const ClipVertex green[] = {ScreenVertex(60, 48, 110, 0xFF00A000), ScreenVertex(92, 48, 110, 0xFF00A000),
                                ScreenVertex(92, 68, 110, 0xFF004000), ScreenVertex(60, 68, 110, 0xFF004000)};
    render::SubmitGouraudPolygon(blended, green);
    blended.TranslucencyMode = 2;
    const ClipVertex dark[] = {ScreenVertex(0, 62, 90, 0xFF808080), ScreenVertex(50, 62, 90, 0xFF808080),
                               ScreenVertex(50, 70, 90, 0xFF808080), ScreenVertex(0, 70, 90, 0xFF808080)};
    render::SubmitGouraudPolygon(blended, dark);
    // A HUD quad drawn over everything, in screen space.
    render::FlushAndClearZBuffer();
    const render::ScreenQuadCorner corners[4] = {{72, 2, 0, 0}, {94, 2, 8, 0}, {94, 14, 8, 8}, {72, 14, 0, 8}};
    render::DrawTexturedScreenQuad(kCheckerImage, corners, 0xFFFFFFFF);
    render::EndFrameRendering();

    // 2D over the 3D picture: a filled bar and pixels written through a lock, as fonts do.
    render::ColourFillBackBufferRect(render::DisplayPixel(255, 128, 0), 2, 2, 30, 6);
    // The pixel pointer is fetched after the lock and used only until the unlock, which must come
    // before the flip.
    render::LockBackBuffer();
    uint8_t* pixels = render::BackBufferPixels();
    const int32_t pitch = render::BackBufferPitch();
    const int32_t bytes = pitch / kSceneWidth;
    const uint32_t white = static_cast<uint32_t>(render::DisplayPixel(255, 255, 255));
    for (int x = 2; x < 30; x += 2) std::memcpy(pixels + 8 * pitch + x * bytes, &white, static_cast<size_t>(bytes));
    render::UnlockBackBuffer();
    render::FlipBuffers();
}

namespace {

render::ClipVertex WithSpecular(render::ClipVertex v, uint32_t rgb) {
    v.SpecR = static_cast<uint8_t>(rgb >> 16);
    v.SpecG = static_cast<uint8_t>(rgb >> 8);
    v.SpecB = static_cast<uint8_t>(rgb);
    return v;
}

}  // namespace

// The three quads do not overlap and share one depth, so colours change evenly across the screen
// and can be worked out by hand. Changing a corner or colour here means changing
// SpecularScenePixels too.
void DrawSpecularScene() {
    using render::ClipVertex;
    render::ClearZBuffer();
    render::BeginFrameRendering();
    render::ClearBackBuffer(render::DisplayPixel(0, 0, 0));
    render::SetTextureFilterRenderStates(0);
    render::RenderPolygonHeader textured;
    textured.PolyColour = kCheckerImage;
    // Black vertices: only the specular blue shows, on either texel colour.
    const ClipVertex dark[] = {WithSpecular(ScreenVertex(4, 4, 200, 0xFF000000, 0, 0), 0x0000FF),
                               WithSpecular(ScreenVertex(44, 4, 200, 0xFF000000, 1, 0), 0x0000FF),
                               WithSpecular(ScreenVertex(44, 32, 200, 0xFF000000, 1, 1), 0x0000FF),
                               WithSpecular(ScreenVertex(4, 32, 200, 0xFF000000, 0, 1), 0x0000FF)};
    render::SubmitGouraudTexturedPolygon(textured, dark);
    // White vertices over the texture, with a full red added on top.
    const ClipVertex lit[] = {WithSpecular(ScreenVertex(52, 4, 200, 0xFFFFFFFF, 0, 0), 0xFF0000),
                              WithSpecular(ScreenVertex(92, 4, 200, 0xFFFFFFFF, 1, 0), 0xFF0000),
                              WithSpecular(ScreenVertex(92, 32, 200, 0xFFFFFFFF, 1, 1), 0xFF0000),
                              WithSpecular(ScreenVertex(52, 32, 200, 0xFFFFFFFF, 0, 1), 0xFF0000)};
    render::SubmitGouraudTexturedPolygon(textured, lit);
    // Black vertices with a green specular that rises from none on the left to full on the right.
    const ClipVertex ramp[] = {WithSpecular(ScreenVertex(4, 40, 200, 0xFF000000, 0, 0), 0x000000),
                               WithSpecular(ScreenVertex(92, 40, 200, 0xFF000000, 1, 0), 0x00FF00),
                               WithSpecular(ScreenVertex(92, 68, 200, 0xFF000000, 1, 0.5f), 0x00FF00),
                               WithSpecular(ScreenVertex(4, 68, 200, 0xFF000000, 0, 0.5f), 0x000000)};
    // Pixel x = 48 is 44 of the ramp's 88 pixels across, so it gets half of 255. Stopping v at 0.5
    // keeps the colour-keyed corner out of this quad.
    render::SubmitGouraudTexturedPolygon(textured, ramp);
    render::EndFrameRendering();
    render::FlipBuffers();
}

// Pixel (7, 6) is 3 / 5 of a texel across and 2 / 3.5 down, so it shows texel (0, 0), blue; x = 17
// gives 13 / 5 = 2.6, so texel (2, 0), white. No point falls on the keyed corner, where the
// cleared black shows.
std::vector<ExpectedPixel> SpecularScenePixels() {
    // The checker's texels are white or (40, 120, 220) in 2 x 2 squares; each dark and lit quad holds the
    // texture once, 5 screen pixels a texel across and 3.5 down.
    return {
        {7, 6, 0x0000FF, "black vertex over the blue texel: the specular blue alone"},
        {17, 6, 0x0000FF, "black vertex over the white texel: the specular blue alone"},
        {55, 6, 0xFF78DC, "white vertex over the blue texel plus full red: (255, 120, 220)"},
        {65, 6, 0xFFFFFF, "white vertex over the white texel plus full red: white"},
        {2, 2, 0x000000, "outside every quad: the cleared black"},
        {48, 54, 0x008000, "halfway along the green ramp: half green (128 of 255)"},
    };
}

// A null surface is skipped, so a setup that stopped before making one is tolerated. The lookup is
// removed so that the next user of the renderer cannot be given this texture.
void TearDownSceneDisplay() {
    if (checkerSurface) render::ReleaseDDSurface(checkerSurface);
    checkerSurface = nullptr;
    checkerHandle = 0;
    render::SetImageTextureLookup(nullptr);
    render::ResetExecuteRenderer();
    render::ResetDisplay();
}

}  // namespace kov::test
