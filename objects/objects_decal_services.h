// The effects a decal raises when it is made. Least form until the particle system exists.
#pragma once

#include "shell/core/maths.h"

namespace kov::objects {

// Dust particles thrown out along the surface normal (the orientation's last row) at the point.
void MakeImpactDustPuff(const shell::Matrix3& surface, const shell::Vector3& point);
// Whether the debug keys that place level decals are in use, and the preview of the decal they would
// place. Least forms until the placement keys exist: never in use, nothing drawn.
bool DecalPlacementKeysActive();
void DrawDecalPlacementCursor();

}  // namespace kov::objects
