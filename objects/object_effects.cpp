/*
 * Walks the display blocks drawn this frame and adds what their shapes don't show: effect-only
 * blocks, decals, then beams or flares picked by the kind of the owning strategy block. The colour
 * helpers turn the current vision mode and a light's brightness into an ARGB word, which the
 * drawers hand to the light flare or particle drawer. The detail switch for flares is tested in
 * the walk, not in the drawers, so a direct call to a drawer passes it by.
 */
#include "objects/object_effects.h"

#include <algorithm>

#include "net/net_ghosts.h"
#include "npc/kurvanth_npc.h"
#include "npc/sentinel_bot.h"
#include "npc/sentinel_ghost.h"
#include "objects/placed_lights.h"
#include "objects/sfx_blocks.h"
#include "render/decals.h"
#include "render/detail_levels.h"
#include "render/effect_polygons.h"
#include "render/frame_render.h"
#include "render/vision_modes.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/hmodel.h"
#include "world/line_of_sight.h"
#include "world/module.h"
#include "world/strategy_block.h"

namespace kov::objects {
namespace {

using shell::MultiplyFixed;
using shell::Vector3;

using world::BehaviourKind;
// The particle row that draws a beam, and its width.
constexpr int32_t kBeamParticleKind = 25;
constexpr int32_t kBeamSize = 20;

// Inclusive at both ends, so the Zharkrin modes must keep consecutive numbers from heat to tech.
bool ZharkrinMode(int32_t mode) {
    return mode >= render::kVisionZharkrinHeat && mode <= render::kVisionZharkrinTech;
}

// The detail settings' light-flare switch.
bool LightFlaresOn() {
    return (render::GetDetailLimits().EffectFlags & render::kEffectParticleExtras) != 0;
}

uint32_t Byte(int64_t v) {
    // Clamped while still 64 bits wide: a negative value becomes 0 and a large one 255, where
    // narrowing first could wrap to a wrong shade.
    return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 255));
}

// The heat colour of a light in the Zharkrin's modes: c from its colour and brightness.
uint32_t HeatColour(const int32_t colour[3], int32_t brightness) {
    // Summed and multiplied in 64 bits, as three 16.16 parts times a brightness overflow 32. White
    // at brightness 65536 sums to 196608, which over 1024 gives c = 192, so the word is
    // 0xFFC06000.
    const int64_t sum = int64_t{colour[0]} + colour[1] + colour[2];
    // Held to 255 first: the green is half of what the red shows.
    const uint32_t c = Byte((sum * brightness >> 16) / 1024);
    return 0xFF000000u | c << 16 | (c / 2) << 8;
}

}  // namespace

uint32_t KurvanthBeamColour() {
    const int32_t mode = render::VisionMode();
    if (mode == render::kVisionIntensifier) return 0xFFFFFFFFu;
    return ZharkrinMode(mode) ? 0xFFFF8000u : 0xFFFF0000u;
}

uint32_t ObjectLightFlareColour(int32_t brightness) {
    const int32_t mode = render::VisionMode();
    if (mode == render::kVisionIntensifier) return 0xFFFFFFFFu;
    if (ZharkrinMode(mode)) {
        // A flare's light is white.
        const int32_t white[3] = {shell::kFixedOne, shell::kFixedOne, shell::kFixedOne};
        return HeatColour(white, brightness);
    }
    // Brightness goes into the alpha and the tint stays fixed: 32768 / 256 = 128 gives 0x80FFC8FF,
    // and from 65280 upwards the alpha is full.
    return Byte(brightness / 256) << 24 | 0xFFC8FFu;
}

uint32_t PlacedLightFlareColour(const int32_t colour[3], int32_t brightness) {
    // Tested before the vision mode, so an unlit lamp gives no flare in the intensifier either.
    // The other results have alpha 255, so 0 can't be mistaken for a colour.
    if (brightness <= 0 || (colour[0] == 0 && colour[1] == 0 && colour[2] == 0)) return 0;
    const int32_t mode = render::VisionMode();
    if (mode == render::kVisionIntensifier) return 0xFFFFFFFFu;
    if (ZharkrinMode(mode)) return HeatColour(colour, brightness);
    // Each part is scaled by the brightness, then brought from 16.16 to a byte: a part of 65536 at
    // brightness 32768 gives 32768 / 256 = 128.
    const auto part = [&](int32_t c) { return Byte((int64_t{c} * brightness >> 16) / 256); };
    return 0xFF000000u | part(colour[0]) << 16 | part(colour[1]) << 8 | part(colour[2]);
}

void DrawKurvanthBeams(const world::StrategyBlock* kurvanth) {
    const npc::KurvanthData* k = npc::GetKurvanthData(kurvanth);
    if (k == nullptr) return;
    const uint32_t colour = KurvanthBeamColour();
    // The bounds are inclusive and index Beams directly, so the beam constants must stay
    // consecutive.
    for (int i = npc::kBeamZ; i <= npc::kBeamD; ++i) {
        const npc::KurvanthBeam& beam = k->Beams[i];
        if (beam.Active == 0) continue;
        // A beam in the player's eye shows as a flare at its muzzle.
        if (beam.HitsPlayer != 0) {
            render::DrawLightFlare(beam.Start, colour);
            continue;
        }
        render::ParticleDrawRecord line;
        line.ParticleKind = kBeamParticleKind;
        line.Position = beam.Start;
        // Offset takes the far end of the line itself, not its distance from Position.
        line.Offset = beam.End;
        line.Colour = colour;
        line.Size = kBeamSize;
        render::DrawParticle(line);
    }
}

void DrawObjectLightFlare(world::DisplayBlock* block) {
    if (block == nullptr || !world::IsPlayerVisibleFromPointIgnoring(block, block->ObWorld)) return;
    // Only the first light counts. With none the brightness is 0, which in the normal mode gives
    // alpha 0.
    const world::LightBlock* light = block->ObLightCount > 0 ? block->ObLightList[0] : nullptr;
    render::DrawLightFlare(block->ObWorld, ObjectLightFlareColour(light != nullptr ? light->LightBright : 0));
}

void DrawPlacedLightFlare(world::DisplayBlock* block) {
    const PlacedLightData* data = block != nullptr ? GetPlacedLightData(block->SBptr) : nullptr;
    if (data == nullptr || !(data->Flags & kLightHasLamp) || data->Light == nullptr) return;
    // The module test comes before the colour and the line of sight, so a lamp in an unseen module
    // costs neither.
    if (block->ObOwnerModule == nullptr || world::ModuleVisibility(block->ObOwnerModule) != world::kCameraVisible) return;
    const uint32_t colour = PlacedLightFlareColour(data->Light->LightColour, data->Light->LightBright);
    if (colour == 0) return;
    // The lamp centre is relative to the object, so it is turned by the object's matrix first and
    // moved to its world position after; the other order would swing the lamp around the world
    // origin.
    Vector3 at = data->LampCentre;
    shell::RotateVector(at, block->ObMatrix);
    at = {at.x + block->ObWorld.x, at.y + block->ObWorld.y, at.z + block->ObWorld.z};
    if (world::IsPlayerVisibleFromPoint(at)) render::DrawLightFlare(at, colour);
}

void DrawVisibleLightFlare(world::DisplayBlock* block) {
    const world::StrategyBlock* owner = block != nullptr ? block->SBptr : nullptr;
    if (owner == nullptr || owner->DynPtr == nullptr) return;
    const Vector3& at = owner->DynPtr->Position;
    if (!world::IsPlayerVisibleFromPointIgnoring(block, at)) return;
    // Alpha 0x40 is about a quarter. Only the Zharkrin modes change the tint; the intensifier
    // shares the white of the normal mode.
    render::DrawLightFlare(at, ZharkrinMode(render::VisionMode()) ? 0x40FF8000u : 0x40FFFFFFu);
}

void DrawObjectEffects() {
    const bool flares = LightFlaresOn();
    for (int32_t i = 0; i < render::NumDrawnDisplayBlocks(); ++i) {
        world::DisplayBlock* block = render::DrawnDisplayBlock(i);
        if (block == nullptr) continue;
        if (block->ObShapeHeader == nullptr && block->ObEffect != nullptr) DrawObjectSpecialEffect(block);
        // The marks shots have left on a model's sections.
        if (const auto* model = static_cast<const world::HModelController*>(block->ObHModel); model != nullptr)
            render::DrawObjectDecals(block, model->RootSection);
        // Read after the decals, so a block without a strategy block still shows its marks.
        const world::StrategyBlock* owner = block->SBptr;
        if (owner == nullptr) continue;
        // A ghost shows the effects of what it stands for.
        const bool ghost = owner->Kind == static_cast<int32_t>(BehaviourKind::NetGhost);
        // A ghost's own kind is NetGhost, so the kind it stands for is looked up; the ghost flag
        // then bars the cases that are drawn for the real object only.
        switch (static_cast<BehaviourKind>(ghost ? net::GhostedKind(owner) : owner->Kind)) {
            case BehaviourKind::KurvanthNPC:
                if (!ghost) DrawKurvanthBeams(owner);
                break;
            case BehaviourKind::Flare:
                if (flares) DrawObjectLightFlare(block);
                break;
            case BehaviourKind::PlacedLight:
                if (!ghost && flares) DrawPlacedLightFlare(block);
                break;
            // Drawn for ghosts too, and not held back by the flare detail switch.
            case BehaviourKind::Skeeter: DrawVisibleLightFlare(block); break;
            case BehaviourKind::SentinelBot:
                if (!flares) break;
                if (ghost) {
                    npc::LightSentinelGhostLamp(block->SBptr);
                } else {
                    npc::LightSentinelLamp(block);
                }
                break;
            default: break;
        }
    }
}

}  // namespace kov::objects
