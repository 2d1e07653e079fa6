// The small polygons the renderer builds itself in view space: particle sprites and streaks, light
// flares, the star field and cloud layers of the sky, the glass panes of the mirror room, explosion
// spheres, decal quads, and three HUD shapes (the Vrask tongue, the Zharkrin targeting sight and its
// gauge bars).
//
// Each drawer puts its vertices in the clip input buffer, classifies them (reject, inside, clip), sets
// texture coordinates, clips and hands the result to a submitter; it stops as soon as classification
// rejects the polygon or fewer than 3 vertices survive. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "render/frustum_clip.h"
#include "render/particle_kinds.h"
#include "shell/core/maths.h"
#include "world/sphere_table.h"

namespace kov::render {

// The images the effects draw with.
inline constexpr const char* kCloudImageName = "Common\\cloudy.RIM";
inline constexpr const char* kBurnImageName = "Common\\burn.RIM";
inline constexpr const char* kTongueImageName = "HUDs\\Vrask\\VraskTongue.RIM";

// The particle kinds drawn as streaks between two points, and those that spin.
bool IsStreakParticleKind(int32_t kind);
bool IsSpinningParticleKind(int32_t kind);
// The particle kinds flares and stars are drawn as.
inline constexpr int32_t kFlareParticleKind = 28;
inline constexpr int32_t kStarParticleKind = 29;

// A particle's quad in view space, corners in the order the texture rectangle is laid on them.
// centre, second: view-space points (second only for streaks); size in world units; angle 0..4095.
std::array<shell::Vector3, 4> ParticleQuad(int32_t kind, const shell::Vector3& centre, const shell::Vector3& second,
                                           int32_t size, int32_t angle);
// A flare's quad at depth 1.0 (65536) for a view-space point; false when the point is nearer than 64.
bool LightFlareQuad(const shell::Vector3& viewPoint, int32_t screenWidth, int32_t screenHeight, int32_t scaleX,
                    int32_t scaleY, std::array<shell::Vector3, 4>& out);

// The particle's sprite or streak, the dart of kinds 30 and 36 pointing along its Offset, and a flare
// at a world point.
void DrawParticle(const ParticleDrawRecord& particle);
void DrawOrientedParticle(const ParticleDrawRecord& particle);
// DrawParticle for a caller that already has the particle's position in view space.
void DrawParticleInView(const ParticleDrawRecord& particle, const shell::Vector3& viewCentre);
// One particle of a run handed over at once: its record and its centre in view space (unused for darts).
struct ParticleBatchEntry {
    ParticleDrawRecord Record;
    shell::Vector3 View;
};
// A run of particles drawn in order, each as DrawParticleInView or, for kinds 30 and 36, as
// DrawOrientedParticle. The particle image is looked up once for the run: without it only the darts are
// drawn. `darts` counts the entries of kinds 30 and 36.
void DrawParticleBatch(std::span<const ParticleBatchEntry> batch, int32_t darts);
// The darts' kinds, drawn pointing along their Offset.
inline bool IsDartParticleKind(int32_t kind) {
    return kind == 30 || kind == 36;
}
void DrawLightFlare(const shell::Vector3& point, uint32_t colour);

// ---- Decals ----

// What the decal drawers read of a decal: its kind, four world corners, centre (where it is lit),
// module index and texture offset (16.16 texels added to u).
struct DecalQuad {
    int32_t Kind = 0;
    shell::Vector3 Corners[4];
    shell::Vector3 Centre;
    int32_t ModuleIndex = -1;
    int32_t TextureOffset = 0;
};
// The decal's quad, skipped before any clipping when its module is not camera-visible; in mirror mode
// its reflection follows.
void DrawDecalQuad(const DecalQuad& decal);
// The reflection: each corner's x taken to MirrorLineX - x.
void DrawMirroredDecalQuad(const DecalQuad& decal);

// ---- Stars and clouds ----

inline constexpr int32_t kStarCount = 500;
struct Star {
    shell::Vector3 Direction;  // 16.16 unit vector
    uint32_t Colour = 0;       // 0xAARRGGBB
};
std::span<const Star, kStarCount> StarTable();
void DrawStarfield();

inline constexpr int32_t kCloudLayers = 3;
struct CloudLayer {
    int32_t OffsetU = 0, OffsetV = 0;  // 16.16 texels
    int32_t DriftU = 0, DriftV = 0;    // 16.16 texels a second
};
// The layers as they drift; chosen on first use and kept for the program.
std::span<const CloudLayer, kCloudLayers> CloudLayers();
void DrawSkyClouds();

// ---- Fixed shapes ----

void DrawMirrorPaneUpper();
void DrawMirrorPaneLower();
// An explosion's 146 points on the sphere table's triangles (world/sphere_table.h), a fire sphere
// fading with the explosion's time left (16.16 seconds).
void DrawLargeEffectSphere(std::span<const shell::Vector3, world::kSphereVertices> points, int32_t timeLeft);

// A trail segment's quad: world corners, each corner's alpha, and texture coordinates (16.16 texels)
// of the trail image; untextured white where the level has no trail image.
inline constexpr const char* kTrailImageName = "Common\\trail.RIM";
struct TrailQuad {
    shell::Vector3 Corners[4];
    uint8_t Alpha[4] = {};
    int32_t U[4] = {}, V[4] = {};
};
void DrawTrailQuad(const TrailQuad& quad);

// ---- HUD shapes ----

// progress 16.16: 0 the tongue drawn back, 1.0 fully out.
void DrawVraskTongue(int32_t progress);
// angle 0..4095, lock 16.16 (0 far, 1.0 locked on), locked: the lock is complete.
void DrawZharkrinTargetingSight(int32_t angle, int32_t lock, bool locked);
// fraction 16.16 of the bar filled; position and orientation in world space.
void DrawZharkrinGaugeBar(int32_t fraction, const shell::Vector3& position, const shell::Matrix3& orientation);

// The star table and the cloud layers back to program start, for tests.
void ResetEffectPolygons();

}  // namespace kov::render
