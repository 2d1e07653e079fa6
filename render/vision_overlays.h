// The screen overlays the vision modes draw over the finished scene: static noise, a tint of the whole
// screen, the inverted screen and the Vrask's vision overlay. Least forms until the screen primitives
// exist: each writes its name to the service call log.
#pragma once

#include <cstdint>

namespace kov::render {

// One quad of the static-noise image from a random texel offset, white with the alpha.
void DrawStaticNoiseOverlay(int32_t alpha);
// The whole screen in the colour's RGB with the 16.16 fade as its alpha.
void DrawScreenTint(int32_t fade, uint32_t colour);
// One white quad over the screen in the inverting blend.
void DrawInvertScreen();
// Two white quads of the particle texture with turning texture coordinates.
void DrawVraskVisionOverlay();

}  // namespace kov::render
