// The once-a-frame physics step ("Dynamics"): each near block's velocities become a displacement, the
// blocks that move are ordered longest move first and taken through the collision passes, ground
// friction applies, the results go to the display blocks, the player is kept inside the level, takes
// falling damage and is told of nearby pick-ups. Also the small services behaviours call on their own:
// turning a block by its angular velocity, the wind of fans, the nearest far location of a module, the
// display-block synchronisation and the collision boxes of creatures.
//
// Integer arithmetic throughout (16.16 directions, speeds per second and times; world units for
// positions; y grows downwards), so that two machines given the same inputs move everything alike.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"
#include "world/behaviour_kinds.h"
#include "world/dynamics_block.h"
#include "world/strategy_block.h"

namespace kov::npc {
}

namespace kov::world {

struct Module;
struct StrategyBlock;

inline constexpr int kMaxMovers = 1000;
// The longest move a block makes in one frame.
inline constexpr int32_t kMaxDisplacementLength = 8192;
// A fall reference this high means the player is rising.
inline constexpr int32_t kFallReferenceRising = 1000000;

// Environments whose rules differ ("SP1" falls at half speed, "RND4" leaves trails behind Vrask NPCs,
// "MPS02" has wandering gravity).
inline constexpr int32_t kEnvironmentHalfGravity = 11;
inline constexpr int32_t kEnvironmentVraskTrails = 17;
inline constexpr int32_t kEnvironmentWanderingGravity = 19;

// One row of the creatures' collision boxes, relative to Position (the tops are negative: up is -y).
struct CollisionBoxRow {
    int32_t HalfWidth;
    int32_t Bottom;
    int32_t StandingTop;
    int32_t CrouchedTop;
};
inline constexpr int kCollisionBoxRows = 9;
inline constexpr CollisionBoxRow CollisionBoxTable[kCollisionBoxRows] = {
    {450, 0, -1950, -1200},  // marine
    {450, 0, -2098, -1309},  // Zharkrin
    {450, 0, -2033, -900},   // Vrask
    {450, 0, -2033, -900},   // Kurvanth
    {400, 0, -2189, -851},   // kind 11
    {300, 0, -302, 27},      // faceklemth
    {1300, 0, -4000, -867},  // Vrask queen
    {700, 0, -200, -200},    // corpse
    {700, 0, -2684, -2176},  // Sentinel bot
};

// The whole step. No arguments, no result.
void UpdateAllDynamics();

// The movers of the last step, ordered so that the last position moves first.
int32_t NumDynamicsMovers();
StrategyBlock* DynamicsMover(int32_t position);
// Whether the block is the player's (kind 1).
inline bool IsPlayerBlock(const StrategyBlock* block) {
    return block != nullptr && block->Kind == static_cast<int32_t>(BehaviourKind::Player);
}
// Whether the current environment has wandering gravity; set at the start of each step.
bool IsWanderingGravityEnvironment();
// The velocity gained from gravity this frame, world units per second.
int32_t GravityStep();

// The display block takes the dynamics position (moved by CollisionRadius along the block's own down
// axis), orientation and angles; the previous orientation is refreshed in any case.
void SyncDisplayBlockWithDynamics(StrategyBlock* block);
// Turns the block by its angular velocity over the frame time.
void ApplyAngularVelocity(DYNBLOCK* block);
// Every running fan within reach pushes the velocity of a body of that mass along its axis.
void AddFanWindForce(const shell::Vector3& point, shell::Vector3& velocity, int32_t mass);
// The far location of the module's AI module nearest the point (the first of equals), or null.
const shell::Vector3* FindNearestFarLocation(const Module* module, const shell::Vector3& point);
// The corners of a type-3 box (by behaviour kind) and of a type-2 cube.
void SetCollisionBox(StrategyBlock* block);
void SetCollisionCube(StrategyBlock* block);

// Gravity of one block with flag 0x1, and the turning of its orientation towards it.
void UpdateGravityDirection(DYNBLOCK* block);
void AlignOrientationToGravity(DYNBLOCK* block);
void AlignOrientationToWorldDown(DYNBLOCK* block);
// Turns a unit axis towards the target by the frame time (towards the fallback when nearly opposite).
void TurnAxisTowards(shell::Vector3& axis, const shell::Vector3& target, const shell::Vector3& fallback);

// Sets the velocity's ground-contact flags from a contact normal, for a block with gravity.
void SetGroundContactFlags(DYNBLOCK& block, const shell::Vector3& normal);
// A report on the block's chain; the position is the mover's after the move that made the contact, or
// zero for reports made outside the movement pass.
void AddCollisionReport(DYNBLOCK* block, StrategyBlock* obstacle, const shell::Vector3& normal,
                        const shell::Vector3& position);

// The smallest y the player reached since last touching ground (kFallReferenceRising while rising);
// the player's creation sets it to the start height.
int32_t PlayerFallReference();
void SetPlayerFallReference(int32_t y);

// Forgets the step's working state, for tests.
void ResetDynamics();

}  // namespace kov::world
