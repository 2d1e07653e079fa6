/*
 * Turns each frame's player requests into motion. PlayerBehaviour picks the path by the alive
 * flag: PlayerMovement reads the input, scales it to speeds, ramps these from last frame's values
 * in the status record and writes velocity, impulse and turn to the dynamics block, while
 * PlayerDeadBehaviour lowers the death fade and then restarts the level or waits for a respawn.
 * Speeds are whole world units a second, factors and times are 16.16, and angles have 4096 units
 * to a turn. The crouch latch outlives the frame in a static record, so InitialisePlayerMovement
 * has to set it again for a new life.
 */
#include "player/player_movement.h"

#include <algorithm>
#include <cstdlib>

#include "player/player_settings.h"
#include "world/game_options.h"
#include "net/game_types.h"
#include "net/score_display.h"
#include "objects/projectiles.h"
#include "player/game_input.h"
#include "player/grappling_hook.h"
#include "player/inventory.h"
#include "player/player_lifecycle.h"
#include "player/player_status.h"
#include "render/cameras.h"
#include "render/lights.h"
#include "render/render_api.h"
#include "render/vision_modes.h"
#include "shell/core/trig_tables.h"
#include "shell/core/frametime.h"
#include "sound/sound_system.h"
#include "sound/voices.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/strategy_block.h"
#include "world/game_state.h"

namespace kov::player {
namespace {

using shell::kFixedOne;
using shell::MultiplyFixed;
using shell::Vector3;

constexpr int32_t kForwardBrake = 12000;  // (frame time x this) >> 14 a frame: 48000 a second
constexpr int32_t kStrafeBrake = 10000;   // 40000 a second
constexpr int32_t kJetpackThrust = 40000;
// Compared with the dot product of two 16.16 unit vectors: -60000 is about -0.92, so a surface
// tilted more than about 24 degrees counts neither as a floor nor, with the sign turned, as a
// ceiling.
constexpr int32_t kFloorUnderPlayer = -60000;
// A dot product of -0.5 with gravity: the forward axis points more than 30 degrees above the
// horizontal.
constexpr int32_t kLookingUp = -kFixedOne / 2;
constexpr int32_t kLevelPitch = 1024;  // the pitch offset by a quarter turn
constexpr int32_t kTauntTime = 2 * kFixedOne;
constexpr int32_t kJetLightKind = 9;
constexpr int32_t kBonusModeMirrored = 6;

constexpr int32_t kSoundJetpackStart = 175;
constexpr int32_t kSoundJetpackLoop = 176;
constexpr int32_t kSoundJetpackStop = 177;
constexpr int32_t kThrowFlareSound = 98;

struct MovementState {
    // True once the crouch key has been seen up since the last press that was acted on, so one
    // long press counts once.
    bool crouchKeyReleased = true;
    int32_t centreViewTimer = 0;
};

MovementState& State() {
    static MovementState state;
    return state;
}

bool NetworkGame() {
    return world::GameState().NetworkMode != world::kNetworkModeSinglePlayer;
}

int32_t Species() {
    return world::GameState().Species;
}

// The speed one frame nearer its target: braking toward 0 by the brake rate, or growing by four times
// the target a second; never past 0 or the target.
int32_t RampSpeed(int32_t speed, int32_t target, int32_t brake, int32_t frameTime) {
    if (target == 0) {
        // Widened to 64 bits because 12000 times the frame time overflows 32 bits from about 2.7
        // seconds on.
        const int32_t step = static_cast<int32_t>((static_cast<int64_t>(frameTime) * brake) >> 14);
        return speed > 0 ? std::max(0, speed - step) : std::min(0, speed + step);
    }
    const int32_t step = MultiplyFixed(4 * target, frameTime);
    // Growth from rest takes a quarter second. A smaller target of the same sign holds at once:
    // going from 15000 to a walking 7500, the min gives 7500 in the same frame.
    return target > 0 ? std::min(target, speed + step) : std::max(target, speed + step);
}

bool OppositeSigns(int32_t a, int32_t b) {
    return (a > 0 && b < 0) || (a < 0 && b > 0);
}

// A collision report of a floor under the player (facing against gravity).
bool StandsOnFloor(const world::DYNBLOCK& dyn) {
    for (const world::CollisionReport* r = dyn.CollisionReports; r != nullptr; r = r->NextCollisionReportPtr) {
        if (shell::DotProduct(r->ObstacleNormal, dyn.GravityDirection) < kFloorUnderPlayer) return true;
    }
    return false;
}

// A collision report of a ceiling over the player (facing along gravity).
bool TouchesCeiling(const world::DYNBLOCK& dyn) {
    for (const world::CollisionReport* r = dyn.CollisionReports; r != nullptr; r = r->NextCollisionReportPtr) {
        if (shell::DotProduct(r->ObstacleNormal, dyn.GravityDirection) > -kFloorUnderPlayer) return true;
    }
    return false;
}

Vector3 Scaled(const Vector3& v, int32_t amount) {
    return {MultiplyFixed(v.x, amount), MultiplyFixed(v.y, amount), MultiplyFixed(v.z, amount)};
}

void PlayJumpVoice(PlayerStatus& s) {
    // One voice at a time: a jump stays silent while an earlier voice still holds the handle.
    if (s.VoiceHandle != sound::kNoSound) return;
    int32_t category = -1;
    if (Species() == world::kSpeciesZharkrin) {
        category = 8;
        sound::PlayZharkrinVoice(category, 0, 0, &s.VoiceHandle, nullptr);
    } else if (Species() == world::kSpeciesMarine) {
        category = 14;
        sound::PlayMarineVoice(category, 0, 0, &s.VoiceHandle, nullptr);
    }
    if (category >= 0 && NetworkGame()) SetLastVoiceCategory(category);
}

void Jump(world::DYNBLOCK& dyn, PlayerStatus& s, int32_t jump, Vector3& velocity) {
    if (!StandsOnFloor(dyn)) return;
    const Vector3 up = Scaled(dyn.GravityDirection, -jump);
    if (Species() == world::kSpeciesVrask) {
        // This is the body's own forward axis; the view pitch plays no part in choosing the
        // pounce.
        const Vector3 viewForward{dyn.OrientMat.m31, dyn.OrientMat.m32, dyn.OrientMat.m33};
        // With the jump factor at 1.0 the pounce is an impulse of 27000 along that axis, against
        // 9000 up plus 9000 of forward speed for the leap.
        if (s.Crouched && shell::DotProduct(viewForward, dyn.GravityDirection) < kLookingUp) {
            shell::AddVector(Scaled(viewForward, 3 * jump), dyn.LinImpulse);  // a pounce
        } else {
            shell::AddVector(up, dyn.LinImpulse);
            velocity.z += jump;  // a forward leap
        }
        dyn.GravityHoldTime = -1;
        return;
    }
    shell::AddVector(up, dyn.LinImpulse);
    dyn.GravityHoldTime = 0;
    PlayJumpVoice(s);
}

void UpdateJetpack(world::StrategyBlock* block, PlayerStatus& s, bool thrusting) {
    world::DYNBLOCK& dyn = *block->DynPtr;
    const int32_t frameTime = shell::FrameTime();
    if (thrusting) {
        // Up is negative y. Thrust adds 40000 a second, so from 0 the limit of -10000 is reached
        // in a quarter second. An impulse already beyond the limit is skipped, as the max would
        // weaken it.
        if (dyn.LinImpulse.y > kJetpackImpulseLimit)
            dyn.LinImpulse.y = std::max(kJetpackImpulseLimit, dyn.LinImpulse.y - MultiplyFixed(kJetpackThrust, frameTime));
        if (block->DisplayPtr != nullptr) render::AttachLightOfKind(block->DisplayPtr, kJetLightKind);
        // The loop's handle doubles as the running flag: the start sound plays once, and the stop
        // sound on the first frame without thrust.
        if (s.JetpackSoundHandle == sound::kNoSound) {
            sound::Sound_Play(kSoundJetpackStart, "h");
            sound::Sound_Play(kSoundJetpackLoop, "el", &s.JetpackSoundHandle);
        }
    } else if (s.JetpackSoundHandle != sound::kNoSound) {
        sound::Sound_Play(kSoundJetpackStop, "h");
        sound::Sound_StopHandle(&s.JetpackSoundHandle);
    }
}

void TurnAboutOwnVertical(world::DYNBLOCK& dyn, int32_t rate) {
    // The mask folds a negative turn into 0 to 4095: -33 becomes 4063, the same angle. At the top
    // rate of 2000, a frame of 1/60 second gives 33 units, about 3 degrees.
    const int32_t angle = MultiplyFixed(rate, shell::FrameTime()) & 4095;
    if (angle == 0) return;
    const int32_t c = shell::CosineTable[angle], sn = shell::SineTable[angle];
    const shell::Matrix3 turn{c, 0, -sn, 0, kFixedOne, 0, sn, 0, c};
    // turn x OrientMat: the new axes are made of the old ones.
    shell::MatrixMultiply(dyn.OrientMat, turn, dyn.OrientMat);
    // The Euler angles are taken from the new matrix so that both forms of the orientation agree.
    shell::MatrixToEuler(dyn.OrientMat, dyn.OrientEuler);
}

void UpdateViewPitch(PlayerStatus& s, int32_t look) {
    MovementState& st = State();
    const int32_t frameTime = shell::FrameTime();
    const bool vrask = Species() == world::kSpeciesVrask;
    // Level is 1024 on this scale, so a Vrask can look 90 degrees up or down and the others 896
    // units, about 79 degrees.
    const int32_t lowest = vrask ? 0 : 128;
    const int32_t highest = vrask ? 2048 : 1920;
    // Automatic centring is a control setting that is off here: its timer stays 0.
    st.centreViewTimer = 0;
    // The offset moves the wrap at 0 out of the usable range, so plain min and max work: a stored
    // 4086, 10 units to the upward side of level, becomes 1014.
    int32_t p = (s.ViewPitch + kLevelPitch) & 4095;
    // 1024 units for a full second: a look of 1.0 moves the view a quarter turn a second, and
    // centring goes twice as fast.
    const int32_t step = frameTime >> 6;
    // Up needs a negative look and down a positive one, as each line clamps just the end it moves
    // toward.
    if (s.RequestFlags & kRequestLookUp) p = std::max(lowest, p + MultiplyFixed(look, step));
    if (s.RequestFlags & kRequestLookDown) p = std::min(highest, p + MultiplyFixed(look, step));
    if (s.RequestFlags & kRequestCentreView) {
        if (p > kLevelPitch) {
            p = std::max(kLevelPitch, p - 2 * step);
        } else {
            p = std::min(kLevelPitch, p + 2 * step);
        }
    }
    s.ViewPitch = (p - kLevelPitch) & 4095;
}

}  // namespace

int32_t SpeciesTopSpeed(int32_t species) {
    switch (species) {
        case world::kSpeciesZharkrin: return 16000;
        case world::kSpeciesVrask: return 18000;
        default: return 15000;
    }
}

int32_t PlayerViewPitch() {
    return GetPlayerStatus().ViewPitch;
}
// The mask wraps negative input as well, so -10 is stored as 4086.
void SetPlayerViewPitch(int32_t pitch) {
    GetPlayerStatus().ViewPitch = pitch & 4095;
}

void InitialisePlayerMovement(world::StrategyBlock* block) {
    PlayerStatus& s = GetPlayerStatus();
    ClearPlayerRequests(block);
    s.Crouched = 0;
    s.ViewPitch = 0;
    // With the latch set, the first crouch press of the new life acts at once.
    State().crouchKeyReleased = true;
}

void PlayerBehaviour(world::StrategyBlock* block) {
    if (block == nullptr) return;
    PlayerStatus& s = GetPlayerStatus();
    if (s.StatusFlags & kPlayerAlive) {
        // TauntTimer is 0 when idle, -1 when requested and positive while running. A single-player
        // request becomes two seconds here; in a network game this step leaves the -1 as it is.
        if (s.TauntTimer > 0) {
            s.TauntTimer = std::max(0, s.TauntTimer - shell::FrameTime());
        } else if (s.TauntTimer == -1 && !NetworkGame()) {
            s.TauntTimer = kTauntTime;
        }
        PlayerMovement(block);
    } else {
        PlayerDeadBehaviour(block);
    }
}

void PlayerMovement(world::StrategyBlock* block) {
    PlayerStatus& s = GetPlayerStatus();
    // Comes before the block check, so the input is read even when there is nothing to move.
    ReadPlayerGameInput(block);
    if (block == nullptr || block->DynPtr == nullptr) return;
    world::DYNBLOCK& dyn = *block->DynPtr;
    const int32_t species = Species();
    const int32_t frameTime = shell::FrameTime();
    const uint32_t req = s.RequestFlags;

    if (species == world::kSpeciesZharkrin && (req & kRequestZharkrinVisionMode)) render::CycleZharkrinVisionMode();
    if (req & kRequestOperate) OperateObjectInView((req & kRequestOperatePressed) != 0);
    if (species == world::kSpeciesZharkrin && (req & kRequestGrapplingHook) && (s.StatusFlags & kPlayerGrapplingHookFitted))
        FireGrapplingHook();

    const bool strafeKey = (req & (kRequestStrafeLeft | kRequestStrafeRight)) != 0;
    const bool strafeModifier = (req & kRequestStrafeModifier) != 0;
    // With the modifier held the turn request moves the player sideways, unless a strafe key is
    // down too, which then wins. The turn itself is dropped when the angular velocity is set.
    const int32_t sideways = strafeModifier && !strafeKey ? s.TurnRequest : s.StrafeRequest;
    const int32_t top = SpeciesTopSpeed(species);
    int32_t forward = MultiplyFixed(top, s.ForwardRequest);
    int32_t side = MultiplyFixed(top, sideways);
    int32_t turn = MultiplyFixed(kPlayerTopTurnRate, s.TurnRequest);
    int32_t jump = kPlayerJumpSpeed;
    int32_t look = s.LookRequest;
    if (world::BonusMode() == kBonusModeMirrored) {
        turn = -turn;
        side = -side;
    }
    if (species == world::kSpeciesZharkrin) {
        // Each zoom level halves turning and looking: at level 2 a turn of 2000 becomes 500. The
        // clamp keeps the shift count in range.
        const int32_t zoom = std::clamp(render::ZharkrinZoomLevel(), 0, 3);
        turn >>= zoom;
        look >>= zoom;
    }
    // Crouching slows every species but the Vrask. Walking, a marine's full 15000 becomes 7500.
    const bool walking = (s.Crouched && species != world::kSpeciesVrask) || (req & kRequestRun) == 0 ||
                         (s.MovementFlags & kMovementMayRun) == 0;
    if (walking) {
        forward /= 2;
        side /= 2;
        turn /= 2;
    } else if (species == world::kSpeciesZharkrin && forward < 0) {
        forward /= 2;
    }
    forward = MultiplyFixed(forward, s.SpeedFactor[kSpeedFactorMove]);
    side = MultiplyFixed(side, s.SpeedFactor[kSpeedFactorMove]);
    turn = MultiplyFixed(turn, s.SpeedFactor[kSpeedFactorTurn]);
    jump = MultiplyFixed(jump, s.SpeedFactor[kSpeedFactorJump]);
    look = MultiplyFixed(look, s.SpeedFactor[kSpeedFactorLook]);

    // A reversal starts from rest; otherwise the ramp would have to work off the old speed first
    // and the player would slide on the wrong way.
    if (OppositeSigns(forward, s.ForwardSpeed)) s.ForwardSpeed = 0;
    if (OppositeSigns(side, s.StrafeSpeed)) s.StrafeSpeed = 0;
    forward = RampSpeed(s.ForwardSpeed, forward, kForwardBrake, frameTime);
    side = RampSpeed(s.StrafeSpeed, side, kStrafeBrake, frameTime);

    const bool jetpack = (s.ExtraRequests & kExtraJetpackThrust) && (s.StatusFlags & kPlayerJetpackFitted);
    UpdateJetpack(block, s, jetpack);

    // The dynamics keeps an impulse until something spends it: landing spends a jump's, and so does a
    // ceiling met on the way up, else the player would stay pressed against it.
    if (!jetpack && ((dyn.DynFlags & world::kDynOnSurface) || TouchesCeiling(dyn))) dyn.LinImpulse = {};
    if (dyn.DynFlags & world::kDynOnSurface) {
        // Without a strafe key or the modifier the sideways part drops out at once, while
        // StrafeSpeed goes on braking in the record.
        Vector3 velocity{strafeKey || strafeModifier ? side : 0, 0, forward};
        // Has to follow the clearing of LinImpulse, which would wipe the jump's push, and precede
        // the rotation, because Jump adds its leap to the velocity in body axes.
        if (req & kRequestJump) Jump(dyn, s, jump, velocity);
        shell::RotateVector(velocity, dyn.OrientMat);
        dyn.LinVelocity = velocity;
    } else if (jetpack) {
        // Steering is weaker on the jetpack: 15000 forward gives 7500, while backward and sideways
        // get a quarter.
        Vector3 velocity{strafeKey ? side / 4 : 0, 0, forward > 0 ? forward / 2 : forward / 4};
        shell::RotateVector(velocity, dyn.OrientMat);
        dyn.LinVelocity = velocity;
    } else if (dyn.CollisionReports != nullptr) {
        // Off the ground but touching something, 18000 gives 2250. With no contact none of these
        // branches runs and LinVelocity stands, so a jump keeps its take-off speed.
        Vector3 velocity{0, 0, forward / 8};
        shell::RotateVector(velocity, dyn.OrientMat);
        dyn.LinVelocity = velocity;
    }

    dyn.AngularVelocity = {0, strafeModifier ? 0 : turn, 0};
    // The starting point of the next frame's ramp.
    s.ForwardSpeed = forward;
    s.StrafeSpeed = side;
    s.TurnSpeed = turn;
    if (dyn.AngularVelocity.y != 0) TurnAboutOwnVertical(dyn, dyn.AngularVelocity.y);

    // Comes before the gravity choice below, which reads the Crouched value and stand-up flag this
    // call may change.
    UpdatePlayerCrouch(block);
    if (species == world::kSpeciesVrask) {
        // Crouched, the Vrask clings to walls and ceilings with its surface-following gravity.
        if (s.Crouched == 1 && (dyn.DynFlags & world::kDynWantsStandUp) == 0) {
            dyn.DynFlags &= ~world::kDynWorldDownGravity;
        } else {
            dyn.DynFlags |= world::kDynWorldDownGravity;
        }
    }
    UpdateViewPitch(s, look);
    UpdateGrapplingHook();
}

// Sets Crouched but does not clear it: standing up is asked for through kDynWantsStandUp, and
// while that is pending a fresh key press takes it back.
void UpdatePlayerCrouch(world::StrategyBlock* block) {
    if (block == nullptr || block->DynPtr == nullptr) return;
    PlayerStatus& s = GetPlayerStatus();
    MovementState& st = State();
    uint32_t& flags = block->DynPtr->DynFlags;
    const bool allowed = (s.MovementFlags & kMovementMayCrouch) != 0;
    const bool key = (s.RequestFlags & kRequestCrouch) != 0;
    if (s.Crouched == 0) {
        if (allowed) {
            if (key && st.crouchKeyReleased) {
                s.Crouched = 1;
                st.crouchKeyReleased = false;
            } else if (!key) {
                st.crouchKeyReleased = true;
            }
        }
        // A standing player has nothing to ask for; a leftover request would otherwise carry over
        // into the next crouch.
        flags &= ~world::kDynWantsStandUp;
        return;
    }
    if (flags & world::kDynWantsStandUp) {
        if (!allowed) return;
        if (key && st.crouchKeyReleased) {
            flags &= ~world::kDynWantsStandUp;
            st.crouchKeyReleased = false;
        } else if (!key) {
            st.crouchKeyReleased = true;
        }
        return;
    }
    if (!allowed) flags |= world::kDynWantsStandUp;
    // In hold mode the release itself asks to stand. In toggle mode the first press crouches and
    // clears the latch, the release sets it, and the second press asks to stand.
    if (GetPlayerSettings().CrouchMode == 0) {
        if (!key) flags |= world::kDynWantsStandUp;
    } else if (key && st.crouchKeyReleased) {
        flags |= world::kDynWantsStandUp;
        st.crouchKeyReleased = false;
    } else if (!key) {
        st.crouchKeyReleased = true;
    }
}

void PlayerDeadBehaviour(world::StrategyBlock* block) {
    const int32_t fade = DeathFadeLevel();
    const int32_t realFrameTime = shell::RealFrameTime();
    if (!NetworkGame()) {
        if (fade > 0) {
            // From 1.0 the fade lasts four seconds, and keys are not looked at until it reaches 0.
            SetDeathFadeLevel(std::max(0, fade - realFrameTime / 4));
        } else if (IsAnyKeyPressed()) {
            world::SetGameFlagBits(world::kGameRestartLevel);
        }
        return;
    }
    if (fade > 0) {
        // Twice the single-player rate, so two seconds, during which no respawn is possible.
        SetDeathFadeLevel(std::max(0, fade - realFrameTime / 2));
        return;
    }
    SetDeathFadeLevel(0);
    WaitToRespawn(block);
}

void WaitToRespawn(world::StrategyBlock* block) {
    // PlayerMovement does not run for the dead, so the requests are read here.
    ReadPlayerGameInput(block);
    // While dead the next-weapon key moves the view to the next living player.
    if (GetPlayerStatus().RequestFlags & kRequestNextWeapon) net::CycleObservedPlayer();
    if (block == nullptr || (GetPlayerStatus().RequestFlags & kRequestOperate) == 0) return;
    RemoveAllDiscs();
    RespawnPlayer(block);
    if (world::DYNBLOCK* dyn = block->DynPtr) {
        dyn->Position = {};
        dyn->OrientEuler = {};
        dyn->LinVelocity = {};
        dyn->LinImpulse = {};
        shell::CreateEulerMatrix(dyn->OrientEuler, dyn->OrientMat);
        shell::TransposeMatrix(dyn->OrientMat);
        // The old reports belong to the place of death, and StandsOnFloor and TouchesCeiling would
        // still read them.
        dyn->CollisionReports = nullptr;
    }
    // Comes after the zeroing, which would wipe a position set earlier.
    net::ChooseRespawnPosition(block, 0);
}

void StartPlayerTaunt() {
    PlayerStatus& s = GetPlayerStatus();
    if (s.TauntTimer != 0) return;
    s.TauntTimer = -1;
    SetTauntVoiceStarted(false);
}

void ThrowFlare() {
    if (objects::FlareCount() >= objects::kMaxFlares) return;
    // A copy, so transposing it leaves the renderer's matrix alone; for a pure rotation the
    // transpose is the inverse.
    shell::Matrix3 orientation = render::MainViewMatrix();
    shell::TransposeMatrix(orientation);
    objects::LaunchGrenadeOfKind(objects::kFlareKind, render::MainViewPosition(), orientation, 1);
    sound::Sound_Play(kThrowFlareSound, "h");
}

void RegisterPlayerBehaviourKind() {
    const int32_t kind = static_cast<int32_t>(world::BehaviourKind::Player);
    // Starts from the hooks already registered, so those not set here survive.
    world::BehaviourKindHooks hooks = world::GetBehaviourKindHooks(kind);
    hooks.perFrame = PlayerBehaviour;
    hooks.save = SavePlayerBehaviour;
    hooks.load = LoadPlayerBehaviour;
    world::RegisterBehaviourKindHooks(kind, hooks);
}

void ResetPlayerMovement() {
    State() = MovementState{};
}

}  // namespace kov::player
