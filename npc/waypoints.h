// Waypoint navigation inside one module: box-shaped waypoints joined by links, laid where straight
// lines would hit walls. For one NPC at a time this finds the next point to head for on the way to a
// target inside the NPC's module, and spreads NPCs over other routes by making much-used waypoints
// dearer. A walking NPC's behaviour calls ResetWaypointManager once a frame with its route mode, then
// NPCNavigateToPoint asks FindWaypointRoute for a direction. One shared search, main thread only.
#pragma once

#include <cstdint>

#include "level/module_load.h"
#include "shell/core/maths.h"

namespace kov::world {
struct Module;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::npc {

using level::Waypoint;
using level::WaypointLink;
using level::WaypointList;

// Bits of a waypoint link's flags.
inline constexpr int32_t kWaypointLinkClosed = 0x1;
inline constexpr int32_t kWaypointLinkRestricted = 0x4;
inline constexpr int32_t kWaypointLinkRandomAim = 0x8;
// A route value meaning no route.
inline constexpr int32_t kNoWaypointRoute = 0x10000;

// What each walking NPC keeps of its last route.
struct WaypointManager {
    Waypoint* LastStart = nullptr;     // the waypoint it was last routed from
    Waypoint* Heading = nullptr;       // the waypoint it walks into
    WaypointLink* Link = nullptr;      // the route's last link when one of those last changed
    shell::Vector3 AimPoint;           // module-relative point it walks to
};

// Clears the manager, so the next route starts afresh.
void InitialiseWaypointManager(WaypointManager* manager);
// Once a frame before a walking NPC moves: no best route, and the route mode (1 lets restricted links
// be followed).
void ResetWaypointManager(int32_t routeMode);
// 1 when it wrote the direction to head in; 0 when the caller must find it. The NPC must be near (it
// needs its display block's extents).
int32_t FindWaypointRoute(WaypointList* waypoints, world::StrategyBlock* npc, shell::Vector3& direction,
                          const shell::Vector3& target, WaypointManager* manager);
// For a near Vrask: 0 when it moves specially, its module has waypoints and the last route found is
// 2 or more waypoints long; else 1.
int32_t IsTargetWaypointNear(world::StrategyBlock* npc);
// Whether the best route's link is restricted; 0 without a link.
int32_t IsRouteLinkRestricted();
// The last waypoint holding the point (module-relative after taking the module's position off), or
// failing that the last holding it seen from above, with out's y moved to that waypoint's middle.
Waypoint* FindWaypointAtPoint(const world::Module* module, const shell::Vector3& point, shell::Vector3& out);

// Containment tests on module-relative points.
bool IsPointInWaypoint(const Waypoint& waypoint, const shell::Vector3& point);
bool IsPointInWaypointXZ(const Waypoint& waypoint, const shell::Vector3& point);
// A point in the central three quarters of the waypoint; on an axis without span, its low end.
void RandomPointInWaypoint(const Waypoint& waypoint, shell::Vector3& out);

// The value of the last best route, for tests.
int32_t BestWaypointRouteValue();

}  // namespace kov::npc
