// The effects a decal raises when it is made. Least form until the particle system exists.
#pragma once

#include "shell/core/maths.h"

namespace kov::objects {

// Dust particles thrown out along the surface normal (the orientation's last row) at the point.
void MakeImpactDustPuff(const shell::Matrix3& surface, const shell::Vector3& point);

}  // namespace kov::objects
