// The projectiles the player's weapons fire. Least form until the projectiles are built: the fire entry
// writes its name to the service call log and launches nothing.
#pragma once

#include <cstdint>

namespace kov::objects {

// Fires the player's projectile of that ammunition (the number of projectiles this frame is set by
// continuous fire before the call).
void FirePlayerProjectile(int32_t ammoId);

}  // namespace kov::objects
