// The effect drawer the decal code hands each decal to: the decal's quad drawn by the effect polygons
// (render/effect_polygons.h). A copy of each decal handed over is kept for tests to read back.
#pragma once

#include <vector>

#include "render/decals.h"

namespace kov::render {

// The decal's quad through the view transform, classified, clipped and submitted.
void DrawDecal(const Decal* decal);
// The decals drawn since the last take, oldest first.
std::vector<Decal> TakeDrawnDecals();

}  // namespace kov::render
