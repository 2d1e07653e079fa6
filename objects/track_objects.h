// Track objects (kind 54): moving platforms, gates and machine parts driven wholly by a track. Requests
// start, stop or steer the track; passing the points between its sections fires lists of requests at
// other blocks; one that is not indestructible breaks into fragments when its health runs out.
#pragma once

#include <cstdint>
#include <span>

#include "player/damage_hook.h"
#include "world/strategy_block.h"

namespace kov::level {
struct TrackObjectSetup;
}
namespace kov::world {
struct TxAnimBlock;
}

namespace kov::objects {

struct TrackController;

// Pending commands.
inline constexpr int32_t kTrackCommandNone = 0;
inline constexpr int32_t kTrackCommandStart = 1;
inline constexpr int32_t kTrackCommandStop = 2;
inline constexpr int32_t kTrackCommandForwards = 3;
inline constexpr int32_t kTrackCommandBackwards = 4;

// Bits of a point-list entry's flags: fired going forwards, going backwards, and a backwards firing
// sends 1 for a value of 0 and 0 for any other.
inline constexpr int32_t kPointFiresForwards = 0x1;
inline constexpr int32_t kPointFiresBackwards = 0x2;
inline constexpr int32_t kPointBackwardsInverts = 0x4;

inline constexpr int32_t kTrackObjectSaveSize = 48;

struct TrackPointEntry {
    world::SBName TargetName;
    world::SBHandle Target;
    int32_t RequestValue = 0;
    int32_t Flags = 0;
};

// Point k is the start of section k; the last point (the section count) the end of the last section.
struct TrackPointList {
    int32_t PointNumber = 0;
    int32_t EntryCount = 0;
    TrackPointEntry* Entries = nullptr;
};

// The behaviour data of kind 54 (counted heap).
struct TrackObjectData {
    int32_t Kind = 54;
    int32_t Indestructible = 0;
    TrackController* Track = nullptr;
    int32_t Command = kTrackCommandNone;
    world::TxAnimBlock* TxAnims = nullptr;
    int32_t PointListCount = 0;
    TrackPointList* PointLists = nullptr;
    int32_t DestructRequestValue = 0;
    world::SBName DestructTargetName;
    world::SBHandle DestructTarget;
    int32_t NetworkTimer = 0;  // 16.16 s
};

// The creator: null (the block flagged for destruction) when memory runs out.
TrackObjectData* InitialiseTrackObjectBehaviour(const level::TrackObjectSetup* setup, world::StrategyBlock* block);
void TrackObjectBehaviour(world::StrategyBlock* block);
// Fires the first point list with that number: each entry whose flags allow the direction.
void SendTrackObjectSectionRequests(TrackObjectData* data, int32_t point, bool backwards);
KOV_DAMAGE_HOOK(TrackObjectIsDamaged);
// The synchronisation code: playing forwards 0, backwards 2, stopped with reverse clear 1, set 3.
int32_t GetTrackObjectSynchState(world::StrategyBlock* block);
void SetTrackObjectSynchState(world::StrategyBlock* block, int32_t code);
void SaveTrackObjectBehaviour(world::StrategyBlock* block);
void LoadTrackObjectBehaviour(std::span<const uint8_t> saveBlock);
const char* CheckTrackObjectSave(std::span<const uint8_t> saveBlock);
void RegisterTrackObjectKind();
// Registers the kinds a track drives: switches, track objects and fans; at start-up.
void RegisterTrackKinds();

TrackObjectData* GetTrackObjectData(const world::StrategyBlock* block);

}  // namespace kov::objects
