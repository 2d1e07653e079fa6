#include "objects/objects_scene_services.h"

namespace kov::objects {

void DrawParticlesBehindDepth(uint32_t) {}

void EmitObjectFireAndSparks(world::DisplayBlock*) {}

}  // namespace kov::objects
