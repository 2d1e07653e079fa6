#include "platform/headless/soft_rasteriser.h"

#include <algorithm>
#include <cmath>

namespace kov::platform {
namespace {

struct Colour {
    float c[4];  // red, green, blue, alpha in 0..1
};

Colour FromArgb(uint32_t argb) {
    return Colour{{((argb >> 16) & 255) / 255.0f, ((argb >> 8) & 255) / 255.0f, (argb & 255) / 255.0f,
                   ((argb >> 24) & 255) / 255.0f}};
}

uint8_t ToByte(float v) {
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

uint32_t ReadTargetPixel(const RasterTarget& t, int x, int y) {
    const uint8_t* p = t.pixels + static_cast<size_t>(y) * static_cast<size_t>(t.pitch) +
                       static_cast<size_t>(x) * static_cast<size_t>(BytesPerPixel(t.format));
    uint32_t pixel = p[0] | (p[1] << 8);
    if (BytesPerPixel(t.format) == 4) pixel |= (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    return pixel;
}

void WriteTargetPixel(const RasterTarget& t, int x, int y, uint32_t pixel) {
    uint8_t* p = t.pixels + static_cast<size_t>(y) * static_cast<size_t>(t.pitch) +
                 static_cast<size_t>(x) * static_cast<size_t>(BytesPerPixel(t.format));
    p[0] = static_cast<uint8_t>(pixel);
    p[1] = static_cast<uint8_t>(pixel >> 8);
    if (BytesPerPixel(t.format) == 4) {
        p[2] = static_cast<uint8_t>(pixel >> 16);
        p[3] = static_cast<uint8_t>(pixel >> 24);
    }
}

bool DepthPasses(uint32_t func, float z, float stored) {
    switch (func) {
        case Compare::Never: return false;
        case Compare::Less: return z < stored;
        case Compare::Equal: return z == stored;
        case Compare::LessEqual: return z <= stored;
        case Compare::Greater: return z > stored;
        case Compare::NotEqual: return z != stored;
        case Compare::GreaterEqual: return z >= stored;
        default: return true;
    }
}

uint32_t Texel(const TextureImage& t, int x, int y) {
    x %= t.width;
    y %= t.height;
    if (x < 0) x += t.width;
    if (y < 0) y += t.height;
    return t.texels[static_cast<size_t>(y) * static_cast<size_t>(t.width) + static_cast<size_t>(x)];
}

// Texture coordinates wrap; texel centres lie at (i + 0.5) / size.
Colour Sample(const TextureImage& t, float u, float v, bool linear) {
    const float x = u * static_cast<float>(t.width);
    const float y = v * static_cast<float>(t.height);
    if (!linear) {
        return FromArgb(Texel(t, static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y))));
    }
    const float fx = x - 0.5f, fy = y - 0.5f;
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const float ax = fx - static_cast<float>(x0), ay = fy - static_cast<float>(y0);
    const Colour c00 = FromArgb(Texel(t, x0, y0)), c10 = FromArgb(Texel(t, x0 + 1, y0));
    const Colour c01 = FromArgb(Texel(t, x0, y0 + 1)), c11 = FromArgb(Texel(t, x0 + 1, y0 + 1));
    Colour out;
    for (int i = 0; i < 4; ++i) {
        const float top = c00.c[i] + (c10.c[i] - c00.c[i]) * ax;
        const float bottom = c01.c[i] + (c11.c[i] - c01.c[i]) * ax;
        out.c[i] = top + (bottom - top) * ay;
    }
    return out;
}

struct Fragment {
    float z = 0;
    Colour colour;
    Colour specular;  // red, green and blue added after texturing; its alpha is not used
    float u = 0, v = 0;
};

class Shader {
public:
    Shader(const RasterTarget& target, const RenderStates& states, const TextureImage* texture)
        : t_(target), s_(states), texture_(texture && states.textureHandle != 0 ? texture : nullptr) {}

    void Shade(int x, int y, const Fragment& f) const {
        float z = std::clamp(f.z, 0.0f, 1.0f);
        float* stored = t_.depth ? &t_.depth[static_cast<size_t>(y) * static_cast<size_t>(t_.width) + static_cast<size_t>(x)] : nullptr;
        if (s_.zEnable && stored && !DepthPasses(s_.zFunc, z, *stored)) return;
        Colour src = f.colour;
        if (texture_) {
            const bool linear = s_.textureMag == Filter::Linear;
            const Colour tex = Sample(*texture_, f.u, f.v, linear);
            // Colour-keyed texels are not drawn.
            if (tex.c[3] < 0.5f) return;
            switch (s_.textureBlend) {
                case TextureBlend::Decal:
                case TextureBlend::Copy:
                case TextureBlend::DecalAlpha:
                    for (int i = 0; i < 3; ++i) src.c[i] = tex.c[i];
                    break;
                default:
                    for (int i = 0; i < 3; ++i) src.c[i] *= tex.c[i];
                    break;
            }
        }
        // The specular colour is added to the textured colour, as the devices the game was made for did.
        for (int i = 0; i < 3; ++i) src.c[i] = std::min(src.c[i] + f.specular.c[i], 1.0f);
        if (s_.zEnable && stored && s_.zWrite) *stored = z;
        if (s_.alphaBlend) {
            const uint32_t argb = UnpackPixel(t_.format, ReadTargetPixel(t_, x, y));
            const Colour dst = FromArgb(argb);
            Colour out;
            for (int i = 0; i < 3; ++i) {
                out.c[i] = src.c[i] * BlendFactor(s_.srcBlend, i, src.c, dst.c) +
                           dst.c[i] * BlendFactor(s_.destBlend, i, src.c, dst.c);
            }
            src = out;
        }
        WriteTargetPixel(t_, x, y, PackPixel(t_.format, ToByte(src.c[0]), ToByte(src.c[1]), ToByte(src.c[2])));
    }

private:
    const RasterTarget& t_;
    const RenderStates& s_;
    const TextureImage* texture_;
};

double Edge(const TLVertex& p, const TLVertex& q, double x, double y) {
    return (double{q.sx} - p.sx) * (y - p.sy) - (double{q.sy} - p.sy) * (x - p.sx);
}

void FillTriangle(int minX, int minY, int maxX, int maxY, const RenderStates& states,
                  const Shader& shader, const TLVertex& a0, const TLVertex& b0, const TLVertex& c0) {
    const TLVertex* v[3] = {&a0, &b0, &c0};
    const bool flat = states.shadeMode == Shade::Flat;
    const Colour flatColour = FromArgb(a0.colour);
    const Colour flatSpecular = FromArgb(a0.specular);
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
    // Top and left edges own the pixel centres that lie on them.
    bool owns[3];
    for (int e = 0; e < 3; ++e) {
        const TLVertex& p = *v[(e + 1) % 3];
        const TLVertex& q = *v[(e + 2) % 3];
        const double dx = double{q.sx} - p.sx, dy = double{q.sy} - p.sy;
        owns[e] = (dy == 0 && dx > 0) || dy < 0;
    }
    // The box in doubles first: a vertex far off the screen must not overflow an int.
    auto range = [](double lo, double hi, int min, int max, int& from, int& to) {
        from = static_cast<int>(std::clamp(std::ceil(lo), static_cast<double>(min), static_cast<double>(max)));
        to = static_cast<int>(std::clamp(std::floor(hi), static_cast<double>(min) - 1, static_cast<double>(max) - 1));
    };
    int x0, x1, y0, y1;
    range(std::min({v[0]->sx, v[1]->sx, v[2]->sx}), std::max({v[0]->sx, v[1]->sx, v[2]->sx}), minX, maxX, x0, x1);
    range(std::min({v[0]->sy, v[1]->sy, v[2]->sy}), std::max({v[0]->sy, v[1]->sy, v[2]->sy}), minY, maxY, y0, y1);
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            double w[3];
            bool inside = true;
            for (int e = 0; e < 3; ++e) {
                w[e] = Edge(*v[(e + 1) % 3], *v[(e + 2) % 3], x, y);
                if (w[e] < 0 || (w[e] == 0 && !owns[e])) {
                    inside = false;
                    break;
                }
            }
            if (!inside) continue;
            double l[3] = {w[0] / area, w[1] / area, w[2] / area};
            Fragment f;
            f.z = static_cast<float>(l[0] * v[0]->sz + l[1] * v[1]->sz + l[2] * v[2]->sz);
            double q[3] = {l[0], l[1], l[2]};
            if (perspective) {
                double sum = 0;
                for (int i = 0; i < 3; ++i) sum += (q[i] = l[i] * v[i]->rhw);
                for (double& qi : q) qi /= sum;
            }
            for (int c = 0; c < 4; ++c) {
                f.colour.c[c] = flat ? flatColour.c[c]
                                     : static_cast<float>(q[0] * colours[0].c[c] + q[1] * colours[1].c[c] +
                                                          q[2] * colours[2].c[c]);
                f.specular.c[c] = flat ? flatSpecular.c[c]
                                       : static_cast<float>(q[0] * speculars[0].c[c] + q[1] * speculars[1].c[c] +
                                                            q[2] * speculars[2].c[c]);
            }
            f.u = static_cast<float>(q[0] * v[0]->tu + q[1] * v[1]->tu + q[2] * v[2]->tu);
            f.v = static_cast<float>(q[0] * v[0]->tv + q[1] * v[1]->tv + q[2] * v[2]->tv);
            shader.Shade(x, y, f);
        }
    }
}

void DrawEdge(int minX, int minY, int maxX, int maxY, const RenderStates& states, const Shader& shader,
              const TLVertex& a, const TLVertex& b) {
    const double dx = double{b.sx} - a.sx, dy = double{b.sy} - a.sy;
    const int steps = static_cast<int>(std::ceil(std::max(std::fabs(dx), std::fabs(dy))));
    const double far = 1e6;
    if (steps > 16384 || std::fabs(a.sx) > far || std::fabs(a.sy) > far) return;
    const Colour ca = FromArgb(a.colour), cb = FromArgb(b.colour);
    const Colour sa = FromArgb(a.specular), sb = FromArgb(b.specular);
    for (int i = 0; i <= steps; ++i) {
        const double t = steps ? static_cast<double>(i) / steps : 0.0;
        const int x = static_cast<int>(std::lround(a.sx + dx * t));
        const int y = static_cast<int>(std::lround(a.sy + dy * t));
        if (x < minX || y < minY || x >= maxX || y >= maxY) continue;
        Fragment f;
        f.z = static_cast<float>(a.sz + (double{b.sz} - a.sz) * t);
        for (int c = 0; c < 4; ++c) {
            f.colour.c[c] = states.shadeMode == Shade::Flat ? ca.c[c]
                                                            : static_cast<float>(ca.c[c] + (cb.c[c] - ca.c[c]) * t);
            f.specular.c[c] = states.shadeMode == Shade::Flat ? sa.c[c]
                                                              : static_cast<float>(sa.c[c] + (sb.c[c] - sa.c[c]) * t);
        }
        f.u = static_cast<float>(a.tu + (double{b.tu} - a.tu) * t);
        f.v = static_cast<float>(a.tv + (double{b.tv} - a.tv) * t);
        shader.Shade(x, y, f);
    }
}

}  // namespace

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
        default: return 1.0f;
    }
}

void RasteriseTriangles(const RasterTarget& target, const Viewport& viewport, const RenderStates& states,
                        const TextureImage* texture, std::span<const TLVertex> vertices,
                        std::span<const Triangle> triangles) {
    const int minX = std::max(0, viewport.x), minY = std::max(0, viewport.y);
    const int maxX = std::min(target.width, viewport.x + viewport.width);
    const int maxY = std::min(target.height, viewport.y + viewport.height);
    if (minX >= maxX || minY >= maxY) return;
    const Shader shader(target, states, texture);
    for (const Triangle& t : triangles) {
        const TLVertex& a = vertices[t.v[0]];
        const TLVertex& b = vertices[t.v[1]];
        const TLVertex& c = vertices[t.v[2]];
        bool finite = true;
        for (const TLVertex* p : {&a, &b, &c}) finite = finite && std::isfinite(p->sx) && std::isfinite(p->sy);
        if (!finite || IsCulled(states.cullMode, a, b, c)) continue;
        if (states.fillMode == Fill::Wireframe || states.fillMode == Fill::Point) {
            DrawEdge(minX, minY, maxX, maxY, states, shader, a, b);
            DrawEdge(minX, minY, maxX, maxY, states, shader, b, c);
            DrawEdge(minX, minY, maxX, maxY, states, shader, c, a);
            continue;
        }
        FillTriangle(minX, minY, maxX, maxY, states, shader, a, b, c);
    }
}

}  // namespace kov::platform
