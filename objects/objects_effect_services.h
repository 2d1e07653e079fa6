// What the renderer's effect drawers read of the special effects. A least form until the effects exist:
// the explosion record carries the fields its sphere drawer reads.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::objects {

// The large effect of an explosion: a sphere of 146 world points (a pole, twelve rings of twelve, a
// pole), fire or smoke, with its fade, alpha and texture scroll.
inline constexpr int32_t kExplosionSpherePoints = 146;
struct ExplosionRecord {
    shell::Vector3 Points[kExplosionSpherePoints];
    bool Fire = true;           // fire sphere; false: smoke
    int32_t Fade = 0;           // 0..65535: a smoke sphere's colour is scaled by Fade / 256
    int32_t Alpha = 0;          // alpha = Alpha / 256
    int32_t TextureScroll = 0;  // added to u (times 256)
};

}  // namespace kov::objects
