/*
 * Turns the lights around a point, its depth and a phase into vertex colours, and decides which
 * objects are highlighted, cloaked or given an aura. The lit colourings share one path:
 * LightReaches rejects or measures each light, the terms add up in 64 bits, and the sums are
 * shifted and clamped to bytes last. Heat markers, highlights and cloaks work on view-space
 * positions instead. No function here keeps state between calls.
 */
#include "render/shading_variants.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

namespace kov::render {
namespace {

using shell::kFixedOne;
using shell::MultiplyFixed;
using shell::Vector3;

uint8_t Byte(int64_t v) {
    return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
}

// Squaring keeps the wave non-negative and gives two crests per turn; the mask wraps negative
// angles into the table too.
int32_t SineSquared(int32_t angle) {
    const int32_t s = shell::SineTable[angle & shell::kAngleMask];
    return MultiplyFixed(s, s);
}

// What one light gives a point: the distance estimate d, the linear fall-off D and the normal term E.
struct LightTerm {
    int32_t d = 0;
    int64_t D = 0;
    // Taken with the unnormalised offset to the light, so it is roughly d times the cosine.
    int32_t E = 0;
};

// D and E are filled only on a true result; a light exactly Radius away is already out of reach.
bool LightReaches(const ShadingPoint& point, const ShadingLight& light, LightTerm& out) {
    const Vector3 l{light.Position.x - point.Point.x, light.Position.y - point.Point.y,
                    light.Position.z - point.Point.z};
    out.d = shell::ApproximateMagnitude(l);
    if (out.d >= light.Radius) return false;
    out.D = MultiplyFixed(light.Radius - out.d, light.BrightnessPerRadius);
    out.E = shell::DotProduct(point.Normal, l);
    return true;
}

// The heat colouring's weight of a light: D scaled by the square of the cosine of its angle of
// incidence; the whole D for blocks that ignore the normal and for a light at the point itself.
int64_t HeatWeight(const ShadingPoint& point, const LightTerm& t) {
    if ((point.BlockFlagsC & 4u) || t.d == 0) return t.D;
    if (t.E < 1) return 0;
    // The cap holds the cosine at 1.0 should E exceed the estimated d. With E at half of d, a
    // quarter of D remains.
    const int32_t cosine = shell::DivideFixed(std::min(t.E, t.d), t.d);
    return (t.D * MultiplyFixed(cosine, cosine)) >> 16;
}

// Light sums over the lights the vision colourings see (not those hidden from the intensifier).
struct VisionSums {
    int64_t heat = 0;   // s
    int64_t fire = 0;   // f
    int64_t all = 0;    // c
    int64_t flash = 0;  // b
};

// Heat and fire use HeatWeight, while all and flash add the bare fall-off; a fire light counts in
// heat as well.
VisionSums SumVisionLights(const ShadingPoint& point, std::span<const ShadingLight> lights) {
    VisionSums sums;
    for (const ShadingLight& light : lights) {
        if (light.Flags & kLightHiddenFromIntensifier) continue;
        LightTerm t;
        if (!LightReaches(point, light, t)) continue;
        const int64_t heat = HeatWeight(point, t);
        sums.heat += heat;
        if (light.Flags & kLightFire) sums.fire += heat;
        sums.all += t.D;
        if (light.Flags & kLightFlash) sums.flash += t.D;
    }
    return sums;
}

// The distance estimate in 64 bits: view-space points far apart must not wrap.
int64_t ApproximateDistance64(const Vector3& a, const Vector3& b) {
    int64_t c[3] = {std::llabs(static_cast<int64_t>(a.x) - b.x), std::llabs(static_cast<int64_t>(a.y) - b.y),
                    std::llabs(static_cast<int64_t>(a.z) - b.z)};
    std::sort(c, c + 3);
    return c[2] + ((c[0] + c[1]) >> 2);
}

// Widened first, because the most negative 32-bit value has no positive counterpart in 32 bits.
int32_t AbsMasked(int32_t v) {
    return static_cast<int32_t>(std::llabs(static_cast<int64_t>(v)) & shell::kAngleMask);
}

constexpr uint32_t kAuraBlue = 0x208080FFu;
constexpr uint32_t kAuraRed = 0x20FF8080u;
constexpr uint32_t kAuraGreen = 0x2080FF80u;

bool OneOf(int32_t v, std::initializer_list<int32_t> values) {
    return std::find(values.begin(), values.end(), v) != values.end();
}

}  // namespace

LitSums ComputeLitSums(const ShadingPoint& point, std::span<const ShadingLight> lights, const uint32_t* preLit,
                       bool burning) {
    LitSums sums;
    if (preLit) {
        // The factor 257 spreads 0..255 over 0..65535, so the shift by 8 in LitSumsColour gives
        // the same byte back when nothing else contributes.
        sums.Red = ((*preLit >> 16) & 255) * 257;
        sums.Green = ((*preLit >> 8) & 255) * 257;
        sums.Blue = (*preLit & 255) * 257;
    }
    for (const ShadingLight& light : lights) {
        LightTerm t;
        if (!LightReaches(point, light, t)) continue;
        int64_t D = t.D;
        // Surfaces turned away still get an eighth of D. With D 800, d 100 and E 50 a facing one
        // gets (400 + 200) / 2 = 300, a turned one 100. At distance zero D stays whole, which also
        // avoids a division by zero.
        if (t.d > 0) D = t.E > 0 ? (D * t.E / t.d + D / 4) / 2 : D / 8;
        const int64_t r = (D * light.Red) >> 16, g = (D * light.Green) >> 16, b = (D * light.Blue) >> 16;
        sums.Red += r, sums.Green += g, sums.Blue += b;
        if (!(light.Flags & (kLightHiddenFromIntensifier | kLightNoSpecular))) {
            sums.SpecRed += r, sums.SpecGreen += g, sums.SpecBlue += b;
        }
    }
    // Done after the loop, so the pre-lit colour is dimmed along with the lights.
    if (burning) {
        sums.Red /= 2, sums.Green /= 2, sums.Blue /= 2;
        sums.SpecRed /= 4, sums.SpecGreen /= 4, sums.SpecBlue /= 4;
    }
    return sums;
}

// Specular is shifted two bits further, so an equal sum shines a quarter as bright: 65535 gives
// colour 255 but specular 63.
VertexColour LitSumsColour(const LitSums& s) {
    return VertexColour{Byte(s.Red >> 8),      Byte(s.Green >> 8),     Byte(s.Blue >> 8),
                        Byte(s.SpecRed >> 10), Byte(s.SpecGreen >> 10), Byte(s.SpecBlue >> 10)};
}

// The channels are added together first, so the lights' hue is lost and only total brightness
// feeds the bands. Each output channel follows its own axis and speed.
VertexColour BonusWavesColour(const LitSums& s, const Vector3& p, int32_t t) {
    const int64_t colour = s.Red + s.Green + s.Blue;
    const int64_t spec = s.SpecRed + s.SpecGreen + s.SpecBlue;
    const int32_t w[3] = {SineSquared(p.x + t), SineSquared(p.y + t / 2), SineSquared(p.z + 3 * t)};
    VertexColour out;
    uint8_t* channels[3] = {&out.R, &out.G, &out.B};
    uint8_t* speculars[3] = {&out.SpecR, &out.SpecG, &out.SpecB};
    for (int i = 0; i < 3; ++i) {
        *channels[i] = Byte(((w[i] * colour) >> 16) >> 8);
        *speculars[i] = Byte(((w[i] * spec) >> 16) >> 10);
    }
    return out;
}

// The sums come by value, so the caller's copy is untouched. The floor amounts to viewZ / 256
// after the shift: depth 25600 gives at least 100.
VertexColour BonusFogColour(LitSums sums, int32_t viewZ) {
    sums.SpecBlue = std::max<int64_t>(sums.SpecBlue, 4 * static_cast<int64_t>(viewZ));
    return LitSumsColour(sums);
}

// Bonus modes 8, 9 and 11 override the vision mode.
ShadingFunction ChooseShadingFunction(int32_t visionMode, int32_t bonusMode) {
    if (bonusMode == 8 || bonusMode == 9) return ShadingFunction::BonusWaves;
    if (bonusMode == 11) return ShadingFunction::BonusFog;
    switch (visionMode) {
        case 1: return ShadingFunction::VraskVision;
        case 2: return ShadingFunction::IntensifierVision;
        case 3: return ShadingFunction::HeatVision;
        case 4: return ShadingFunction::ElectricVision;
        case 5: return ShadingFunction::TechVision;
        default: return ShadingFunction::VertexLit;
    }
}

int32_t DepthFade(int32_t x, int32_t k, int32_t z) {
    const int64_t beyond = static_cast<int64_t>(z) - 5000;
    // With a positive k this return also keeps the divisor above zero. The branches meet where
    // beyond equals k; x 255, k 1024 and z 7048 give 255 * 1024 / 2048 = 127.
    if (beyond <= k) return x;
    return static_cast<int32_t>(static_cast<int64_t>(x) * k / beyond);
}

// Lights play no part; the smaller k fades this sooner than the other vision modes.
VertexColour VraskVisionColour(const ShadingPoint& point) {
    const uint8_t c = Byte(DepthFade(255, 1024, point.ViewZ));
    return VertexColour{c, c, c, 0, 0, 0};
}

// Depth alone sets the green; lights show only as grey specular. One faced head on counts 1.25 D,
// one behind or at the point itself D / 4.
VertexColour IntensifierVisionColour(const ShadingPoint& point, std::span<const ShadingLight> lights) {
    int64_t c = 0;
    for (const ShadingLight& light : lights) {
        LightTerm t;
        if (!LightReaches(point, light, t)) continue;
        // E is at most d when it is 1 or more, so the division has a non-zero divisor.
        if (t.E >= 1 && t.d > 0)
            c += t.D * t.E / t.d + t.D / 4;
        else
            c += t.D / 4;
    }
    const uint8_t spec = static_cast<uint8_t>(std::clamp<int64_t>(c >> 7, 0, 254));
    return VertexColour{0, Byte(DepthFade(255, 4096, point.ViewZ)), 0, spec, spec, spec};
}

// Fire lights feed both green and specular, far more strongly in the latter: a fire sum of 6400
// alone gives green 12 and specular 100.
VertexColour HeatVisionColour(const ShadingPoint& point, std::span<const ShadingLight> lights) {
    const VisionSums s = SumVisionLights(point, lights);
    const uint8_t spec = Byte(s.fire >> 6);
    return VertexColour{0, static_cast<uint8_t>(Byte(s.heat >> 8) / 2), Byte(DepthFade(128, 4096, point.ViewZ)),
                        spec, spec, spec};
}

// Red is faded at a large scale and shifted afterwards to keep precision; undimmed it is 0x8000 >>
// 9 = 64.
VertexColour ElectricVisionColour(const ShadingPoint& point, std::span<const ShadingLight> lights) {
    const VisionSums s = SumVisionLights(point, lights);
    const uint8_t spec = Byte(s.flash >> 10);
    return VertexColour{Byte(DepthFade(0x8000, 4096, point.ViewZ) >> 9), Byte(s.all >> 11), 0, spec, spec, spec};
}

VertexColour TechVisionColour(const ShadingPoint& point, std::span<const ShadingLight> lights) {
    const VisionSums s = SumVisionLights(point, lights);
    return VertexColour{255, Byte(DepthFade(0xFFFF, 4096, point.ViewZ) >> 8), 255, 255, Byte(s.all >> 9), 255};
}

// Neighbouring segments meet in the same colour: 255 is yellow, 510 green, 765 cyan, 1020 full
// blue. Beyond that blue falls at half speed, to 128 at 1275.
VertexColour HeatRampColour(int32_t c) {
    VertexColour out;
    if (c <= 255) {
        out.R = 255, out.G = Byte(c);
    } else if (c <= 510) {
        out.R = Byte(510 - c), out.G = 255;
    } else if (c <= 765) {
        out.G = 255, out.B = Byte(c - 510);
    } else if (c <= 1020) {
        out.G = Byte(1020 - c), out.B = 255;
    } else {
        out.B = Byte(255 - (c - 1020) / 2);
    }
    return out;
}

VertexColour HeatMarkedVertexColour(const Vector3& viewPosition, std::span<const Vector3> markers, bool heatFlag,
                                    int32_t phase) {
    int64_t h = kFixedOne;
    if (heatFlag) {
        // Starts far enough above 1.0 that, with no markers, the pulse cannot warm the vertex.
        h = 100000;
        for (const Vector3& marker : markers) {
            // Distance 1024 becomes 1.0. At 512, before the pulse, heat is 0.5, which squares to
            // 0.25 and lands near 318 on the ramp.
            h = std::min(h, ApproximateDistance64(viewPosition, marker) << 6);
        }
        h += shell::SineTable[phase & shell::kAngleMask] >> 3;
        // Capped after the pulse, so the ramp position cannot pass 1275 and the cast below cannot
        // overflow.
        h = std::min<int64_t>(h, kFixedOne);
    }
    const int32_t heat = static_cast<int32_t>(h);
    return HeatRampColour(MultiplyFixed(MultiplyFixed(heat, heat), 1275));
}

HighlightedVertex HighlightVertex(const Vector3& v, const Vector3& b, int32_t phase, bool fading, int32_t fade) {
    const int64_t along = static_cast<int64_t>(v.x) + v.y + v.z - b.x - b.y - b.z;
    const int32_t w = SineSquared(static_cast<int32_t>((phase + 8 * along) & shell::kAngleMask));
    HighlightedVertex out;
    out.Colour.B = Byte(MultiplyFixed(w, 255));
    out.Colour.R = out.Colour.G = static_cast<uint8_t>(out.Colour.B / 2);
    const int32_t w2 = MultiplyFixed(w, w);
    // The fourth power of w narrows the shine to a band's crest: about 64 at w 1.0, only 4 at 0.5.
    out.Colour.SpecR = out.Colour.SpecG = out.Colour.SpecB = Byte(MultiplyFixed(w2, w2) / 1024);
    // Otherwise Alpha stays 0, so it has meaning only when Translucent is set.
    if (fading && fade < kFixedOne) {
        out.Alpha = Byte(fade >> 8);
        out.Translucent = true;
    }
    return out;
}

CloakedVertex CloakVertex(const Vector3& v, const Vector3& b, int32_t phase, int32_t cloakValue,
                          bool animatedCoordinates) {
    CloakedVertex out;
    const int32_t x = AbsMasked(v.x - b.x);
    const int32_t z = AbsMasked(v.z - b.z);
    if (animatedCoordinates) {
        const int32_t y = AbsMasked(v.y - b.y);
        const int32_t n = (x + y + z) & shell::kAngleMask;
        const int32_t a = SineSquared(phase + 3 * n) & 0x3FFFF;
        out.Alpha = static_cast<uint8_t>((a >> 10) & 255);
        out.White = out.Alpha == 255;
        return out;
    }
    const int32_t y = AbsMasked(v.y - static_cast<int32_t>(static_cast<int64_t>(b.y) * 4 / 3));
    const int32_t n = (x + y + z) & shell::kAngleMask;
    // The cloak value caps the wave, so a deeper cloak lowers the brightest alpha: level 1.0
    // leaves a cap of 0.25, alpha 64.
    const int32_t a = std::min(SineSquared(phase + 8 * n), cloakValue);
    out.Alpha = Byte(a >> 8);
    // This means a cloak level below 0.25. The narrow window then picks only vertices near the
    // crest of a second wave.
    if (cloakValue > kFixedOne) {
        const int32_t sparkle = SineSquared((((z + y + phase) & shell::kAngleMask) + x) & shell::kAngleMask);
        if (sparkle >= 0xFF00 && sparkle <= 0xFFFF) {
            out.Sparkle = true;
            out.Alpha = 255;
        }
    }
    return out;
}

void ApplyCloakedVertex(const CloakedVertex& cloak, VertexColour& colour, uint8_t& alpha) {
    alpha = cloak.Alpha;
    if (cloak.Sparkle) {
        colour.G = 128;
        colour.B = 255;
    }
    if (cloak.White) colour.R = colour.G = colour.B = 255;
}

bool IsHighlightedInVisionMode(int32_t visionMode, const VisionSubject& s) {
    if (!s.HasStrategyBlock) return visionMode == 5 && !s.HasModule && !s.PlayerCloaked;
    if (visionMode == 4) {
        switch (s.Kind) {
            case 4: case 5: case 6: case 8: case 11: case 19: case 72: case 73: return true;
            case 9: return s.Android;
            case 23: return OneOf(s.SourceKind, {4, 5, 11, 19}) || s.AndroidMark;
            case 32: return OneOf(s.StuckObjectKind, {4, 11, 19});
            case 40: return OneOf(s.GhostedKind, {3, 4, 72, 73}) || (s.GhostedKind == 57 && s.TypeByte2 == 3);
            case 57: return s.AndroidMark || OneOf(s.SourceKind, {3, 4});
            default: return false;
        }
    }
    if (visionMode == 5) {
        switch (s.Kind) {
            // A cloaked one is left to IsDrawnCloaked; kind 40 below follows the same rule.
            case 7: return s.CloakLevel == 0;
            case 23: return s.SourceKind == 7;
            case 33: case 34: case 71: return true;
            case 39: return s.TypeByte1 == 15 || (s.TypeByte1 == 3 && OneOf(s.TypeByte2, {16, 18, 43}));
            case 40:
                return s.CloakLevel == 0 &&
                       (OneOf(s.GhostedKind, {2, 7, 34, 71}) ||
                        (s.GhostedKind == 39 && s.TypeByte1 == 3 && OneOf(s.TypeByte2, {18, 43})) ||
                        (s.GhostedKind == 57 && s.TypeByte2 == 2));
            case 57: return OneOf(s.SourceKind, {2, 7});
            default: return false;
        }
    }
    return false;
}

// Writes cloakValue only when the result is true; a cloak level of 0.5 gives 0.75.
bool IsDrawnCloaked(const VisionSubject& s, int32_t& cloakValue) {
    constexpr int32_t kCloakBase = kFixedOne + kFixedOne / 4;
    if (!s.HasStrategyBlock) {
        if (s.HasModule || !s.PlayerCloaked) return false;
        cloakValue = kCloakBase - s.PlayerCloakLevel;
        return true;
    }
    if ((s.Kind == 40 || s.Kind == 7) && s.CloakLevel != 0) {
        cloakValue = kCloakBase - s.CloakLevel;
        return true;
    }
    return false;
}

uint32_t VraskAuraColour(const VisionSubject& s, bool fading, int32_t fade) {
    // Blue stays for kinds not named below and for corpses and ghosts that match no rule, whereas
    // debris matching no rule gets no aura.
    uint32_t colour = kAuraBlue;
    if (s.HasStrategyBlock) {
        switch (s.Kind) {
            case 4: colour = kAuraRed; break;
            case 7: colour = kAuraGreen; break;
            case 9: case 10: colour = s.Android ? 0 : kAuraBlue; break;
            case 23:
                if (s.SourceKind == 19 || s.AndroidMark) colour = 0;
                else if (s.SourceKind == 4) colour = kAuraRed;
                else if (s.SourceKind == 7) colour = kAuraGreen;
                else if (OneOf(s.SourceKind, {9, 10})) colour = kAuraBlue;
                else colour = 0;
                break;
            case 40:
                if (s.GhostedKind == 72) colour = 0;
                else if (OneOf(s.GhostedKind, {3, 4}) || (s.GhostedKind == 57 && s.TypeByte2 == 3)) colour = kAuraRed;
                else if (OneOf(s.GhostedKind, {2, 7}) || (s.GhostedKind == 57 && s.TypeByte2 == 2)) colour = kAuraGreen;
                break;
            case 57:
                if (s.AndroidMark) colour = 0;
                else if (OneOf(s.SourceKind, {3, 4})) colour = kAuraRed;
                else if (OneOf(s.SourceKind, {2, 7})) colour = kAuraGreen;
                break;
            case 19: case 72: colour = 0; break;
            default: break;
        }
    }
    // Only the alpha byte is scaled: 32 at fade 0.5 becomes 16. At fade 0 the RGB remains, so the
    // result still differs from "none".
    if (colour != 0 && fading) {
        const uint32_t alpha = static_cast<uint32_t>(std::clamp(MultiplyFixed(static_cast<int32_t>(colour >> 24), fade), 0, 255));
        colour = (colour & 0x00FFFFFFu) | (alpha << 24);
    }
    return colour;
}

}  // namespace kov::render
