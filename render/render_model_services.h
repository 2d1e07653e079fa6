// The renderer's services the hierarchical-model code calls: the shape-animation controllers of model
// sections (render/shape_animation.h), the drawing of a section and of particles, and the
// level-of-detail settings. Until the renderer exists the drawing services are least forms that write
// their names to the service call log, and the settings keep the values their readers see.
#pragma once

#include <cstdint>

#include "render/d3d_render.h"
#include "render/shape_animation.h"
#include "shell/core/maths.h"

namespace kov::world {
struct DisplayBlock;
}

namespace kov::render {

// ---- Shape animation: render/shape_animation.h ----

// ---- Drawing ----

// One model section given as a temporary display block (render/shape_pipeline.cpp).
void DrawHModelSection(world::DisplayBlock* block);
// Counts a section drawn, for CountHModelSectionsDrawn.
void NoteHModelSectionDrawn();

// A particle as the renderer draws it.
struct ParticleDrawRecord {
    int32_t ParticleKind = 0;
    shell::Vector3 Position;
    shell::Vector3 Offset;  // kind 25: the other end of the line
    uint32_t Colour = 0;
    int32_t Size = 0;
    int32_t StartAngle = 0;  // spinning kinds: the angle at phase 0 and the turn per unit of phase (16.16)
    int32_t SpinSpeed = 0;
};
// The particle's sprite or streak (render/effect_polygons.h).
void DrawParticle(const ParticleDrawRecord& particle);
// DisableZWrites and EnableZWrites are the renderer's (render/d3d_render.h).

// ---- Level of detail ----

// The 16.16 level-of-detail distance scale the detail settings choose (1.0 by default).
int32_t DetailDistanceScale();
void SetDetailDistanceScale(int32_t scale);
// 1.0 normally, less during a zoom effect.
float ViewZoomFactor();
void SetViewZoomFactor(float zoom);

// Sections drawn since the last reset, for tests.
int32_t CountHModelSectionsDrawn();
// Forgets the state above, for tests.
void ResetRenderModelServices();

}  // namespace kov::render
