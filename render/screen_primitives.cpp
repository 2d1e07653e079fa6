/*
 * Draws the flat parts of the picture: overlays, tints, menu widgets, small-font text and HUD
 * digits. Each drawing function ends in DrawClippedScreenQuad, which builds four vertices, cuts
 * them to the view's clip rectangle and submits what is left; texel-based pieces usually pass
 * through DrawTexelRectangle first. Image -1 means no texture, and fades and scales are 16.16.
 * Filter and perspective states are set before the quads and stay set afterwards, so a function
 * cannot count on the values it finds.
 */
#include "render/screen_primitives.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "render/d3d_render.h"
#include "render/hud_graphics.h"
#include "render/hud_graphics_test_seam.h"
#include "render/render_imports.h"
#include "render/vision_modes.h"
#include "shell/core/frametime.h"
#include "shell/core/call_log.h"
#include "shell/core/gamma.h"
#include "shell/core/random.h"
#include "shell/core/trig_tables.h"
#include "world/game_options.h"
#include "world/game_state.h"

namespace kov::render {
namespace {

using platform::TLVertex;

constexpr int32_t kFixedOne = 65536;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// Polygons this size or smaller are clipped in place.
constexpr size_t kMaxClipped = 12;

uint32_t Argb(int32_t a, int32_t r, int32_t g, int32_t b) {
    // Without the clamp a channel would spill into its neighbour: 300 is 0x12C, and its ninth bit
    // would land in the next channel up.
    auto byte = [](int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
    return (byte(a) << 24) | (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

uint32_t WithAlpha(uint32_t colour, int32_t alpha) {
    // The alpha already in the colour is discarded, so callers may pass plain RGB values.
    return (colour & 0x00FFFFFFu) | (static_cast<uint32_t>(std::clamp(alpha, 0, 255)) << 24);
}

float Lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

uint32_t LerpColour(uint32_t a, uint32_t b, float t) {
    uint32_t out = 0;
    // The four channels are blended apart, since blending the packed number would carry between
    // them. Halfway from 0 to 255 is 127.5, rounded to 128.
    for (int shift = 0; shift < 32; shift += 8) {
        const float ca = static_cast<float>((a >> shift) & 255), cb = static_cast<float>((b >> shift) & 255);
        out |= static_cast<uint32_t>(std::lround(Lerp(ca, cb, t))) << shift;
    }
    return out;
}

// Blends linearly in screen space, which is exact for the quads built here because their rhw is 1
// throughout.
TLVertex Between(const TLVertex& a, const TLVertex& b, float t) {
    TLVertex v;
    v.sx = Lerp(a.sx, b.sx, t);
    v.sy = Lerp(a.sy, b.sy, t);
    v.sz = Lerp(a.sz, b.sz, t);
    v.rhw = Lerp(a.rhw, b.rhw, t);
    v.tu = Lerp(a.tu, b.tu, t);
    v.tv = Lerp(a.tv, b.tv, t);
    v.colour = LerpColour(a.colour, b.colour, t);
    v.specular = LerpColour(a.specular, b.specular, t);
    return v;
}

// One edge of the clip: keeps the side where `inside` holds, cutting the edges that cross it.
template <typename Distance>
size_t ClipEdge(std::span<const TLVertex> in, TLVertex* out, size_t room, Distance distance) {
    // Walks the corners in order and wraps from the last to the first, so the output keeps the
    // input's winding. The output must not be the input's own storage, as corners are still read
    // after others are written.
    size_t n = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        const TLVertex& a = in[i];
        const TLVertex& b = in[(i + 1) % in.size()];
        const float da = distance(a), db = distance(b);
        // A corner exactly on the edge has distance 0 and counts as inside.
        if (da >= 0 && n < room) out[n++] = a;
        // The signs differ here, so the divisor cannot be 0. With da = 3 and db = -1 the cut lies
        // 3/4 of the way from a to b. A corner on the edge followed by one outside is written
        // twice, as t is then 0.
        if ((da >= 0) != (db >= 0) && n < room) out[n++] = Between(a, b, da / (da - db));
    }
    return n;
}

const SubmitterView& Screen() {
    return GetSubmitterView();
}

ImageTexture TextureOf(int32_t image) {
    // A negative number never reaches the lookup and yields an empty texture, which is how
    // untextured quads are drawn.
    return image < 0 ? ImageTexture{} : LookUpImageTexture(image);
}

void SubmitClipped(uint32_t handle, int32_t translucency, std::span<const TLVertex> polygon) {
    const SubmitterView& view = Screen();
    std::array<TLVertex, kMaxClipped> clipped;
    const size_t n = ClipPolygonToRectangle(polygon, clipped, static_cast<float>(view.ClipLeft),
                                            static_cast<float>(view.ClipTop), static_cast<float>(view.ClipRight),
                                            static_cast<float>(view.ClipBottom));
    // Each of the four clip edges adds at most one corner to a quad, so 8 is the most that can
    // come out. A result of 0 means the quad lay outside and nothing is submitted.
    if (n >= 3 && n <= 8) SubmitScreenPolygon(handle, translucency, std::span<const TLVertex>(clipped.data(), n));
}

// The whole screen with texture coordinates from (u0, v0) to (u1, v1).
void FullScreenQuad(int32_t image, float u0, float v0, float u1, float v1, uint32_t colour, int32_t translucency,
                    float z = 0.0f) {
    // The screen here is the current clip rectangle, read anew for each quad, so the result
    // follows a changed view.
    const SubmitterView& view = Screen();
    const float l = static_cast<float>(view.ClipLeft), t = static_cast<float>(view.ClipTop);
    const float r = static_cast<float>(view.ClipRight), b = static_cast<float>(view.ClipBottom);
    const ScreenCorner corners[4] = {{l, t, u0, v0, colour}, {r, t, u1, v0, colour}, {r, b, u1, v1, colour},
                                     {l, b, u0, v1, colour}};
    DrawClippedScreenQuad(image, corners, translucency, z);
}

// The texture corners of the unit square turned about its centre by an angle (4096 a turn).
void TurnedQuad(int32_t image, int32_t angle, uint32_t colour, int32_t translucency) {
    const SubmitterView& view = Screen();
    const float l = static_cast<float>(view.ClipLeft), t = static_cast<float>(view.ClipTop);
    const float r = static_cast<float>(view.ClipRight), b = static_cast<float>(view.ClipBottom);
    // Positions stay fixed at the screen corners; only the texture coordinates below turn, so the
    // overlay covers the screen at any angle.
    const float xs[4] = {l, r, r, l}, ys[4] = {t, t, b, b};
    ScreenCorner corners[4];
    for (int k = 0; k < 4; ++k) {
        // Corner k of the square lies at 2048 + 512 + 1024 k from the centre when not turned.
        const int32_t a = (angle + 2560 + 1024 * k) & 4095;
        // Half the diagonal of the unit square. At angle 0, corner 0 has table index 2560, or 225
        // degrees, where sine and cosine are both about -0.7071, so both coordinates are 0.5 - 0.5
        // = 0. The mask above wraps negative angles into the table too.
        const float radius = 0.70710678f;
        corners[k] = ScreenCorner{xs[k], ys[k], 0.5f + radius * static_cast<float>(shell::CosineTable[a]) / kFixedOne,
                                  0.5f + radius * static_cast<float>(shell::SineTable[a]) / kFixedOne, colour};
    }
    DrawClippedScreenQuad(image, corners, translucency);
}

float RandomOffset() {
    // Runs from 0 to 255/256 in steps of 1/256, so it never reaches 1.
    return static_cast<float>(shell::FastRandom() & 255) / 256.0f;
}

// A widget piece: screen rectangle relative to (x, y) and texel rectangle.
struct Piece {
    // Equal left and right texels, or equal top and bottom ones, stretch a single line of the
    // sheet along the piece.
    int32_t l, t, r, b;
    int32_t tl, tt, tr, tb;
};

void DrawPieces(int32_t image, int32_t x, int32_t y, std::span<const Piece> pieces, uint32_t colour) {
    // Set once for all the pieces, before the first is submitted.
    SetTextureFilterRenderStates(0);
    for (const Piece& p : pieces) {
        DrawTexelRectangle(image, static_cast<float>(x + p.l), static_cast<float>(y + p.t), static_cast<float>(x + p.r),
                           static_cast<float>(y + p.b), static_cast<float>(p.tl), static_cast<float>(p.tt),
                           static_cast<float>(p.tr), static_cast<float>(p.tb), colour, 4);
    }
}

int32_t Glyph(char c) {
    // Goes through unsigned char because a plain char may be signed: code 233 would otherwise be
    // -23 and index in front of the width table.
    return static_cast<unsigned char>(c);
}

int32_t GlyphWidth(char c) {
    return world::MenuFontWidths()[static_cast<size_t>(Glyph(c))];
}

// Characters below the first cell of the sheet have no picture.
bool HasCell(char c) {
    return Glyph(c) >= 32;
}

float Scaled(int32_t units, int32_t scale) {
    // The product is taken in 64 bits, so large units do not overflow. 17 units give 17.0 at scale
    // 65536 and 8.5 at 32768.
    return static_cast<float>(int64_t{units} * scale) / kFixedOne;
}

// One cell of the small font at a scale: 17 x 17 texels from the cell's texel corner.
void SmallFontCell(char c, float left, float top, int32_t scale, uint32_t colour) {
    const int32_t g = Glyph(c);
    // The sheet has 16 cells a row and begins at character 32. For 'A', code 65, the column is 1
    // and the row base 64 - 32, so the cell's corner is (16, 32).
    const float tx = static_cast<float>((g & 15) * 16), ty = static_cast<float>((g & 240) - 32);
    DrawTexelRectangle(SmallFontImage(), left, top, left + Scaled(17, scale), top + Scaled(17, scale), tx, ty, tx + 17,
                       ty + 17, colour, 4);
}

bool MarineHUD() {
    // An exact, case-sensitive match; any other name counts as not marine.
    return std::strcmp(HUDName(), "marine") == 0;
}

}  // namespace

size_t ClipPolygonToRectangle(std::span<const TLVertex> in, std::span<TLVertex> out, float left, float top, float right,
                              float bottom) {
    // Takes 3 to 8 corners and asks for four spare places in the output, one for each edge that
    // may add a corner. Anything else returns 0 with the output untouched.
    if (in.size() < 3 || in.size() > kMaxClipped - 4 || out.size() < in.size() + 4) return 0;
    // The passes alternate between these two buffers because a pass reads its input while it
    // writes. Four passes end in b, so adding or removing one changes which buffer holds the
    // result.
    std::array<TLVertex, kMaxClipped> a, b;
    size_t n = ClipEdge(in, a.data(), a.size(), [left](const TLVertex& v) { return v.sx - left; });
    n = ClipEdge(std::span<const TLVertex>(a.data(), n), b.data(), b.size(), [right](const TLVertex& v) { return right - v.sx; });
    n = ClipEdge(std::span<const TLVertex>(b.data(), n), a.data(), a.size(), [top](const TLVertex& v) { return v.sy - top; });
    n = ClipEdge(std::span<const TLVertex>(a.data(), n), b.data(), b.size(), [bottom](const TLVertex& v) { return bottom - v.sy; });
    // A polygon cut to a line or a point covers nothing.
    if (n < 3) return 0;
    std::copy_n(b.begin(), n, out.begin());
    return n;
}

void DrawClippedScreenQuad(int32_t image, const ScreenCorner corners[4], int32_t translucency, float z) {
    const ImageTexture texture = TextureOf(image);
    TLVertex quad[4];
    for (int i = 0; i < 4; ++i) {
        quad[i].sx = corners[i].X;
        quad[i].sy = corners[i].Y;
        quad[i].sz = z;
        // With the same rhw at all corners the texture is mapped without perspective.
        quad[i].rhw = 1.0f;
        quad[i].colour = corners[i].Colour;
        // Black specular adds no colour; its alpha of 255 is Direct3D's fog factor for no fog.
        quad[i].specular = 0xFF000000u;
        quad[i].tu = corners[i].U;
        quad[i].tv = corners[i].V;
    }
    // A handle of 0 is still submitted and draws a plain coloured quad. A caller that wants
    // nothing drawn without its picture must test first, as DrawTexelRectangle does.
    SubmitClipped(static_cast<uint32_t>(texture.Handle), translucency, quad);
}

void DrawTexelRectangle(int32_t image, float left, float top, float right, float bottom, float texLeft, float texTop,
                        float texRight, float texBottom, uint32_t colour, int32_t translucency) {
    const ImageTexture texture = TextureOf(image);
    // An image without a texture draws nothing where a picture was wanted.
    if (image >= 0 && texture.Handle == 0) return;
    // The floor of 1 avoids dividing by zero for untextured quads. On a sheet 256 texels wide,
    // texel 16 becomes 0.0625.
    const float w = static_cast<float>(std::max(texture.Width, 1)), h = static_cast<float>(std::max(texture.Height, 1));
    const ScreenCorner corners[4] = {{left, top, texLeft / w, texTop / h, colour},
                                     {right, top, texRight / w, texTop / h, colour},
                                     {right, bottom, texRight / w, texBottom / h, colour},
                                     {left, bottom, texLeft / w, texBottom / h, colour}};
    DrawClippedScreenQuad(image, corners, translucency);
}

int32_t MenuFadeAlpha(int32_t fade) {
    // 65536 >> 8 would be 256, one more than a byte holds, so full fade is handled apart. Half,
    // 32768, gives 128, and a negative fade gives 0.
    return fade >= kFixedOne ? 255 : std::max(fade, 0) >> 8;
}

int32_t TintFadeAlpha(int32_t fade) {
    // Runs opposite to the menu fade: 0 gives an opaque 255, 32768 gives 127, and 65536 or more
    // gives 0.
    return fade >= kFixedOne ? 0 : 255 - (std::max(fade, 0) >> 8);
}

namespace {
int32_t& SmallFontImageOverride() {
    // -1 means no override; image 0 is a valid one, so the readers test for 0 or more.
    static int32_t image = -1;
    return image;
}
}  // namespace

int32_t SmallFontImage() {
    // Without an override the import is asked on every call, so a changed font image is picked up
    // at once.
    return SmallFontImageOverride() >= 0 ? SmallFontImageOverride() : GetRenderImports().loadingFontImage();
}

void SetSmallFontImageForTesting(int32_t image) {
    SmallFontImageOverride() = image;
}

// ---- Menu widgets ----

void DrawMenuSliderBar(int32_t x, int32_t y, int32_t fade) {
    // The two end caps are copied texel for pixel, 2 by 11. The top and bottom edges stretch one
    // texel column over the 213 pixels between them.
    static constexpr Piece kPieces[] = {
        {0, 0, 2, 11, 1, 68, 3, 79},      {215, 0, 217, 11, 7, 68, 9, 79},
        {2, 0, 215, 2, 5, 77, 5, 79},     {2, 9, 215, 11, 5, 77, 5, 79},
    };
    DrawPieces(GetHUDImages().HUDFonts, x, y, kPieces, WithAlpha(kWhite, MenuFadeAlpha(fade)));
}

void DrawMenuSliderKnob(int32_t x, int32_t y, int32_t fade) {
    static constexpr Piece kPieces[] = {{0, 0, 9, 5, 11, 74, 20, 79}};
    DrawPieces(GetHUDImages().HUDFonts, x, y, kPieces, WithAlpha(kWhite, MenuFadeAlpha(fade)));
}

void DrawMenuFrameBox(int32_t x, int32_t y, int32_t width, int32_t height, int32_t fade) {
    const int32_t w = width, h = height;
    // The four corners must come first, because a small box draws only the first four entries. In
    // a box 100 wide the edges run from 6 to 94 between corners of 6 pixels.
    const Piece pieces[] = {
        {0, 0, 6, 6, 1, 238, 7, 244},               {w - 6, 0, w, 6, 11, 238, 17, 244},
        {0, h - 6, 6, h, 1, 248, 7, 254},           {w - 6, h - 6, w, h, 11, 248, 17, 254},
        {6, 0, w - 6, 6, 9, 238, 9, 244},           {6, h - 6, w - 6, h, 9, 238, 9, 244},
        {0, 6, 6, h - 6, 1, 246, 7, 246},           {w - 6, 6, w, h - 6, 1, 246, 7, 246},
    };
    // A box smaller than its corners has no edges to stretch.
    const size_t count = w >= 12 && h >= 12 ? std::size(pieces) : 4;
    DrawPieces(SmallFontImage(), x, y, std::span<const Piece>(pieces, count), WithAlpha(kWhite, MenuFadeAlpha(fade)));
}

// ---- Full-screen and rectangle primitives ----

void DrawColourGradientBar(int32_t top, int32_t bottom, int32_t red, int32_t green, int32_t blue) {
    const SubmitterView& view = Screen();
    const int32_t width = view.ClipRight - view.ClipLeft;
    const auto& gamma = shell::GammaTable();
    auto colour = [&](int32_t i) {
        // Held in 64 bits so the product with the colour cannot overflow before the shift. A gamma
        // entry of 32768 and a red of 255 would give 127.
        const int64_t g = gamma[static_cast<size_t>(i)];
        return Argb(255, static_cast<int32_t>((g * red) >> 16), static_cast<int32_t>((g * green) >> 16),
                    static_cast<int32_t>((g * blue) >> 16));
    };
    // 255 strips join 256 levels, so i + 1 ends at the last index, 255. Both sides of a strip are
    // worked out from the full width, which leaves no gaps: at width 640 the first strips are 0 to
    // 2 and 2 to 5.
    for (int32_t i = 0; i < 255; ++i) {
        const float l = static_cast<float>(view.ClipLeft + i * width / 255);
        const float r = static_cast<float>(view.ClipLeft + (i + 1) * width / 255);
        const uint32_t left = colour(i), right = colour(i + 1);
        const ScreenCorner corners[4] = {{l, static_cast<float>(top), 0, 0, left},
                                         {r, static_cast<float>(top), 0, 0, right},
                                         {r, static_cast<float>(bottom), 0, 0, right},
                                         {l, static_cast<float>(bottom), 0, 0, left}};
        DrawClippedScreenQuad(-1, corners, 0);
    }
}

void DrawScreenTint(int32_t fade, uint32_t colour) {
    shell::LogServiceCall("DrawScreenTint");
    // The tint is strongest at fade 0 and vanishes at full fade, through TintFadeAlpha.
    FullScreenQuad(-1, 0, 0, 0, 0, WithAlpha(colour, TintFadeAlpha(fade)), 1);
}

void DrawBurningOverlay() {
    // New offsets on every call make the picture jump about. The coordinates run past 1, so the
    // overlay relies on the texture wrapping.
    const float u = RandomOffset();
    const float v = RandomOffset();
    SetTextureFilterRenderStates(1);
    FullScreenQuad(GetHUDImages().Burning, u, v, u + 1.0f, v + 1.0f, WithAlpha(VisionTintColour(), 128), 4);
}

void DrawDamageOverlay(int32_t alpha) {
    uint32_t species = 0xFF0000u;
    switch (world::GameState().Species) {
        case world::kSpeciesZharkrin: species = 0x00FF00u; break;
        case world::kSpeciesVrask: species = 0xFFFF00u; break;
        default: break;
    }
    // Both layers read one phase value, so they turn in step, in opposite directions.
    const int32_t phase = shell::FrameTimePhase();
    // The complement of the species colour goes down first: red 0xFF0000 gives 0x00FFFF. No byte
    // exceeds 255, so the subtraction never borrows between channels.
    TurnedQuad(GetHUDImages().Particles, phase / 8, WithAlpha(0xFFFFFFu - species, alpha), 2);
    TurnedQuad(GetHUDImages().Particles, 800 - phase / 8, WithAlpha(species, alpha), 4);
}

void DrawVraskVisionOverlay() {
    shell::LogServiceCall("DrawVraskVisionOverlay");
    const int32_t phase = shell::FrameTimePhase();
    // The same pair of opposed turns as the damage overlay, but in opaque white and with other
    // translucency modes.
    TurnedQuad(GetHUDImages().Particles, phase / 8, kWhite, 5);
    TurnedQuad(GetHUDImages().Particles, 800 - phase / 8, kWhite, 3);
}

void DrawInvertScreen() {
    shell::LogServiceCall("DrawInvertScreen");
    // The quad lies at depth 1.0, behind the scene, so a normal depth test would reject it
    // wherever something is drawn. Afterwards the test is set to LessEqual outright, not to
    // whatever it was before.
    SetZCompareRenderState(platform::Compare::Always);
    FullScreenQuad(-1, 0, 0, 0, 0, kWhite, 5, 1.0f);
    SetZCompareRenderState(platform::Compare::LessEqual);
}

void DrawStaticNoiseOverlay(int32_t alpha) {
    shell::LogServiceCall("DrawStaticNoiseOverlay");
    const float u = RandomOffset();
    const float v = RandomOffset();
    SetTextureFilterRenderStates(1);
    SetTexturePerspectiveRenderState(0);
    // As with the burning overlay, the random start shifts the whole picture, and one full repeat
    // of it spans the screen.
    FullScreenQuad(GetHUDImages().StaticNoise, u, v, u + 1.0f, v + 1.0f, WithAlpha(kWhite, alpha), 4);
}

void DrawZoomTransitionOverlay(int32_t fraction) {
    const float f = static_cast<float>(std::clamp(fraction, 0, kFixedOne)) / kFixedOne;
    // Half the width of the strip shown, in texels of 256. It shrinks from 128 at the start, the
    // whole row, to 25.6 at the end, where u runs from 0.4 to 0.6 and the picture appears five
    // times wider.
    const float w = 128.0f * (1.0f - 0.8f * f);
    // Alpha climbs from 64 to 128 over the transition.
    const int32_t alpha = static_cast<int32_t>(std::lround((f + 1.0f) * 64.0f));
    SetTextureFilterRenderStates(1);
    SetTexturePerspectiveRenderState(0);
    // Both v values are 1.0, so one texel row is stretched down the whole screen.
    FullScreenQuad(GetHUDImages().ZharkrinNumbers, (128.0f - w) / 256.0f, 1.0f, (128.0f + w) / 256.0f, 1.0f,
                   WithAlpha(kWhite, alpha), 1);
    // Once the transition is complete, static is laid over it on each call.
    if (fraction >= kFixedOne) DrawStaticNoiseOverlay(128);
}

void DrawColouredRectangle(const ScreenRectangle& r, int32_t red, int32_t green, int32_t blue, int32_t alpha) {
    // An empty or inverted rectangle draws nothing.
    if (r.top >= r.bottom || r.left >= r.right) return;
    const uint32_t colour = Argb(alpha, red, green, blue);
    const float l = static_cast<float>(r.left), t = static_cast<float>(r.top);
    // The far corners lie one pixel inside the given edges: left 10 and right 20 give corners at
    // 10 and 19.
    const float rr = static_cast<float>(r.right - 1), b = static_cast<float>(r.bottom - 1);
    const ScreenCorner corners[4] = {{l, t, 0, 0, colour}, {rr, t, 0, 0, colour}, {rr, b, 0, 0, colour},
                                     {l, b, 0, 0, colour}};
    DrawClippedScreenQuad(-1, corners, 4);
}

// ---- The small font ----

int32_t SmallFontTextWidth(const char* text) {
    int32_t width = 0;
    // Counts characters without a picture too, as the drawing loops also advance past them. Null
    // text measures 0.
    for (const char* c = text; c && *c; ++c) width += GlyphWidth(*c);
    return width;
}

void DrawSmallFontText(const char* text, int32_t x, int32_t y, uint32_t colour) {
    if (!text) return;
    SetTextureFilterRenderStates(0);
    for (const char* c = text; *c; ++c) {
        // The cell begins one pixel up and left of the pen. Neighbouring cells can overlap, since
        // a cell is always 17 wide while the pen moves by the character's own width.
        if (HasCell(*c)) SmallFontCell(*c, static_cast<float>(x - 1), static_cast<float>(y - 1), kFixedOne, colour);
        x += GlyphWidth(*c);
    }
}

void DrawSmallFontString(const char* text, int32_t x, int32_t y, uint32_t colour) {
    DrawSmallFontText(text, x, y, colour);
}

void DrawSmallFontStringCentred(const char* text, int32_t x, int32_t y, uint32_t colour) {
    // Null text is harmless here: it measures 0 and the drawing returns at once. An odd width
    // rounds down, so 15 shifts the text left by 7.
    DrawSmallFontText(text, x - SmallFontTextWidth(text) / 2, y, colour);
}

void DrawSmallFontTextClippedTop(const char* text, int32_t x, int32_t y, uint32_t colour) {
    if (!text) return;
    SetTextureFilterRenderStates(0);
    for (const char* c = text; *c; ++c) {
        const int32_t g = Glyph(*c);
        // Rows above screen row 0 are cut: the cell starts at row 0 with the texel row that lies there.
        const int32_t top = std::max(y - 1, 0);
        // At y = -5 the cell would begin at row -6, so it is drawn from row 0 to 11 with the first
        // 6 texel rows skipped: 11 rows of texels on 11 of screen, unstretched. From y = -16
        // upwards off the screen nothing is drawn, though the pen still advances.
        if (HasCell(*c) && y + 16 > top) {
            const float tx = static_cast<float>((g & 15) * 16);
            DrawTexelRectangle(SmallFontImage(), static_cast<float>(x - 1), static_cast<float>(top),
                               static_cast<float>(x + 16), static_cast<float>(y + 16), tx,
                               static_cast<float>((g & 240) - 32 + (top - (y - 1))), tx + 17,
                               static_cast<float>((g & 240) - 15), colour, 4);
        }
        x += GlyphWidth(*c);
    }
}

void DrawSmallFontStringVertical(const char* text, int32_t x, int32_t y, uint32_t colour) {
    if (!text) return;
    SetTextureFilterRenderStates(0);
    // The corners are built here and not by DrawTexelRectangle, whose mapping cannot turn a glyph,
    // so the size lookup and the test for a missing texture are repeated.
    const ImageTexture texture = TextureOf(SmallFontImage());
    if (texture.Handle == 0) return;
    const float w = static_cast<float>(std::max(texture.Width, 1)), h = static_cast<float>(std::max(texture.Height, 1));
    for (const char* c = text; *c; ++c) {
        const int32_t g = Glyph(*c);
        if (HasCell(*c)) {
            const float tl = static_cast<float>((g & 15) * 16) / w, tr = static_cast<float>((g & 15) * 16 + 17) / w;
            const float tt = static_cast<float>((g & 240) - 32) / h, tb = static_cast<float>((g & 240) - 15) / h;
            // The cell is still 17 by 17: from x - 8 to x + 9, and from y - 16 to y + 1.
            const float l = static_cast<float>(x - 8), r = static_cast<float>(x + 9);
            const float bottom = static_cast<float>(y + 1), top = static_cast<float>(y - 16);
            // The glyph's left edge lies along the bottom: its rows run left to right across the screen.
            const ScreenCorner corners[4] = {{l, top, tr, tt, colour}, {r, top, tr, tb, colour},
                                             {r, bottom, tl, tb, colour}, {l, bottom, tl, tt, colour}};
            DrawClippedScreenQuad(SmallFontImage(), corners, 4);
        }
        // The text reads upwards, so the pen moves towards smaller y.
        y -= GlyphWidth(*c);
    }
}

void DrawHUDText(const char* text, int32_t x, int32_t y, uint32_t colour) {
    if (!text) return;
    const int32_t scale = HUDScale();
    SetTextureFilterRenderStates(0);
    // Halves the scaled width as a float, so centring keeps fractions of a pixel that the unscaled
    // centred text rounds away.
    float left = static_cast<float>(x) - Scaled(SmallFontTextWidth(text), scale) / 2.0f;
    for (const char* c = text; *c; ++c) {
        // The one-pixel offset of the cell is scaled as well, which keeps glyphs in line with the
        // pen at any HUD scale.
        if (HasCell(*c)) SmallFontCell(*c, left - Scaled(1, scale), static_cast<float>(y) - Scaled(1, scale), scale, colour);
        left += Scaled(GlyphWidth(*c), scale);
    }
}

void DrawHUDNumber(int32_t value, int32_t x, int32_t y, uint32_t colour) {
    // Only the last five digits fit the read-out.
    int32_t shown = std::max(value, 0) % 100000;
    // At least three digits are drawn, padded with zeros: 7 appears as 007. Since the value is
    // already cut to five digits, 100007 appears as 007 too.
    const int32_t digits = shown >= 10000 ? 5 : shown >= 1000 ? 4 : 3;
    const int32_t scale = HUDScale();
    const int32_t image = GetHUDImages().HUDFonts;
    // The marine digits lie 80 texels lower on the same sheet.
    const int32_t marineOffset = MarineHUD() ? 80 : 0;
    const float step = Scaled(15, scale);
    // A digit takes 15 units, 14 of picture and 1 of gap, and the last gap is left out: three
    // digits span 44 units at scale 1.
    const float total = step * static_cast<float>(digits) - Scaled(1, scale);
    // Starts at the rightmost digit, because the remainders below give the lowest digit first. For
    // three digits at scale 1 that is x - 22 + 30 = x + 8.
    float left = static_cast<float>(x) - total / 2.0f + step * static_cast<float>(digits - 1);
    SetTextureFilterRenderStates(0);
    for (int32_t i = 0; i < digits; ++i, shown /= 10, left -= step) {
        const int32_t d = shown % 10;
        // Digits 0 to 7 fill the first row of the sheet, and 8 and 9 start a second one: 7 lies at
        // texel 113, and 8 is back at 128 - 127 = 1, 24 texels lower.
        const float tx = static_cast<float>(d <= 7 ? 16 * d + 1 : 16 * d - 127);
        const float ty = static_cast<float>((d <= 7 ? 1 : 25) + marineOffset);
        DrawTexelRectangle(image, left, static_cast<float>(y), left + Scaled(14, scale),
                           static_cast<float>(y) + Scaled(22, scale), tx, ty, tx + 14, ty + 22, colour, 4);
    }
}

}  // namespace kov::render
