// The effects the frame's effect pass draws for particular objects of the draw list, after the
// particles: effect-only blocks, the marks on models' sections, the Kurvanth's sight beams, the light flares of flares, placed lights,
// skeeters and the Sentinel's lamp, and the same for the network ghosts of flares and skeeters.
// Main thread only.
#pragma once

#include <cstdint>

namespace kov::world {
struct DisplayBlock;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::objects {

// Every display block drawn this frame, by the kind of its strategy block.
void DrawObjectEffects();
// A Kurvanth's sight beams that are on: a kind-25 line from its muzzle to where it hits, or a flare at
// the muzzle of a beam that reaches the player.
void DrawKurvanthBeams(const world::StrategyBlock* kurvanth);
// The flare of a burning flare's light at the block, when the player can see the block.
void DrawObjectLightFlare(world::DisplayBlock* block);
// A placed light's corona at its lamp, when its module is seen and the player can see the lamp.
void DrawPlacedLightFlare(world::DisplayBlock* block);
// A skeeter's faint glow at its dynamics block's position, when the player can see it.
void DrawVisibleLightFlare(world::DisplayBlock* block);

// The colour words of these flares and beams in the current vision mode.
uint32_t KurvanthBeamColour();
uint32_t ObjectLightFlareColour(int32_t brightness);
// 0 when the light gives no flare (no brightness or no colour).
uint32_t PlacedLightFlareColour(const int32_t colour[3], int32_t brightness);

}  // namespace kov::objects
