/*
 * Draws muzzle flashes, bolt glows and jet flames as groups of particle sprites strung along a
 * direction. Nothing is kept between calls, so a caller has to draw the effect again for each
 * frame it should show, and the random sizes and steps make it flicker. DrawMuzzleFlash chooses a
 * look by type and takes its colour from the particle table; the glows and the flame bring fixed
 * colours. Nearly all placing goes through Along or StepEachAxis, and all drawing through Sprite.
 */
#include "objects/muzzle_flashes.h"

#include <algorithm>

#include "render/particle_kinds.h"
#include "player/player_damage.h"
#include "render/d3d_render.h"
#include "render/effect_polygons.h"
#include "render/vision_modes.h"
#include "shell/core/random.h"
#include "shell/core/trig_tables.h"

namespace kov::objects {
namespace {

using shell::FastRandom;
using shell::Vector3;

constexpr int32_t kFlashKind = 4;
constexpr int32_t kGlowKind = 33;
// One twelfth of a turn: the angle between the spokes of the star flash.
constexpr int32_t kSpokeAngle = 341;

Vector3 Along(const Vector3& p, const Vector3& d, int32_t s) {
    // d is a 16.16 direction and s a distance in world units: d.x of 65536 with s of 200 moves x
    // by 200, and a negative s goes backwards.
    return {p.x + shell::MultiplyFixed(d.x, s), p.y + shell::MultiplyFixed(d.y, s), p.z + shell::MultiplyFixed(d.z, s)};
}

void Sprite(int32_t kind, const Vector3& at, uint32_t colour, int32_t size) {
    render::ParticleDrawRecord p;
    p.ParticleKind = kind;
    p.Position = at;
    p.Offset = at;
    p.Colour = colour;
    p.Size = size;
    render::DrawParticle(p);
}

// Moves by a separate random step on each axis: s(axis) x d(axis).
void StepEachAxis(Vector3& p, const Vector3& d, int32_t base, int32_t mask, int32_t sign) {
    // With base 100, mask 15 and sign -1 a step is 85 to 100; with 16, 31 and 1 it is 16 to 47. As
    // each axis draws its own number, the path strays a little from d.
    p.x += shell::MultiplyFixed(d.x, base + sign * static_cast<int32_t>(FastRandom() & mask));
    p.y += shell::MultiplyFixed(d.y, base + sign * static_cast<int32_t>(FastRandom() & mask));
    p.z += shell::MultiplyFixed(d.z, base + sign * static_cast<int32_t>(FastRandom() & mask));
}

void DrawStarFlash(const Vector3& point, const Vector3& d, uint32_t colour) {
    shell::Matrix3 m;
    shell::MakeOrientationFromDirection(d, m);
    const int32_t s = shell::SineTable[kSpokeAngle], c = shell::CosineTable[kSpokeAngle];
    // A turn about the third axis of the orientation, which swings the second axis, the spoke
    // direction, round the line of fire.
    const shell::Matrix3 turn{c, s, 0, -s, c, 0, 0, 0, shell::kFixedOne};
    Vector3 p = point;
    StepEachAxis(p, d, 100, 15, -1);
    int32_t size = 200;
    for (int32_t i = 0; i < 16; ++i) {
        Sprite(kFlashKind, p, colour, size);
        StepEachAxis(p, d, 50, 15, -1);
        // Each sprite is 3 to 6 smaller than the last, so the sixteenth is between 110 and 155.
        size -= 3 + static_cast<int32_t>(FastRandom() & 3);
    }
    for (int32_t spoke = 0; spoke < 12; ++spoke) {
        const Vector3 up{m.m21, m.m22, m.m23};
        Vector3 q = Along(Along(point, d, -200), up, 50);
        int32_t spokeSize = 50;
        // Even spokes get 16 sprites and odd ones 8, so long and short points alternate round the
        // star.
        const int32_t sprites = (spoke & 1) == 0 ? 16 : 8;
        for (int32_t i = 0; i < sprites; ++i) {
            Sprite(kFlashKind, q, colour, spokeSize);
            StepEachAxis(q, up, 16, 31, 1);
            spokeSize += static_cast<int32_t>(FastRandom() & 15);
        }
        shell::Matrix3 next;
        // The turns add up, so spoke 3 lies at 3 * 341 = 1023, a quarter turn. The product needs
        // its own matrix because m is still being read.
        shell::MatrixMultiply(m, turn, next);
        m = next;
    }
}

void DrawThree(const Vector3& point, const Vector3& d, uint32_t colour, const int32_t sizes[3], const int32_t steps[3]) {
    // Each step is measured from point, not from the sprite before.
    for (int32_t i = 0; i < 3; ++i) Sprite(kFlashKind, Along(point, d, steps[i]), colour, sizes[i]);
}

void DrawGlowTail(const Vector3& p, const Vector3& d, uint32_t colour) {
    int32_t size = 200;
    for (int32_t i = 0; i < 16; ++i) {
        // The tail runs back from p in steps of 50, to 750 behind it, while the size falls from
        // 200 to 50.
        Sprite(kFlashKind, Along(p, d, -50 * i), colour, size);
        size -= 10;
    }
}

}  // namespace

uint32_t FlashColour() {
    const render::ParticleKindDescriptor* row = render::GetParticleKindDescriptor(kFlashKind);
    // The mode is an index into the colour columns, so it is held within the table.
    const int32_t m = std::clamp(render::VisionMode(), 0, render::kParticleVisionModes - 1);
    // Alpha goes in the top byte, then red, green and blue: 0x80, 0xFF, 0xC0 and 0x40 give
    // 0x80FFC040.
    return (uint32_t{row->Alpha} << 24) | (uint32_t{row->Red[m]} << 16) | (uint32_t{row->Green[m]} << 8) | row->Blue[m];
}

void DrawMuzzleFlash(const Vector3& point, const Vector3& d, int32_t flashType) {
    // Leaves before Z writes are switched off, so there is nothing to restore.
    if (flashType < 0 || flashType >= kMuzzleFlashTypes) return;
    // Keeps overlapping sprites from hiding one another through the depth buffer. The cases below
    // must break and not return, or Z writes would stay off.
    render::DisableZWrites();
    const uint32_t colour = FlashColour();
    switch (flashType) {
        case 0:
            DrawStarFlash(point, d, colour);
            break;
        case 1: {
            // The mask picks bits, not a range: 800 is 512 + 256 + 32, so the size is one of 0,
            // 32, 256, 288, 512, 544, 768 or 800.
            const int32_t sizes[3] = {static_cast<int32_t>(FastRandom() & 800), static_cast<int32_t>(FastRandom() & 800),
                                      static_cast<int32_t>(FastRandom() & 800)};
            const int32_t steps[3] = {0, 200, 600};
            DrawThree(point, d, colour, sizes, steps);
            break;
        }
        case 2: {
            for (int32_t step : {0, 20, 40}) Sprite(kFlashKind, Along(point, d, step), colour, 200);
            Sprite(kFlashKind, Along(point, d, 40), colour, 20);
            const Vector3 centre = Along(point, d, 100);
            for (int32_t i = 0; i < 15; ++i) {
                // Scatters small sparks from 64 below to 63 above the centre on each axis.
                const Vector3 at{centre.x + static_cast<int32_t>(FastRandom() & 0x7F) - 64,
                                 centre.y + static_cast<int32_t>(FastRandom() & 0x7F) - 64,
                                 centre.z + static_cast<int32_t>(FastRandom() & 0x7F) - 64};
                Sprite(kFlashKind, at, colour, 20);
            }
            break;
        }
        case 3: {
            // The fixed part keeps this flash from vanishing as type 1 can: the sizes are at least
            // 800, 600 and 400.
            const int32_t sizes[3] = {800 + static_cast<int32_t>(FastRandom() & 0x258),
                                      600 + static_cast<int32_t>(FastRandom() & 0x384),
                                      400 + static_cast<int32_t>(FastRandom() & 0x258)};
            const int32_t steps[3] = {0, 200, 600};
            DrawThree(point, d, colour, sizes, steps);
            break;
        }
        default: {
            const int32_t sizes[3] = {600 + static_cast<int32_t>(FastRandom() & 0x190),
                                      400 + static_cast<int32_t>(FastRandom() & 0x258),
                                      300 + static_cast<int32_t>(FastRandom() & 0x12C)};
            const int32_t steps[3] = {0, 200, 400};
            DrawThree(point, d, colour, sizes, steps);
            break;
        }
    }
    render::EnableZWrites();
}

void DrawSkeeterBoltGlow(const Vector3& p, const Vector3& d) {
    // Unlike DrawMuzzleFlash, the glows leave the Z write setting as they find it.
    DrawGlowTail(p, d, 0xFFFFFFFFu);
}

void DrawPlasmaBoltGlow(const Vector3& p, const Vector3& d) {
    DrawGlowTail(p, d, 0xFF32FFFFu);
}

void DrawPistolBoltGlow(const Vector3& p) {
    Sprite(kGlowKind, p, 0x80FFFFFFu, 200);
    // The wide, faint sprite is drawn twice in the same place on purpose of strength: one pass has
    // an alpha of only 0x40.
    Sprite(kFlashKind, p, 0x40FFFFFFu, 1000);
    Sprite(kFlashKind, p, 0x40FFFFFFu, 1000);
}

void DrawJetFlame(const Vector3& p, const Vector3& d) {
    constexpr int32_t kSteps[4] = {0, 20, 15, 15};
    constexpr int32_t kSizes[4] = {40, 35, 30, 25};
    constexpr uint32_t kColours[4] = {0x50DCFF, 0x50B4FF, 0x508CFF, 0x5064FF};
    Vector3 at = p;
    for (int32_t i = 0; i < 4; ++i) {
        // Here the steps do add up, so the sprites sit at 0, 20, 35 and 50 along d.
        at = Along(at, d, kSteps[i]);
        // The two masks share no bits and together make 0xFF, so alpha varies from 0xB4 to 0xFF
        // and never falls lower. The colours carry no alpha of their own.
        const uint32_t alpha = (FastRandom() & 0x4B) | 0xB4;
        Sprite(kFlashKind, at, (alpha << 24) | kColours[i], kSizes[i]);
    }
}

}  // namespace kov::objects
