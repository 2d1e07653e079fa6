// The effect drawer the decal code hands each decal to. Least form until the effect polygons exist:
// it keeps a copy of each decal it is given, which tests read back.
#pragma once

#include <vector>

#include "render/decals.h"

namespace kov::render {

// The decal's quad through the view transform, classified, clipped and submitted.
void DrawDecal(const Decal* decal);
// The decals drawn since the last take, oldest first.
std::vector<Decal> TakeDrawnDecals();

}  // namespace kov::render
