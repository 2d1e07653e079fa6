// Platform lifts (kind 18): free-standing platforms with a dynamics block that travel straight up and
// down between two heights at 5000 units a second. A lift sets off 1.5 seconds after the player steps
// on it or waits at its other end; going down it crushes what is under it and pulls down what rides
// it. In a network game the host runs it and tells the others; a client asks the host to start it.
// Heights are y coordinates and y grows downwards: the top is the smaller y.
#pragma once

#include <cstdint>
#include <span>

#include "shell/core/maths.h"
#include "world/strategy_block.h"

namespace kov::level {
struct PlatformLiftSetup;
}

namespace kov::world {
struct DYNBLOCK;
}

namespace kov::objects {

struct TrackSound;

enum PlatformLiftState : int32_t {
    kPlatformLiftRest = 0,
    kPlatformLiftWait = 1,
    kPlatformLiftMovingUp = 2,
    kPlatformLiftMovingDown = 3,
};

inline constexpr int32_t kPlatformLiftSpeed = 5000;  // world units a second
inline constexpr int32_t kPlatformLiftWaitTime = 0x18000;  // 1.5 s
inline constexpr int32_t kPlatformLiftNetworkFrames = 5;
inline constexpr int32_t kPlatformLiftNearDistance = 5000;
inline constexpr int32_t kPlatformLiftSaveSize = 364;

struct PlatformLiftData {
    shell::Vector3 Home;
    int32_t Top = 0;
    int32_t Bottom = 0;
    int32_t WaitTimer = 0;  // 16.16 s
    int32_t State = kPlatformLiftRest;
    TrackSound* LoopSound = nullptr;
    TrackSound* StartSound = nullptr;
    TrackSound* StopSound = nullptr;
    int32_t Enabled = 0;
    int32_t OnceOnly = 0;
    int32_t NetworkCounter = 0;
    // A client's request goes once per boarding: whether the player stood on it last frame.
    int32_t PlayerWasOn = 0;
};

PlatformLiftData* InitialisePlatformLiftBehaviour(const level::PlatformLiftSetup* setup, world::StrategyBlock* block);
void PlatformLiftBehaviour(world::StrategyBlock* block);

// Whether the lift is moving (state 2 or 3); a moving lift stays drawn.
int32_t IsPlatformLiftMoving(const world::StrategyBlock* block);
void ActivatePlatformLift(world::StrategyBlock* block);
void StartPlatformLiftUp(world::StrategyBlock* block);
void StartPlatformLiftDown(world::StrategyBlock* block);
void StopPlatformLift(world::StrategyBlock* block);
void HurtObjectsBelowPlatformLift(world::DYNBLOCK* dynamics);
bool IsPlayerOnPlatformLift(const world::DYNBLOCK* dynamics);
bool IsPlayerBeyondPlatformLiftMiddle(const world::StrategyBlock* block);
bool IsPlatformLiftNearerTop(const world::StrategyBlock* block);
bool IsPlayerNearPlatformLift(const world::StrategyBlock* block);
// A state received from the host.
void ApplyPlatformLiftState(world::StrategyBlock* block, int32_t state);

void SavePlatformLiftBehaviour(world::StrategyBlock* block);
void LoadPlatformLiftBehaviour(std::span<const uint8_t> saveBlock);

void RegisterPlatformLiftKind();

}  // namespace kov::objects
