// Where each machine's player is and what its body does, once per sent frame: the full state, two short
// forms while the player keeps its place, the sender's clock, the Zharkrin's laser sight and the shoulder
// lamp. The readers move and animate the sender's player ghost.
#pragma once

#include <array>
#include <cstdint>

#include "render/decals.h"
#include "shell/core/maths.h"

namespace kov::shell {
class ByteReader;
}
namespace kov::world {
struct DisplayBlock;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::net {

struct NetRecordContext;

// Bits of the full state's flags word.
inline constexpr uint32_t kStateElevationMask = 0xFFF;
inline constexpr int kStateFlashShift = 12;
inline constexpr uint32_t kStatePrimaryFired = 1u << 14;
inline constexpr uint32_t kStateSecondaryFired = 1u << 15;
inline constexpr uint32_t kStateAlive = 1u << 16;
inline constexpr uint32_t kStateBurning = 1u << 17;
inline constexpr uint32_t kStateHoldsDisc = 1u << 18;
inline constexpr uint32_t kStateInPlay = 1u << 19;
inline constexpr uint32_t kStateCrouching = 1u << 20;
inline constexpr uint32_t kStateFiringPose = 1u << 21;
inline constexpr int kStateVoiceShift = 22;
inline constexpr uint32_t kStateNoVoice = 31;
inline constexpr uint32_t kStateInvulnerable = 1u << 27;
inline constexpr uint32_t kStateStandardGravity = 1u << 28;
// Bits of the velocity word above its three fields.
inline constexpr uint32_t kStateLanded = 1u << 30;
inline constexpr uint32_t kStateLampOn = 1u << 31;
// How long a player may send the short forms before a full state (16.16 s).
inline constexpr int32_t kShortStateTime = 16384;

// ---- Writers ----

// The flag word sent with the next player-state message; the dynamics sets kPlayerStateHeardLanding
// after a landing the others should hear.
inline constexpr uint32_t kPlayerStateHeardLanding = 0x1;
uint32_t& PlayerStateFlags();

// The full state, or a short one while the player keeps place, speed, weapon and facing. Without a player
// block (the menus' and tests' machines) the full state carries the slot's place and life.
void AddNetMsg_PlayerState(world::StrategyBlock* player);
void AddNetMsg_PlayerState_MinimalOrMedium(world::StrategyBlock* player, bool facingChanged);
void AddNetMsg_FrameTimer();
void AddNetMsg_ZharkrinSights(const shell::Vector3* origin, const shell::Vector3* aim,
                              const world::DisplayBlock* target);
void AddNetMsg_ShoulderLampOffset(world::StrategyBlock* player);
// The voice the player's code played this frame (-1 none), sent with the next full state.
void SetPlayerStateVoice(int32_t voice);

// ---- Readers ----

void ProcessNetMsg_PlayerState(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_PlayerState_MinimalOrMedium(NetRecordContext& ctx, shell::ByteReader& payload, bool medium);
void ProcessNetMsg_PlayerState_Minimal(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_PlayerState_Medium(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_FrameTimer(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_ZharkrinSights(NetRecordContext& ctx, shell::ByteReader& payload);
void ProcessNetMsg_ShoulderLampOffset(NetRecordContext& ctx, shell::ByteReader& payload);

// The laser sight of each player slot, for the renderer.
struct ZharkrinSight {
    bool valid = false;
    std::array<shell::Vector3, 3> points{};
    shell::Vector3 origin;
    shell::Vector3 aim;
    uint32_t targetId = 0;
    int32_t receivedAt = 0;  // the game clock when it came
};
const ZharkrinSight& GetZharkrinSight(int32_t slot);
// A sight is drawn while its sender keeps sending it: one older than this (16.16 s) is gone.
inline constexpr int32_t kZharkrinSightLife = 1 << 15;
// The laser sight a Zharkrin player's ghost shows this frame: false unless it holds the speargun or the
// shoulder cannon and its owner sent a sight lately; else a flare at the origin when the sight is on the
// local player, or the three dots where its beams meet a surface.
bool ZharkrinGhostSight(const world::StrategyBlock* ghost, bool& onPlayer, shell::Vector3& muzzle,
                        render::ZharkrinSightRecord& dots);
// The local Zharkrin's sight for the per-frame state messages: from the view, along the shot, on what
// the line of fire meets (nothing written while the sight shows no dots).
void AddLocalZharkrinSights();

// The 10-bit field of a velocity component (units a second / 100, truncated towards zero), and back.
uint32_t PackVelocityComponent(int32_t velocity);
int32_t UnpackVelocityComponent(uint32_t field);

// Forgets what the writers remember, for tests.
void ResetPlayerStateMessages();

}  // namespace kov::net
