/*
 * Draws lists of screen-space triangles into a pixel buffer in plain memory, with optional depth
 * buffer, texture, specular colour and blending. RasteriseTriangles clips the viewport to the
 * target, gathers the batch's constants in one ShadeSetup, and sends each triangle to
 * FillTriangle, or its three sides to DrawEdge when not filled solid. FillTriangle finds the
 * pixels of each row that belong to the triangle and hands them either to a vector span (SpanSse2
 * or SpanAvx2, through DrawSpan) or to a pixel loop ending in ShadeOpaque or Colourise. These
 * routes repeat the same arithmetic in the same order, so a change to one formula has to be made
 * in the others too. Triangles are drawn in list order, which blending and equal depths depend on.
 */
#include "platform/headless/soft_rasteriser.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace kov::platform {
namespace {

struct Colour {
    float c[4];  // red, green, blue, alpha in 0..1
};

// The per-pixel steps, forced into the loops that call them.
#define KOV_RASTER_INLINE inline __attribute__((always_inline))

// Channel bytes as 0..1, as byte / 255.0f gives them.
struct UnitTable {
    // Indexed by a channel byte. The vector paths divide by 255 themselves instead of looking up
    // here; both give the same float, which keeps their results equal to the pixel-at-a-time ones.
    float v[256];
    UnitTable() {
        for (int i = 0; i < 256; ++i) v[i] = static_cast<float>(i) / 255.0f;
    }
};
const UnitTable kUnit;

// Splits a packed colour with alpha in the top byte and blue in the lowest. 0xFF804000 gives red
// 128/255, green 64/255, blue 0 and alpha 1. The alpha needs no mask, since a shift by 24 leaves
// just eight bits.
inline Colour FromArgb(uint32_t argb) {
    return Colour{{kUnit.v[(argb >> 16) & 255], kUnit.v[(argb >> 8) & 255], kUnit.v[argb & 255], kUnit.v[argb >> 24]}};
}

// Rounds to the nearest byte: 0.5 becomes 127.5 + 0.5 = 128. The clamp comes first, so sums above
// 1 from blending end at 255.5, cut to 255, instead of wrapping round.
inline uint8_t ToByte(float v) {
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// std::floor without the library call, for values an int holds.
inline int FloorToInt(float v) {
    // The cast cuts towards zero, which is one too high for negative fractions: -0.25 gives 0, and
    // as -0.25 < 0 the answer is -1. 2.75 gives 2 and -3.0 stays -3.
    const int i = static_cast<int>(v);
    return v < static_cast<float>(i) ? i - 1 : i;
}

// Drops the low bits a narrower format has no room for. Red 200, green 100, blue 50 in R5G6B5
// become 25, 25 and 6, packed as 0xCB26. The unused top bit or byte of the other two formats is
// left 0.
inline uint32_t Pack(PixelFormat format, uint8_t r, uint8_t g, uint8_t b) {
    switch (format) {
        case PixelFormat::R5G6B5: return static_cast<uint32_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
        case PixelFormat::X1R5G5B5: return static_cast<uint32_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
        case PixelFormat::X8R8G8B8: return (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
    }
    // A format without a case above packs to 0, which is black.
    return 0;
}

// The fragment's depth is on the left of each comparison, the stored one on the right. With a NaN
// on either side the comparisons fail except NotEqual, and the vector versions are chosen to agree
// with that.
KOV_RASTER_INLINE bool DepthPasses(uint32_t func, float z, float stored) {
    switch (func) {
        case Compare::Never: return false;
        case Compare::Less: return z < stored;
        case Compare::Equal: return z == stored;
        case Compare::LessEqual: return z <= stored;
        case Compare::Greater: return z > stored;
        case Compare::NotEqual: return z != stored;
        case Compare::GreaterEqual: return z >= stored;
        // A function without a case of its own lets the fragment through.
        default: return true;
    }
}

// What shading a pixel needs that stays the same for a whole batch.
struct ShadeSetup {
    uint8_t* pixels = nullptr;
    // Bytes, not pixels, from one row to the next; rows may have padding after them.
    int32_t pitch = 0;
    // In pixels. It is also the length of a depth row, because the depth buffer has no pitch of
    // its own.
    int width = 0;
    int bytes = 2;
    PixelFormat format = PixelFormat::R5G6B5;
    // One float a pixel; null when the target has no depth buffer.
    float* depth = nullptr;
    const RenderStates* states = nullptr;
    bool depthTest = false;  // enabled and a depth buffer there
    // Can be set only where depthTest is set too, so code that has no depth row never gets as far
    // as writing one.
    bool depthWrite = false;
    bool blend = false;
    bool decal = false;  // the texel replaces the colour (else modulates it)
    // The texture, with masks for sides that are powers of two (wrapping without a division).
    const TextureImage* texture = nullptr;
    const uint32_t* texels = nullptr;
    // Linear filtering: four channels a texel, rows of width + 1 texels, width + 1 rows: the last column
    // and the last row repeat the first, so a texel's right and lower neighbours lie at fixed offsets.
    const float* unit = nullptr;
    // Not the texture's width: the repeated column makes each row one texel longer.
    size_t unitRow = 0;  // texels a row of `unit`
    int texWidth = 0, texHeight = 0;
    int maskX = -1, maskY = -1;  // -1: not a power of two
    // Chosen from the magnification filter alone, and used for textures drawn smaller as well.
    bool linear = false;
    // Left false here. RasteriseTriangles sets it after construction, and DrawSpan reads it to
    // pick the span routine.
    bool avx2 = false;  // the vector path eight pixels at a time

    // The texture member stays null unless an image is given, the states name a texture handle and
    // both sides are above zero. Later code asks only this member whether to texture, so no path
    // divides by a zero width or reads an empty image. The target, the states and the image are
    // held by pointer and have to outlive the setup.
    ShadeSetup(const RasterTarget& t, const RenderStates& s, const TextureImage* tex)
        : pixels(t.pixels), pitch(t.pitch), width(t.width), bytes(BytesPerPixel(t.format)), format(t.format),
          depth(t.depth), states(&s), depthTest(s.zEnable && t.depth), depthWrite(s.zEnable && t.depth && s.zWrite),
          blend(s.alphaBlend), texture(tex && s.textureHandle != 0 && tex->width > 0 && tex->height > 0 ? tex : nullptr) {
        // Copy and DecalAlpha take the same route as Decal here; the other modes multiply texel
        // and vertex colour.
        decal = s.textureBlend == TextureBlend::Decal || s.textureBlend == TextureBlend::Copy ||
                s.textureBlend == TextureBlend::DecalAlpha;
        linear = s.textureMag == Filter::Linear;
        if (texture) {
            const size_t w = static_cast<size_t>(texture->width), h = static_cast<size_t>(texture->height);
            unitRow = w + 1;
            // The table is kept with the image and filled only when its size does not fit. A 64 by
            // 32 texture needs 65 * 33 * 4 = 8580 floats. Code that changes texels without
            // changing the size has to empty the table, or linear filtering goes on using the old
            // colours.
            if (linear && texture->unit.size() != unitRow * (h + 1) * 4) {
                texture->unit.resize(unitRow * (h + 1) * 4);
                for (size_t y = 0; y <= h; ++y) {
                    for (size_t x = 0; x <= w; ++x) {
                        // The remainders bring column w back to 0 and row h back to 0, which is
                        // what makes the extra column and row copies of the first ones.
                        const uint32_t t = texture->texels[(y % h) * w + x % w];
                        float* to = &texture->unit[(y * unitRow + x) * 4];
                        // From the low byte up: blue, green, red, alpha. The vector code counts on
                        // this lane order.
                        for (int c = 0; c < 4; ++c) to[c] = kUnit.v[(t >> (8 * c)) & 255];
                    }
                }
            }
            // Without linear filtering the table may be empty. The pointer is then of no use, and
            // just the linear variants read it.
            unit = texture->unit.data();
            texels = texture->texels.data();
            texWidth = texture->width;
            texHeight = texture->height;
            // A power of two shares no bit with the number below it: 64 & 63 is 0, so the mask is
            // 63. 48 & 47 is 32, so a side of 48 keeps -1 and is wrapped by division.
            if ((texWidth & (texWidth - 1)) == 0) maskX = texWidth - 1;
            if ((texHeight & (texHeight - 1)) == 0) maskY = texHeight - 1;
        }
    }

    // Takes any texel column, negative ones too, into 0..width - 1. With a mask, -1 & 63 is 63.
    // Without one, the remainder keeps the sign, so -1 % 48 is -1 and the width has to be added to
    // reach 47.
    int WrapX(int x) const {
        if (maskX >= 0) return x & maskX;
        x %= texWidth;
        return x < 0 ? x + texWidth : x;
    }
    int WrapY(int y) const {
        if (maskY >= 0) return y & maskY;
        y %= texHeight;
        return y < 0 ? y + texHeight : y;
    }
    // The packed texel at a column and row that may lie outside the image; both are wrapped first.
    uint32_t Texel(int x, int y) const {
        return texels[static_cast<size_t>(WrapY(y)) * static_cast<size_t>(texWidth) + static_cast<size_t>(WrapX(x))];
    }

    // Texture coordinates wrap; texel centres lie at (i + 0.5) / size.
    template <bool kLinear>
    KOV_RASTER_INLINE Colour Sample(float u, float v) const {
        // In units of texels, so texel i covers i up to i + 1. Point sampling needs just the
        // floor: u = 0.5 on a width of 64 reads column 32.
        const float x = u * static_cast<float>(texWidth);
        const float y = v * static_cast<float>(texHeight);
        if (!kLinear) return FromArgb(Texel(FloorToInt(x), FloorToInt(y)));
        // Moves the texel centres onto whole numbers. At u = 0.5 on a width of 64, x is 32 and fx
        // 31.5: columns 31 and 32 are mixed half and half.
        const float fx = x - 0.5f, fy = y - 0.5f;
        const int x0 = FloorToInt(fx), y0 = FloorToInt(fy);
        const float ax = fx - static_cast<float>(x0), ay = fy - static_cast<float>(y0);
        // The right neighbour is wrapped by itself, so past the last column it comes from column
        // 0.
        const int wx0 = WrapX(x0), wx1 = WrapX(x0 + 1);
#if defined(__SSE2__)
        const size_t row0 = static_cast<size_t>(WrapY(y0)) * unitRow, row1 = static_cast<size_t>(WrapY(y0 + 1)) * unitRow;
        // The four channels at once, each lane with the same operations as one channel alone.
        const __m128 c00 = _mm_loadu_ps(unit + (row0 + static_cast<size_t>(wx0)) * 4);
        const __m128 c10 = _mm_loadu_ps(unit + (row0 + static_cast<size_t>(wx1)) * 4);
        const __m128 c01 = _mm_loadu_ps(unit + (row1 + static_cast<size_t>(wx0)) * 4);
        const __m128 c11 = _mm_loadu_ps(unit + (row1 + static_cast<size_t>(wx1)) * 4);
        const __m128 vax = _mm_set1_ps(ax), vay = _mm_set1_ps(ay);
        // Mixes along the row first, on the upper and on the lower row, then between the two. Keep
        // the form a + (b - a) * t in each copy of the filter: an equal formula written otherwise
        // can round differently.
        const __m128 top = _mm_add_ps(c00, _mm_mul_ps(_mm_sub_ps(c10, c00), vax));
        const __m128 bottom = _mm_add_ps(c01, _mm_mul_ps(_mm_sub_ps(c11, c01), vax));
        alignas(16) float lanes[4];  // blue, green, red, alpha
        _mm_store_ps(lanes, _mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(bottom, top), vay)));
        // The lanes come in blue, green, red, alpha order; a Colour starts with red.
        return Colour{{lanes[2], lanes[1], lanes[0], lanes[3]}};
#else
        // Without SSE2 the packed texels are read instead of the float table, so a row here is
        // texWidth long and not unitRow.
        const size_t row0 = static_cast<size_t>(WrapY(y0)) * static_cast<size_t>(texWidth);
        const size_t row1 = static_cast<size_t>(WrapY(y0 + 1)) * static_cast<size_t>(texWidth);
        const uint32_t t00 = texels[row0 + static_cast<size_t>(wx0)], t10 = texels[row0 + static_cast<size_t>(wx1)];
        const uint32_t t01 = texels[row1 + static_cast<size_t>(wx0)], t11 = texels[row1 + static_cast<size_t>(wx1)];
        const Colour c00 = FromArgb(t00), c10 = FromArgb(t10), c01 = FromArgb(t01), c11 = FromArgb(t11);
        Colour out;
        for (int i = 0; i < 4; ++i) {
            const float top = c00.c[i] + (c10.c[i] - c00.c[i]) * ax;
            const float bottom = c01.c[i] + (c11.c[i] - c01.c[i]) * ax;
            out.c[i] = top + (bottom - top) * ay;
        }
        return out;
#endif
    }

    // Needs a depth buffer. Callers ask depthTest or depthWrite first, and both are false without
    // one.
    float* DepthAt(int x, int y) const {
        return depth + static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
    }

    // The depth test of a fragment at depth z (already clamped); null when it fails.
    bool DepthOk(int x, int y, float z) const { return !depthTest || DepthPasses(states->zFunc, z, *DepthAt(x, y)); }
    float* DepthRow(int x, int y) const { return DepthAt(x, y); }

    // Colours a fragment that passed the depth test.
    template <bool kTextured, bool kLinear>
    KOV_RASTER_INLINE void Colourise(int x, int y, float z, Colour src, const Colour& specular, float u, float v) const {
        if (kTextured) {
            const Colour tex = Sample<kLinear>(u, v);
            // Colour-keyed texels are not drawn.
            if (tex.c[3] < 0.5f) return;
            // Just red, green and blue are taken from the texel. The alpha stays the vertex
            // colour's, and that is what SrcAlpha blending reads below.
            if (decal) {
                for (int i = 0; i < 3; ++i) src.c[i] = tex.c[i];
            } else {
                for (int i = 0; i < 3; ++i) src.c[i] *= tex.c[i];
            }
        }
        // The specular colour is added to the textured colour, as the devices the game was made for did.
        for (int i = 0; i < 3; ++i) src.c[i] = std::min(src.c[i] + specular.c[i], 1.0f);
        // Stands after the texel test, so a keyed-out texel leaves the depth buffer as it was and
        // things drawn later can show through the hole. Blended fragments write their depth as
        // well when the states ask for it.
        if (depthWrite) *DepthAt(x, y) = z;
        uint8_t* p = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch) + static_cast<size_t>(x) * static_cast<size_t>(bytes);
        if (blend) {
            // The pixel is put together from bytes, lowest first, just as it is written below, so
            // no alignment of the buffer is needed.
            uint32_t stored = p[0] | (p[1] << 8);
            if (bytes == 4) stored |= (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
            const Colour dst = FromArgb(UnpackPixel(format, stored));
            Colour out;
            // Red, green and blue only, since Pack takes no alpha; the fourth channel of the
            // result is not set and must not be read. A source of 1.0 with alpha 0.25 over 0.5,
            // with SrcAlpha and InvSrcAlpha, gives 0.25 + 0.375 = 0.625.
            for (int i = 0; i < 3; ++i) {
                out.c[i] = src.c[i] * BlendFactor(states->srcBlend, i, src.c, dst.c) +
                           dst.c[i] * BlendFactor(states->destBlend, i, src.c, dst.c);
            }
            src = out;
        }
        const uint32_t pixel = Pack(format, ToByte(src.c[0]), ToByte(src.c[1]), ToByte(src.c[2]));
        p[0] = static_cast<uint8_t>(pixel);
        p[1] = static_cast<uint8_t>(pixel >> 8);
        if (bytes == 4) {
            p[2] = static_cast<uint8_t>(pixel >> 16);
            p[3] = static_cast<uint8_t>(pixel >> 24);
        }
    }

#if defined(__SSE2__)
    // The bilinear texel in blue, green, red, alpha lanes, each lane with the same operations as one
    // channel alone.
    KOV_RASTER_INLINE __m128 SampleLanes(float u, float v) const {
        // The same steps as Sample with linear filtering, but the result stays in a register for
        // ShadeOpaque. It reads the float table, so the setup has to be a linear one.
        const float fx = u * static_cast<float>(texWidth) - 0.5f, fy = v * static_cast<float>(texHeight) - 0.5f;
        const int x0 = FloorToInt(fx), y0 = FloorToInt(fy);
        const float ax = fx - static_cast<float>(x0), ay = fy - static_cast<float>(y0);
        const int wx0 = WrapX(x0), wx1 = WrapX(x0 + 1);
        const size_t row0 = static_cast<size_t>(WrapY(y0)) * unitRow, row1 = static_cast<size_t>(WrapY(y0 + 1)) * unitRow;
        const __m128 c00 = _mm_loadu_ps(unit + (row0 + static_cast<size_t>(wx0)) * 4);
        const __m128 c10 = _mm_loadu_ps(unit + (row0 + static_cast<size_t>(wx1)) * 4);
        const __m128 c01 = _mm_loadu_ps(unit + (row1 + static_cast<size_t>(wx0)) * 4);
        const __m128 c11 = _mm_loadu_ps(unit + (row1 + static_cast<size_t>(wx1)) * 4);
        const __m128 vax = _mm_set1_ps(ax), vay = _mm_set1_ps(ay);
        const __m128 top = _mm_add_ps(c00, _mm_mul_ps(_mm_sub_ps(c10, c00), vax));
        const __m128 bottom = _mm_add_ps(c01, _mm_mul_ps(_mm_sub_ps(c11, c01), vax));
        return _mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(bottom, top), vay));
    }

    // What Colourise does for an opaque fragment, four channels at once (blue, green, red, alpha lanes,
    // as a texel's bytes lie) with the same operations, so the same bytes come out.
    template <bool kTextured, bool kLinear>
    KOV_RASTER_INLINE void ShadeOpaque(int x, int y, float z, __m128 colour, __m128 specular, float u, float v) const {
        // The order is that of Colourise: texel, key test, specular, then depth and colour writes.
        // The early return has to stay ahead of both writes.
        __m128 src = colour;
        if (kTextured) {
            __m128 tex;
            if (kLinear) {
                tex = SampleLanes(u, v);
            } else {
                const uint32_t texel = Texel(FloorToInt(u * static_cast<float>(texWidth)), FloorToInt(v * static_cast<float>(texHeight)));
                tex = _mm_setr_ps(kUnit.v[texel & 255], kUnit.v[(texel >> 8) & 255], kUnit.v[(texel >> 16) & 255], kUnit.v[texel >> 24]);
            }
            // Colour-keyed texels are not drawn.
            if (_mm_cvtss_f32(_mm_shuffle_ps(tex, tex, _MM_SHUFFLE(3, 3, 3, 3))) < 0.5f) return;
            // A decal texel replaces all four lanes here, alpha included. That changes nothing,
            // because an opaque pixel makes no use of alpha from here on.
            src = decal ? tex : _mm_mul_ps(src, tex);
        }
        // The specular colour is added to the textured colour, as the devices the game was made for did.
        src = _mm_min_ps(_mm_add_ps(src, specular), _mm_set1_ps(1.0f));
        // ToByte for four lanes: clamp to 0..1, times 255, plus a half, then cut to an integer.
        // The truncating conversion is needed, as the rounding one would round a second time.
        const __m128i bytes4 = _mm_cvttps_epi32(_mm_add_ps(
            _mm_mul_ps(_mm_min_ps(_mm_max_ps(src, _mm_setzero_ps()), _mm_set1_ps(1.0f)), _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
        // Lane 0 is blue and lane 2 red, hence the reversed indices in the call of Pack.
        alignas(16) int32_t channel[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(channel), bytes4);
        if (depthWrite) *DepthAt(x, y) = z;
        uint8_t* p = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch) + static_cast<size_t>(x) * static_cast<size_t>(bytes);
        const uint32_t pixel = Pack(format, static_cast<uint8_t>(channel[2]), static_cast<uint8_t>(channel[1]), static_cast<uint8_t>(channel[0]));
        p[0] = static_cast<uint8_t>(pixel);
        p[1] = static_cast<uint8_t>(pixel >> 8);
        if (bytes == 4) {
            p[2] = static_cast<uint8_t>(pixel >> 16);
            p[3] = static_cast<uint8_t>(pixel >> 24);
        }
    }
#endif
};

// The planes a triangle's pixels interpolate: the weights' sum, the texture coordinates, then the colour
// and the specular colour in blue, green, red, alpha order.
enum { kDenominator, kU, kV, kColour, kSpecular = kColour + 4, kAttributes = kSpecular + 4 };
// Attributes are stepped in floats from the start of runs of this many pixels.
constexpr int kRun = 64;

#if defined(__SSE2__)
// One row's span of a triangle as the vector path draws it.
struct Span {
    // Both ends are drawn: a span of one pixel has xa equal to xb. The pointers lead to local
    // arrays of FillTriangle, so a Span is good only while its row is being drawn.
    int y = 0, xa = 0, xb = 0;
    const double* lStart = nullptr;  // the three edge weights at xa, and their steps a pixel
    const double* stepL = nullptr;
    const double* sz = nullptr;      // the corners' depths
    const double* base = nullptr;    // the planes at xa, and their steps a pixel
    const double* step = nullptr;
    // Planes from this index on were not computed, and their colours come from oneColour and
    // oneSpecular.
    int attributeCount = 0;
    bool perspective = false;
    bool flatColour = false, flatSpecular = false;
    const float* oneColour = nullptr;    // blue, green, red, alpha when the colour does not vary
    const float* oneSpecular = nullptr;
};

// std::clamp(v, 0, 1) of each lane, a NaN kept as it is.
KOV_RASTER_INLINE __m128 ClampUnit(__m128 v) {
    // The order of the operands matters. These instructions return the second operand when either
    // is a NaN, so v has to stand second in both for the NaN to come through.
    return _mm_max_ps(_mm_setzero_ps(), _mm_min_ps(_mm_set1_ps(1.0f), v));
}

// FloorToInt of each lane.
KOV_RASTER_INLINE __m128i FloorLanes(__m128 v) {
    // A comparison that holds gives all bits set, which is -1 as an integer, so adding the mask
    // takes one off exactly where cutting went up. For -0.25 that is 0 + -1 = -1.
    const __m128i i = _mm_cvttps_epi32(v);
    return _mm_add_epi32(i, _mm_castps_si128(_mm_cmplt_ps(v, _mm_cvtepi32_ps(i))));
}

// DepthPasses for four pixels: a lane comes out all ones where the test passes and all zeros where
// it fails, ready to be combined with the other masks.
KOV_RASTER_INLINE __m128 DepthTest(uint32_t func, __m128 z, __m128 stored) {
    switch (func) {
        case Compare::Never: return _mm_setzero_ps();
        case Compare::Less: return _mm_cmplt_ps(z, stored);
        case Compare::Equal: return _mm_cmpeq_ps(z, stored);
        case Compare::LessEqual: return _mm_cmple_ps(z, stored);
        case Compare::Greater: return _mm_cmpgt_ps(z, stored);
        case Compare::NotEqual: return _mm_cmpneq_ps(z, stored);
        case Compare::GreaterEqual: return _mm_cmpge_ps(z, stored);
        default: return _mm_castsi128_ps(_mm_set1_epi32(-1));
    }
}

// Pixels of one format from channel bytes (blue, green, red) in 32-bit lanes.
template <PixelFormat kFormat>
KOV_RASTER_INLINE __m128i PackLanes(__m128i b, __m128i g, __m128i r) {
    // The shifts of Pack on whole lanes. The inputs have to be in 0..255 already, since extra high
    // bits would run into the neighbouring channel.
    if constexpr (kFormat == PixelFormat::R5G6B5) {
        return _mm_or_si128(_mm_or_si128(_mm_slli_epi32(_mm_srli_epi32(r, 3), 11), _mm_slli_epi32(_mm_srli_epi32(g, 2), 5)),
                            _mm_srli_epi32(b, 3));
    } else if constexpr (kFormat == PixelFormat::X1R5G5B5) {
        return _mm_or_si128(_mm_or_si128(_mm_slli_epi32(_mm_srli_epi32(r, 3), 10), _mm_slli_epi32(_mm_srli_epi32(g, 3), 5)),
                            _mm_srli_epi32(b, 3));
    } else {
        return _mm_or_si128(_mm_or_si128(_mm_slli_epi32(r, 16), _mm_slli_epi32(g, 8)), b);
    }
}

// A span four pixels at a time, each lane with the same operations as the pixel-at-a-time path takes for
// an opaque fragment (ShadeOpaque), so the same bytes come out. Textures have sides of powers of two.
// Everything the loop reads but the target is held in locals: the pixel stores may alias any memory.
template <bool kTextured, bool kLinear, PixelFormat kFormat, bool kLessEqual>
void SpanSse2(const ShadeSetup& shade, const Span& s) {
    constexpr size_t kBytes = kFormat == PixelFormat::X8R8G8B8 ? 4 : 2;
    uint8_t* const row = shade.pixels + static_cast<size_t>(s.y) * static_cast<size_t>(shade.pitch);
    // Null means no depth test. Depth writes are off as well in that case, so the stores below
    // need no check of their own.
    float* const depthRow = shade.depthTest ? shade.DepthAt(0, s.y) : nullptr;
    const bool depthWrite = shade.depthWrite, decal = shade.decal;
    const uint32_t func = shade.states->zFunc;
    const float* const unit = shade.unit;
    const ptrdiff_t lower = static_cast<ptrdiff_t>(shade.unitRow) * 4;  // the texel below, in floats
    const uint32_t* const texels = shade.texels;
    const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps(), half = _mm_set1_ps(0.5f);
    const __m128 scale = _mm_set1_ps(255.0f), lanes = _mm_setr_ps(0, 1, 2, 3);
    const __m128 texWidth = _mm_set1_ps(static_cast<float>(shade.texWidth));
    const __m128 texHeight = _mm_set1_ps(static_cast<float>(shade.texHeight));
    const __m128i maskX = _mm_set1_epi32(shade.maskX), maskY = _mm_set1_epi32(shade.maskY);
    const __m128i byte = _mm_set1_epi32(255);
    // Turns row times width into a shift: a width of 64 gives 6. Counting the trailing zeros of 0
    // is undefined, and without a texture the width is 0, so the shift is set to 0 then.
    const __m128i rowShift = _mm_cvtsi32_si128(kTextured ? __builtin_ctz(static_cast<unsigned>(shade.texWidth)) : 0);
    const __m128d lStart0 = _mm_set1_pd(s.lStart[0]), lStart1 = _mm_set1_pd(s.lStart[1]), lStart2 = _mm_set1_pd(s.lStart[2]);
    const __m128d stepL0 = _mm_set1_pd(s.stepL[0]), stepL1 = _mm_set1_pd(s.stepL[1]), stepL2 = _mm_set1_pd(s.stepL[2]);
    const __m128d sz0 = _mm_set1_pd(s.sz[0]), sz1 = _mm_set1_pd(s.sz[1]), sz2 = _mm_set1_pd(s.sz[2]);
    const __m128d pairStep = _mm_setr_pd(0, 1);
    // The depths of two pixels, in doubles as one pixel alone.
    auto depthPair = [&](double first) {
        // Pixel distances from xa, not from the run's start, because the weights in lStart belong
        // to xa.
        const __m128d x = _mm_add_pd(_mm_set1_pd(first), pairStep);
        const __m128d w0 = _mm_mul_pd(_mm_add_pd(lStart0, _mm_mul_pd(x, stepL0)), sz0);
        const __m128d w1 = _mm_mul_pd(_mm_add_pd(lStart1, _mm_mul_pd(x, stepL1)), sz1);
        const __m128d w2 = _mm_mul_pd(_mm_add_pd(lStart2, _mm_mul_pd(x, stepL2)), sz2);
        // Added in the same order as in FillTriangle's depthAt, and narrowed to float only at the
        // end. Another order could round differently, and then a surface drawn by one path would
        // no longer match its own depth drawn by the other under Equal or LessEqual.
        return _mm_cvtpd_ps(_mm_add_pd(_mm_add_pd(w0, w1), w2));
    };
    // With a count of kU just the denominator was computed and nothing is left to divide, so the
    // division is saved.
    const bool perspective = s.perspective && s.attributeCount > kU;
    const bool flatColour = s.flatColour, flatSpecular = s.flatSpecular;
    __m128 oneColour[3], oneSpecular[3];
    // Three channels are enough: blending spans do not come here, so alpha has no use.
    for (int c = 0; c < 3; ++c) {
        oneColour[c] = _mm_set1_ps(s.oneColour[c]);
        oneSpecular[c] = _mm_set1_ps(s.oneSpecular[c]);
    }
    // A span from 10 to 149 has 140 pixels and is cut into runs starting at 10, 74 and 138, of 64,
    // 64 and 12 pixels.
    for (int from = s.xa; from <= s.xb; from += kRun) {
        const int count = std::min(kRun, s.xb - from + 1);
        const double offset = from - s.xa;
        // The planes at the run's start and their steps, in floats as the pixel-at-a-time path has them.
        __m128 runBase[kAttributes], runStep[kAttributes];
        for (int a = 0; a < kAttributes; ++a) {
            // Each run starts afresh from the double planes, so float error does not grow along a
            // wide span. Planes that were not computed are set to zero.
            runBase[a] = a < s.attributeCount ? _mm_set1_ps(static_cast<float>(s.base[a] + offset * s.step[a])) : zero;
            runStep[a] = a < s.attributeCount ? _mm_set1_ps(static_cast<float>(s.step[a])) : zero;
        }
        for (int k = 0; k < count; k += 4) {
            const int n = std::min(4, count - k);
            const int x = from + k;
            // The low pairs are joined in order, so lane j is the depth of pixel x + j.
            const __m128 z = ClampUnit(_mm_movelh_ps(depthPair(offset + k), depthPair(offset + k + 2)));
            // In the last group of a run fewer than four pixels may be left. With n = 3, lanes 0,
            // 1 and 2 are live and lane 3 is off from the start.
            __m128 live = n == 4 ? _mm_castsi128_ps(_mm_set1_epi32(-1)) : _mm_cmplt_ps(lanes, _mm_set1_ps(static_cast<float>(n)));
            __m128 stored = zero;
            if (depthRow) {
                if (n == 4) {
                    stored = _mm_loadu_ps(depthRow + x);
                } else {
                    // A short group is read one depth at a time. Loading four could run past the
                    // end of the depth buffer on its last row.
                    alignas(16) float storedLanes[4] = {};
                    for (int j = 0; j < n; ++j) storedLanes[j] = depthRow[x + j];
                    stored = _mm_load_ps(storedLanes);
                }
                // LessEqual is settled when the template is built, which spares the switch in each
                // group; other functions go through DepthTest.
                live = _mm_and_ps(live, kLessEqual ? _mm_cmple_ps(z, stored) : DepthTest(func, z, stored));
                // A group that is hidden altogether ends here, before any texture work.
                if (_mm_movemask_ps(live) == 0) continue;
            }
            const __m128 fk = _mm_add_ps(_mm_set1_ps(static_cast<float>(k)), lanes);
            // One division serves all attributes of a pixel: each is multiplied by this inverse.
            // Without perspective the denominator is 1 throughout and is not used.
            const __m128 inverse = perspective ? _mm_div_ps(one, _mm_add_ps(runBase[kDenominator], _mm_mul_ps(fk, runStep[kDenominator]))) : one;
            auto at = [&](int a) {
                const __m128 v = _mm_add_ps(runBase[a], _mm_mul_ps(fk, runStep[a]));
                return perspective ? _mm_mul_ps(v, inverse) : v;
            };
            // Blue, green, red (and alpha) of the texel, a pixel a lane.
            __m128 texel[4];
            if constexpr (kTextured) {
                const __m128 u = at(kU), v = at(kV);
                if constexpr (kLinear) {
                    // From here to the transpose the work is that of SampleLanes, with coordinates
                    // and weights computed for four pixels together.
                    const __m128 fx = _mm_sub_ps(_mm_mul_ps(u, texWidth), half);
                    const __m128 fy = _mm_sub_ps(_mm_mul_ps(v, texHeight), half);
                    const __m128i x0 = FloorLanes(fx), y0 = FloorLanes(fy);
                    const __m128 ax = _mm_sub_ps(fx, _mm_cvtepi32_ps(x0)), ay = _mm_sub_ps(fy, _mm_cvtepi32_ps(y0));
                    // Where each pixel's upper left texel lies in `unit`, in floats.
                    const __m128i wy0 = _mm_and_si128(y0, maskY);
                    // Row * (width + 1) + column, times 4 floats a texel. For a width of 64, row 2
                    // and column 5: 128 + 2 + 5 = 135, so float 540.
                    const __m128i at = _mm_slli_epi32(
                        _mm_add_epi32(_mm_add_epi32(_mm_sll_epi32(wy0, rowShift), wy0), _mm_and_si128(x0, maskX)), 2);
                    // The neighbours are found by fixed offsets without wrapping. At column 63 of
                    // 64 the next texel is column 64 of the table, a copy of column 0, and the
                    // last row works the same way.
                    auto filter = [&](int offset, __m128 vax, __m128 vay) {
                        const float* t = unit + offset;
                        const __m128 c00 = _mm_loadu_ps(t), c10 = _mm_loadu_ps(t + 4);
                        const __m128 c01 = _mm_loadu_ps(t + lower), c11 = _mm_loadu_ps(t + lower + 4);
                        const __m128 top = _mm_add_ps(c00, _mm_mul_ps(_mm_sub_ps(c10, c00), vax));
                        const __m128 bottom = _mm_add_ps(c01, _mm_mul_ps(_mm_sub_ps(c11, c01), vax));
                        return _mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(bottom, top), vay));
                    };
// A macro, because the shuffles take their lane number as a constant in the instruction and a loop
// variable will not do.
#define KOV_FILTER_LANE(j)                                                                                   \
    texel[j] = filter(_mm_cvtsi128_si32(_mm_shuffle_epi32(at, _MM_SHUFFLE(j, j, j, j))),                    \
                      _mm_shuffle_ps(ax, ax, _MM_SHUFFLE(j, j, j, j)), _mm_shuffle_ps(ay, ay, _MM_SHUFFLE(j, j, j, j)))
                    KOV_FILTER_LANE(0);
                    KOV_FILTER_LANE(1);
                    KOV_FILTER_LANE(2);
                    KOV_FILTER_LANE(3);
#undef KOV_FILTER_LANE
                    // Before this each register held the four channels of one pixel; afterwards
                    // each holds one channel of four pixels, as the shading below expects.
                    _MM_TRANSPOSE4_PS(texel[0], texel[1], texel[2], texel[3]);
                } else {
                    // Floor, then mask: the masks wrap negative coordinates correctly only after a
                    // true floor.
                    const __m128i tx = _mm_and_si128(FloorLanes(_mm_mul_ps(u, texWidth)), maskX);
                    const __m128i ty = _mm_and_si128(FloorLanes(_mm_mul_ps(v, texHeight)), maskY);
                    const __m128i index = _mm_add_epi32(_mm_sll_epi32(ty, rowShift), tx);
                    // SSE2 cannot load from four separate indices, so each one is moved out and
                    // read by itself.
                    const __m128i t = _mm_setr_epi32(
                        static_cast<int32_t>(texels[_mm_cvtsi128_si32(index)]),
                        static_cast<int32_t>(texels[_mm_cvtsi128_si32(_mm_shuffle_epi32(index, _MM_SHUFFLE(1, 1, 1, 1)))]),
                        static_cast<int32_t>(texels[_mm_cvtsi128_si32(_mm_shuffle_epi32(index, _MM_SHUFFLE(2, 2, 2, 2)))]),
                        static_cast<int32_t>(texels[_mm_cvtsi128_si32(_mm_shuffle_epi32(index, _MM_SHUFFLE(3, 3, 3, 3)))]));
                    // Divides rather than multiplying by 1/255, which is not exact in a float and
                    // could give a value other than the table's.
                    texel[0] = _mm_div_ps(_mm_cvtepi32_ps(_mm_and_si128(t, byte)), scale);
                    texel[1] = _mm_div_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(t, 8), byte)), scale);
                    texel[2] = _mm_div_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(t, 16), byte)), scale);
                    texel[3] = _mm_div_ps(_mm_cvtepi32_ps(_mm_srli_epi32(t, 24)), scale);
                }
                // Colour-keyed texels are not drawn.
                live = _mm_and_ps(live, _mm_cmpnlt_ps(texel[3], half));
                if (_mm_movemask_ps(live) == 0) continue;
            }
            __m128i channel[3];
            for (int c = 0; c < 3; ++c) {
                __m128 src = flatColour ? oneColour[c] : at(kColour + c);
                if constexpr (kTextured) src = decal ? texel[c] : _mm_mul_ps(src, texel[c]);
                src = _mm_min_ps(_mm_add_ps(src, flatSpecular ? oneSpecular[c] : at(kSpecular + c)), one);
                // The same clamp and rounding as ToByte. The mask stands for the cast to a byte.
                channel[c] = _mm_and_si128(
                    _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_min_ps(_mm_max_ps(src, zero), one), scale), half)), byte);
            }
            const __m128i pixel = PackLanes<kFormat>(channel[0], channel[1], channel[2]);
            // Bit j stands for pixel x + j. Three cases follow: all four drawn, four in the span
            // but some rejected, and a short group at the end.
            const int drawn = _mm_movemask_ps(live);
            uint8_t* const p = row + static_cast<size_t>(x) * kBytes;
            if (drawn == 15) {
                if constexpr (kBytes == 2) {
                    // The pack instruction saturates to signed 16 bits, so a pixel such as 0xF800
                    // would turn into 0x7FFF. Shifting up and back down with the sign makes it
                    // -2048, which packs to the bits 0xF800 again. The store writes eight bytes,
                    // the four pixels.
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(pixel, 16), 16), pixel));
                } else {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), pixel);
                }
                if (depthWrite) _mm_storeu_ps(depthRow + x, z);
            } else if (n == 4) {
                // All four pixels lie in the span, so the whole group may be stored as long as the
                // rejected lanes get their old contents back.
                const __m128i keep = _mm_castps_si128(live);
                if constexpr (kBytes == 2) {
                    const __m128i narrow = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(pixel, 16), 16), pixel);
                    const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
                    // Saturation does no harm to a mask: -1 stays all ones and 0 stays 0 in 16
                    // bits.
                    const __m128i keep16 = _mm_packs_epi32(keep, keep);
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_or_si128(_mm_and_si128(keep16, narrow), _mm_andnot_si128(keep16, old)));
                } else {
                    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_or_si128(_mm_and_si128(keep, pixel), _mm_andnot_si128(keep, old)));
                }
                // Rejected lanes are given back the depth read before the test.
                if (depthWrite) _mm_storeu_ps(depthRow + x, _mm_or_ps(_mm_and_ps(live, z), _mm_andnot_ps(live, stored)));
            } else {
                // Fewer than four pixels are left, and a full store would touch memory beyond the
                // span, perhaps beyond the buffer. Each live pixel is written alone.
                alignas(16) uint32_t pixels[4];
                alignas(16) float depths[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(pixels), pixel);
                _mm_store_ps(depths, z);
                for (int j = 0; j < n; ++j) {
                    if (!(drawn & (1 << j))) continue;
                    uint8_t* q = p + static_cast<size_t>(j) * kBytes;
                    q[0] = static_cast<uint8_t>(pixels[j]);
                    q[1] = static_cast<uint8_t>(pixels[j] >> 8);
                    if constexpr (kBytes == 4) {
                        q[2] = static_cast<uint8_t>(pixels[j] >> 16);
                        q[3] = static_cast<uint8_t>(pixels[j] >> 24);
                    }
                    if (depthWrite) depthRow[x + j] = depths[j];
                }
            }
        }
    }
}

// The span eight pixels at a time where the processor has AVX2: the same operations on each lane as the
// four-pixel code (no fused multiply-adds, so the same roundings), twice as many lanes an instruction.
#define KOV_AVX2 __attribute__((target("avx2"), always_inline)) inline

// As in ClampUnit, v stands second in both calls so that a NaN is kept.
KOV_AVX2 __m256 ClampUnit8(__m256 v) {
    return _mm256_max_ps(_mm256_setzero_ps(), _mm256_min_ps(_mm256_set1_ps(1.0f), v));
}

// FloorLanes on eight lanes, correcting by the same added mask of -1.
KOV_AVX2 __m256i FloorLanes8(__m256 v) {
    const __m256i i = _mm256_cvttps_epi32(v);
    return _mm256_add_epi32(i, _mm256_castps_si256(_mm256_cmp_ps(v, _mm256_cvtepi32_ps(i), _CMP_LT_OQ)));
}

// The comparisons of DepthTest, with the same answers for NaNs.
KOV_AVX2 __m256 DepthTest8(uint32_t func, __m256 z, __m256 stored) {
    // The predicates ending in OQ are false when a NaN is involved and NEQ_UQ is true, matching
    // the plain C++ operators.
    switch (func) {
        case Compare::Never: return _mm256_setzero_ps();
        case Compare::Less: return _mm256_cmp_ps(z, stored, _CMP_LT_OQ);
        case Compare::Equal: return _mm256_cmp_ps(z, stored, _CMP_EQ_OQ);
        case Compare::LessEqual: return _mm256_cmp_ps(z, stored, _CMP_LE_OQ);
        case Compare::Greater: return _mm256_cmp_ps(z, stored, _CMP_GT_OQ);
        case Compare::NotEqual: return _mm256_cmp_ps(z, stored, _CMP_NEQ_UQ);
        case Compare::GreaterEqual: return _mm256_cmp_ps(z, stored, _CMP_GE_OQ);
        default: return _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    }
}

template <PixelFormat kFormat>
KOV_AVX2 __m256i PackLanes8(__m256i b, __m256i g, __m256i r) {
    // The same layouts as in PackLanes; keep the two in step.
    if constexpr (kFormat == PixelFormat::R5G6B5) {
        return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(_mm256_srli_epi32(r, 3), 11), _mm256_slli_epi32(_mm256_srli_epi32(g, 2), 5)),
                               _mm256_srli_epi32(b, 3));
    } else if constexpr (kFormat == PixelFormat::X1R5G5B5) {
        return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(_mm256_srli_epi32(r, 3), 10), _mm256_slli_epi32(_mm256_srli_epi32(g, 3), 5)),
                               _mm256_srli_epi32(b, 3));
    } else {
        return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(r, 16), _mm256_slli_epi32(g, 8)), b);
    }
}

// Two pixels' bilinear texels, one a 128-bit half: the upper left texels at unit + offsets.
KOV_AVX2 __m256 FilterPair(const float* unit, ptrdiff_t lower, int32_t low, int32_t high, __m256 ax, __m256 ay) {
    // Pixel a goes to the low half and pixel b to the high half; the load takes the high address
    // first. The weights ax and ay have to hold each pixel's value in all four lanes of its half.
    const float* a = unit + low;
    const float* b = unit + high;
    const __m256 c00 = _mm256_loadu2_m128(b, a), c10 = _mm256_loadu2_m128(b + 4, a + 4);
    const __m256 c01 = _mm256_loadu2_m128(b + lower, a + lower), c11 = _mm256_loadu2_m128(b + lower + 4, a + lower + 4);
    const __m256 top = _mm256_add_ps(c00, _mm256_mul_ps(_mm256_sub_ps(c10, c00), ax));
    const __m256 bottom = _mm256_add_ps(c01, _mm256_mul_ps(_mm256_sub_ps(c11, c01), ax));
    return _mm256_add_ps(top, _mm256_mul_ps(_mm256_sub_ps(bottom, top), ay));
}

// Follows SpanSse2 step by step, with groups of eight. What differs is how memory is touched:
// masked loads and stores take care of short groups and rejected pixels, except for 16-bit pixels,
// which have no such store in AVX2. It may be called only after the processor was found to have
// AVX2.
template <bool kTextured, bool kLinear, PixelFormat kFormat, bool kLessEqual>
__attribute__((target("avx2"))) void SpanAvx2(const ShadeSetup& shade, const Span& s) {
    constexpr size_t kBytes = kFormat == PixelFormat::X8R8G8B8 ? 4 : 2;
    uint8_t* const row = shade.pixels + static_cast<size_t>(s.y) * static_cast<size_t>(shade.pitch);
    float* const depthRow = shade.depthTest ? shade.DepthAt(0, s.y) : nullptr;
    const bool depthWrite = shade.depthWrite, decal = shade.decal;
    const uint32_t func = shade.states->zFunc;
    const float* const unit = shade.unit;
    const uint32_t* const texels = shade.texels;
    const ptrdiff_t lower = static_cast<ptrdiff_t>(shade.unitRow) * 4;
    // Tells whether a short group of 16-bit pixels may still be stored as eight.
    const int rowPixels = shade.width;
    const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps(), half = _mm256_set1_ps(0.5f);
    const __m256 scale = _mm256_set1_ps(255.0f), lanes = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 texWidth = _mm256_set1_ps(static_cast<float>(shade.texWidth));
    const __m256 texHeight = _mm256_set1_ps(static_cast<float>(shade.texHeight));
    const __m256i maskX = _mm256_set1_epi32(shade.maskX), maskY = _mm256_set1_epi32(shade.maskY);
    const __m256i byte = _mm256_set1_epi32(255);
    const __m128i rowShift = _mm_cvtsi32_si128(kTextured ? __builtin_ctz(static_cast<unsigned>(shade.texWidth)) : 0);
    const __m256d lStart0 = _mm256_set1_pd(s.lStart[0]), lStart1 = _mm256_set1_pd(s.lStart[1]), lStart2 = _mm256_set1_pd(s.lStart[2]);
    const __m256d stepL0 = _mm256_set1_pd(s.stepL[0]), stepL1 = _mm256_set1_pd(s.stepL[1]), stepL2 = _mm256_set1_pd(s.stepL[2]);
    const __m256d sz0 = _mm256_set1_pd(s.sz[0]), sz1 = _mm256_set1_pd(s.sz[1]), sz2 = _mm256_set1_pd(s.sz[2]);
    const __m256d quadStep = _mm256_setr_pd(0, 1, 2, 3);
    const bool perspective = s.perspective && s.attributeCount > kU;
    const bool flatColour = s.flatColour, flatSpecular = s.flatSpecular;
    __m256 oneColour[3], oneSpecular[3];
    for (int c = 0; c < 3; ++c) {
        oneColour[c] = _mm256_set1_ps(s.oneColour[c]);
        oneSpecular[c] = _mm256_set1_ps(s.oneSpecular[c]);
    }
    for (int from = s.xa; from <= s.xb; from += kRun) {
        const int count = std::min(kRun, s.xb - from + 1);
        const double offset = from - s.xa;
        __m256 runBase[kAttributes], runStep[kAttributes];
        // Entries past the count stay unset. They are not read, because the two flat flags replace
        // exactly the planes that are left out.
        for (int a = 0; a < s.attributeCount; ++a) {
            runBase[a] = _mm256_set1_ps(static_cast<float>(s.base[a] + offset * s.step[a]));
            runStep[a] = _mm256_set1_ps(static_cast<float>(s.step[a]));
        }
        for (int k = 0; k < count; k += 8) {
            const int n = std::min(8, count - k);
            const int x = from + k;
            // Depths in doubles, four pixels an instruction.
            __m128 zHalf[2];
            for (int h = 0; h < 2; ++h) {
                // The first pass gives pixels 0 to 3 of the group, the second 4 to 7, in doubles
                // and in the order of additions used by the four-pixel code.
                const __m256d at = _mm256_add_pd(_mm256_set1_pd(offset + k + 4 * h), quadStep);
                const __m256d w0 = _mm256_mul_pd(_mm256_add_pd(lStart0, _mm256_mul_pd(at, stepL0)), sz0);
                const __m256d w1 = _mm256_mul_pd(_mm256_add_pd(lStart1, _mm256_mul_pd(at, stepL1)), sz1);
                const __m256d w2 = _mm256_mul_pd(_mm256_add_pd(lStart2, _mm256_mul_pd(at, stepL2)), sz2);
                zHalf[h] = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_add_pd(w0, w1), w2));
            }
            const __m256 z = ClampUnit8(_mm256_set_m128(zHalf[1], zHalf[0]));
            // Lanes below n: with five pixels left, lanes 0 to 4 are on.
            const __m256 inSpan = n == 8 ? _mm256_castsi256_ps(_mm256_set1_epi32(-1))
                                         : _mm256_cmp_ps(lanes, _mm256_set1_ps(static_cast<float>(n)), _CMP_LT_OQ);
            __m256 live = inSpan;
            __m256 stored = zero;
            if (depthRow) {
                // The masked load leaves the switched-off lanes' memory alone and gives 0 there,
                // so a group at the very end of the depth buffer reads nothing outside it.
                stored = n == 8 ? _mm256_loadu_ps(depthRow + x) : _mm256_maskload_ps(depthRow + x, _mm256_castps_si256(inSpan));
                live = _mm256_and_ps(live, kLessEqual ? _mm256_cmp_ps(z, stored, _CMP_LE_OQ) : DepthTest8(func, z, stored));
                if (_mm256_movemask_ps(live) == 0) continue;
            }
            const __m256 fk = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(k)), lanes);
            const __m256 inverse =
                perspective ? _mm256_div_ps(one, _mm256_add_ps(runBase[kDenominator], _mm256_mul_ps(fk, runStep[kDenominator]))) : one;
// The value of plane a at the eight pixels, as the local function of that purpose gives it in
// SpanSse2.
#define KOV_AT8(a) (perspective ? _mm256_mul_ps(_mm256_add_ps(runBase[a], _mm256_mul_ps(fk, runStep[a])), inverse) \
                                : _mm256_add_ps(runBase[a], _mm256_mul_ps(fk, runStep[a])))
            __m256 texel[4];
            if constexpr (kTextured) {
                const __m256 u = KOV_AT8(kU), v = KOV_AT8(kV);
                if constexpr (kLinear) {
                    const __m256 fx = _mm256_sub_ps(_mm256_mul_ps(u, texWidth), half);
                    const __m256 fy = _mm256_sub_ps(_mm256_mul_ps(v, texHeight), half);
                    const __m256i x0 = FloorLanes8(fx), y0 = FloorLanes8(fy);
                    const __m256 ax = _mm256_sub_ps(fx, _mm256_cvtepi32_ps(x0)), ay = _mm256_sub_ps(fy, _mm256_cvtepi32_ps(y0));
                    const __m256i wy0 = _mm256_and_si256(y0, maskY);
                    // The offsets go through memory because FilterPair needs them as plain
                    // integers to form its addresses.
                    alignas(32) int32_t at[8];
                    _mm256_store_si256(reinterpret_cast<__m256i*>(at),
                                       _mm256_slli_epi32(_mm256_add_epi32(_mm256_add_epi32(_mm256_sll_epi32(wy0, rowShift), wy0),
                                                                          _mm256_and_si256(x0, maskX)),
                                                         2));
                    // Pixels j and j + 4 share a register, one in each half.
                    __m256 pair[4];
                    // The shuffles work within each half: 0x00 spreads lane 0 and lane 4, the
                    // weights of pixels 0 and 4, over their halves. 0x55, 0xAA and 0xFF do so for
                    // the next three pairs.
                    pair[0] = FilterPair(unit, lower, at[0], at[4], _mm256_shuffle_ps(ax, ax, 0x00), _mm256_shuffle_ps(ay, ay, 0x00));
                    pair[1] = FilterPair(unit, lower, at[1], at[5], _mm256_shuffle_ps(ax, ax, 0x55), _mm256_shuffle_ps(ay, ay, 0x55));
                    pair[2] = FilterPair(unit, lower, at[2], at[6], _mm256_shuffle_ps(ax, ax, 0xAA), _mm256_shuffle_ps(ay, ay, 0xAA));
                    pair[3] = FilterPair(unit, lower, at[3], at[7], _mm256_shuffle_ps(ax, ax, 0xFF), _mm256_shuffle_ps(ay, ay, 0xFF));
                    // Transposed in each half: blue, green, red, alpha of pixels 0..3 below, 4..7 above.
                    const __m256 t0 = _mm256_unpacklo_ps(pair[0], pair[1]), t1 = _mm256_unpacklo_ps(pair[2], pair[3]);
                    const __m256 t2 = _mm256_unpackhi_ps(pair[0], pair[1]), t3 = _mm256_unpackhi_ps(pair[2], pair[3]);
                    // t0 holds b0 b1 g0 g1 and t1 holds b2 b3 g2 g3 in the low half, so taking the
                    // first two of each gives b0 b1 b2 b3, and the last two the greens.
                    texel[0] = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
                    texel[1] = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
                    texel[2] = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
                    texel[3] = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
                } else {
                    const __m256i tx = _mm256_and_si256(FloorLanes8(_mm256_mul_ps(u, texWidth)), maskX);
                    const __m256i ty = _mm256_and_si256(FloorLanes8(_mm256_mul_ps(v, texHeight)), maskY);
                    const __m256i index = _mm256_add_epi32(_mm256_sll_epi32(ty, rowShift), tx);
                    // The masks keep each index inside the image, also in lanes past the span
                    // whose result is thrown away. The 4 is the size of a texel in bytes.
                    const __m256i t = _mm256_i32gather_epi32(reinterpret_cast<const int*>(texels), index, 4);
                    texel[0] = _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_and_si256(t, byte)), scale);
                    texel[1] = _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(t, 8), byte)), scale);
                    texel[2] = _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(t, 16), byte)), scale);
                    texel[3] = _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(t, 24)), scale);
                }
                // Colour-keyed texels are not drawn.
                live = _mm256_and_ps(live, _mm256_cmp_ps(texel[3], half, _CMP_NLT_UQ));
                if (_mm256_movemask_ps(live) == 0) continue;
            }
            __m256i channel[3];
            for (int c = 0; c < 3; ++c) {
                __m256 src = flatColour ? oneColour[c] : KOV_AT8(kColour + c);
                if constexpr (kTextured) src = decal ? texel[c] : _mm256_mul_ps(src, texel[c]);
                src = _mm256_min_ps(_mm256_add_ps(src, flatSpecular ? oneSpecular[c] : KOV_AT8(kSpecular + c)), one);
                channel[c] = _mm256_and_si256(
                    _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(src, zero), one), scale), half)), byte);
            }
#undef KOV_AT8
            const __m256i pixel = PackLanes8<kFormat>(channel[0], channel[1], channel[2]);
            const int drawn = _mm256_movemask_ps(live);
            uint8_t* const p = row + static_cast<size_t>(x) * kBytes;
            const __m256i keep = _mm256_castps_si256(live);
            // Only live lanes are written, so neither the old depths nor the pixels past the span
            // have to be put back. Without a depth row depthWrite is false.
            if (depthWrite) _mm256_maskstore_ps(depthRow + x, keep, z);
            if constexpr (kBytes == 4) {
                _mm256_maskstore_epi32(reinterpret_cast<int*>(p), keep, pixel);
            } else if (n == 8 || x + 8 <= rowPixels) {
                // A short group inside the row: the pixels past the span are written back as they were.
                auto low16 = [](__m128i v) { return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16); };
                // Packed from two 128-bit halves, because the 256-bit pack works within each half
                // and would leave the pixels out of order. The sign trick against saturation is
                // the one of SpanSse2.
                const __m128i narrow = _mm_packs_epi32(low16(_mm256_castsi256_si128(pixel)), low16(_mm256_extracti128_si256(pixel, 1)));
                __m128i* const at = reinterpret_cast<__m128i*>(p);
                if (drawn == 255) {
                    _mm_storeu_si128(at, narrow);
                } else {
                    const __m128i keep16 = _mm_packs_epi32(_mm256_castsi256_si128(keep), _mm256_extracti128_si256(keep, 1));
                    // Reads eight pixels, replaces the live ones and writes all eight. The mask is
                    // off past the span's end, so those pixels keep their values.
                    _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(keep16, narrow), _mm_andnot_si128(keep16, _mm_loadu_si128(at))));
                }
            } else {
                // A short group too close to the end of the row: with a width of 640, x = 636 and
                // n = 4, eight pixels would reach 644. The live ones are written singly instead.
                alignas(32) uint32_t pixels[8];
                _mm256_store_si256(reinterpret_cast<__m256i*>(pixels), pixel);
                for (int j = 0; j < n; ++j) {
                    if (!(drawn & (1 << j))) continue;
                    p[2 * j] = static_cast<uint8_t>(pixels[j]);
                    p[2 * j + 1] = static_cast<uint8_t>(pixels[j] >> 8);
                }
            }
        }
    }
}
#undef KOV_AVX2

template <bool kTextured, bool kLinear, PixelFormat kFormat>
void DrawSpan(const ShadeSetup& shade, const Span& s) {
    // Asked here once a span, so that the loops for the LessEqual test have it built in. Without a
    // depth test the general variant is used and its comparison is skipped.
    const bool lessEqual = shade.depthTest && shade.states->zFunc == Compare::LessEqual;
    if (shade.avx2) {
        lessEqual ? SpanAvx2<kTextured, kLinear, kFormat, true>(shade, s) : SpanAvx2<kTextured, kLinear, kFormat, false>(shade, s);
    } else {
        lessEqual ? SpanSse2<kTextured, kLinear, kFormat, true>(shade, s) : SpanSse2<kTextured, kLinear, kFormat, false>(shade, s);
    }
}

template <bool kTextured, bool kLinear>
void DrawSpan(const ShadeSetup& shade, const Span& s) {
    // Turns the format known at run time into a template argument; from here the sizes and shifts
    // are fixed in the loop.
    switch (shade.format) {
        case PixelFormat::R5G6B5: DrawSpan<kTextured, kLinear, PixelFormat::R5G6B5>(shade, s); break;
        case PixelFormat::X1R5G5B5: DrawSpan<kTextured, kLinear, PixelFormat::X1R5G5B5>(shade, s); break;
        case PixelFormat::X8R8G8B8: DrawSpan<kTextured, kLinear, PixelFormat::X8R8G8B8>(shade, s); break;
    }
}
#endif

// Twice the signed area of the triangle p, q, (x, y). With y growing downwards it is positive when
// the three go clockwise on the screen: (0, 0), (10, 0), (0, 10) gives 100. The differences are
// taken in doubles, as the vertices hold floats.
double Edge(const TLVertex& p, const TLVertex& q, double x, double y) {
    return (double{q.sx} - p.sx) * (y - p.sy) - (double{q.sy} - p.sy) * (x - p.sx);
}

// Compares exactly and includes alpha, because the answer decides whether all four planes of the
// colour are left out.
bool SameColours(const Colour (&c)[3]) {
    for (int i = 0; i < 4; ++i) {
        if (c[0].c[i] != c[1].c[i] || c[0].c[i] != c[2].c[i]) return false;
    }
    return true;
}

// Fills one triangle with finite corners inside the box minX..maxX - 1, minY..maxY - 1. The setup
// gives edge equations and planes for the whole triangle; each row then finds its first and last
// pixel, and only those are depth tested and shaded. The texture arguments of the template have to
// agree with the setup.
template <bool kTextured, bool kLinear>
void FillTriangle(int minX, int minY, int maxX, int maxY, const RenderStates& states, const ShadeSetup& shade,
                  [[maybe_unused]] bool vectorSpans, const TLVertex& a0, const TLVertex& b0, const TLVertex& c0) {
    const TLVertex* v[3] = {&a0, &b0, &c0};
    const bool flat = states.shadeMode == Shade::Flat;
    // Twice the triangle's area. The weights below are divided by it, so triangles without area
    // are dropped at once.
    double area = Edge(*v[0], *v[1], v[2]->sx, v[2]->sy);
    if (area == 0 || !std::isfinite(area)) return;
    // Wound clockwise on the screen from here on, so inside is positive for every edge.
    if (area < 0) {
        std::swap(v[1], v[2]);
        area = -area;
    }
    const bool perspective = UsesPerspective(states, *v[0], *v[1], *v[2]);
    Colour colours[3], speculars[3];
    for (int i = 0; i < 3; ++i) {
        colours[i] = FromArgb(v[i]->colour);
        speculars[i] = FromArgb(v[i]->specular);
    }
    // A colour the same at every corner interpolates to itself (the weights sum to one).
    const bool flatColour = flat || SameColours(colours);
    const bool flatSpecular = flat || SameColours(speculars);
    // Flat shading takes the first corner's colours. Otherwise these two are used only when all
    // corners agree, so any corner would do.
    const Colour oneColour = flat ? FromArgb(a0.colour) : colours[0];
    const Colour oneSpecular = flat ? FromArgb(a0.specular) : speculars[0];
#if defined(__SSE2__)
    // The same colour in the lane order of a texel's bytes: the arrays for Span, the registers for
    // ShadeOpaque.
    const float oneColourBgra[4] = {oneColour.c[2], oneColour.c[1], oneColour.c[0], oneColour.c[3]};
    const float oneSpecularBgra[4] = {oneSpecular.c[2], oneSpecular.c[1], oneSpecular.c[0], oneSpecular.c[3]};
    const __m128 oneColourLanes = _mm_setr_ps(oneColour.c[2], oneColour.c[1], oneColour.c[0], oneColour.c[3]);
    const __m128 oneSpecularLanes = _mm_setr_ps(oneSpecular.c[2], oneSpecular.c[1], oneSpecular.c[0], oneSpecular.c[3]);
#endif
    // Top and left edges own the pixel centres that lie on them.
    bool owns[3];
    double stepX[3];  // how an edge's value grows a pixel to the right
    // Each edge from p to q as Edge takes it: the value at (x, y) is ex * (y - py) - ey * (x - px).
    double px[3], py[3], ex[3], ey[3];
    // Edge e runs between the two corners other than e. Its value at a pixel, divided by the area,
    // is therefore the weight of corner e.
    for (int e = 0; e < 3; ++e) {
        const TLVertex& p = *v[(e + 1) % 3];
        const TLVertex& q = *v[(e + 2) % 3];
        const double dx = double{q.sx} - p.sx, dy = double{q.sy} - p.sy;
        // With clockwise corners a level edge going right is a top edge, and one going up is a
        // left edge. Two triangles sharing an edge run along it in opposite directions, so a pixel
        // centre on it is drawn by exactly one of them: no gap, no pixel blended twice.
        owns[e] = (dy == 0 && dx > 0) || dy < 0;
        stepX[e] = -dy;
        px[e] = p.sx;
        py[e] = p.sy;
        ex[e] = dx;
        ey[e] = dy;
    }
    // The box in doubles first: a vertex far off the screen must not overflow an int.
    auto range = [](double lo, double hi, int min, int max, int& from, int& to) {
        // Both ends are inclusive: 10.3 to 20.7 gives 11 to 20. The different clamps make a box
        // outside the limits come out empty, for example from = max and to = max - 1, so the loops
        // over it do not run.
        from = static_cast<int>(std::clamp(std::ceil(lo), static_cast<double>(min), static_cast<double>(max)));
        to = static_cast<int>(std::clamp(std::floor(hi), static_cast<double>(min) - 1, static_cast<double>(max) - 1));
    };
    int x0, x1, y0, y1;
    range(std::min({v[0]->sx, v[1]->sx, v[2]->sx}), std::max({v[0]->sx, v[1]->sx, v[2]->sx}), minX, maxX, x0, x1);
    range(std::min({v[0]->sy, v[1]->sy, v[2]->sy}), std::max({v[0]->sy, v[1]->sy, v[2]->sy}), minY, maxY, y0, y1);
    // The edges' values along the row being drawn: rowTerm[e] - ey[e] * (x - px[e]).
    double rowTerm[3];
    auto edgeAt = [&](int e, int x) { return rowTerm[e] - ey[e] * (x - px[e]); };
    auto inside = [&](int x) {
        for (int e = 0; e < 3; ++e) {
            const double w = edgeAt(e, x);
            // A value of zero means the centre lies exactly on the edge, and the ownership rule
            // decides.
            if (w < 0 || (w == 0 && !owns[e])) return false;
        }
        return true;
    };
    const double sz[3] = {v[0]->sz, v[1]->sz, v[2]->sz};
    // How much each corner's weight changes a pixel to the right; the row loop adds it from the
    // weights at xa.
    const double stepL[3] = {stepX[0] / area, stepX[1] / area, stepX[2] / area};
    // Each attribute times the corner's weight (rhw under perspective, else 1): its weighted sum is linear
    // across the screen, and divided by the weights' own sum (the denominator) it is the attribute.
    // Attributes that do not vary are left out; the denominator is always there.
    static constexpr int kLane[4] = {2, 1, 0, 3};
    double planes[kAttributes][3] = {};
    // The planes are ordered so that a count is enough to say which are needed: 3 for a texture
    // with even colours (denominator, u, v), 1 without a texture. A varying specular colour asks
    // for all 11, even when the main colour is even.
    const int attributeCount = !flatSpecular ? kAttributes : !flatColour ? kSpecular : kTextured ? kColour : kU;
    for (int j = 0; j < 3; ++j) {
        const double w = perspective ? double{v[j]->rhw} : 1.0;
        planes[kDenominator][j] = w;
        planes[kU][j] = w * v[j]->tu;
        planes[kV][j] = w * v[j]->tv;
        // Colours in blue, green, red, alpha order, as a texel's bytes lie.
        for (int c = 0; c < 4; ++c) {
            planes[kColour + c][j] = w * colours[j].c[kLane[c]];
            planes[kSpecular + c][j] = w * speculars[j].c[kLane[c]];
        }
    }
    // The planes' steps a pixel, the same on every row.
    double step[kAttributes] = {};
    // A plane's step is the sum of the corners' values times their weights' steps, added up over
    // the three corners.
    for (int j = 0; j < 3; ++j) {
        for (int a = 0; a < attributeCount; ++a) step[a] += stepL[j] * planes[a][j];
    }
    for (int y = y0; y <= y1; ++y) {
        // The row's span: where each edge crosses it, then exact tests at its ends (the pixels inside a
        // row are one run, the edge values being monotonic along it).
        double lo = x0, hi = x1;
        bool empty = false;
        // All three terms are set before the first edge is looked at, because the inside test
        // further down uses them together.
        for (int e = 0; e < 3; ++e) rowTerm[e] = ex[e] * (y - py[e]);
        for (int e = 0; e < 3 && !empty; ++e) {
            // A level edge has one value along the whole row, so a single test keeps or drops the
            // row, and the division by ey below is avoided.
            if (ey[e] == 0) {
                const double w = edgeAt(e, x0);
                empty = w < 0 || (w == 0 && !owns[e]);
                continue;
            }
            // The x at which the edge's value is zero. With ey below zero the value grows to the
            // right, so the edge limits the row on the left; otherwise it limits it on the right.
            const double cross = px[e] + rowTerm[e] / ey[e];
            if (ey[e] < 0) {
                lo = std::max(lo, cross);
            } else {
                hi = std::min(hi, cross);
            }
        }
        // The extra pixel leaves room for rounding in the crossings. Written as a negation, the
        // test also skips the row if a bound is a NaN.
        if (empty || !(lo <= hi + 1)) continue;
        // Starts one pixel outside the computed crossing, since that may be off by rounding, and
        // lets the exact test settle it. With lo = 12.4 the guess is 12; that fails and xa moves
        // to 13. Clamping in doubles keeps the cast in range.
        int xa = static_cast<int>(std::clamp(std::ceil(lo) - 1, static_cast<double>(x0), static_cast<double>(x1) + 1));
        int xb = static_cast<int>(std::clamp(std::floor(hi) + 1, static_cast<double>(x0) - 1, static_cast<double>(x1)));
        // A step taken past a pixel found outside needs no test of that pixel again.
        const int guessA = xa, guessB = xb;
        while (xa <= xb && !inside(xa)) ++xa;
        // No pixel centre of this row lies inside, as happens with thin triangles.
        if (xa > xb) continue;
        // If the first guess was inside at once, pixels further left may be inside too. If xa
        // moved, the one before it has just failed.
        if (xa == guessA) {
            while (xa > x0 && inside(xa - 1)) --xa;
        }
        while (xb > xa && !inside(xb)) --xb;
        // The same at the right end: look further only when the guess itself was inside.
        if (xb == guessB) {
            while (xb < x1 && inside(xb + 1)) ++xb;
        }
        double lStart[3];
        // The corners' weights at the row's first pixel. Taken anew from the edge equations on
        // each row, so errors do not add up down the triangle.
        for (int e = 0; e < 3; ++e) lStart[e] = edgeAt(e, xa) / area;
        // The row's planes at xa.
        double base[kAttributes] = {};
        for (int j = 0; j < 3; ++j) {
            for (int a = 0; a < attributeCount; ++a) base[a] += lStart[j] * planes[a][j];
        }
#if defined(__SSE2__)
        // The vector routines draw the whole row and finish it here. What follows is for blending,
        // textures whose sides are not both powers of two, the Scalar path and builds without
        // SSE2.
        if (vectorSpans) {
            Span span;
            span.y = y;
            span.xa = xa;
            span.xb = xb;
            span.lStart = lStart;
            span.stepL = stepL;
            span.sz = sz;
            span.base = base;
            span.step = step;
            span.attributeCount = attributeCount;
            span.perspective = perspective;
            span.flatColour = flatColour;
            span.flatSpecular = flatSpecular;
            span.oneColour = oneColourBgra;
            span.oneSpecular = oneSpecularBgra;
            DrawSpan<kTextured, kLinear>(shade, span);
            continue;
        }
#endif
        // In runs of pixels: first the depth test of every pixel of the run (no pixel of a triangle is
        // drawn twice, so the tests do not wait on each other's writes), then the pixels that passed.
        int passed[kRun];
        // Indexed by the pixel's place in the run, not by its place in passed, and handed on to
        // the shading so that the depth written is the one tested.
        float depths[kRun];
        for (int from = xa; from <= xb; from += kRun) {
            const int count = std::min(kRun, xb - from + 1);
            const double offset = from - xa;
            // Depth in doubles, so that coplanar polygons (decals on walls) meet their walls exactly.
            auto depthAt = [&](int k) {
                const double at = offset + k;
                // The sum is formed from the row's first pixel in doubles and narrowed once. The
                // span routines do the same sum in the same order; change all of them or none.
                return std::clamp(static_cast<float>((lStart[0] + at * stepL[0]) * sz[0] + (lStart[1] + at * stepL[1]) * sz[1] +
                                                     (lStart[2] + at * stepL[2]) * sz[2]),
                                  0.0f, 1.0f);
            };
            int kept = 0;
            if (!shade.depthTest) {
                for (int k = 0; k < count; ++k) {
                    depths[k] = depthAt(k);
                    passed[kept++] = k;
                }
            } else {
                const float* stored = shade.DepthAt(from, y);
                // Takes the comparison as a function so that each one gets a loop of its own, with
                // the switch outside the loop.
                auto test = [&](auto passes) {
                    for (int k = 0; k < count; ++k) {
                        const float z = depths[k] = depthAt(k);
                        // The index is stored before the outcome is known and the count moves on
                        // only for a pass, so a failed one is overwritten. If pixel 1 of 0, 1, 2
                        // fails, the list ends up as 0, 2.
                        passed[kept] = k;
                        kept += passes(z, stored[k]) ? 1 : 0;
                    }
                };
                switch (states.zFunc) {
                    case Compare::Never: test([](float, float) { return false; }); break;
                    case Compare::Less: test([](float z, float d) { return z < d; }); break;
                    case Compare::Equal: test([](float z, float d) { return z == d; }); break;
                    case Compare::LessEqual: test([](float z, float d) { return z <= d; }); break;
                    case Compare::Greater: test([](float z, float d) { return z > d; }); break;
                    case Compare::NotEqual: test([](float z, float d) { return z != d; }); break;
                    case Compare::GreaterEqual: test([](float z, float d) { return z >= d; }); break;
                    default: test([](float, float) { return true; }); break;
                }
            }
            if (kept == 0) continue;
            // The attributes in floats from the run's start: at most 64 steps, so no drift worth a texel.
            alignas(16) float runBase[kAttributes], runStep[kAttributes];
            // Only the planes that were computed are set; the flat flags keep the code below away
            // from the rest.
            for (int a = 0; a < attributeCount; ++a) {
                runBase[a] = static_cast<float>(base[a] + offset * step[a]);
                runStep[a] = static_cast<float>(step[a]);
            }
            for (int i = 0; i < kept; ++i) {
                const int k = passed[i];
                const float fk = static_cast<float>(k);
                float inverse = 1.0f;
                // Undoes the weighting by rhw: the sums u * rhw and rhw are linear on the screen,
                // while u by itself is not.
                if (perspective) inverse = 1.0f / (runBase[kDenominator] + fk * runStep[kDenominator]);
                auto at = [&](int a) { return (runBase[a] + fk * runStep[a]) * inverse; };
                float u = 0, tvv = 0;
                if (kTextured) {
                    u = at(kU);
                    tvv = at(kV);
                }
#if defined(__SSE2__)
                // Opaque pixels take the four-lane route. Blending has to read the target first,
                // which only Colourise does.
                if (!shade.blend) {
                    const __m128 vk = _mm_set1_ps(fk), vinverse = _mm_set1_ps(inverse);
                    const __m128 colour = flatColour ? oneColourLanes
                                                     : _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(runBase + kColour),
                                                                             _mm_mul_ps(vk, _mm_loadu_ps(runStep + kColour))),
                                                                  vinverse);
                    const __m128 specular = flatSpecular ? oneSpecularLanes
                                                         : _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(runBase + kSpecular),
                                                                                 _mm_mul_ps(vk, _mm_loadu_ps(runStep + kSpecular))),
                                                                      vinverse);
                    shade.ShadeOpaque<kTextured, kLinear>(from + k, y, depths[k], colour, specular, u, tvv);
                    continue;
                }
#endif
                Colour colour = oneColour, specular = oneSpecular;
                if (!flatColour) {
                    // The planes are in blue, green, red, alpha order and a Colour is not, so
                    // kLane gives the place for each.
                    for (int c = 0; c < 4; ++c) colour.c[kLane[c]] = at(kColour + c);
                }
                if (!flatSpecular) {
                    for (int c = 0; c < 4; ++c) specular.c[kLane[c]] = at(kSpecular + c);
                }
                shade.Colourise<kTextured, kLinear>(from + k, y, depths[k], colour, specular, u, tvv);
            }
        }
    }
}

// Draws one side of an unfilled triangle as a chain of pixels, clipped to the same box as a fill.
// Depth, colours and texture coordinates run straight from a to b on the screen, without
// perspective.
void DrawEdge(int minX, int minY, int maxX, int maxY, const RenderStates& states, const ShadeSetup& shade,
              const TLVertex& a, const TLVertex& b) {
    const double dx = double{b.sx} - a.sx, dy = double{b.sy} - a.sy;
    // One step a pixel along the longer direction, so the line has no holes: from (0, 0) to (10,
    // 4) it takes 10 steps and visits 11 points, both ends included.
    const int steps = static_cast<int>(std::ceil(std::max(std::fabs(dx), std::fabs(dy))));
    const double far = 1e6;
    // Lines that are too long or start too far away are left out whole. That bounds the loop and
    // keeps the rounded coordinates within an int.
    if (steps > 16384 || std::fabs(a.sx) > far || std::fabs(a.sy) > far) return;
    const Colour ca = FromArgb(a.colour), cb = FromArgb(b.colour);
    const Colour sa = FromArgb(a.specular), sb = FromArgb(b.specular);
    for (int i = 0; i <= steps; ++i) {
        // A side shorter than nothing in both directions has no steps; t is then 0 and the single
        // point at a is drawn.
        const double t = steps ? static_cast<double>(i) / steps : 0.0;
        const int x = static_cast<int>(std::lround(a.sx + dx * t));
        const int y = static_cast<int>(std::lround(a.sy + dy * t));
        // Clipping is done point by point, so a side that is partly outside keeps the same pixels
        // inside.
        if (x < minX || y < minY || x >= maxX || y >= maxY) continue;
        const float z = std::clamp(static_cast<float>(a.sz + (double{b.sz} - a.sz) * t), 0.0f, 1.0f);
        // Colourise does no depth test of its own, so it has to be done before the call.
        if (!shade.DepthOk(x, y, z)) continue;
        Colour colour, specular;
        for (int c = 0; c < 4; ++c) {
            colour.c[c] = states.shadeMode == Shade::Flat ? ca.c[c] : static_cast<float>(ca.c[c] + (cb.c[c] - ca.c[c]) * t);
            specular.c[c] = states.shadeMode == Shade::Flat ? sa.c[c] : static_cast<float>(sa.c[c] + (sb.c[c] - sa.c[c]) * t);
        }
        const float u = static_cast<float>(a.tu + (double{b.tu} - a.tu) * t);
        const float tv = static_cast<float>(a.tv + (double{b.tv} - a.tv) * t);
        // Makes the run-time choice of texture and filter into template arguments, like the calls
        // of FillTriangle.
        if (shade.texture && shade.linear) {
            shade.Colourise<true, true>(x, y, z, colour, specular, u, tv);
        } else if (shade.texture) {
            shade.Colourise<true, false>(x, y, z, colour, specular, u, tv);
        } else {
            shade.Colourise<false, false>(x, y, z, colour, specular, u, tv);
        }
    }
}

}  // namespace

// The number a colour is multiplied by when blending, for channel 0, 1 or 2 (red, green, blue).
// The source's alpha is read from src[3]; dst[3] is not read. With a source alpha of 0.25,
// SrcAlpha gives 0.25 and InvSrcAlpha 0.75.
float BlendFactor(uint32_t factor, int channel, const float src[4], const float dst[4]) {
    switch (factor) {
        case Blend::Zero: return 0.0f;
        case Blend::One: return 1.0f;
        case Blend::SrcColor: return src[channel];
        case Blend::InvSrcColor: return 1.0f - src[channel];
        case Blend::SrcAlpha: return src[3];
        case Blend::InvSrcAlpha: return 1.0f - src[3];
        // The back buffer has no alpha: its alpha reads as opaque.
        case Blend::DestAlpha: return 1.0f;
        case Blend::InvDestAlpha: return 0.0f;
        case Blend::DestColor: return dst[channel];
        case Blend::InvDestColor: return 1.0f - dst[channel];
        // A factor without a case counts as One.
        default: return 1.0f;
    }
}

// The indices in the triangles have to lie within vertices; they are used unchecked. The target's
// buffers have to cover its full width and height, since clipping is done against those sizes
// alone.
void RasteriseTriangles(const RasterTarget& target, const Viewport& viewport, const RenderStates& states,
                        const TextureImage* texture, std::span<const TLVertex> vertices,
                        std::span<const Triangle> triangles, RasterPath path) {
    // The viewport cut to the target, with the maximum one past the last pixel. If nothing is
    // left, the batch ends before the setup is built.
    const int minX = std::max(0, viewport.x), minY = std::max(0, viewport.y);
    const int maxX = std::min(target.width, viewport.x + viewport.width);
    const int maxY = std::min(target.height, viewport.y + viewport.height);
    if (minX >= maxX || minY >= maxY) return;
    ShadeSetup shader(target, states, texture);
    // Blending and textures of other sides go a pixel at a time.
#if defined(__SSE2__)
    const bool vectorSpans = path != RasterPath::Scalar && !shader.blend &&
                             (!shader.texture || (shader.maskX >= 0 && shader.maskY >= 0));
    // Asked once in the life of the program, as the answer cannot change.
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
    // Only the Vector path takes eight pixels at a time; another path that is not Scalar stays
    // with the SSE2 spans, even on a processor that has AVX2.
    shader.avx2 = path == RasterPath::Vector && hasAvx2;
#else
    const bool vectorSpans = false;
    (void)path;
#endif
    for (const Triangle& t : triangles) {
        const TLVertex& a = vertices[t.v[0]];
        const TLVertex& b = vertices[t.v[1]];
        const TLVertex& c = vertices[t.v[2]];
        bool finite = true;
        // Only the screen position is checked. An infinite or NaN corner would make the edge
        // equations and the casts to int meaningless, so the triangle is skipped.
        for (const TLVertex* p : {&a, &b, &c}) finite = finite && std::isfinite(p->sx) && std::isfinite(p->sy);
        if (!finite || IsCulled(states.cullMode, a, b, c)) continue;
        // Point fill draws the three sides too, the same as wireframe.
        if (states.fillMode == Fill::Wireframe || states.fillMode == Fill::Point) {
            DrawEdge(minX, minY, maxX, maxY, states, shader, a, b);
            DrawEdge(minX, minY, maxX, maxY, states, shader, b, c);
            DrawEdge(minX, minY, maxX, maxY, states, shader, c, a);
            continue;
        }
        // The three variants match what the setup prepared: the linear one reads the float table,
        // which is filled only when the filter is linear.
        if (!shader.texture) {
            FillTriangle<false, false>(minX, minY, maxX, maxY, states, shader, vectorSpans, a, b, c);
        } else if (shader.linear) {
            FillTriangle<true, true>(minX, minY, maxX, maxY, states, shader, vectorSpans, a, b, c);
        } else {
            FillTriangle<true, false>(minX, minY, maxX, maxY, states, shader, vectorSpans, a, b, c);
        }
    }
}

}  // namespace kov::platform
