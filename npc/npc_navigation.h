// Which way a near NPC heads this frame for a point: its target, the doorway of the next AI module or a
// wander point. The waypoint route of the module when it has one; a straight line when that is good
// enough; otherwise out through an open edge of the floor polygon the NPC stands on, so that NPCs do
// not walk into the walls of L-shaped or irregular rooms. The floor-polygon record is scratch of the
// call: main thread only.
#pragma once

#include <cstdint>

#include "npc/waypoints.h"
#include "shell/core/maths.h"

namespace kov::world {
struct AIModule;
struct Module;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::npc {

// The floor polygon under a point: its vertices relative to the module's position, 3 or 4 of them
// (0 when none was found).
struct FloorPolygon {
    int32_t Count = 0;
    shell::Vector3 Vertices[4];
};

// The neighbour in view with the strongest trail that has an entry point from the NPC's AI module;
// point is that entry point in the world. 1 when one was found.
int32_t FindScentEntryPoint(world::StrategyBlock* npc, shell::Vector3& point, world::AIModule*& module,
                            int32_t allowRestricted);
// The point an NPC heads for to reach a target: the doorway toward the player's trail when the player
// is in another AI module, else the target's aim point; flag 1 when that doorway leads into a module of
// low head room.
void GetNPCTargetPoint(world::StrategyBlock* npc, world::StrategyBlock* target, shell::Vector3& point,
                       int32_t& flag, int32_t allowRestricted);
// The unit direction to head along this frame.
void NPCNavigateToPoint(world::StrategyBlock* npc, shell::Vector3& direction, const shell::Vector3& target,
                        WaypointManager* manager);
// The index of the first upward-facing polygon of the module's shape whose outline seen from above holds
// the world point, or -1; it becomes the current floor polygon.
int32_t FindFloorPolygon(const shell::Vector3& point, const world::Module* module);
// 1 when an edge of the current floor polygon is shorter than 1000.
int32_t HasShortFloorEdge();
// Whether the segment a-b, given in an edge's frame (x along its outward normal, z along the edge from
// its first vertex), crosses the edge strictly between its ends.
int32_t SegmentCrossesEdge(const shell::Vector3& a, const shell::Vector3& b, int32_t edgeLength);
// The unit direction from one point to another in the horizontal plane; zero when they meet there.
shell::Vector3 HorizontalDirection(const shell::Vector3& from, const shell::Vector3& to);
// The current floor polygon, for tests.
const FloorPolygon& CurrentFloorPolygon();

}  // namespace kov::npc
