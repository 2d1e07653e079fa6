// Objects across the machines. Moving objects one machine makes (projectiles, grenades, discs, flares,
// mines, skeeters, dropped corpses, auto guns) belong to it and are shown elsewhere as network ghosts;
// level objects that every machine has (switches, platform lifts, pickups, breakable objects, placed
// lights) are named by their whole name, and whoever changes one says so, the host repeating the state
// of switches, track objects, breakable objects and lights once a second.
#pragma once

#include <cstdint>

#include "chunks/data_types.h"
#include "shell/core/maths.h"

namespace kov::world {
struct StrategyBlock;
}

namespace kov::net {

// A block this machine made is gone; the peers remove their ghosts of it.
void AddNetMsg_LocalObjectDestroyed(world::StrategyBlock* block);
// Asks the owner of a ghost to remove what it stands for.
void AddNetMsg_LocalObjectDestroyed_Request(world::StrategyBlock* ghost);
void AddNetMsg_ObjectPickedUp(const world::StrategyBlock* pickup);
// A dropped weapon made here, with the name the peers give their copy.
void AddNetMsg_CreateWeapon(const world::StrategyBlock* pickup, const shell::Vector3& position, int32_t weapon);
// Pick-ups peers may make here at most: the strategy-block pool keeps the rest for the level.
inline constexpr int32_t kMaxBlocksForPeerPickups = 900;

// A platform lift's new state, from the host; a client's request that the host start one.
void AddNetMsg_PlatformLiftState(world::StrategyBlock* block);
void AddNetMsg_RequestPlatformLiftActivate(world::StrategyBlock* block);

// The host's batch of up to 64 breakable objects and lights, once a second: whether each is still there.
// Host and clients count the same objects: type-0 inanimate objects that can break and have no network
// lifetime, and breakable placed lights, in table order, whoever made them.
void AddNetMsg_FragmentalObjectsStatus();
inline constexpr int32_t kFragmentalBatch = 64;
// Whether a block counts among the fragmental objects.
bool IsFragmentalObject(const world::StrategyBlock* block);

// A binary or link switch the player operates, told to the peers before it is operated here.
void AddNetMsg_LOSRequestBinarySwitch(world::StrategyBlock* block);

// The host's pick-up respawn: every machine brings its pick-ups back.
void AddNetMsg_RespawnPickups();

// The state of a moving object this machine made, with its one-shot event (bounce, stick, landing), for
// the peers' ghost of it.
void AddNetMsg_LocalObjectState(world::StrategyBlock* block);
// Whether the per-frame step reports a block's state this frame (by kind, its flags and its motion).
bool SendsLocalObjectState(const world::StrategyBlock* block);

// Kinds a peer's object state may name: its projectiles, grenades, discs, flares, mines, skeeters,
// dropped objects and corpses.
bool IsNetObjectStateKind(int32_t kind);

// The per-frame state of an auto gun: where it stands and whether it fires.
void AddNetMsg_PlayerAutoGunState(world::StrategyBlock* block);
// An auto gun's ghost shows its muzzle flash: 500 ahead along its pan, 200 above its position.
void SetAutoGunGhostFlash(world::StrategyBlock* ghost, bool on);
// Firing keeps the loop sound 83 going; stopping ends it with sound 84.
void SetAutoGunGhostFireSound(world::StrategyBlock* ghost, bool firing);

// The host's batch of up to 16 switches and track objects, once a second: the state code of each, with
// the checksum of the sender's set of such objects (a peer with another set ignores it).
void AddNetMsg_StrategySynch();
inline constexpr int32_t kStrategySynchBatch = 16;

}  // namespace kov::net
