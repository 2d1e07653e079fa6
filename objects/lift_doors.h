// Lift doors (kind 13) and switch doors (kind 14): doors bound to a doorway module that show their motion
// as a morph from the open shape to the shut shape. A lift door moves only when asked (the lifts and the
// switches ask); a switch door opens when asked, stays open 4 seconds and shuts by itself once its
// doorway is clear, and may be interlocked so that it opens only while another door is shut. Both keep
// the doorway's open flag set while they are not shut, and both reverse when something stands in the
// doorway while they shut.
#pragma once

#include <cstdint>
#include <span>

#include "sound/sound_system.h"
#include "world/strategy_block.h"

namespace kov::level {
struct LiftDoorSetup;
struct SwitchDoorSetup;
}  // namespace kov::level

namespace kov::world {
struct MorphController;
struct Module;
}  // namespace kov::world

namespace kov::objects {

// The states of both door kinds.
enum DoorState : int32_t {
    kDoorStateOpening = 0,
    kDoorStateShutting = 1,
    kDoorStateOpen = 2,
    kDoorStateShut = 3,
};

inline constexpr int32_t kLiftDoorSaveSize = 40;
inline constexpr int32_t kSwitchDoorSaveSize = 44;
// A switch door stays open this long (16.16 s) before it shuts by itself.
inline constexpr int32_t kSwitchDoorOpenTime = 4 << 16;

struct LiftDoorData {
    int32_t Kind = 13;
    int32_t State = kDoorStateShut;
    world::MorphController* Morph = nullptr;
    int32_t RequestedState = kDoorStateShut;
    sound::SoundHandle SoundHandle = sound::kNoSound;
    int32_t OpeningSpeed = 0;  // 16.16
    int32_t ShuttingSpeed = 0;
};

// Bits of SwitchDoorData::Requests; both are cleared at the end of every frame.
inline constexpr uint32_t kSwitchDoorOpenRequested = 0x1;
inline constexpr uint32_t kSwitchDoorShutRequested = 0x2;

struct SwitchDoorData {
    int32_t Kind = 14;
    int32_t State = kDoorStateShut;
    world::MorphController* Morph = nullptr;
    world::SBName InterlockName;  // null name for none
    world::StrategyBlock* Interlock = nullptr;
    int32_t OpenTimer = 0;  // 16.16 s
    uint32_t Requests = 0;
    sound::SoundHandle SoundHandle = sound::kNoSound;
    int32_t Pitch = 0;
};

// Creators: the behaviour record, or null when memory runs out. A door whose doorway the level does not
// have is made inert (it never moves) and says so in the debug log.
LiftDoorData* InitialiseLiftDoorBehaviour(const level::LiftDoorSetup* setup, world::StrategyBlock* block);
SwitchDoorData* InitialiseSwitchDoorBehaviour(const level::SwitchDoorSetup* setup, world::StrategyBlock* block);
void LiftDoorBehaviour(world::StrategyBlock* block);
void SwitchDoorBehaviour(world::StrategyBlock* block);

void SaveLiftDoorBehaviour(world::StrategyBlock* block);
void LoadLiftDoorBehaviour(std::span<const uint8_t> saveBlock);
void SaveSwitchDoorBehaviour(world::StrategyBlock* block);
void LoadSwitchDoorBehaviour(std::span<const uint8_t> saveBlock);

// Registers the hooks of kinds 13 and 14 with the dispatch; at start-up.
void RegisterLiftDoorKinds();

}  // namespace kov::objects
