// The Sentinel's states: the Kurvanth's structure on tracks, with its own speeds, turret aim and weapon
// choice. An owned Sentinel treats its owner as a target it follows at a distance and never fires on.
#include <algorithm>

#include "npc/ai_support.h"
#include "npc/far_locations.h"
#include "npc/far_movement.h"
#include "npc/kurvanth_npc.h"
#include "npc/kurvanth_targets.h"
#include "npc/module_paths.h"
#include "npc/npc_navigation.h"
#include "npc/sentinel_bot.h"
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

constexpr int32_t kOne = shell::kFixedOne;
// Speed, acceleration and turn rate are shared by ordinary movement and by the sidestep in the
// avoiding state.
constexpr int32_t kSpeed = 1100;
constexpr int32_t kAcceleration = 10000;
constexpr int32_t kTurnRate = 1024;
// How near the Sentinel comes to a target that is not its owner before it stops.
constexpr int32_t kStopShort = 3000;

SentinelData& S(StrategyBlock* b) {
    return *GetSentinelData(b);
}

bool HasTarget(const SentinelData& s) {
    return s.Target.Block != nullptr;
}
bool InSight(const SentinelData& s) {
    return (s.Flags & kSentinelTargetInSight) != 0;
}
// The owner's null check is needed: with neither an owner nor a target both pointers are null and
// would compare equal.
bool FollowingOwner(const SentinelData& s) {
    return s.Owner.Block != nullptr && s.Target.Block == s.Owner.Block;
}

void StopSentinel(StrategyBlock* b) {
    b->DynPtr->LinVelocity = {};
}

// An owner is never aimed at: the joints rest while the Sentinel follows.
void Aim(StrategyBlock* b) {
    SentinelData& s = S(b);
    if (FollowingOwner(s)) {
        RelaxSentinelJoints(s);
        return;
    }
    AimSentinel(b);
    ChooseSentinelWeapons(s);
}

// Reads the sight flag, not the target, so the turret rests while the Sentinel drives after
// something it cannot see.
void AimOrRelax(StrategyBlock* b) {
    if (InSight(S(b))) Aim(b);
    else RelaxSentinelJoints(S(b));
}

// The route is kept in the Sentinel's waypoint manager between frames, which is why the
// approaching and returning states reset it on entry.
void Move(StrategyBlock* b, const Vector3& point) {
    SentinelData& s = S(b);
    Vector3 direction;
    NPCNavigateToPoint(b, direction, point, &s.Waypoints);
    NPCAccelerateTowards(b, direction, kSpeed, kAcceleration, kTurnRate);
}

// An owned Sentinel follows wherever its owner goes: home moves with it.
bool Leashed(StrategyBlock* b) {
    SentinelData& s = S(b);
    if (s.Owner.Block != nullptr) return true;
    return IsWithinLeash(b, s.HomeModule, s.Leash) != 0;
}

int32_t StopDistance(const SentinelData& s) {
    return FollowingOwner(s) ? kSentinelFollowDistance : kStopShort;
}

// Can switch the state to avoiding, so the near handlers call it as their last step.
void BlockedCheck(StrategyBlock* b, const Vector3& point) {
    SentinelData& s = S(b);
    if (IsWarMachineBlocked(b, s.Monitor, s.MovementFlags, point)) EnterSentinelAvoiding(b);
}

// An owned Sentinel stays powered however long it idles. The timer is set after the power-down
// call so that this value stands whatever the call does to it.
void PowerDownPastIdleLimit(StrategyBlock* b) {
    SentinelData& s = S(b);
    if (s.Owner.Block != nullptr || s.Timer <= s.IdleLimit) return;
    PowerDownSentinel(b);
    s.Timer = 5 * kOne;
}

// ---- Near ----

void NearGuarding(StrategyBlock* b) {
    // Guarding is the hub that the other states come back to, and it picks the next one from
    // target, sight and leash. A target in sight leads to turning or, for an owner too far off, to
    // approaching. One out of sight leads to approaching within the leash and to returning beyond
    // it.
    SentinelData& s = S(b);
    if (HasTarget(s)) {
        // A target restarts the idle count, so only an unbroken spell without one can reach the
        // idle limit.
        s.Timer = 0;
        if (InSight(s)) {
            Aim(b);
            // The owner near enough: it waits where it stands.
            if (FollowingOwner(s) && s.TargetDistance <= StopDistance(s)) return;
            if (FollowingOwner(s)) EnterSentinelApproaching(b);
            else EnterSentinelTurning(b);
        } else if (Leashed(b)) {
            EnterSentinelApproaching(b);
        } else {
            EnterSentinelReturning(b);
        }
        return;
    }
    RelaxSentinelJoints(s);
    if (NPCAIModule(b) != s.HomeModule) {
        EnterSentinelReturning(b);
        return;
    }
    // The idle time starts counting only once the Sentinel faces its home direction again.
    if (!NPCTurnTowards(b, s.HomeFacing, kTurnRate, nullptr)) return;
    sound::Sound_StopHandle(&s.Voice);
    s.Timer += shell::FrameTime();
    PowerDownPastIdleLimit(b);
}

// Aims on each frame of the turn, then goes back to guarding once it faces the target. Guarding
// sends it here again while the target stays in sight, so the two states alternate during a fight.
void NearTurning(StrategyBlock* b) {
    SentinelData& s = S(b);
    if (HasTarget(s)) {
        const int32_t faces = NPCTurnTowards(b, FlatDirectionTo(b, s.TargetPoint), kTurnRate, nullptr);
        Aim(b);
        if (!faces) return;
    }
    EnterSentinelGuarding(b);
}

// Drives to the target directly when it is in sight, otherwise one AI module at a time along the
// path. Losing the target or the path sends it home, while reaching the stop distance or the end
// of the leash puts it back to guarding.
void NearApproaching(StrategyBlock* b) {
    SentinelData& s = S(b);
    if (!HasTarget(s)) {
        EnterSentinelReturning(b);
        return;
    }
    StrategyBlock* target = s.Target.Block;
    Vector3 point;
    if (InSight(s)) {
        // A target that is not the owner at distance 2900 is within the 3000 limit and ends the
        // approach. An owner is measured against the follow distance instead.
        if (!Leashed(b) || s.TargetDistance <= StopDistance(s)) {
            EnterSentinelGuarding(b);
            return;
        }
        int32_t hint = 0;
        GetNPCTargetPoint(b, target, point, hint, 0);
    } else {
        if (target->ContainingModule == nullptr) return EnterSentinelReturning(b);
        if (!Leashed(b)) return EnterSentinelGuarding(b);
        // The owner gets a fixed 100 here because the leash does not bind a follower. Other
        // targets are searched for with the Sentinel's own leash value.
        AIModule* next = GetNextModuleToward(NPCAIModule(b), NPCAIModule(target), FollowingOwner(s) ? 100 : s.Leash, 0);
        if (next == nullptr) return EnterSentinelReturning(b);
        // No module is left to cross, so it heads for the target's stored point instead of an
        // entry point.
        if (next == NPCAIModule(b)) {
            point = s.TargetPoint;
        } else if (FindWarMachineEntryPoint(b, next, point)) {
            s.Wander.Point = point;
        } else {
            // No way through yet: it waits and tries again next frame.
            StopSentinel(b);
            RelaxSentinelJoints(s);
            return;
        }
    }
    Move(b, point);
    AimOrRelax(b);
    BlockedCheck(b, point);
}

// Entering this state dropped the target, so a target found here was picked up on the way and
// guarding takes over to deal with it.
void NearReturning(StrategyBlock* b) {
    SentinelData& s = S(b);
    if (HasTarget(s)) return EnterSentinelGuarding(b);
    Vector3 point;
    switch (WarMachineReturnStep(b, s, point)) {
    // The shared step has already dealt with this case, so no movement or state change follows in
    // this frame.
    case ReturnStep::HomeReset: return;
    case ReturnStep::AtHome: return EnterSentinelGuarding(b);
    case ReturnStep::Wait:
        StopSentinel(b);
        RelaxSentinelJoints(s);
        return;
    case ReturnStep::Move: break;
    }
    Move(b, point);
    RelaxSentinelJoints(s);
    BlockedCheck(b, point);
}

// Steers straight along the sidestep direction without waypoints. It leaves through
// SetSentinelState so that the entry work of the previous state runs again, such as resetting the
// route.
void NearAvoiding(StrategyBlock* b) {
    SentinelData& s = S(b);
    AimOrRelax(b);
    NPCAccelerateTowards(b, s.Monitor.SidestepDirection, kSpeed, kAcceleration, kTurnRate);
    if (WarMachineAvoidingOver(b, s)) SetSentinelState(b, s.PreviousState);
}

// ---- Far ----

void FarGuarding(StrategyBlock* b) {
    // Holds still while an ordinary target is in sight. An owner in sight but beyond the follow
    // distance still makes it move, and so does a target it cannot see.
    SentinelData& s = S(b);
    if (HasTarget(s)) {
        if (InSight(s) && !(FollowingOwner(s) && s.TargetDistance > StopDistance(s))) return;
        if (Leashed(b)) EnterSentinelApproaching(b);
        else EnterSentinelReturning(b);
        return;
    }
    if (NPCAIModule(b) != s.HomeModule) return EnterSentinelReturning(b);
    s.Timer += shell::FrameTime();
    PowerDownPastIdleLimit(b);
    // The idle check may just have started a power-down, and the turn towards home belongs to
    // guarding alone.
    if (s.State != kSentinelGuarding) return;
    if (NPCTurnTowards(b, s.HomeFacing, kTurnRate, nullptr)) {
        sound::Sound_StopHandle(&s.Voice);
        s.Timer += shell::FrameTime();
        PowerDownPastIdleLimit(b);
    }
}

// Same turn as the near one but without aiming. With no target it falls straight through to
// guarding.
void FarTurning(StrategyBlock* b) {
    SentinelData& s = S(b);
    if (HasTarget(s) && !NPCTurnTowards(b, FlatDirectionTo(b, s.TargetPoint), kTurnRate, nullptr)) return;
    EnterSentinelGuarding(b);
}

// A far Sentinel does not drive: when its wait is over it jumps one AI module along the path and
// then waits again.
void FarApproaching(StrategyBlock* b) {
    SentinelData& s = S(b);
    if (!HasTarget(s)) return EnterSentinelReturning(b);
    if (!FarMoveWaitOver(s.Timer)) return;
    StrategyBlock* target = s.Target.Block;
    if (InSight(s) && !FollowingOwner(s)) return EnterSentinelGuarding(b);
    if (target->ContainingModule == nullptr) return EnterSentinelReturning(b);
    if (!Leashed(b)) return EnterSentinelGuarding(b);
    AIModule* next = GetNextModuleToward(NPCAIModule(b), NPCAIModule(target), FollowingOwner(s) ? 100 : s.Leash, 0);
    if (next == nullptr) return EnterSentinelReturning(b);
    // Stops one module short of an ordinary target. On a path A, B, C with the target in C it
    // jumps from A to B, then finds C next and guards. A follower goes on into C.
    if (next == NPCAIModule(target) && !FollowingOwner(s)) return EnterSentinelGuarding(b);
    if (next != NPCAIModule(b)) MoveFarSentinelToModule(b, next);
    else EnterSentinelGuarding(b);
    // Starts the wait for the next jump from zero.
    s.Timer = 0;
}

// The guarding entry and the far move are passed in, so the shared war machine code can act
// through the Sentinel's own functions.
void FarReturning(StrategyBlock* b) {
    WarMachineFarReturning(b, S(b), EnterSentinelGuarding, MoveFarSentinelToModule);
}

// ---- Power ----

void Inactive(StrategyBlock* b) {
    // The shared step is tested first, and the look ahead runs only when that step allows it. An
    // owned Sentinel wakes without seeing a target.
    SentinelData& s = S(b);
    if (WarMachineInactiveStep(b, s, 4000) && (SentinelSeesTargetInFront(b) || s.Owner.Block != nullptr))
        PowerUpSentinel(b);
}

void PoweringUp(StrategyBlock* b) {
    SentinelData& s = S(b);
    // Without a display block the model is run from here. The end-of-sequence test below depends
    // on its sequence moving on.
    if (b->DisplayPtr == nullptr) world::PROVEHMODEL_FAR(&s.Model, b);
    // Repeated on each frame of the sequence, so a target acquired meanwhile is not carried into
    // guarding.
    DropSentinelTarget(s);
    s.Timer += shell::FrameTime();
    if (!WarMachineSequenceEnded(s.Model)) return;
    // Guarding is entered only after the sequence has ended. The joints are made active and zeroed
    // here so that aiming starts from a known pose, and the lamp comes on last.
    EnterSentinelGuarding(b);
    SetSentinelSequence(&s.Model, 18, kOne);
    SetSentinelDeltasActive(s, 1);
    ZeroSentinelJoints(s);
    s.Flags |= kSentinelLampOn;
}

// Mirrors powering up: the target is kept clear and the inactive state waits for the folding
// sequence to end.
void PoweringDown(StrategyBlock* b) {
    SentinelData& s = S(b);
    if (b->DisplayPtr == nullptr) world::PROVEHMODEL_FAR(&s.Model, b);
    DropSentinelTarget(s);
    if (WarMachineSequenceEnded(s.Model)) EnterSentinelInactive(b);
}

}  // namespace

// The display block decides between the near and far handlers. The power states serve both, since
// they run the model themselves when there is no display block.
void RunSentinelState(StrategyBlock* b) {
    SentinelData& s = S(b);
    const bool near = b->DisplayPtr != nullptr;
    switch (s.State) {
    case kSentinelGuarding: near ? NearGuarding(b) : FarGuarding(b); break;
    case kSentinelTurning: near ? NearTurning(b) : FarTurning(b); break;
    case kSentinelApproaching: near ? NearApproaching(b) : FarApproaching(b); break;
    case kSentinelReturning: near ? NearReturning(b) : FarReturning(b); break;
    // Sidestepping exists only near, so a Sentinel that goes far while avoiding resumes its
    // previous state at once.
    case kSentinelAvoiding: near ? NearAvoiding(b) : SetSentinelState(b, s.PreviousState); break;
    case kSentinelInactive: Inactive(b); break;
    case kSentinelPoweringUp: PoweringUp(b); break;
    case kSentinelPoweringDown: PoweringDown(b); break;
    default: break;
    }
}

// Changes state through the entry functions so that timers, routes and sounds are reset with it. A
// state without an entry function here, dying included, falls back to guarding.
void SetSentinelState(StrategyBlock* b, int32_t state) {
    switch (state) {
    case kSentinelGuarding: EnterSentinelGuarding(b); break;
    case kSentinelTurning: EnterSentinelTurning(b); break;
    case kSentinelApproaching: EnterSentinelApproaching(b); break;
    case kSentinelReturning: EnterSentinelReturning(b); break;
    case kSentinelInactive: EnterSentinelInactive(b); break;
    case kSentinelPoweringUp: PowerUpSentinel(b); break;
    case kSentinelPoweringDown: PowerDownSentinel(b); break;
    case kSentinelAvoiding: EnterSentinelAvoiding(b); break;
    default: EnterSentinelGuarding(b); break;
    }
}

void EnterSentinelGuarding(StrategyBlock* b) {
    SentinelData& s = S(b);
    s.State = kSentinelGuarding;
    // Guarding counts idle time in this timer, so time left over from another state would bring
    // the power-down early.
    s.Timer = 0;
    StopSentinel(b);
    sound::Sound_StopHandle(&s.Voice);
}

void EnterSentinelTurning(StrategyBlock* b) {
    SentinelData& s = S(b);
    s.State = kSentinelTurning;
    s.Timer = 0;
    sound::Sound_StopHandle(&s.Voice);
    StopSentinel(b);
}

void EnterSentinelApproaching(StrategyBlock* b) {
    SentinelData& s = S(b);
    s.State = kSentinelApproaching;
    s.Timer = 0;
    // Drops the route of an earlier trip, which may have led to another place.
    InitialiseWaypointManager(&s.Waypoints);
    sound::Sound_StopHandle(&s.Voice);
}

void EnterSentinelReturning(StrategyBlock* b) {
    SentinelData& s = S(b);
    s.State = kSentinelReturning;
    s.Timer = 0;
    InitialiseWaypointManager(&s.Waypoints);
    // The way home starts without a target, because the near and far approach come here when
    // theirs cannot be followed.
    DropSentinelTarget(s);
    sound::Sound_StopHandle(&s.Voice);
}

void EnterSentinelInactive(StrategyBlock* b) {
    SentinelData& s = S(b);
    s.State = kSentinelInactive;
    s.Timer = 0;
    SetSentinelSequence(&s.Model, 20, kOne);
    SetSentinelPosture(b, 1);
    // This stops the second sound handle, where the other entry functions here stop the voice.
    sound::Sound_StopHandle(&s.Second);
    StopSentinel(b);
}

void EnterSentinelAvoiding(StrategyBlock* b) {
    SentinelData& s = S(b);
    BeginWarMachineAvoiding(b, s, kSentinelAvoiding);
    sound::Sound_StopHandle(&s.Voice);
}

// Looping is turned off so that the sequence can end, which the two power states wait for. The
// flags are changed after the sequence is set so that they apply to the new one. A model without a
// root section is left alone.
void SetSentinelSequence(world::HModelController* model, int32_t subtype, int32_t length) {
    if (model == nullptr || model->RootSection == nullptr) return;
    world::SetHModelSequence(model, 21, subtype, length);
    model->ControllerFlags &= ~world::kHModelLooped;
    model->ControllerFlags |= world::kHModelPlaying;
}

void MoveFarSentinelToModule(StrategyBlock* b, AIModule* next) {
    MoveFarKurvanthToModule(b, next);
}

}  // namespace kov::npc
