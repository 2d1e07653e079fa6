/*
 * Destroys debris, then empties the particle system, leaving neither for later cases.
 */
#include "objects/objects_world_services.h"

#include "objects/debris.h"
#include "objects/particles.h"

namespace kov::objects {

void ResetObjectsWorldServices() {
    DestroyAllDebris();
    ResetParticleSystem();
}

}  // namespace kov::objects
