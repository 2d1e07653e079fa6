// The execute-buffer renderer's effect submitters: decals, particles and flares, rain drops, the light
// level they are lit by, and the sky pass that clears the back buffer before the scene.
#pragma once

#include <cstdint>
#include <span>

#include "render/d3d_render.h"
#include "render/particle_kinds.h"
#include "shell/core/maths.h"

namespace kov::render {

// Decals lie this much nearer in depth than the wall they are on.
inline constexpr int32_t kDecalDepthBias = 50;
// The least light level anything is lit by.
inline constexpr int32_t kMinimumLightLevel = 2560;
// The module flag that shows the sky.
inline constexpr uint32_t kModuleShowsSky = 1u << 29;
// The debug display flag that clears the sky to a flat colour.
inline constexpr uint32_t kDebugFlatSky = 0x100;
inline constexpr int32_t kFlatSkyColour = 2016;

// The images the effect submitters draw with, -1 while none is loaded: the particle texture (also
// flares, stars and the HUD overlays) and the decal texture, both set when the HUD textures load.
int32_t ParticleImageNumber();
void SetParticleImageNumber(int32_t image);
int32_t DecalImageNumber();
void SetDecalImageNumber(int32_t image);
// Both back to -1, for tests.
void ResetEffectImages();

// A clipped decal quad of a kind (0..9), lit at its world centre when the kind is lit. Kind 0 and a
// missing decal texture draw nothing; kinds 8 and 9 are untextured.
void SubmitDecalPolygon(int32_t kind, const shell::Vector3& worldCentre,
                        std::span<const ClipVertex> vertices);
// A clipped particle or flare sprite, drawn with the particle texture and its kind's row; nothing
// without that texture or for a kind outside the table.
void SubmitParticlePolygon(const ParticleDrawRecord& particle, std::span<const ClipVertex> vertices);
// A rain drop streak from `position` (where the drop was before this frame's move) to its current
// position spread by the drop's sideways offset (Offset x and z); nothing when `position` is outside
// the view pyramid.
void DrawRainDrop(const ParticleDrawRecord& drop, const shell::Vector3& position);
// The light at a world point from the lights of this frame's display blocks: at least the ambient
// level and kMinimumLightLevel; at most 1.0 once any block is drawn.
int32_t GetLightLevelAtPoint(const shell::Vector3& point);
// Before the scene: clears the back buffer and, where a module the camera sees shows the sky, draws
// the star field and the clouds.
void DrawSky();

}  // namespace kov::render
