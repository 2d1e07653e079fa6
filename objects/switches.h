// Switches, the level's logic gates. A binary switch (kind 16) is turned on by the player, a remote
// player or another object's request and sends on and off requests to its targets; a link switch (kind
// 46) keeps its own on flag the same way but tells its targets only the edges of "it and every switch of
// its link list are on". Either may run a track or texture animations when it changes.
#pragma once

#include <cstdint>
#include <span>

#include "shell/core/maths.h"
#include "world/strategy_block.h"

namespace kov::level {
struct BinarySwitchSetup;
struct LinkSwitchSetup;
}  // namespace kov::level
namespace kov::world {
struct TxAnimBlock;
}

namespace kov::objects {

struct TrackController;

// Operating modes (BinarySwitchData::State).
inline constexpr int32_t kSwitchTimed = 0;
inline constexpr int32_t kSwitchOnOff = 1;
inline constexpr int32_t kSwitchToggle = 2;
inline constexpr int32_t kSwitchTrackRunning = 3;
inline constexpr int32_t kSwitchDelayed = 4;
// A set-up value only: delayed, with a press pending at level start.
inline constexpr int32_t kSwitchDelayedAtStart = 5;

// Requests of a frame.
inline constexpr int32_t kSwitchRequestNone = 0;
inline constexpr int32_t kSwitchRequestOn = 1;
inline constexpr int32_t kSwitchRequestOff = 2;

// Binary switch flags: the off edge repeats the request values unchanged (else bit 0 of each is
// flipped); no requests at all at the off edge.
inline constexpr uint32_t kBinarySwitchOffRepeats = 0x1;
inline constexpr uint32_t kBinarySwitchOffSilent = 0x2;
// Link switch flags.
inline constexpr uint32_t kLinkSwitchForcedOn = 0x1;
inline constexpr uint32_t kLinkSwitchOffRepeats = 0x2;
inline constexpr uint32_t kLinkSwitchOffSilent = 0x4;

// Sounds of a switch turning on and off.
inline constexpr int32_t kSwitchOnSound = 12;
inline constexpr int32_t kSwitchOffSound = 13;
// After activity in a network game, received synchronisation is ignored this long (16.16 s).
inline constexpr int32_t kSwitchNetworkQuietTime = 5 << 16;

inline constexpr int32_t kBinarySwitchSaveSize = 56;
inline constexpr int32_t kLinkSwitchSaveSize = 60;

// Animation kinds.
inline constexpr int32_t kSwitchAnimatesTextures = 1;
inline constexpr int32_t kSwitchAnimatesTrack = 2;

// What a switch of either kind keeps of its track's run: the mode to return to, the on flag to take and
// what to send (1 the request values, 0 them with bit 0 flipped, -1 nothing) when the track stops.
struct SwitchTrackRun {
    int32_t StateAfter = 0;
    int32_t OnAfter = 0;
    int32_t RequestsAfter = -1;
};

// The fields both kinds share, in the order the per-frame steps read them.
struct SwitchCommon {
    int32_t Request = kSwitchRequestNone;
    int32_t On = 0;
    int32_t State = kSwitchTimed;
    int32_t OnTime = 0;  // 16.16 s
    int32_t Timer = 0;   // 16.16 s
    int32_t AnimationKind = 0;
    world::TxAnimBlock* TxAnims = nullptr;
    TrackController* Track = nullptr;
    SwitchTrackRun AfterTrack;
    int32_t NeededPlayerBit = 0;  // 0 none
    int32_t TriggerBox = 0;
    shell::Vector3 BoxMinimum;
    shell::Vector3 BoxMaximum;
    int32_t SoundHandle = -1;
    int32_t Latch = 0;
    uint32_t Flags = 0;
    int32_t NetworkTimer = 0;  // 16.16 s
};

// The behaviour data of kind 16 (counted heap). Targets are kept by handle: a target destroyed since is
// skipped, never reached through a stale pointer.
struct BinarySwitchData {
    int32_t Kind = 16;
    SwitchCommon Common;
    int32_t TargetCount = 0;
    world::SBName* TargetNames = nullptr;
    int32_t* RequestValues = nullptr;
    world::SBHandle* Targets = nullptr;
};

struct LinkSwitchTarget {
    world::SBName Name;
    int32_t RequestValue = 0;
    world::SBHandle Block;
};
struct LinkSwitchLink {
    world::SBHandle Block;
    world::SBName Name;
};

// The behaviour data of kind 46.
struct LinkSwitchData {
    int32_t Kind = 46;
    SwitchCommon Common;
    int32_t AllOn = 0;  // 1 after the on requests went out
    int32_t TargetCount = 0;
    LinkSwitchTarget* Targets = nullptr;
    int32_t LinkCount = 0;
    LinkSwitchLink* Links = nullptr;
};

// ---- The kinds' hooks ----

// The creators: null (the block flagged for destruction) when memory runs out.
BinarySwitchData* InitialiseBinarySwitchBehaviour(const level::BinarySwitchSetup* setup, world::StrategyBlock* block);
LinkSwitchData* InitialiseLinkSwitchBehaviour(const level::LinkSwitchSetup* setup, world::StrategyBlock* block);
void BinarySwitchBehaviour(world::StrategyBlock* block);
void LinkSwitchBehaviour(world::StrategyBlock* block);
// 1 when the switch and every linked switch are on: a linked binary switch by its on flag, a linked link
// switch by its all-on flag, other kinds always; a name that found no block counts as off.
int32_t AreAllLinkedSwitchesOn(const LinkSwitchData* data);

// The network synchronisation code: 2 while a track runs, else 0 on and 1 off.
int32_t GetBinarySwitchSynchState(world::StrategyBlock* block);
int32_t GetLinkSwitchSynchState(world::StrategyBlock* block);
// Ignored for 5 s after activity here and while a track runs.
void SetBinarySwitchSynchState(world::StrategyBlock* block, int32_t code);
void SetLinkSwitchSynchState(world::StrategyBlock* block, int32_t code);

void SaveBinarySwitchBehaviour(world::StrategyBlock* block);
void LoadBinarySwitchBehaviour(std::span<const uint8_t> saveBlock);
void SaveLinkSwitchBehaviour(world::StrategyBlock* block);
void LoadLinkSwitchBehaviour(std::span<const uint8_t> saveBlock);
// Null when the block holds what the load takes, else why not.
const char* CheckBinarySwitchSave(std::span<const uint8_t> saveBlock);
const char* CheckLinkSwitchSave(std::span<const uint8_t> saveBlock);

// Registers kinds 16 and 46 with the dispatch; at start-up.
void RegisterSwitchKinds();

// The data of a block of the kind, else null.
BinarySwitchData* GetBinarySwitchData(const world::StrategyBlock* block);
LinkSwitchData* GetLinkSwitchData(const world::StrategyBlock* block);

}  // namespace kov::objects
