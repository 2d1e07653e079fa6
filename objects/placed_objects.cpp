/*
 * Runs the placed kinds' registrations in turn, then adds the two decal placement functions to the
 * renderer's imports.
 */
#include "objects/placed_objects.h"

#include "objects/decal_placement.h"
#include "objects/hooks_and_volumes.h"
#include "objects/light_effects.h"
#include "objects/particle_generators.h"
#include "objects/placed_lights.h"
#include "objects/placed_models.h"
#include "objects/placed_sounds.h"
#include "render/render_imports.h"

namespace kov::objects {

void RegisterPlacedObjectKinds() {
    RegisterPlacedLightKind();
    RegisterLightFxKind();
    RegisterPlacedSoundKind();
    RegisterParticleGeneratorKind();
    RegisterPlacedHModelKind();
    RegisterHookAndVolumeKinds();
    // The table is read, changed and written back whole, so entries set earlier by other code keep
    // their values.
    render::RenderImports imports = render::GetRenderImports();
    imports.decalPlacementActive = DecalPlacementKeysActive;
    imports.drawDecalPlacementCursor = DrawDecalPlacementCursor;
    render::SetRenderImports(imports);
}

}  // namespace kov::objects
