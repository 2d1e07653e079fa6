// One frame of the effect submitters for the picture tests of both displays: a blood decal on a wall
// at its own depth, an untextured decal, an unlit particle, a flare and a rain drop over the sky pass's
// clear. Needs the scene display and the checker texture (render_scene.h).
#pragma once

#include <cstdint>
#include <vector>

#include "render/d3d_render.h"

namespace kov::test {

// A view-space vertex at screen (x, y) and depth z with texture coordinates in whole texels.
render::ClipVertex TexelVertex(float x, float y, int32_t z, int32_t u, int32_t v, uint32_t argb = ~0u);
// A screen rectangle at depth z covering the checker texture's 8 x 8 texels.
std::vector<render::ClipVertex> TexelSquare(float x0, float y0, float x1, float y1, int32_t z);
// Draws the frame (without the flip); the effect images are the checker texture.
void DrawEffectsFrame();

}  // namespace kov::test
