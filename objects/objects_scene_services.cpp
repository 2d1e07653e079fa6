#include "objects/objects_scene_services.h"

#include "render/depth_sort.h"

namespace kov::objects {

void HandleParticleSystem() {
    render::DrawDeferredPolygonsByDepth();
}

void DrawParticlesBehindDepth(uint32_t) {}

void EmitObjectFireAndSparks(world::DisplayBlock*) {}

}  // namespace kov::objects
