// The player kind's per-frame behaviour: while alive the frame's requests become the dynamics block's
// velocities, impulses and turn, with crouching, jumping, the jetpack and the view pitch; while dead the
// death fade, then the level restart (single player) or the respawn (network game).
#pragma once

#include <cstdint>

namespace kov::world {
struct StrategyBlock;
}

namespace kov::player {

// Top forward and sideways speed of a species (world units a second); the turn rate and the jump.
int32_t SpeciesTopSpeed(int32_t species);
inline constexpr int32_t kPlayerTopTurnRate = 2000;
inline constexpr int32_t kPlayerJumpSpeed = 9000;
// Upward jetpack thrust stops once the impulse's y reaches this.
inline constexpr int32_t kJetpackImpulseLimit = -10000;

// The kind-1 per-frame hook.
void PlayerBehaviour(world::StrategyBlock* block);
// Requests, crouch, view pitch and the crouch latch cleared: level start, respawn, species change.
void InitialisePlayerMovement(world::StrategyBlock* block);
void PlayerMovement(world::StrategyBlock* block);
void UpdatePlayerCrouch(world::StrategyBlock* block);
void PlayerDeadBehaviour(world::StrategyBlock* block);
void WaitToRespawn(world::StrategyBlock* block);
// The taunt key: a request when no taunt runs.
void StartPlayerTaunt();
// The marine's flare key: a flare thrown from the view, unless four are already burning.
void ThrowFlare();

// The view pitch relative to the body (the status record's), 4096 units a turn, 0 level.
int32_t PlayerViewPitch();
void SetPlayerViewPitch(int32_t pitch);

// Registers the player kind's per-frame, save and load hooks; once at start-up.
void RegisterPlayerBehaviourKind();

// The latches and timers of the movement back to their start, for tests.
void ResetPlayerMovement();

}  // namespace kov::player
