#include "objects/objects_scene_services.h"

#include "render/decals.h"
#include "render/depth_sort.h"
#include "render/water_surfaces.h"

namespace kov::objects {

// The pass in its order; the ripples and the particles, not built yet, have nothing to draw.
void HandleParticleSystem() {
    render::UpdateAndDrawDecals();
    render::DrawLevelWaterSurfaces();
    render::DrawDeferredPolygonsByDepth();
}

void DrawParticlesBehindDepth(uint32_t) {}

void EmitObjectFireAndSparks(world::DisplayBlock*) {}

void EmitObjectFlames(world::DisplayBlock*) {}

}  // namespace kov::objects
