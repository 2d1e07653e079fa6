// The software rasteriser's paths (eight or four pixels at once, one at a time) draw the same bytes and
// depths for a table of triangles: zero-area, off the target, clipped by the viewport, smaller than a
// pixel, wide enough for several runs, with large and negative texture coordinates, colour-keyed texels,
// both filters, sides that are and are not powers of two, every depth test, and each target format.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/headless/soft_rasteriser.h"

namespace kov::platform {
namespace {

// Draws one fixed set of triangles through each raster path and compares the resulting frames bit
// for bit, with the scalar path as the reference. Draw builds a frame from fixed seeds, so two
// calls with the same format and depth setting start from identical contents and any difference
// comes from the drawing. Cases lists the render settings to try, and the first test runs each one
// on all paths. The second test draws inside a small viewport and checks every pixel of the target
// for spills. An empty viewport yields the untouched starting frame for comparison.
constexpr int kWidth = 70, kHeight = 37;  // not a multiple of eight: spans end inside a group

// Raw target bytes, whose number per pixel depends on the format, and one depth per pixel. The
// depth vector stays empty when a case has no depth buffer.
struct Frame {
    std::vector<uint8_t> pixels;
    std::vector<float> depth;
};

// A repeatable stream of numbers.
struct Numbers {
    uint32_t state;
    // The multiplication wraps at 32 bits, which is well defined for unsigned numbers. The low 8
    // bits are dropped because they repeat after short cycles in a generator of this kind, leaving
    // results of 24 bits.
    uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    // Takes one number and uses its low 16 bits, so both ends can occur: 0 gives lo and 65535
    // gives hi.
    float Between(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(Next() & 0xFFFF) / 65535.0f; }
};

TextureImage MakeTexture(int width, int height, bool keyed) {
    TextureImage t;
    t.width = width;
    t.height = height;
    // The seed comes from the size, 2048 for 64 by 64, so a texture of a given size has the same
    // colours in every call. Keying then changes nothing but the alpha of texels 2, 7, 12 and so
    // on.
    Numbers n{static_cast<uint32_t>(width * 31 + height)};
    for (int i = 0; i < width * height; ++i) {
        uint32_t texel = 0xFF000000u | (n.Next() & 0xFFFFFFu);
        // Every fifth texel keyed out.
        if (keyed && i % 5 == 2) texel &= 0x00FFFFFFu;
        t.texels.push_back(texel);
    }
    return t;
}

TLVertex Vertex(float x, float y, float z, float rhw, uint32_t colour, uint32_t specular, float u, float v) {
    TLVertex p;
    p.sx = x;
    p.sy = y;
    p.sz = z;
    p.rhw = rhw;
    p.colour = colour;
    p.specular = specular;
    p.tu = u;
    p.tv = v;
    return p;
}

// The named triangles, then a spread of random ones (some far off the target, some huge).
void MakeTriangles(Numbers& n, std::vector<TLVertex>& vertices, std::vector<Triangle>& triangles) {
    // Gives each triangle three vertices of its own. Indices are 16 bits wide; the 8 named and 60
    // random triangles use 204 vertices, far below that limit.
    auto add = [&](TLVertex a, TLVertex b, TLVertex c) {
        const uint16_t first = static_cast<uint16_t>(vertices.size());
        vertices.push_back(a);
        vertices.push_back(b);
        vertices.push_back(c);
        Triangle t;
        t.v[0] = first;
        t.v[1] = static_cast<uint16_t>(first + 1);
        t.v[2] = static_cast<uint16_t>(first + 2);
        triangles.push_back(t);
    };
    // The first triangle steps by (18, 8) twice, from (2, 2) to (20, 10) to (38, 18), so its area
    // is exactly zero.
    const uint32_t white = 0xFFFFFFFFu, black = 0xFF000000u;
    // Zero area: three points on a line, and three at one point.
    add(Vertex(2, 2, 0.5f, 1, white, black, 0, 0), Vertex(20, 10, 0.5f, 1, white, black, 1, 0),
        Vertex(38, 18, 0.5f, 1, white, black, 1, 1));
    add(Vertex(9, 9, 0.5f, 1, white, black, 0, 0), Vertex(9, 9, 0.5f, 1, white, black, 1, 0),
        Vertex(9, 9, 0.5f, 1, white, black, 1, 1));
    // Wholly off the target, on each side.
    add(Vertex(-50, 3, 0.3f, 1, white, black, 0, 0), Vertex(-10, 3, 0.3f, 1, white, black, 1, 0),
        Vertex(-30, 30, 0.3f, 1, white, black, 0, 1));
    add(Vertex(kWidth + 5.f, 3, 0.3f, 1, white, black, 0, 0), Vertex(kWidth + 40.f, 9, 0.3f, 1, white, black, 1, 0),
        Vertex(kWidth + 9.f, 30, 0.3f, 1, white, black, 0, 1));
    // Crossing every edge of the target, with texture coordinates far from 0..1, then smaller than a pixel.
    add(Vertex(-40, -30, 0.1f, 0.9f, 0xFF80C040u, 0xFF102030u, -37.25f, 1000.5f),
        Vertex(kWidth + 60.f, 5, 0.8f, 0.2f, 0xFF20A0E0u, 0xFF000000u, 4000.75f, -2.5f),
        Vertex(10, kHeight + 50.f, 0.6f, 0.5f, 0xFFFF0000u, 0xFF404040u, -9.0f, -700.125f));
    // This one is 0.5 wide and 0.8 high.
    add(Vertex(30.2f, 20.1f, 0.05f, 1, white, black, 0.1f, 0.1f), Vertex(30.7f, 20.3f, 0.05f, 1, white, black, 0.3f, 0.1f),
        Vertex(30.4f, 20.9f, 0.05f, 1, white, black, 0.2f, 0.4f));
    // At the depth every seventh stored value has, for the test of equal depths.
    add(Vertex(40, 2, 0.5f, 1, white, black, 0, 0), Vertex(69, 2, 0.5f, 1, white, black, 1, 0),
        Vertex(55, 35, 0.5f, 1, white, black, 0, 1));
    // Vertices on pixel centres (the top-left rule decides), wound the other way.
    add(Vertex(4, 30, 0.2f, 1, white, black, 0, 0), Vertex(20, 22, 0.2f, 1, white, black, 1, 0),
        Vertex(4, 22, 0.2f, 1, white, black, 0, 1));
    for (int i = 0; i < 60; ++i) {
        // Six of the 60 get the large spread, with x from -100 to 170; the others stay between -15
        // and 85, near the 70-pixel target.
        const float spread = i % 10 == 0 ? 400.0f : 60.0f;
        TLVertex p[3];
        for (TLVertex& q : p) {
            // Depths run a little outside 0..1 on purpose of coverage. The compiler may choose the
            // order in which these arguments draw numbers, so the set can differ between builds,
            // but every Draw within one build gets the same set.
            q = Vertex(n.Between(-spread / 4, kWidth + spread / 4), n.Between(-spread / 4, kHeight + spread / 4),
                       n.Between(-0.1f, 1.1f), n.Between(0.01f, 2.0f), 0xFF000000u | (n.Next() & 0xFFFFFFu),
                       0xFF000000u | (n.Next() & 0x3F3F3Fu), n.Between(-3.0f, 3.0f), n.Between(-3.0f, 3.0f));
        }
        add(p[0], p[1], p[2]);
    }
}

Frame Draw(RasterPath path, PixelFormat format, const RenderStates& states, const TextureImage* texture,
           const Viewport& viewport, bool depthBuffer) {
    Frame f;
    const int bytes = BytesPerPixel(format);
    f.pixels.resize(static_cast<size_t>(kWidth * kHeight * bytes));
    // Noise instead of a cleared target makes a wrongly touched pixel likely to show, and gives
    // blending varied colours to read.
    Numbers n{7};
    for (uint8_t& b : f.pixels) b = static_cast<uint8_t>(n.Next());
    if (depthBuffer) {
        f.depth.resize(static_cast<size_t>(kWidth * kHeight));
        // Entries 0, 7, 14 and so on hold exactly 0.5, which makes equality in the depth tests
        // really happen; random floats would hardly ever match.
        for (size_t i = 0; i < f.depth.size(); ++i) f.depth[i] = i % 7 == 0 ? 0.5f : n.Between(0.0f, 1.0f);
    }
    RasterTarget target;
    target.pixels = f.pixels.data();
    // The pitch counts bytes, not pixels, and rows follow each other without padding.
    target.pitch = kWidth * bytes;
    target.width = kWidth;
    target.height = kHeight;
    target.format = format;
    target.depth = depthBuffer ? f.depth.data() : nullptr;
    std::vector<TLVertex> vertices;
    std::vector<Triangle> triangles;
    // A stream separate from the one that filled the buffers. Sharing it would make the triangles
    // depend on the format and on whether there is a depth buffer.
    Numbers shapes{12345};
    MakeTriangles(shapes, vertices, triangles);
    RasteriseTriangles(target, viewport, states, texture, vertices, triangles, path);
    return f;
}

template <typename T>
int Differing(const std::vector<T>& a, const std::vector<T>& b) {
    // Frames of different size give -1, which fails both kinds of check used below, equal to 0 and
    // greater than 0.
    if (a.size() != b.size()) return -1;
    int count = 0;
    // Compares bits, not values: 0.0f and -0.0f count as different, and identical NaNs count as
    // equal.
    for (size_t i = 0; i < a.size(); ++i) count += std::memcmp(&a[i], &b[i], sizeof(T)) != 0;
    return count;
}

struct Case {
    // Has no default, so a name must be set before a case is added.
    const char* name;
    PixelFormat format = PixelFormat::R5G6B5;
    int textureWidth = 0, textureHeight = 0;  // 0: no texture
    bool keyed = false;
    uint32_t filter = Filter::Linear;
    uint32_t blend = TextureBlend::Modulate;
    uint32_t shade = Shade::Gouraud;
    bool perspective = true;
    bool depth = true;
    uint32_t zFunc = Compare::LessEqual;
    bool zWrite = true;
    bool alphaBlend = false;
    Viewport viewport{0, 0, kWidth, kHeight};
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    auto add = [&](Case c) { cases.push_back(c); };
    for (PixelFormat format : {PixelFormat::R5G6B5, PixelFormat::X1R5G5B5, PixelFormat::X8R8G8B8}) {
        // The add lambda stores a copy, so this one object is changed step by step and settings
        // carry over. The decal case, for example, is still keyed and bilinear, and the two
        // odd-sized textures are keyed as well.
        Case c;
        c.format = format;
        c.textureWidth = 64;
        c.textureHeight = 64;
        c.name = "bilinear";
        add(c);
        c.filter = Filter::Nearest;
        c.name = "nearest";
        add(c);
        c.keyed = true;
        c.name = "nearest keyed";
        add(c);
        c.filter = Filter::Linear;
        c.name = "bilinear keyed";
        add(c);
        c.blend = TextureBlend::Decal;
        c.name = "decal";
        add(c);
        c.textureWidth = 16;
        c.textureHeight = 128;
        c.blend = TextureBlend::Modulate;
        c.name = "narrow tall texture";
        add(c);
        c.textureWidth = 24;
        c.textureHeight = 20;
        c.name = "sides not powers of two";
        add(c);
        Case u;
        u.format = format;
        u.name = "untextured gouraud";
        add(u);
        u.shade = Shade::Flat;
        u.name = "untextured flat";
        add(u);
        u.perspective = false;
        u.name = "untextured flat affine";
        add(u);
    }
    Case base;
    base.textureWidth = 32;
    base.textureHeight = 32;
    // Steps through the comparison functions by number, which needs their constants to be
    // consecutive from Never to Always.
    for (uint32_t func = Compare::Never; func <= Compare::Always; ++func) {
        Case c = base;
        c.zFunc = func;
        c.name = "depth function";
        add(c);
    }
    Case c = base;
    c.zWrite = false;
    c.name = "no depth write";
    add(c);
    // Starting again from base drops the change made for the previous case, so each of these
    // differs from base in one setting.
    c = base;
    c.depth = false;
    c.name = "no depth buffer";
    add(c);
    c = base;
    c.perspective = false;
    c.name = "affine";
    add(c);
    c = base;
    c.shade = Shade::Flat;
    c.name = "flat textured";
    add(c);
    c = base;
    // Covers x 5 to 45 and y 3 to 31. The width of 41 is not a multiple of four or eight.
    c.viewport = Viewport{5, 3, 41, 29};
    c.name = "viewport inside the target";
    add(c);
    c = base;
    // Reaches from x -10 to 190 and y 20 to 70, so the part on the target is x 0 to 69 and y 20 to
    // 36. Using the viewport unclipped would write outside the buffers.
    c.viewport = Viewport{-10, 20, 200, 50};
    c.name = "viewport beyond the target";
    add(c);
    c = base;
    c.alphaBlend = true;
    c.name = "blended";
    add(c);
    return cases;
}

TEST(SoftRasteriserTest, EveryPathDrawsTheSameBytesAndDepths) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(std::string(c.name) + " in format " + std::to_string(static_cast<int>(c.format)) + ", depth function " +
                     std::to_string(c.zFunc));
        RenderStates states;
        // The triangles are wound both ways; with culling on, some would be dropped before
        // reaching the code under test.
        states.cullMode = Cull::None;
        states.perspective = c.perspective;
        states.zEnable = c.depth;
        states.zWrite = c.zWrite;
        states.zFunc = c.zFunc;
        states.shadeMode = c.shade;
        states.textureBlend = c.blend;
        states.textureMag = c.filter;
        states.alphaBlend = c.alphaBlend;
        states.srcBlend = Blend::SrcAlpha;
        states.destBlend = Blend::InvSrcAlpha;
        TextureImage texture;
        if (c.textureWidth > 0) {
            texture = MakeTexture(c.textureWidth, c.textureHeight, c.keyed);
            states.textureHandle = 1;
        }
        const TextureImage* t = c.textureWidth > 0 ? &texture : nullptr;
        const Frame scalar = Draw(RasterPath::Scalar, c.format, states, t, c.viewport, c.depth);
        // An empty viewport lets nothing through, so this is the starting noise in the same
        // format. Comparing against it shows whether the case draws at all.
        const Frame before = Draw(RasterPath::Scalar, c.format, states, t, Viewport{0, 0, 0, 0}, c.depth);
        // Something was drawn (or, with the test that never passes, nothing was).
        if (c.zFunc == Compare::Never) {
            EXPECT_EQ(Differing(scalar.pixels, before.pixels), 0);
        } else {
            EXPECT_GT(Differing(scalar.pixels, before.pixels), 0);
        }
        for (RasterPath path : {RasterPath::Sse2, RasterPath::Vector}) {
            SCOPED_TRACE(path == RasterPath::Sse2 ? "four at a time" : "the widest path");
            const Frame vector = Draw(path, c.format, states, t, c.viewport, c.depth);
            EXPECT_EQ(Differing(vector.pixels, scalar.pixels), 0);
            // Without a depth buffer both vectors are empty and this passes with 0.
            EXPECT_EQ(Differing(vector.depth, scalar.depth), 0);
        }
    }
}

// Pixels outside the viewport are never touched, whichever the path.
TEST(SoftRasteriserTest, NothingIsDrawnOutsideTheViewport) {
    RenderStates states;
    states.cullMode = Cull::None;
    states.zEnable = true;
    TextureImage texture = MakeTexture(8, 8, false);
    states.textureHandle = 1;
    const Viewport viewport{9, 4, 30, 20};
    for (RasterPath path : {RasterPath::Scalar, RasterPath::Sse2, RasterPath::Vector}) {
        const Frame before = Draw(path, PixelFormat::X8R8G8B8, states, &texture, Viewport{0, 0, 0, 0}, true);
        const Frame after = Draw(path, PixelFormat::X8R8G8B8, states, &texture, viewport, true);
        int changedInside = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const size_t i = static_cast<size_t>(y * kWidth + x);
                // The right and bottom edges are exclusive: inside means x 9 to 38 and y 4 to 23.
                const bool inside = x >= viewport.x && x < viewport.x + viewport.width && y >= viewport.y &&
                                    y < viewport.y + viewport.height;
                // Depth counts as well as colour, since a stray depth write would be invisible in
                // the pixels. The factor 4 is the byte size of an X8R8G8B8 pixel.
                const bool changed = after.depth[i] != before.depth[i] ||
                                     std::memcmp(&after.pixels[i * 4], &before.pixels[i * 4], 4) != 0;
                if (inside) {
                    changedInside += changed;
                } else {
                    EXPECT_FALSE(changed) << "pixel " << x << "," << y;
                }
            }
        }
        // Without this check, a path that drew nothing would pass the test.
        EXPECT_GT(changedInside, 0);
    }
}

}  // namespace
}  // namespace kov::platform
