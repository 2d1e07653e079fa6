// The animated water surfaces of the levels that have them, built each frame as 16 x 16 meshes of
// patches and submitted through the execute buffer: a patch wholly in view as one instruction of 450
// triangles, any other patch cell by cell, the cells cut by the view through the frustum clippers. Also
// the splashes of a waterfall. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "shell/core/maths.h"

namespace kov::world {
struct Module;
}

namespace kov::render {

// The box of one water surface: x and z ranges and the surface's height.
struct WaterSurfaceBox {
    int32_t MinX = 0, MaxX = 0;
    int32_t MinZ = 0, MaxZ = 0;
    int32_t Height = 0;
};

inline constexpr int32_t kWaterGridSize = 16;
inline constexpr int32_t kWaterMeshVertices = kWaterGridSize * kWaterGridSize;
inline constexpr int32_t kWaterMeshTriangles = (kWaterGridSize - 1) * (kWaterGridSize - 1) * 2;
// Splash particles a second, and their kind.
inline constexpr int32_t kWaterSplashesPerSecond = 250;
inline constexpr int32_t kWaterSplashParticleKind = 7;

// One vertex of the mesh: view-space position, texture position in texels, colour and whether it is in
// view.
struct WaterVertex {
    shell::Vector3 View;
    int32_t U = 0, V = 0;
    uint32_t Colour = 0;
    bool InView = false;
};

// The surface in hand: patch size, texture origin and scale, and its image.
struct WaterSurfaceState {
    int32_t PatchWidth = 0, PatchDepth = 0;
    int32_t TextureOriginX = 0, TextureOriginZ = 0;
    float TextureScaleU = 0, TextureScaleV = 0;
    int32_t Image = -1;
    int32_t Translucency = 1;  // of the cells the frustum clippers cut
};
const WaterSurfaceState& GetWaterSurfaceState();
// The mesh of the last patch, column-major (index 16 x column + row).
std::span<const WaterVertex, kWaterMeshVertices> WaterMesh();

// Sets up a surface over a box: ripples, texture origin and scale, texture and translucency, then draws
// patchesAcross x patchesDown patches. `scaleWidth` is the width the texture scale is taken from (the
// box's width unless a level says otherwise).
void DrawWaterSurface(const WaterSurfaceBox& box, int32_t patchesAcross, int32_t patchesDown, int32_t image,
                      int32_t scaleWidth);
void DrawWaterPatch(int32_t x, int32_t y, int32_t z);
void SubmitWaterMeshUnclipped();
void SubmitWaterMeshClipped();
// The level's water, chosen by the level's name and the modules in this frame's visible list.
void DrawLevelWaterSurfaces();
// The water of one module, from the depth-sorted drawing.
void DrawObjectWaterSurface(const world::Module* module);
void ThrowWaterSplashes(int32_t x, int32_t y, int32_t z);

// The grappling hook's rope: three tubes of 16 x 16 vertices around its 46 points, rippling with the
// game-time phase, turned by the hook's orientation.
inline constexpr int32_t kGrappleRopePoints = 46;
void DrawGrappleRope(std::span<const shell::Vector3, kGrappleRopePoints> points, const shell::Matrix3& orientation);

// Back to no surface, for tests.
void ResetWaterSurfaces();

}  // namespace kov::render
