// Steering around what a near NPC runs into: a side-step away from the contact, a second one, and then
// a fan of rays around the NPC along whose longest it heads. Breakable inanimate objects in the way are
// smashed instead; a marine also treats a drop or a high step ahead as a wall.
//
// Callers run AvoidObstacles with the frame's contacts and, while it reports an avoidance, move along
// Direction and call FollowAvoidanceState every frame until it reports the way free.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {
struct CollisionReport;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::npc {

// Values of ObstacleAvoidance::State.
inline constexpr int32_t kAvoidIdle = 0;
inline constexpr int32_t kAvoidFirstSidestep = 1;
inline constexpr int32_t kAvoidSecondSidestep = 2;
inline constexpr int32_t kAvoidRaySearch = 3;

// Results of FollowAvoidanceState.
inline constexpr int32_t kAvoidanceOver = 0;
inline constexpr int32_t kAvoidanceGoingOn = 1;
inline constexpr int32_t kAvoidanceFailed = 2;

struct ObstacleAvoidance {
    shell::Vector3 Direction;       // to move along while avoiding
    shell::Vector3 StartDirection;  // normalised velocity when the avoidance began
    shell::Vector3 StartPosition;
    shell::Vector3 ObstacleNormal;  // normalised sum of the blocking contact normals
    int32_t AvoidDistance = 0;      // 3000 scenery, 2000 an object
    int32_t Timer = 0;              // 16.16 s left in a side-step
    world::StrategyBlock* Obstacle = nullptr;
    int32_t State = kAvoidIdle;
    int32_t BreakAmmo = 0;  // AmmoTemplate id whose difficulty-0 profile smashes obstacles
    int32_t ProbeCount = 0;
    shell::Vector3 SearchAxis;
    shell::Vector3 SearchOrigin;
    shell::Vector3 ProbeDirection;
    shell::Matrix3 ProbeStep;  // a sixteenth of a turn about the gravity direction
    shell::Vector3 BestDirection;
    int32_t BestDistance = 0;
    int32_t BestProbe = 0;  // negative for the reversed ray, 0 none
};

void InitialiseObstacleAvoidance(world::StrategyBlock* npc, ObstacleAvoidance* record);
// 1 when an avoidance is running or was started or advanced this frame; 0 when nothing blocks or an
// obstacle was smashed.
int32_t AvoidObstacles(world::StrategyBlock* npc, ObstacleAvoidance* record);
// kAvoidanceOver (record reset), kAvoidanceGoingOn, or kAvoidanceFailed (record reset).
int32_t FollowAvoidanceState(world::StrategyBlock* npc, ObstacleAvoidance* record);
// 1, with a made-up contact in out, when the floor 1000 ahead of a marine is missing or far from the level
// of its feet.
int32_t CheckMarineFloorAhead(world::StrategyBlock* npc, world::CollisionReport& out);

}  // namespace kov::npc
