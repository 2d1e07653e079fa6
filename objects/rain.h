// Rain and water ripples: the outdoor rain of one level, rain falling onto water surfaces, and the ripples
// rain drops and moving objects make. The water height at a point (two running waves plus the ripples)
// floats objects and flares. Drops are particle records of kind 7 in a pool of their own; ripples are a
// ring of 100. Neither is saved. Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "objects/particles.h"
#include "render/water_surfaces.h"
#include "shell/core/maths.h"

namespace kov::world {
struct Module;
}

namespace kov::objects {

inline constexpr int32_t kMaxRainDrops = 1000;
inline constexpr int32_t kMaxWaterRipples = 100;
inline constexpr int32_t kRainDropKind = 7;
// A drop below this height has reached the ground.
inline constexpr int32_t kRainFloorHeight = 3001;
inline constexpr int32_t kRippleStartRadius = 200;

struct WaterRipple {
    int32_t Active = 0;
    int32_t X = 0, Z = 0;
    int32_t Height = 0;  // 16.16 world units of wave amplitude (kept in 16.16 so it falls smoothly)
    int32_t Radius = 0;
    int32_t WaveFactor = 0;  // 16.16: 4090 / radius
};

// Every drop spent and above the sky (the first update respawns it), every ripple inactive.
void InitialiseRain();
// Moves and draws the first `count` drops (at most the pool) of the outdoor rain.
void UpdateAndDrawRain(int32_t count);
// Moves and draws the first `count` drops over a module's water surface at height waterHeight; new
// drops start at dropStartHeight.
void UpdateRainOnWaterSurface(const world::Module* module, int32_t waterHeight, int32_t dropStartHeight, int32_t count);
// Once a frame: the ripples spread and flatten.
void AgeWaterRipples();
// The water surface's height offset at the point's x and z, -256..256.
int32_t GetWaterHeight(const shell::Vector3& point);
// Tests give the water a surface of their own; null is the waves and ripples again.
void SetWaterHeightForTesting(int32_t (*height)(const shell::Vector3& point));
// A ripple of radius 200 in the next ring slot (overwriting the oldest after 100).
void AddWaterRipple(int32_t x, int32_t z, int32_t height);
// Every object drawn this frame that moved through the surface is put out (its burning cleared), laid
// flat when a flare, marked in water when the player, and ripples the water.
void MakeObjectsRippleWater(const render::WaterSurfaceBox& box);

std::span<const Particle, kMaxRainDrops> RainDrops();
std::span<const WaterRipple, kMaxWaterRipples> WaterRipples();

}  // namespace kov::objects
