// The Kurvanth's states, frame by frame: a near handler that walks with physics and a far one that jumps
// between AI modules for each moving state, one handler for each power state.
#include <algorithm>

#include "npc/ai_support.h"
#include "npc/far_locations.h"
#include "npc/far_movement.h"
#include "npc/kurvanth_npc.h"
#include "npc/kurvanth_targets.h"
#include "npc/module_paths.h"
#include "npc/npc_navigation.h"
#include "npc/waypoints.h"
#include "shell/core/frametime.h"
#include "world/dynamics_block.h"
#include "world/hmodel_passes.h"
#include "world/hmodel_sections.h"
#include "world/module.h"

namespace kov::npc {
namespace {

using shell::Vector3;
using world::AIModule;
using world::StrategyBlock;

// Fixed-point 1.0, used below for both sequence lengths and timer limits.
constexpr int32_t kOne = shell::kFixedOne;
constexpr int32_t kTween = 0x4000;
constexpr int32_t kWalkSpeed = 1000;
constexpr int32_t kTurnRate = 128;
// 512 times the near rate, so a far Kurvanth comes round in far fewer steps.
constexpr int32_t kFarTurnRate = 65536;

// Dereferences without a test, so every function here must be given a Kurvanth block.
KurvanthData& K(StrategyBlock* b) {
    return *GetKurvanthData(b);
}

void StopKurvanth(StrategyBlock* b) {
    b->DynPtr->LinVelocity = {};
}

// The old sound is stopped first because the same handle is reused for the new one.
void StartMovingSound(StrategyBlock* b) {
    KurvanthData& k = K(b);
    sound::Sound_StopHandle(&k.Voice);
    sound::Sound_Play(66, "del", &b->DynPtr->Position, &k.Voice);
}

bool HasTarget(const KurvanthData& k) {
    return k.Target.Block != nullptr;
}
// Separate from HasTarget: a target can be held while out of sight, and the handlers treat that
// case as a chase.
bool InSight(const KurvanthData& k) {
    return (k.Flags & kKurvTargetInSight) != 0;
}

void IdleSequence(StrategyBlock* b) {
    SetKurvanthSequenceIfNew(b, 21, 13, kOne, kTween);
}

// Turning sequence toward the side of the target (or home facing) as seen from the pelvis.
void TurningSequence(StrategyBlock* b) {
    // A positive bearing picks 17, zero or a negative one 16. If the section is missing both
    // angles are 0, which gives 16.
    int32_t bearing = 0, elevation = 0;
    ComputeKurvanthAimAngles(b, "pelvis tobrin", bearing, elevation);
    SetKurvanthSequenceIfNew(b, 21, bearing > 0 ? 17 : 16, 2 * kOne, kTween);
}

// With the target in sight the joints aim at it; otherwise torso and arms go back to centre while
// the head pans with beam Z on.
void Look(StrategyBlock* b) {
    KurvanthData& k = K(b);
    if (InSight(k)) {
        AimKurvanthAtTarget(b);
        return;
    }
    CentreKurvanthTorso(k, 5);
    CentreKurvanthLeftArm(k, 5);
    CentreKurvanthRightArm(k, 5);
    SweepKurvanthHeadPan(k, 4);
    k.Flags |= kKurvBeamZOn;
}

// The waypoints persist from frame to frame, which is why entering approaching or returning resets
// them.
void MoveToward(StrategyBlock* b, const Vector3& point) {
    KurvanthData& k = K(b);
    Vector3 direction;
    NPCNavigateToPoint(b, direction, point, &k.Waypoints);
    NPCMoveTowards(b, direction, kWalkSpeed);
}

// Walk, look and the blocked check after a move toward the point.
void AfterMove(StrategyBlock* b, const Vector3& point) {
    AnimateKurvanthWalk(b);
    Look(b);
    KurvanthData& k = K(b);
    // This may change the state, so it comes last and callers do nothing after it.
    if (IsWarMachineBlocked(b, k.Monitor, k.MovementFlags, point)) EnterKurvanthAvoiding(b);
}

// Goes through the Enter functions, so timer, waypoints and sound start afresh. A previous state
// other than approaching or returning ends in guarding.
void ResumeAfterAvoiding(StrategyBlock* b) {
    switch (K(b).PreviousState) {
    case kKurvanthApproaching: EnterKurvanthApproaching(b); break;
    case kKurvanthReturning: EnterKurvanthReturning(b); break;
    default: EnterKurvanthGuarding(b); break;
    }
}

bool Leashed(StrategyBlock* b) {
    KurvanthData& k = K(b);
    return IsWithinLeash(b, k.HomeModule, k.Leash) != 0;
}

// May change the state; a caller that goes on afterwards must check it.
void PowerDownPastIdleLimit(StrategyBlock* b) {
    KurvanthData& k = K(b);
    if (k.Timer > k.IdleLimit) PowerDownKurvanth(b);
}

// ---- Near handlers ----

void NearGuarding(StrategyBlock* b) {
    // Guarding is the hub the other active states fall back to. With a target it picks the next
    // state; without one it goes home, faces the home direction and finally powers down.
    KurvanthData& k = K(b);
    if (HasTarget(k)) {
        k.Timer = 0;
        if (InSight(k)) {
            AimKurvanthAtTarget(b);
            EnterKurvanthTurning(b);
        } else if (Leashed(b)) {
            // The leash is asked only when the target is out of sight: a visible one beyond it is
            // still faced, just not chased.
            EnterKurvanthApproaching(b);
        } else {
            EnterKurvanthReturning(b);
        }
        return;
    }
    CentreKurvanthTorso(k, 5);
    CentreKurvanthLeftArm(k, 5);
    CentreKurvanthRightArm(k, 5);
    SweepKurvanthHeadPan(k, 4);
    SweepKurvanthHeadTilt(k, 6);
    k.Flags |= kKurvBeamZOn;
    if (NPCAIModule(b) != k.HomeModule) {
        EnterKurvanthReturning(b);
        return;
    }
    // Idle time counts only once the home direction is faced, so turning does not use up the
    // limit.
    if (NPCTurnTowards(b, k.HomeFacing, kTurnRate, nullptr)) {
        sound::Sound_StopHandle(&k.Voice);
        IdleSequence(b);
        k.Timer += shell::FrameTime();
        PowerDownPastIdleLimit(b);
        return;
    }
    TurningSequence(b);
    // Guarding is entered with the sound stopped, so the first turning frame starts it and later
    // ones leave it running.
    if (k.Voice == sound::kNoSound) sound::Sound_Play(66, "del", &b->DynPtr->Position, &k.Voice);
}

void NearTurning(StrategyBlock* b) {
    KurvanthData& k = K(b);
    if (!HasTarget(k)) {
        EnterKurvanthGuarding(b);
        return;
    }
    TurningSequence(b);
    const int32_t faces = NPCTurnTowards(b, FlatDirectionTo(b, k.TargetPoint), kTurnRate, nullptr);
    AimKurvanthAtTarget(b);
    int32_t bearing = 0, elevation = 0;
    ComputeKurvanthAimAngles(b, "neck", bearing, elevation);
    // With 4096 to a turn, 512 is 45 degrees: a target that high above the neck is handled by
    // sweeping, even if the body already faces it.
    if (elevation >= 512) {
        EnterKurvanthSweeping(b);
        return;
    }
    // Guarding then decides anew: turn again if the target is in sight, chase if it is not.
    if (faces) EnterKurvanthGuarding(b);
}

void NearSweeping(StrategyBlock* b) {
    KurvanthData& k = K(b);
    // Sweeping has no far handler, so a Kurvanth without a display block leaves the state here.
    if (!HasTarget(k) || b->DisplayPtr == nullptr) {
        EnterKurvanthGuarding(b);
        return;
    }
    SetKurvanthSequenceIfNew(b, 21, 17, 2 * kOne, kTween);
    const shell::Matrix3& o = b->DynPtr->OrientMat;
    NPCTurnTowards(b, {o.m11, o.m12, o.m13}, kTurnRate, nullptr);
    KurvanthSweepAim(b);
    int32_t bearing = 0, elevation = 0;
    ComputeKurvanthAimAngles(b, "pelvis tobrin", bearing, elevation);
    // Entry measures elevation from the neck, exit from the pelvis, both against 512.
    if (elevation < 512) EnterKurvanthTurning(b);
}

void NearApproaching(StrategyBlock* b) {
    KurvanthData& k = K(b);
    if (!HasTarget(k)) {
        SweepKurvanthHeadPan(k, 4);
        SweepKurvanthHeadTilt(k, 6);
        k.Flags |= kKurvBeamZOn;
        EnterKurvanthReturning(b);
        return;
    }
    StrategyBlock* target = k.Target.Block;
    Vector3 point;
    if (InSight(k)) {
        // In sight it closes in to 3000 units: at 3000 it stops, at 3001 it walks on.
        if (!Leashed(b) || shell::VectorDistance(b->DynPtr->Position, k.TargetPoint) < 3001) {
            EnterKurvanthGuarding(b);
            return;
        }
        int32_t hint = 0;
        GetNPCTargetPoint(b, target, point, hint, 0);
    } else {
        if (target->ContainingModule == nullptr) {
            EnterKurvanthReturning(b);
            return;
        }
        // Guarding finds the same leash exceeded on its next run and, if the target is still out
        // of sight, sends it home.
        if (!Leashed(b)) {
            EnterKurvanthGuarding(b);
            return;
        }
        AIModule* next = GetNextModuleToward(NPCAIModule(b), NPCAIModule(target), k.Leash, 0);
        if (next == nullptr) {
            EnterKurvanthReturning(b);
            return;
        }
        // When the next module is the one it stands in, it walks straight at the target point;
        // otherwise it heads for the entry point of the next module.
        if (next == NPCAIModule(b)) {
            point = k.TargetPoint;
        } else if (FindWarMachineEntryPoint(b, next, point)) {
            k.Wander.Point = point;
        } else {
            // No way through yet: stand and try again next frame.
            StopKurvanth(b);
            AnimateKurvanthWalk(b);
            Look(b);
            return;
        }
    }
    MoveToward(b, point);
    AfterMove(b, point);
}

void NearReturning(StrategyBlock* b) {
    KurvanthData& k = K(b);
    // Entering this state drops the target, so one held here was acquired on the way.
    if (HasTarget(k)) {
        EnterKurvanthGuarding(b);
        return;
    }
    Vector3 point;
    switch (WarMachineReturnStep(b, k, point)) {
    case ReturnStep::HomeReset: return;
    case ReturnStep::AtHome: EnterKurvanthGuarding(b); return;
    case ReturnStep::Wait:
        StopKurvanth(b);
        AnimateKurvanthWalk(b);
        Look(b);
        return;
    case ReturnStep::Move: break;
    }
    MoveToward(b, point);
    AfterMove(b, point);
}

// Follows the stored sidestep direction without the blocked check, so avoiding cannot restart
// itself.
void NearAvoiding(StrategyBlock* b) {
    KurvanthData& k = K(b);
    AnimateKurvanthWalk(b);
    Look(b);
    NPCMoveTowards(b, k.Monitor.SidestepDirection, kWalkSpeed);
    if (WarMachineAvoidingOver(b, k)) ResumeAfterAvoiding(b);
}

// ---- Far handlers ----

void FarGuarding(StrategyBlock* b) {
    KurvanthData& k = K(b);
    IdleSequence(b);
    if (HasTarget(k)) {
        // A far Kurvanth neither turns nor aims at a visible target; it just holds its place.
        if (InSight(k)) return;
        if (Leashed(b)) EnterKurvanthApproaching(b);
        else EnterKurvanthReturning(b);
        return;
    }
    if (NPCAIModule(b) != k.HomeModule) {
        EnterKurvanthReturning(b);
        return;
    }
    k.Timer += shell::FrameTime();
    PowerDownPastIdleLimit(b);
    // The call above may have powered it down; going on would replace the power-down sequence with
    // an idle or turning one.
    if (k.State != kKurvanthGuarding) return;
    if (NPCTurnTowards(b, k.HomeFacing, kFarTurnRate, nullptr)) {
        sound::Sound_StopHandle(&k.Voice);
        IdleSequence(b);
        k.Timer += shell::FrameTime();
        PowerDownPastIdleLimit(b);
    } else {
        TurningSequence(b);
    }
}

// Ends in guarding both when the target is lost and when it is faced. There is no elevation test,
// so sweeping is not entered from here.
void FarTurning(StrategyBlock* b) {
    KurvanthData& k = K(b);
    if (HasTarget(k)) {
        TurningSequence(b);
        if (!NPCTurnTowards(b, FlatDirectionTo(b, k.TargetPoint), kFarTurnRate, nullptr)) return;
    }
    EnterKurvanthGuarding(b);
}

void FarApproaching(StrategyBlock* b) {
    KurvanthData& k = K(b);
    if (!HasTarget(k)) {
        EnterKurvanthReturning(b);
        return;
    }
    // Nothing happens between jumps; resetting the timer after a jump starts the next wait.
    if (!FarMoveWaitOver(k.Timer)) return;
    StrategyBlock* target = k.Target.Block;
    if (InSight(k)) return EnterKurvanthGuarding(b);
    if (target->ContainingModule == nullptr) return EnterKurvanthReturning(b);
    if (!Leashed(b)) return EnterKurvanthGuarding(b);
    AIModule* next = GetNextModuleToward(NPCAIModule(b), NPCAIModule(target), k.Leash, 0);
    if (next == nullptr) return EnterKurvanthReturning(b);
    // It does not jump into the target's own module but stops short and guards.
    if (next == NPCAIModule(target)) return EnterKurvanthGuarding(b);
    MoveFarKurvanthToModule(b, next);
    k.Timer = 0;
    AnimateKurvanthWalk(b);
}

void FarReturning(StrategyBlock* b) {
    if (WarMachineFarReturning(b, K(b), EnterKurvanthGuarding, MoveFarKurvanthToModule)) AnimateKurvanthWalk(b);
}

// Lasts a single frame, as a Kurvanth that jumps between modules has no obstacle to walk round.
void FarAvoiding(StrategyBlock* b) {
    AnimateKurvanthWalk(b);
    ResumeAfterAvoiding(b);
}

// ---- Both ----

void Inactive(StrategyBlock* b) {
    // The sight test runs only on frames when the step returns nonzero.
    if (WarMachineInactiveStep(b, K(b), 750) && KurvanthSeesTargetInFront(b)) PowerUpKurvanth(b);
}

void PoweringUp(StrategyBlock* b) {
    KurvanthData& k = K(b);
    // The state ends with its sequence, so without a display block the model has to be run from
    // here.
    if (b->DisplayPtr == nullptr) world::PROVEHMODEL_FAR(&k.Model, b);
    k.Timer += shell::FrameTime();
    DropKurvanthTarget(k);
    // Waits until the timer passes 2.5, then plays only while the second channel is empty.
    if (k.Timer > 5 * kOne / 2 && k.Second == sound::kNoSound)
        sound::Sound_Play(63, "del", &b->DynPtr->Position, &k.Second);
    if (WarMachineSequenceEnded(k.Model)) EnterKurvanthGuarding(b);
}

void PoweringDown(StrategyBlock* b) {
    KurvanthData& k = K(b);
    SetKurvanthSequenceIfNew(b, 21, 9, kOne, kTween);
    // A looping sequence would not end and the state would never reach inactive, so the loop bits
    // are cleared on every frame.
    k.Model.ControllerFlags &= ~(world::kHModelLooped | world::kHModelLoopAfterTween);
    if (b->DisplayPtr == nullptr) world::PROVEHMODEL_FAR(&k.Model, b);
    DropKurvanthTarget(k);
    if (WarMachineSequenceEnded(k.Model)) EnterKurvanthInactive(b);
}

}  // namespace

void RunKurvanthState(StrategyBlock* b) {
    KurvanthData& k = K(b);
    // Near or far is read once, before the handler runs. The power states serve both cases, and
    // dying has no handler here.
    const bool near = !(k.Flags & kKurvFar);
    switch (k.State) {
    case kKurvanthGuarding: near ? NearGuarding(b) : FarGuarding(b); break;
    case kKurvanthTurning: near ? NearTurning(b) : FarTurning(b); break;
    case kKurvanthApproaching: near ? NearApproaching(b) : FarApproaching(b); break;
    case kKurvanthReturning: near ? NearReturning(b) : FarReturning(b); break;
    case kKurvanthAvoiding: near ? NearAvoiding(b) : FarAvoiding(b); break;
    case kKurvanthSweeping: NearSweeping(b); break;
    case kKurvanthInactive: Inactive(b); break;
    case kKurvanthPoweringUp: PoweringUp(b); break;
    case kKurvanthPoweringDown: PoweringDown(b); break;
    default: break;
    }
}

// Keeps the target but restarts the idle sequence and the idle count, even if it was guarding
// already.
void EnterKurvanthGuarding(StrategyBlock* b) {
    KurvanthData& k = K(b);
    k.State = kKurvanthGuarding;
    k.Timer = 0;
    SetKurvanthSequence(b, 21, 13, kOne, kTween);
    StopKurvanth(b);
    sound::Sound_StopHandle(&k.Voice);
}

// Sets no sequence, since the side to turn to is worked out by the handler.
void EnterKurvanthTurning(StrategyBlock* b) {
    KurvanthData& k = K(b);
    k.State = kKurvanthTurning;
    k.Timer = 0;
    StartMovingSound(b);
    StopKurvanth(b);
}

void EnterKurvanthApproaching(StrategyBlock* b) {
    KurvanthData& k = K(b);
    k.State = kKurvanthApproaching;
    k.Timer = 0;
    InitialiseWaypointManager(&k.Waypoints);
    StartMovingSound(b);
}

void EnterKurvanthReturning(StrategyBlock* b) {
    KurvanthData& k = K(b);
    k.State = kKurvanthReturning;
    k.Timer = 0;
    InitialiseWaypointManager(&k.Waypoints);
    // Without this the returning handler would see a target and go straight back to guarding.
    DropKurvanthTarget(k);
    StartMovingSound(b);
}

void EnterKurvanthInactive(StrategyBlock* b) {
    KurvanthData& k = K(b);
    k.State = kKurvanthInactive;
    k.Timer = 0;
    SetKurvanthSequence(b, 21, 12, kOne, kTween);
    sound::Sound_StopHandle(&k.Second);
    StopKurvanth(b);
}

void EnterKurvanthAvoiding(StrategyBlock* b) {
    // The state number is passed in because the helper is shared; ResumeAfterAvoiding later relies
    // on PreviousState.
    BeginWarMachineAvoiding(b, K(b), kKurvanthAvoiding);
    StartMovingSound(b);
}

void EnterKurvanthSweeping(StrategyBlock* b) {
    KurvanthData& k = K(b);
    k.State = kKurvanthSweeping;
    k.Timer = 0;
    StartMovingSound(b);
    StopKurvanth(b);
}

// Does nothing until the model has a root section. A positive tween blends into the sequence, zero
// or less switches at once.
void SetKurvanthSequence(StrategyBlock* b, int32_t type, int32_t subtype, int32_t length, int32_t tween) {
    KurvanthData& k = K(b);
    if (k.Model.RootSection == nullptr) return;
    if (tween > 0) world::TweenHModelToSequence(&k.Model, tween, type, subtype, length, 1);
    else world::SetHModelSequence(&k.Model, type, subtype, length);
    k.Model.ControllerFlags |= world::kHModelPlaying;
}

void SetKurvanthSequenceIfNew(StrategyBlock* b, int32_t type, int32_t subtype, int32_t length, int32_t tween) {
    const world::HModelController& m = K(b).Model;
    // During a tween the goal is compared, not the sequence being left. On the way from 13 to 18,
    // a repeated request for 18 would otherwise restart the blend every frame. A changed length
    // alone does not count as new.
    const bool tweening = (m.ControllerFlags & world::kHModelTweening) != 0;
    const int32_t t = tweening ? m.TweenTargetType : m.SequenceType;
    const int32_t s = tweening ? m.TweenTargetSubtype : m.SequenceSubtype;
    if (t != type || s != subtype) SetKurvanthSequence(b, type, subtype, length, tween);
}

void AnimateKurvanthWalk(StrategyBlock* b) {
    KurvanthData& k = K(b);
    const world::DYNBLOCK* d = b->DynPtr;
    // At least 1, because the time is a divisor below.
    const int32_t t = std::max(shell::FrameTime(), 1);
    const int32_t moved = shell::Magnitude({d->Position.x - d->PrevPosition.x, d->Position.y - d->PrevPosition.y,
                                            d->Position.z - d->PrevPosition.z});
    // Slower than 50 units per unit of time counts as standing.
    if (moved < shell::MultiplyFixed(t, 50)) {
        IdleSequence(b);
        return;
    }
    const int32_t speed = shell::DivideFixed(moved, t);
    // Fits the stride to the speed: 625 gives 1.0, 1000 gives 0.625 and 1250 gives 0.5. With a
    // tiny frame time the threshold rounds to 0, so speed can be 0 here and needs the guard.
    const int32_t factor = speed != 0 ? shell::DivideFixed(625, speed) : kOne;
    SetKurvanthSequenceIfNew(b, 21, 18, 2 * kOne, kTween);
    if (!(k.Model.ControllerFlags & world::kHModelTweening)) world::ScaleHModelSequenceTime(&k.Model, factor);
}

}  // namespace kov::npc
