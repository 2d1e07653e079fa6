#include "objects/objects_scene_services.h"

#include "level/setup_records.h"
#include "render/decals.h"
#include "render/depth_sort.h"
#include "render/water_surfaces.h"
#include "world/behaviour_kinds.h"
#include "world/strategy_block.h"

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

int32_t InanimateObjectType(const world::StrategyBlock* block) {
    if (block == nullptr || block->Kind != static_cast<int32_t>(world::BehaviourKind::InanimateObject) ||
        block->BehaviourData == nullptr || world::GetBehaviourKindHooks(block->Kind).create != nullptr)
        return -1;
    return static_cast<const level::InanimateObjectSetup*>(block->BehaviourData)->Type;
}

}  // namespace kov::objects
