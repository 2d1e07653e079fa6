/*
 * Moves the Zharkrin through its states, with separate near and far handlers where the two differ.
 * ZharkrinStateHandler picks a function, which does one frame's work and returns a request;
 * ZharkrinApplyTransition turns that request into a new state, timer and cleared navigation
 * records. Handlers do not write State themselves, and PreviousState lets avoidance go back to
 * what it interrupted. Near handlers on a route steer at Wander.Point, while far travel waits for
 * StateTimer and then changes module through ZharkrinFarMove. The patrol states share PathStep and
 * GoalModule: following sets the goal, returning walks to it.
 */
#include "npc/zharkrin_states.h"
#include "npc/ai_support.h"
#include "npc/marine_squad.h"

#include "npc/far_locations.h"
#include "npc/far_movement.h"
#include "npc/marine_states.h"
#include "npc/module_paths.h"
#include "npc/npc_navigation.h"
#include "npc/waypoints.h"
#include "npc/zharkrin_weapons.h"
#include "player/player_status.h"
#include "shell/core/frametime.h"
#include "sound/sound_system.h"
#include "sound/voices.h"
#include "world/behaviour_dispatch.h"
#include "world/dynamics_block.h"
#include "world/hmodel_passes.h"
#include "world/module.h"
#include "world/save_game.h"

namespace kov::npc {
namespace {

using shell::Vector3;
using world::AIModule;
using world::StrategyBlock;

constexpr int32_t kDyingSound = 18;
constexpr int32_t kWanderReachedDistance = 2000;
constexpr int32_t kAvoidPlayerDistance = 1500;
constexpr uint32_t kLowCeiling = 0x80000000u;

// Dereferences without a test, so handlers must be given a block that has Zharkrin data.
// ZharkrinApplyTransition tests for null itself instead of calling this.
ZharkrinData& Z(StrategyBlock* b) {
    return *GetZharkrinData(b);
}

// Drops the movement history, wander point and waypoints together, so that a new state does not go
// on steering along the old one's route.
void Reset(ZharkrinData& z) {
    InitialiseMovementMonitor(&z.Monitor);
    InitialiseWanderData(&z.Wander);
    InitialiseWaypointManager(&z.Waypoints);
}

bool LowCeiling(const StrategyBlock* b) {
    return b->ContainingModule != nullptr && (b->ContainingModule->Flags & kLowCeiling) != 0;
}

// The -1 for an NPC in no AI module is the same value the wander record uses for having no point.
int32_t AIIndex(const StrategyBlock* b) {
    const AIModule* m = ZharkrinAIModule(b);
    return m != nullptr ? world::GetAIModuleIndex(m) : -1;
}

// Movement monitor reset and its side-step toward the freer side.
void SidestepMonitor(StrategyBlock* b, ZharkrinData& z) {
    // The reset has to come first, because the side-step direction is written into the monitor it
    // clears. The wander record is left alone, unlike in Reset.
    InitialiseMovementMonitor(&z.Monitor);
    ChooseSidestepDirection(b, z.Monitor.SidestepDirection, z.ObstacleFlags);
    InitialiseWaypointManager(&z.Waypoints);
}

// PreviousState must be taken before State is overwritten. Entering the state the NPC is already
// in therefore makes both the same.
void Enter(ZharkrinData& z, int32_t state, int32_t timer) {
    z.PreviousState = z.State;
    z.State = state;
    z.ShotCount = 0;
    z.Flags &= ~kZharSightsHit;
    z.StateTimer = timer;
}

// ---- Wandering ----

ZharkrinTransition NearWander(StrategyBlock* b) {
    ZharkrinData& z = Z(b);
    ZharkrinAnimateMovement(b);
    if (IsZharkrinTargetModuleVisible(b)) return kZharToEngage;
    // The index says what Wander.Point is: -2 a random point in the present module, -1 no point,
    // otherwise the module the NPC was in when the point was chosen. Once the NPC's own index
    // differs from that, it has crossed over and needs a new point.
    const int32_t w = z.Wander.ModuleIndex;
    if (w == -2) {
        // On arrival the index goes to -1, so a new target is chosen on the next frame; this frame
        // still heads for the old point.
        if (ZharkrinDistance(z.Wander.Point, b->DynPtr->Position) < kWanderReachedDistance) z.Wander.ModuleIndex = -1;
    } else {
        if (w == -1 || w != AIIndex(b)) {
            if (w == -1) InitialiseMovementMonitor(&z.Monitor);
            ChooseWanderTarget(b, &z.Wander, &z.Monitor, 0);
        }
        // If no neighbouring target was found, a random point in the present module keeps the NPC
        // moving.
        if (z.Wander.ModuleIndex == -1 && ChooseRandomPointInModule(b, z.Wander.Point)) z.Wander.ModuleIndex = -2;
    }
    return ZharkrinHeadFor(b, z.Wander.Point);
}

ZharkrinTransition FarWander(StrategyBlock* b) {
    ZharkrinData& z = Z(b);
    // Far off, the NPC acts when the timer runs out rather than each frame. The timer restarts
    // even if no module ahead was found.
    z.StateTimer -= shell::FrameTime();
    if (z.StateTimer > 0) return kZharStay;
    if (IsZharkrinTargetModuleVisible(b)) return kZharToEngage;
    if (AIModule* m = ChooseModuleAhead(b, nullptr, 0)) ZharkrinFarMove(b, m);
    z.StateTimer = ZharkrinRandomTimer();
    return kZharStay;
}

// ---- Hunting ----

ZharkrinTransition NearHunt(StrategyBlock* b) {
    ZharkrinData& z = Z(b);
    ZharkrinAnimateMovement(b);
    if (ZharkrinCanSeeTarget(b)) return kZharToEngage;
    AIModule* m = ChooseModuleByTargetScent(b, 0);
    if (m == nullptr) return kZharToHeal;
    // The scent leads to the NPC's own module, so there is nowhere further to follow it: engage if
    // there is a target, otherwise wander.
    if (m == ZharkrinAIModule(b)) return z.Target != nullptr ? kZharToEngage : kZharToWander;
    Vector3 point;
    // Without an entry point the NPC keeps its state and tries again on the next frame.
    if (!ZharkrinEntryPoint(b, m, point)) return kZharStay;
    z.Wander.Point = point;
    return ZharkrinHeadFor(b, point);
}

ZharkrinTransition FarHunt(StrategyBlock* b) {
    ZharkrinData& z = Z(b);
    z.StateTimer -= shell::FrameTime();
    if (z.StateTimer > 0) return kZharStay;
    // Far hunting goes on only against the player; another target, or a target module that is not
    // visible, sends the NPC wandering.
    if (!IsZharkrinTargetModuleVisible(b) || z.Target != player::PlayerStrategyBlock()) return kZharToWander;
    if (AIModule* m = ChooseModuleByTargetScent(b, 0)) ZharkrinFarMove(b, m);
    z.StateTimer = ZharkrinRandomTimer();
    return kZharStay;
}

// ---- Avoiding ----

ZharkrinTransition NearAvoid(StrategyBlock* b) {
    ZharkrinData& z = Z(b);
    // A player closer than 1500 ends the avoidance at once, whatever state it interrupted.
    if (StrategyBlock* p = player::PlayerStrategyBlock(); p != nullptr && p->DynPtr != nullptr)
        if (ZharkrinDistance(p->DynPtr->Position, b->DynPtr->Position) < kAvoidPlayerDistance) return kZharToAttack;
    NPCMoveTowards(b, z.Avoidance.Direction, z.RunSpeed);
    const int32_t going = FollowAvoidanceState(b, &z.Avoidance);
    ZharkrinAnimateMovement(b);
    if (going == kAvoidanceGoingOn) return kZharStay;
    // Avoidance is over, so the interrupted state is asked for again. An interrupted attack comes
    // back as engaging, not as an attack already under way.
    switch (z.PreviousState) {
    case kZharWandering: return kZharToWander;
    case kZharHunting: return kZharToHunt;
    case kZharRetreating: return kZharToRetreat;
    case kZharEngaging: case kZharAttacking: return kZharToEngage;
    case kZharFollowingPath: return kZharToFollowPath;
    case kZharReturningToPath: return kZharToReturnToPath;
    // For the remaining states energy decides: above the personality's threshold the NPC engages,
    // at or below it the NPC retreats.
    default:
        InitialiseMovementMonitor(&z.Monitor);
        return z.Energy > ZharkrinPersonalityTable[z.Personality].EnergyThreshold ? kZharToEngage : kZharToRetreat;
    }
}

ZharkrinTransition FarAvoid(StrategyBlock* b) {
    ZharkrinData& z = Z(b);
    // Far off there is no side-step to walk: the avoidance record is reset and a way out is
    // requested in the same frame. Previous states not listed here, attacking among them, end in
    // wandering.
    InitialiseObstacleAvoidance(b, &z.Avoidance);
    switch (z.PreviousState) {
    case kZharHunting: return kZharToHunt;
    case kZharRecovering: return kZharToHeal;
    case kZharEngaging: return kZharToEngage;
    default: return kZharToWander;
    }
}

// ---- Retreating ----

// ThreatModule from the target, GoalModule chosen again when it changed; false without a goal.
bool RetreatGoal(StrategyBlock* b, ZharkrinData& z) {
    AIModule* threat = z.Target != nullptr ? ZharkrinAIModule(z.Target) : nullptr;
    // The goal is kept while the target stays in one module, so the costlier search is not
    // repeated each frame. When the target changes module, threat differs from ThreatModule and a
    // new goal is sought.
    if (z.GoalModule == nullptr || threat != z.ThreatModule) {
        z.ThreatModule = threat;
        z.GoalModule = FindNextModuleForNPC(b, z.ThreatModule, 5);
    }
    return z.GoalModule != nullptr;
}

ZharkrinTransition NearRetreat(StrategyBlock* b) {
    ZharkrinData& z = Z(b);
    ZharkrinAnimateMovement(b);
    if (!IsZharkrinTargetModuleVisible(b)) return kZharToHeal;
    if (!RetreatGoal(b, z)) return kZharToHeal;
    AIModule* here = ZharkrinAIModule(b);
    // Takes one step of the route toward the goal, worked out afresh each frame. No next module,
    // or one equal to the present module, ends the retreat in healing.
    AIModule* next = here != nullptr ? GetNextModuleToward(here, z.GoalModule, 6, 0) : nullptr;
    if (next == nullptr || next == here) return kZharToHeal;
    Vector3 point;
    if (!ZharkrinEntryPoint(b, next, point)) return kZharStay;
    z.Wander.Point = point;
    return ZharkrinHeadFor(b, point);
}

ZharkrinTransition FarRetreat(StrategyBlock* b) {
    ZharkrinData& z = Z(b);
    z.StateTimer -= shell::FrameTime();
    // Tested before the timer, so a far retreat can end on any frame; RecheckFlag adds a
    // line-of-sight test to the module test.
    if (!IsZharkrinTargetModuleVisible(b) || (z.RecheckFlag && !ZharkrinCanSeeTarget(b))) return kZharToHeal;
    if (z.StateTimer > 0) return kZharStay;
    if (!RetreatGoal(b, z)) return kZharToHeal;
    AIModule* here = ZharkrinAIModule(b);
    z.StateTimer = ZharkrinRandomTimer();
    if (AIModule* next = here != nullptr ? GetNextModuleToward(here, z.GoalModule, 6, 0) : nullptr) {
        ZharkrinFarMove(b, next);
        return kZharStay;
    }
    return kZharToHeal;
}

// ---- Paths ----

// The route's point: the entry point of the next module m, kept in the wander record under the NPC's
// module; none (-1) without one.
void AimAtEntryOf(StrategyBlock* b, ZharkrinData& z, int32_t here, AIModule* m) {
    // Storing the NPC's present module is what makes the route advance. With 12 stored, the point
    // holds while the NPC is in module 12; on entering 13 the index no longer matches and the path
    // handlers choose the next point.
    Vector3 point;
    if (m != nullptr && ZharkrinEntryPoint(b, m, point)) {
        z.Wander.ModuleIndex = here;
        z.Wander.Point = point;
    } else {
        z.Wander.ModuleIndex = -1;
    }
}

// Heads for the route's point, or a wander point when the route has none; request 3 when neither can be
// had.
ZharkrinTransition HeadAlongRoute(StrategyBlock* b, ZharkrinData& z) {
    if (z.Wander.ModuleIndex == -1) {
        InitialiseMovementMonitor(&z.Monitor);
        ChooseWanderTarget(b, &z.Wander, &z.Monitor, 0);
        if (z.Wander.ModuleIndex == -1) return kZharToWander;
    }
    return ZharkrinHeadFor(b, z.Wander.Point);
}

ZharkrinTransition NearFollowPath(StrategyBlock* b) {
    ZharkrinData& z = Z(b);
    ZharkrinAnimateMovement(b);
    if (IsZharkrinTargetModuleVisible(b)) return kZharToEngage;
    z.StateTimer -= shell::FrameTime();
    if (z.Wander.ModuleIndex == -1) InitialiseMovementMonitor(&z.Monitor);
    const int32_t here = AIIndex(b);
    // A new point is due when there is none or the NPC has entered another module; otherwise it
    // keeps heading for the stored one.
    if (z.Wander.ModuleIndex == -1 || z.Wander.ModuleIndex != here) {
        if (z.PathStep < 0 || z.PathNumber < 0) return kZharToWander;
        AIModule* p = GetPathModule(z.PathStep, z.PathNumber);
        if (p == nullptr) return kZharToWander;
        // PathStep names the module the NPC should have reached. Being elsewhere means it strayed,
        // so that module becomes the goal for returning to the path.
        if (p != ZharkrinAIModule(b)) {
            z.GoalModule = p;
            return kZharToReturnToPath;
        }
        // The step advances before aiming, so it names the module ahead. If step 2 is the present
        // module and step 3 follows, PathStep becomes 3 and the point is the entry to step 3's
        // module.
        z.PathStep = NextPathIndex(z.PathStep, z.PathNumber);
        AimAtEntryOf(b, z, here, GetPathModule(z.PathStep, z.PathNumber));
    }
    return HeadAlongRoute(b, z);
}

ZharkrinTransition FarFollowPath(StrategyBlock* b) {
    ZharkrinData& z = Z(b);
    z.StateTimer -= shell::FrameTime();
    if (z.StateTimer > 0) return kZharStay;
    if (IsZharkrinTargetModuleVisible(b)) return kZharToEngage;
    if (z.PathStep < 0 || z.PathNumber < 0) return kZharToWander;
    AIModule* p = GetPathModule(z.PathStep, z.PathNumber);
    if (p == nullptr) return kZharToWander;
    if (p == ZharkrinAIModule(b)) {
        z.PathStep = NextPathIndex(z.PathStep, z.PathNumber);
        if (AIModule* next = GetPathModule(z.PathStep, z.PathNumber)) ZharkrinFarMove(b, next);
        z.StateTimer = ZharkrinRandomTimer();
        return kZharStay;
    }
    z.GoalModule = p;
    return kZharToReturnToPath;
}

ZharkrinTransition NearReturnToPath(StrategyBlock* b) {
    ZharkrinData& z = Z(b);
    ZharkrinAnimateMovement(b);
    if (IsZharkrinTargetModuleVisible(b)) return kZharToEngage;
    z.StateTimer -= shell::FrameTime();
    AIModule* own = ZharkrinAIModule(b);
    if (z.GoalModule == own) return kZharToFollowPath;
    if (z.Wander.ModuleIndex == -1) InitialiseMovementMonitor(&z.Monitor);
    const int32_t here = AIIndex(b);
    if (z.Wander.ModuleIndex == -1 || z.Wander.ModuleIndex != here) {
        // When the NPC is in no AI module or no route exists, this stores -1 and HeadAlongRoute
        // falls back to a wander point.
        AimAtEntryOf(b, z, here, own != nullptr ? GetNextModuleToward(own, z.GoalModule, 7, 0) : nullptr);
    }
    return HeadAlongRoute(b, z);
}

ZharkrinTransition FarReturnToPath(StrategyBlock* b) {
    ZharkrinData& z = Z(b);
    z.StateTimer -= shell::FrameTime();
    if (z.StateTimer > 0) return kZharStay;
    if (IsZharkrinTargetModuleVisible(b)) return kZharToEngage;
    AIModule* own = ZharkrinAIModule(b);
    if (z.GoalModule == own) return kZharToFollowPath;
    AIModule* n = own != nullptr ? GetNextModuleToward(own, z.GoalModule, 7, 0) : nullptr;
    // Without a route to the goal the NPC takes a module ahead instead, so that the next attempt
    // can start from somewhere else.
    if (n == nullptr) n = ChooseModuleAhead(b, nullptr, 0);
    if (n != nullptr) ZharkrinFarMove(b, n);
    z.StateTimer = ZharkrinRandomTimer();
    return kZharStay;
}

// ---- Short states ----

ZharkrinTransition Dying(StrategyBlock* b) {
    ZharkrinData& z = Z(b);
    // The death rattle sounds once, on the first frame of dying.
    StopZharkrinCloak(&z);
    if (!z.DyingSoundPlayed) {
        sound::Sound_Play(kDyingSound, "d", &b->DynPtr->Position);
        z.DyingSoundPlayed = 1;
    }
    // Cleared on each frame of dying. This handler requests no other state, however far the timer
    // has run down.
    b->DynPtr->LinImpulse = {};
    z.StateTimer -= shell::FrameTime();
    return kZharStay;
}

ZharkrinTransition Taunt(StrategyBlock* b) {
    ZharkrinData& z = Z(b);
    ZeroZharkrinVelocity(b);
    // Without a display block the model is proved here, so that the completion test below has an
    // up-to-date animation to look at.
    if (b->DisplayPtr == nullptr) world::PROVEHMODEL_FAR(&z.Model, b);
    return world::HModelAnimationComplete(&z.Model) ? kZharToEngage : kZharStay;
}

ZharkrinTransition SelfDestruct(StrategyBlock* b) {
    ZharkrinData& z = Z(b);
    ZeroZharkrinVelocity(b);
    if (b->DisplayPtr == nullptr) world::PROVEHMODEL_FAR(&z.Model, b);
    if (z.Model.SequenceSubtype == 17 && world::HModelAnimationComplete(&z.Model))
        world::TweenHModelToSequence(&z.Model, 0x4000, 14, 18, -1, 1);
    // SubState runs 0, 1, 2: wait for the animation's keyframe flag, count down three kZharOne,
    // then finished. No branch handles 2, so the detonation flag is raised once.
    if (z.SubState == 0) {
        if (z.Model.KeyframeFlags & 1) {
            z.StateTimer = 3 * kZharOne;
            z.SubState = 1;
        }
    } else if (z.SubState == 1) {
        z.StateTimer -= shell::FrameTime();
        if (z.StateTimer <= 0) {
            z.SubState = 2;
            z.GibValue = kZharOne;
            // The blast is not made here; the flag records that it is due, and it is one of the
            // two flags kept in a save.
            z.Flags |= kZharDetonate;
        }
    }
    return kZharStay;
}

}  // namespace

// Dying, recovering, taunting and self-destructing use one handler near and far. States not
// listed, such as engaging, attacking and swapping weapon, give null, which the caller must allow
// for.
ZharkrinHandler ZharkrinStateHandler(int32_t state, bool near) {
    switch (state) {
    case kZharWandering: return near ? NearWander : FarWander;
    case kZharHunting: return near ? NearHunt : FarHunt;
    case kZharAvoiding: return near ? NearAvoid : FarAvoid;
    case kZharRetreating: return near ? NearRetreat : FarRetreat;
    case kZharDying: return Dying;
    case kZharRecovering: return ZharkrinRecover;
    case kZharFollowingPath: return near ? NearFollowPath : FarFollowPath;
    case kZharReturningToPath: return near ? NearReturnToPath : FarReturnToPath;
    case kZharTaunting: return Taunt;
    case kZharSelfDestructing: return SelfDestruct;
    default: return nullptr;
    }
}

// Requests outside 1..kZharToTaunt change nothing. The old state is still in z.State until Enter
// runs, so cases that depend on it must test it beforehand.
void ZharkrinApplyTransition(StrategyBlock* b, ZharkrinTransition request) {
    ZharkrinData* zp = GetZharkrinData(b);
    if (zp == nullptr || request <= 0 || request > kZharToTaunt) return;
    ZharkrinData& z = *zp;
    const int32_t stance = z.Crouched ? 14 : 13;
    switch (request) {
    case kZharToEngage:
        Enter(z, kZharEngaging, kZharOne);
        Reset(z);
        break;
    case kZharToAttack:
        Enter(z, kZharAttacking, z.Weapon != nullptr ? z.Weapon->FireInterval : kZharOne);
        Reset(z);
        z.SubState = 0;
        z.EngageTimer = 6 * kZharOne;
        // Weapon ids 1 and 3 have attacks of their own to start; other weapons, or none, tween to
        // sequence 3 of the standing or crouched set.
        if (z.Weapon != nullptr && z.Weapon->Id == 1) {
            StartZharkrinArmbladeAttack(b);
        } else if (z.Weapon != nullptr && z.Weapon->Id == 3) {
            StartZharkrinStaffAttack(b);
        } else {
            world::TweenHModelToSequence(&z.Model, 8192, stance, 3, -1, 1);
        }
        break;
    case kZharToWander:
        // An NPC with a patrol path resumes it instead of wandering, unless it comes from one of
        // the path states. A path handler that gives up also requests wandering, and without that
        // exception it would be put straight back on the path it could not follow.
        if (z.PathNumber != -1 && z.PathStep != -1 && z.State != kZharFollowingPath &&
            z.State != kZharReturningToPath) {
            Enter(z, kZharFollowingPath, kZharOne);
        } else {
            Enter(z, kZharWandering, kZharOne);
        }
        Reset(z);
        break;
    case kZharToAvoid:
        Enter(z, kZharAvoiding, 2 * kZharOne);
        SidestepMonitor(b, z);
        ZeroZharkrinVelocity(b);
        break;
    case kZharToHunt:
        Enter(z, kZharHunting, kZharOne);
        Reset(z);
        break;
    case kZharToRetreat:
        Enter(z, kZharRetreating, kZharOne);
        Reset(z);
        // A null goal makes RetreatGoal search on the first frame instead of reusing the goal of
        // an earlier retreat or patrol.
        z.GoalModule = z.ThreatModule = nullptr;
        break;
    case kZharToHeal:
        // Recovery needs the medkit in hand. With another weapon the NPC first goes to swap for
        // it, and recovery begins with a later heal request.
        if (z.Weapon != nullptr && z.Weapon->Id == kZharkrinMedkit) {
            Enter(z, kZharRecovering, kZharOne);
            Reset(z);
            world::TweenHModelToSequence(&z.Model, 8192, stance, 3, kZharOne, 1);
        } else {
            Enter(z, kZharSwappingWeapon, 0);
            z.WantedWeapon = kZharkrinMedkit;
            Reset(z);
            StopZharkrinCloak(&z);
        }
        break;
    case kZharToSwap:
        Enter(z, kZharSwappingWeapon, 0);
        // A weapon already asked for is kept. Otherwise the two carried ones alternate: with
        // primary 1 and secondary 3, holding 1 asks for 3, and holding 3 or nothing asks for 1.
        if (z.WantedWeapon == kZharkrinNoWeapon)
            z.WantedWeapon = z.Weapon != nullptr && z.PrimaryWeapon == z.Weapon->Id ? z.SecondaryWeapon : z.PrimaryWeapon;
        Reset(z);
        z.EngageTimer = 6 * kZharOne;
        z.HasAttacked = 0;
        StopZharkrinCloak(&z);
        break;
    case kZharToReturnToPath:
        Enter(z, kZharReturningToPath, kZharOne);
        Reset(z);
        break;
    case kZharToFollowPath:
        Enter(z, kZharFollowingPath, kZharOne);
        Reset(z);
        break;
    case kZharToTaunt:
        // If the model lacks the taunt sequence the NPC engages instead, and TauntAllowed stays as
        // it was.
        if (world::HModelSequenceExists(&z.Model, 13, 22)) {
            Enter(z, kZharTaunting, 2 * kZharOne);
            SidestepMonitor(b, z);
            z.EngageTimer = 6 * kZharOne;
            z.TauntAllowed = 0;
            world::TweenHModelToSequence(&z.Model, 8192, 13, 22, -1, 0);
            // The Taunt handler waits for the animation to complete, so the sequence must not loop
            // once the tween is over.
            z.Model.ControllerFlags &= ~world::kHModelLoopAfterTween;
            // A voice still playing is not cut off. The mask and subtraction give an offset of
            // -128..127; a masked value of 200 becomes 72.
            if (z.VoiceHandle == sound::kNoSound)
                sound::PlayZharkrinVoice(0, 4, (ZharkrinRandom16() & 255) - 128, &z.VoiceHandle, &b->DynPtr->Position);
        } else {
            Enter(z, kZharEngaging, kZharOne);
            Reset(z);
        }
        break;
    default: break;
    }
}

// Moves a far NPC by at most one module. The classification code decides between entering, working
// a door first and turning away; a null module does nothing.
void ZharkrinFarMove(StrategyBlock* b, AIModule* m) {
    if (m == nullptr) return;
    const int32_t code = ClassifyFarModuleEntry(b, m, 0);
    world::Module* first = m->ModuleList != nullptr ? m->ModuleList[0] : nullptr;
    StrategyBlock* door = first != nullptr ? world::GetModuleBoundBlock(first) : nullptr;
    switch (code) {
    case 1: case 2: case 4: case 8: MoveFarNPCToModule(b, m); break;
    case 5:
        // The door is only asked to change state; the NPC stays outside and can get through on a
        // later call, when the entry may be classified differently.
        if (door != nullptr) world::RequestBehaviourState(door, 1, nullptr);
        break;
    case 9:
        // A module that has no door to operate is simply entered.
        if (door != nullptr) {
            world::RequestBehaviourState(door, 1, nullptr);
        } else {
            MoveFarNPCToModule(b, m);
        }
        break;
    case 0: case 3: case 6: case 7: TurnFarNPCRandomly(b); break;
    default: break;
    }
}

void ZharkrinAnimateMovement(StrategyBlock* b) {
    ZharkrinData& z = Z(b);
    const world::DYNBLOCK* d = b->DynPtr;
    const int32_t frame = shell::FrameTime();
    const int32_t m = shell::ApproximateMagnitude(
        {d->Position.x - d->PrevPosition.x, d->Position.y - d->PrevPosition.y, d->Position.z - d->PrevPosition.z});
    // Standing still means a speed under 50 units per kZharOne of time: in a frame of half a
    // kZharOne, less than 25 units moved.
    if (m < shell::MultiplyFixed(frame, 50)) {
        if (ZharkrinTweening(z)) return;
        if (z.Crouched) {
            if (!ZharkrinPlays(z, 14, 0)) ZharkrinSetSequence(b, 14, 0, -1, 8192);
        } else {
            // A standing NPC that has come to a stop turns its avoidance direction round
            // horizontally, so NearAvoid pushes the opposite way next. The y part is left alone.
            z.Avoidance.Direction.x = -z.Avoidance.Direction.x;
            z.Avoidance.Direction.z = -z.Avoidance.Direction.z;
            if (!ZharkrinPlays(z, 13, 0)) ZharkrinSetSequence(b, 13, 0, -1, 8192);
        }
        return;
    }
    // Speed is distance over frame time, so 1000 units in half a kZharOne give 2000. A zero frame
    // time gives 0 instead of a division by zero.
    const int32_t v = frame > 0 ? shell::DivideFixed(m, frame) : 0;
    // The sequence time shrinks as speed grows, so the legs keep up with the ground: 625 gives a
    // scale of one, 1250 a half.
    const int32_t scale = v != 0 ? shell::DivideFixed(625, v) : kZharOne;
    const bool walkPlays = ZharkrinPlays(z, 11, 8);
    // The two limits keep the gait from flickering. At 4000 a walking NPC goes on walking and a
    // running one goes on running; walking starts below 3000 and ends at 5000.
    const bool walking = world::HModelSequenceExists(&z.Model, 11, 8) && v < (walkPlays ? 5000 : 3000);
    if (ZharkrinTweening(z)) return;
    // A low ceiling forces the crouched sequence. Crouched stays set afterwards, and
    // ZharkrinApplyTransition picks its stance from it.
    if (LowCeiling(b)) {
        z.Crouched = 1;
        if (!ZharkrinPlays(z, 12, 0)) ZharkrinSetSequence(b, 12, 0, kZharOne, 8192);
    } else {
        z.Crouched = 0;
        const int32_t wanted = walking ? 8 : 0;
        const bool runPlays = ZharkrinPlays(z, 11, 0);
        // Changing between walk and run carries the step cycle over instead of restarting it. The
        // timer is moved on by 0x2000, the same 8192 as the tween, and wraps at 0x10000: 0xF000
        // becomes 0x1000.
        if ((walkPlays || runPlays) && !ZharkrinPlays(z, 11, wanted)) {
            world::TweenHModelToSequenceAtTimer(&z.Model, 8192, 11, wanted, 2 * kZharOne,
                                                (z.Model.SequenceTimer + 0x2000) & 0xffff, 1);
        } else if (!walkPlays && !runPlays) {
            ZharkrinSetSequence(b, 11, wanted, kZharOne, 8192);
        }
    }
    // Tested again because the code above may just have started a tween; the speed scale is left
    // for a settled sequence.
    if (!ZharkrinTweening(z)) world::ScaleHModelSequenceTime(&z.Model, scale);
}

}  // namespace kov::npc
