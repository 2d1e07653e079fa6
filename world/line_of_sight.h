// Line of sight: rays cast against the displayed world, polygon by polygon, with hierarchical models
// tested section by section where their last pass left them. A cast answers the nearest thing along the
// ray, where and how far, and which model section was hit; on top of it, whether a point sees the player
// or a given object. The ray and the result are module state, overwritten by each cast: main thread
// only, one cast at a time.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {

struct DisplayBlock;
struct HModelSection;

// Distance of the record when nothing was hit.
inline constexpr int32_t kNoRayHitDistance = 10000000;

// The result of the last cast.
struct RayHitRecord {
    DisplayBlock* NearestObject = nullptr;  // a model's own block for a hit on one of its sections
    HModelSection* HitSection = nullptr;    // null for other objects
    int32_t HitDistance = kNoRayHitDistance;
    shell::Vector3 HitPoint;   // world
    shell::Vector3 HitNormal;  // world, unit length, facing the ray's origin
};

const RayHitRecord& NearestRayHit();
// Back to no hit, distance 10,000,000.
void ResetRayHit();

// Tests every active display block (or, with drawnOnly, the blocks drawn this frame), last to first,
// skipping the ignored ones. The direction has unit length 65536.
void FindNearestRayHit(const shell::Vector3& direction, const shell::Vector3& origin, bool drawnOnly,
                       const DisplayBlock* ignore);
void FindNearestRayHitIgnoringTwo(const shell::Vector3& direction, const shell::Vector3& origin,
                                  bool drawnOnly, const DisplayBlock* ignore, const DisplayBlock* ignore2);
// Tests one block without resetting the record.
void TestRayAgainstObject(DisplayBlock* block, const shell::Vector3& origin, const shell::Vector3& direction);
// Tests a model's sections (depth first, each before its children); hits name the owner block.
void RayTestHModelSections(DisplayBlock* owner, HModelSection* section);
// Tests one block's polygons.
void RayTestObjectPolygons(DisplayBlock* block);

// Whether a ray from the point towards the active view's camera first meets the player's block. A point
// at the camera itself casts no ray and sees nothing.
bool IsPlayerVisibleFromPoint(const shell::Vector3& point);
bool IsPlayerVisibleFromPointIgnoring(const DisplayBlock* ignore, const shell::Vector3& point);
// Whether a ray from the point towards the target's aim point first meets the target (any section of
// a model target). A point at the aim point itself casts no ray and sees nothing.
bool IsObjectVisibleFromPoint(const DisplayBlock* target, const shell::Vector3& point);
bool IsObjectVisibleFromPointIgnoring(const DisplayBlock* target, const DisplayBlock* ignore,
                                      const shell::Vector3& point);

}  // namespace kov::world
