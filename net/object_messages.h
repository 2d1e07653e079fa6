// Objects across the machines. Moving objects one machine makes (projectiles, grenades, discs, flares,
// mines, skeeters, dropped corpses, auto guns) belong to it and are shown elsewhere as network ghosts;
// level objects that every machine has (switches, platform lifts, pickups, breakable objects, placed
// lights) are named by their whole name, and whoever changes one says so, the host repeating the state
// of switches, track objects, breakable objects and lights once a second.
#pragma once

namespace kov::net {

// The host's pick-up respawn: every machine brings its pick-ups back.
void AddNetMsg_RespawnPickups();

}  // namespace kov::net
