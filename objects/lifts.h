// Lifts (kind 17): a set of stations, one strategy block each, one of which owns the shared control and
// runs it. A call brings the lift to a station: it shuts the door where it stands, travels one station
// every 5 seconds, opens the door at the destination, carries what stands in the cabin with it, and
// turns the stations' switches off while it travels. A station may lie in another level: the level's
// file names it with its environment, and a lift sent there steps one station a frame and then carries
// the player and what rides with it into that level, which is loaded at once.
#pragma once

#include <cstdint>

#include "sound/sound_system.h"
#include "world/module.h"
#include "world/strategy_block.h"

namespace kov::level {
struct LiftSetup;
}

namespace kov::objects {

// A lift travels one station in this time (16.16 s), and settles this long after its door opens.
inline constexpr int32_t kLiftStationTime = 5 << 16;
inline constexpr int32_t kLiftSettleTime = 2 << 16;
// What is carried is kept this far inside the destination cabin's walls.
inline constexpr int32_t kLiftCabinMargin = 200;

// Bits of the set-up flags.
inline constexpr int32_t kLiftHereAtStart = 0x1;
inline constexpr int32_t kLiftSkipSwitches = 0x4;

enum LiftState : int32_t {
    kLiftIdle = 0,
    kLiftDeparting = 1,
    kLiftTravelling = 2,
    kLiftArrived = 3,
    kLiftSettling = 4,
};

struct LiftStation {
    world::SBName CallSwitchName;
    world::StrategyBlock* CallSwitch = nullptr;
    world::SBName DoorName;
    world::StrategyBlock* Door = nullptr;
    world::SBName InsideSwitchName;
    world::StrategyBlock* InsideSwitch = nullptr;
    int32_t Called = 0;
    world::SBName StationBlockName;
    world::Module* LiftModule = nullptr;  // the cabin at this station; null for a station of another level
    int32_t Environment = 0;
    int32_t StationIndex = 0;
    int32_t Turn = 0;  // quarter turns
    int32_t HereAtStart = 0;
};

struct LiftControl {
    int32_t StationCount = 0;
    LiftStation** Stations = nullptr;
    int32_t Destination = -1;
    int32_t Current = -1;
    int32_t Previous = -1;
    int32_t ArrivalTimer = 0;  // 16.16 s
    int32_t TravelTimer = 0;
    int32_t Direction = 1;  // 1 towards higher indices
    int32_t State = kLiftIdle;
    int32_t SkipSwitches = 0;
    sound::SoundHandle SoundHandle = sound::kNoSound;
    // The stations that still hold this record; the last one to go frees it.
    int32_t Holders = 0;
};

struct LiftData {
    int32_t Kind = 17;
    world::SBName ControlName;
    world::StrategyBlock* ControlBlock = nullptr;
    LiftControl* Control = nullptr;
    LiftStation Station;
    int32_t Owner = 0;
};

LiftData* InitialiseLiftBehaviour(const level::LiftSetup* setup, world::StrategyBlock* block);
void LiftBehaviour(world::StrategyBlock* block);

// Moves every block standing strictly inside `from` to the same place in `to`, kept 200 units inside its
// walls unless static; with skipSwitches, switches and fixed scenery stay behind.
void MoveObjectsWithLift(const world::Module* to, const world::Module* from, int32_t skipSwitches);
void MoveObjectsBetweenLifts(const world::Module* to, const world::Module* from);

// Set by a lift's per-frame hook when it sets off for another environment; cleared by RunAllBehaviours
// before the behaviours run, read by UpdateGame after the dynamics.
int32_t LiftLevelChangeRequested();
void SetLiftLevelChangeRequested(int32_t requested);
// Loads the lift's destination environment and carries the lift and its riders over.
void ChangeEnvironmentByLift();

// Registers the hooks of kind 17 with the dispatch; at start-up.
void RegisterLiftKind();

// The hooks of every kind of the lifts' family: lift doors and switch doors, lifts, platform lifts and
// morph sequencers; at start-up.
void RegisterLiftKinds();

// Forgets the level change in hand, for tests.
void ResetLifts();

}  // namespace kov::objects
