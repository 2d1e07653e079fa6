/*
 * Puts the objects' particle, fire, water and rain functions into the renderer's import table,
 * through which the renderer reaches them.
 */
#include "objects/objects_render_imports.h"

#include "objects/explosions.h"
#include "objects/inanimate_objects.h"
#include "objects/particles.h"
#include "objects/rain.h"
#include "objects/sfx_blocks.h"
#include "render/render_imports.h"

namespace kov::objects {

void RegisterRenderImports() {
    // Works on a copy of the current table and sets it back whole, so entries filled by others
    // survive; starting from an empty table would wipe them.
    render::RenderImports imports = render::GetRenderImports();
    imports.drawParticlesBehindDepth = DrawParticlesBehindDepth;
    imports.makeParticle = MakeParticle;
    imports.makeImpactDustPuff = MakeImpactDustPuff;
    imports.emitObjectFireAndSparks = EmitObjectFireAndSparks;
    imports.emitObjectFlames = EmitObjectFlames;
    imports.inanimateObjectType = InanimateObjectType;
    imports.waterHeight = GetWaterHeight;
    imports.makeObjectsRippleWater = MakeObjectsRippleWater;
    imports.updateAndDrawRain = UpdateAndDrawRain;
    imports.updateRainOnWaterSurface = UpdateRainOnWaterSurface;
    render::SetRenderImports(imports);
}

}  // namespace kov::objects
