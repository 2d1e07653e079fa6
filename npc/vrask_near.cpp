// The near Vrask: it runs along floors, walls and ceilings, switches between running upright and
// crawling, closes in on its target with a sideways sway, pounces and jumps, strikes with its attack
// animations and taunts a target that faces it. Its timer in these states is `DyingTimer` (the record's
// near state timer); `StateTimer` belongs to the far machine.
#include <cstdlib>

#include "npc/far_locations.h"
#include "npc/ai_support.h"
#include "npc/marine_squad.h"
#include "npc/far_movement.h"
#include "npc/npc_navigation.h"
#include "npc/waypoints.h"
#include "npc/module_paths.h"
#include "npc/vrask_npc.h"
#include "player/hit_location.h"
#include "player/player_damage.h"
#include "player/player_status.h"
#include "player/targeting.h"
#include "player/weapon_templates.h"
#include "shell/core/dx_log.h"
#include "shell/core/frametime.h"
#include "shell/core/random.h"
#include "shell/core/trig_tables.h"
#include "sound/voices.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/game_state.h"
#include "world/hmodel_passes.h"
#include "world/line_of_sight.h"
#include "world/module.h"
#include "net/world_event_messages.h"
#include "net/npc_messages.h"

namespace kov::npc {

using shell::Vector3;
using world::StrategyBlock;

namespace {

// One in 16.16 fixed point, used for seconds, fractions and unit vectors alike.
constexpr int32_t kOne = 1 << 16;
constexpr uint32_t kPlainGravity = world::kDynWorldDownGravity;  // bit 1: it cannot cling
constexpr uint32_t kTouches = world::kDynOnSurface;             // bit 11
// Module flag that forces crawling and rules out the pounce.
constexpr uint32_t kLowCeiling = 0x80000000u;
// About 0.961 of one, so the body must be within roughly 16 degrees of upright to count as
// standing on a floor.
constexpr int32_t kFloorM22 = 63000;

// Gives 1 to 1.875 seconds in steps of an eighth: the masked value runs from 8 to 15, and 8 << 13
// is 65536.
int32_t RandomR() {
    return ((shell::FastRandom() & 7) | 8) << 13;
}

// The argument is a count out of 128, so 20 comes true about 16 times in a hundred.
bool Chance(int32_t in128) {
    return (shell::FastRandom() & 127) < in128;
}

bool IsPlayer(const StrategyBlock* b) {
    return b != nullptr && b == player::PlayerStrategyBlock();
}
bool PlayerIsVrask() {
    return world::GameState().Species == world::kSpeciesVrask;
}

// A missing block or body gives the largest distance, so tests for being near enough fail without
// their own null check.
int32_t DistanceTo(const StrategyBlock* a, const StrategyBlock* b) {
    if (a->DynPtr == nullptr || b == nullptr || b->DynPtr == nullptr) return 0x7fffffff;
    return shell::VectorDistance(a->DynPtr->Position, b->DynPtr->Position);
}

world::AIModule* AIModuleOf(const StrategyBlock* b) {
    return b != nullptr && b->ContainingModule != nullptr ? b->ContainingModule->AIModulePtr : nullptr;
}

void Stop(StrategyBlock* block) {
    if (block->DynPtr != nullptr) block->DynPtr->LinVelocity = {};
}

// Needs a dynamics block, which VraskNearBehaviour has checked before it calls a handler. With the
// flag off the Vrask can cling to walls and ceilings.
void SetPlainGravity(StrategyBlock* block, bool plain) {
    if (plain) block->DynPtr->DynFlags |= kPlainGravity;
    else block->DynPtr->DynFlags &= ~kPlainGravity;
}

int32_t M22(const StrategyBlock* block) {
    return block->DynPtr->OrientMat.m22;
}

// Losing either of bits 18 and 19 is enough to fail, while bits 20 and 21 fail only when both are
// lost.
bool LegsIntact(const VraskData& v) {
    const uint32_t lost = static_cast<uint32_t>(v.LostSections);
    return (lost & 0xc0000u) == 0 && (lost & 0x300000u) != 0x300000u;
}

// Body kind 2 never clings, and the others lose the ability with either of bits 22 and 23.
bool CanWallWalk(const VraskData& v) {
    return v.BodyKind != 2 && (static_cast<uint32_t>(v.LostSections) & 0xc00000u) == 0;
}

// Off the floor the plain crawl 0 is used. On the floor it is 13 with damaged legs and 14 with
// intact ones, falling back to 0 when the model lacks the sequence.
int32_t CrawlSubtype(StrategyBlock* block, const VraskData& v) {
    if (M22(block) < kFloorM22) return 0;
    if (!LegsIntact(v)) return world::HModelSequenceExists(&v.Model, 1, 13) ? 13 : 0;
    return world::HModelSequenceExists(&v.Model, 1, 14) ? 14 : 0;
}

// A player target counts as in view wherever it is, unless the player is a Vrask. Other targets
// depend on visibility between the two modules.
bool InView(StrategyBlock* block, const VraskData& v) {
    if (IsPlayer(v.Target)) return !PlayerIsVrask();
    return v.Target != nullptr && block->ContainingModule != nullptr && v.Target->ContainingModule != nullptr &&
           world::IsModuleVisibleFromModule(block->ContainingModule, v.Target->ContainingModule);
}

// Asks only whether a path step between the two AI modules can be found, so a target can be in
// view and still not be reachable.
bool Reachable(StrategyBlock* block, const VraskData& v) {
    if (v.Target == nullptr || (IsPlayer(v.Target) && PlayerIsVrask())) return false;
    world::AIModule* mine = AIModuleOf(block);
    world::AIModule* theirs = AIModuleOf(v.Target);
    return FindModulePathStep(mine, theirs, 4, 1, 1) != nullptr;
}

// The y axis points down, so a target more than 2000 units above gives a value below -2000. AI
// modules with waypoints are excluded.
bool TargetHigh(StrategyBlock* block, const VraskData& v) {
    const world::AIModule* m = AIModuleOf(block);
    return m != nullptr && m->WaypointHeader == nullptr && v.Target != nullptr && v.Target->DynPtr != nullptr &&
           v.Target->DynPtr->Position.y - block->DynPtr->Position.y < -2000;
}

void SetIdleSequence(StrategyBlock* block, VraskData& v) {
    const int32_t type = v.Crouched ? 3 : 2;
    // Setting the sequence again on each frame would keep restarting it.
    if (v.Model.SequenceType == type && v.Model.SequenceSubtype == 0) return;
    VraskSetSequence(block, type, 0, -1, 8192);
}

// The speed is updated after the sequence because running and crawling move at different rates.
void StartMoveSequence(StrategyBlock* block, VraskData& v) {
    if (v.Crouched) VraskSetSequence(block, 1, CrawlSubtype(block, v), 0x4000, 0x4000);
    else VraskSetSequence(block, 0, 0, 0x8000, 0x4000);
    UpdateVraskSpeed(block);
}

void AnimateMovement(StrategyBlock* block, VraskData& v) {
    const world::DYNBLOCK& d = *block->DynPtr;
    Vector3 moved = d.Position;
    shell::SubtractVector(d.PrevPosition, moved);
    // Compares the distance covered since the last position with 100 units a second, about 3 units
    // in a frame of 1/32 second. Below that the Vrask idles even though its state wants to move,
    // so a blocked one does not run on the spot.
    if (shell::ApproximateMagnitude(moved) < shell::MultiplyFixed(shell::FrameTime(), 100)) {
        SetIdleSequence(block, v);
        return;
    }
    const int32_t type = v.Crouched ? 1 : 0;
    const int32_t subtype = v.Crouched ? CrawlSubtype(block, v) : 0;
    if (v.Model.SequenceType != type || v.Model.SequenceSubtype != subtype) StartMoveSequence(block, v);
}

// Acts only when the posture changes, because each change starts a new sequence. Force makes it
// crawl even where ShouldVraskCrawl says no.
void CrawlUpkeep(StrategyBlock* block, VraskData& v, bool force) {
    const bool should = force || ShouldVraskCrawl(block);
    if (v.Crouched && !should) {
        v.Crouched = 0;
        StartMoveSequence(block, v);
    } else if (!v.Crouched && should) {
        v.Crouched = 1;
        StartMoveSequence(block, v);
    }
}

// The handlers that call this have their velocity cleared at the start of the frame, so it must
// run on each frame they want to move.
void HeadFor(StrategyBlock* block, VraskData& v, const Vector3& point) {
    Vector3 direction;
    NPCNavigateToPoint(block, direction, point, &v.Waypoints);
    NPCMoveTowards(block, direction, v.Speed);
}

// A voice still held in the handle blocks a new one, so calls made on successive frames do not
// pile up. In a network game the sound is also sent to the other machines.
void PlayVoice(StrategyBlock* block, VraskData& v, int32_t variant) {
    if (v.VoiceSound != sound::kNoSound) return;
    const Vector3 at = block->DynPtr->Position;
    sound::PlayVraskVoice(v.BodyKind, variant, 0, &v.VoiceSound, &at);
    if (world::GameState().NetworkMode != world::kNetworkModeSinglePlayer)
        net::AddNetMsg_SpotVraskSound(variant, v.BodyKind, 0, at);
}

// The obstacle step; true when it sidestepped.
bool ObstacleStep(StrategyBlock* block, VraskData& v, const Vector3& point, bool approaching) {
    int32_t flags = 0;
    StrategyBlock* blocker = nullptr;
    FindSameKindObstruction(block, v.Monitor.ObstructionFrames, flags, blocker);
    Vector3 velocity = block->DynPtr->LinVelocity;
    // A standing Vrask has no direction, and a zero vector cannot be normalised.
    if (velocity.x != 0 || velocity.y != 0 || velocity.z != 0) shell::Normalise(velocity);
    const bool reversed = DetectMovementReversal(&v.Monitor, point, velocity) != 0;
    // Bit 2 means the obstruction can be broken, and the damage goes to the blocker rather than to
    // the target.
    if (flags & 2) {
        if (blocker != nullptr) player::CauseDamageToObject(blocker, player::GetDamageProfile(v.Avoidance.BreakAmmo), kOne, nullptr);
    }
    // This can leave the target null, so a caller must not use it after this step.
    if (approaching && (flags & 8) && !(flags & 4)) v.Target = nullptr;
    if ((flags & 5) || reversed) {
        InitialiseMovementMonitor(&v.Monitor);
        // A reversal has no obstruction bits of its own, so 1 is passed in their place.
        ChooseSidestepDirection(block, v.Monitor.SidestepDirection, reversed ? 1 : flags);
        v.State = kVraskAvoiding;
        // The sidestep lasts two seconds at most.
        v.DyingTimer = 2 * kOne;
        return true;
    }
    return false;
}

// The common entry to the chase: route, monitor and sway all start afresh. Callers pass false for
// the last argument when the movement sequence is already running. A target of kind 9 is told who
// is coming for it.
void GoApproaching(StrategyBlock* block, VraskData& v, bool startMove) {
    InitialiseMovementMonitor(&v.Monitor);
    InitialiseWaypointManager(&v.Waypoints);
    v.WeaveTimer = 0;
    v.DyingTimer = 0;
    v.State = kVraskApproaching;
    if (startMove) StartMoveSequence(block, v);
    if (v.Target != nullptr && v.Target->Kind == 9) MarineNoticeAttacker(v.Target, block);
}

void GoHunting(StrategyBlock*, VraskData& v) {
    v.State = kVraskHunting;
    // Gives the Vrask a random time in hand, which the waiting handler relies on when it calls
    // this just before its own countdown.
    v.DyingTimer = RandomR();
    InitialiseWaypointManager(&v.Waypoints);
}

void GoWandering(StrategyBlock*, VraskData& v) {
    InitialiseMovementMonitor(&v.Monitor);
    InitialiseWanderData(&v.Wander);
    InitialiseWaypointManager(&v.Waypoints);
    v.State = kVraskWandering;
    v.DyingTimer = 0;
}

// Finds where to enter module m from the Vrask's own AI module. A missing link is logged and
// returns false with the point unset, so callers must not steer by it then.
bool EntryPointOf(StrategyBlock* block, world::AIModule* m, Vector3& point, bool hunting) {
    world::AIModule* mine = AIModuleOf(block);
    const level::AIModuleEntryPoint* entry = FindModuleEntryPoint(m, mine);
    if (entry == nullptr) {
        shell::LogDxFileLine(__LINE__, __FILE__);
        if (hunting) {
            const char* a = m->ModuleList && m->ModuleList[0] && m->ModuleList[0]->Name ? m->ModuleList[0]->Name : "";
            const char* b = block->ContainingModule->Name != nullptr ? block->ContainingModule->Name : "";
            shell::LogDxFormatted("This assert is a busted adjacency!\nNo EP between %s and %s.", a, b);
        } else {
            shell::LogDxFormatted("This assert is a busted adjacency!");
        }
        return false;
    }
    // Entry points are stored relative to their module, so the module's position is added to get a
    // world point.
    point = m->Position;
    shell::AddVector(entry->Position, point);
    return true;
}

// Sway toward the point in the Vrask's own frame; writes the world velocity.
void Sway(StrategyBlock* block, VraskData& v, const Vector3& point) {
    world::DYNBLOCK& d = *block->DynPtr;
    // The offset is turned into the Vrask's own axes, so the sway lies in the surface it runs on,
    // be that a floor, a wall or a ceiling.
    Vector3 rel = point;
    shell::SubtractVector(d.Position, rel);
    shell::Matrix3 toLocal = d.OrientMat;
    shell::TransposeMatrix(toLocal);
    shell::RotateVector(rel, toLocal);
    const int32_t f = shell::Magnitude(rel);
    // The distance is a divisor further down, so standing exactly on the point must leave here.
    if (f <= 0) return;
    // The sway clock runs only while the Vrask touches a surface, so a leap does not use it up.
    if (d.DynFlags & kTouches) {
        if (v.WeaveTimer <= 0) {
            // Records the distance at the start of the sway and picks a sideways speed from -16384
            // to 16382, the sign giving the side. Both hold for three seconds.
            v.WeaveLength = f;
            v.WeaveSide = (shell::FastRandom() & 0x3fff) * 2 - 0x4000;
            v.WeaveTimer = 3 * kOne;
        } else {
            v.WeaveTimer -= shell::FrameTime();
        }
    }
    // No sway length yet (a fresh start in the air) gives no sway.
    const int32_t angle = v.WeaveLength > 0 ? static_cast<int32_t>((static_cast<int64_t>(f) * 1024 / v.WeaveLength) & 4095) : 1024;
    // A full circle is 4096 steps. At the starting distance the angle is 1024 and the cosine 0, so
    // there is no sway. Halfway, with 3000 left of 6000, it is 512 and the sway is about 0.71 of
    // its full size, growing as the Vrask closes in.
    const int32_t s = shell::MultiplyFixed(v.WeaveSide, shell::CosineTable[angle]);
    const int64_t speed = v.Speed;
    // Combines speed along the offset with the sway at right angles to it, leaving out the axis
    // off the surface. The products are 64-bit because a speed times a distance can exceed 32
    // bits.
    Vector3 local{static_cast<int32_t>((speed * rel.x - static_cast<int64_t>(s) * rel.z) / f), 0,
                  static_cast<int32_t>((static_cast<int64_t>(s) * rel.x + speed * rel.z) / f)};
    shell::RotateVector(local, d.OrientMat);
    d.LinVelocity = local;
    NPCTurnTowards(block, local, 4096, nullptr);
}

// Lets go of the surface when the player is in the same module and the heading points almost
// straight away from that surface. The limit of -60000 is about -0.92, or within 24 degrees. The
// impulse then pushes the Vrask clear, against its old gravity direction.
void CeilingDrop(StrategyBlock* block, const Vector3& heading) {
    world::DYNBLOCK& d = *block->DynPtr;
    const StrategyBlock* player = player::PlayerStrategyBlock();
    if ((d.DynFlags & kPlainGravity) || player == nullptr || block->ContainingModule != player->ContainingModule) return;
    if (shell::DotProduct(d.GravityDirection, heading) >= -60000) return;
    d.DynFlags |= kPlainGravity;
    d.GravityHoldTime = 0;
    d.LinImpulse.x -= shell::MultiplyFixed(d.GravityDirection.x, 8000);
    d.LinImpulse.y -= shell::MultiplyFixed(d.GravityDirection.y, 8000);
    d.LinImpulse.z -= shell::MultiplyFixed(d.GravityDirection.z, 8000);
}

bool FacesPoint(const StrategyBlock* b, const Vector3& point) {
    if (b->DynPtr == nullptr) return false;
    Vector3 rel = point;
    shell::SubtractVector(b->DynPtr->Position, rel);
    shell::Matrix3 toLocal = b->DynPtr->OrientMat;
    shell::TransposeMatrix(toLocal);
    shell::RotateVector(rel, toLocal);
    return rel.z < 0 && std::abs(rel.z) > std::abs(rel.x) && std::abs(rel.z) > std::abs(rel.y);
}

// Only a marine player whose current weapon slot is in state 3 qualifies, and the facing test is
// made both ways between the two targeting points.
bool FacedByArmedTarget(StrategyBlock* block, const VraskData& v) {
    StrategyBlock* t = v.Target;
    if (!IsPlayer(t) || world::GameState().Species != world::kSpeciesMarine) return false;
    const player::PlayerStatus& s = player::GetPlayerStatus();
    if (s.WeaponSlot[s.CurrentSlot].State != 3) return false;
    Vector3 mine, theirs;
    player::GetTargetingPointOfSB(block, mine);
    player::GetTargetingPointOfSB(t, theirs);
    return FacesPoint(block, theirs) && FacesPoint(t, mine);
}

// Returns false before changing anything when the model has no fitting sequence, so the caller can
// carry on with its approach.
bool StartTaunt(StrategyBlock* block, VraskData& v) {
    int32_t type = 2, subtype = -1;
    if (LegsIntact(v)) {
        static constexpr int32_t kTaunts[] = {15, 33, 34, 35};
        int32_t have[4], n = 0;
        for (int32_t t : kTaunts)
            if (world::HModelSequenceExists(&v.Model, 2, t)) have[n++] = t;
        // Must come before the random pick, which divides by the number of sequences found.
        if (n == 0) return false;
        subtype = have[shell::FastRandom() % n];
    } else {
        if (!world::HModelSequenceExists(&v.Model, 3, 10)) return false;
        type = 3, subtype = 10;
    }
    VraskSetSequence(block, type, subtype, -1, 8192);
    // Vrask_Taunting waits for the animation to complete, which a looping sequence would not do.
    v.Model.ControllerFlags &= ~(world::kHModelLooped | world::kHModelLoopAfterTween);
    v.State = kVraskTaunting;
    v.DyingTimer = 0;
    if (Chance(10)) PlayVoice(block, v, 5);
    return true;
}

int32_t OwnSpeedFactor(StrategyBlock* block) {
    return SequenceSpeedFactor(block, 0, 0);
}

// The line runs from the Vrask's targeting point and ignores its own body, which would otherwise
// block it. Targets beyond 50000 units are not tested.
bool TargetSeen(StrategyBlock* block, const VraskData& v) {
    if (v.Target == nullptr || v.Target->DisplayPtr == nullptr) return false;
    Vector3 from;
    player::GetTargetingPointOfSB(block, from);
    return DistanceTo(block, v.Target) <= 50000 &&
           world::IsObjectVisibleFromPointIgnoring(v.Target->DisplayPtr, block->DisplayPtr, from);
}

// Needs level footing, contact with a surface, headroom, intact legs, at least three quarters of
// normal speed and a clear view. A failed test returns before anything is changed.
bool StartPounce(StrategyBlock* block, VraskData& v) {
    const world::DYNBLOCK& d = *block->DynPtr;
    if (M22(block) <= 62999 || !(d.DynFlags & kTouches) || (block->ContainingModule->Flags & kLowCeiling) ||
        !LegsIntact(v) || OwnSpeedFactor(block) <= 0xbfff || !TargetSeen(block, v))
        return false;
    const AttackSequenceRow* row = GetVraskAttackSequence(&v.Model, v.LostSections, v.Crouched);
    // A standing Vrask without a standing pounce may use a crouched one.
    if (row == nullptr && !v.Crouched) row = GetVraskAttackSequence(&v.Model, v.LostSections, 1);
    if (row == nullptr) return false;
    VraskSetSequence(block, row->SequenceType, row->SequenceSubtype, row->SequenceLength, row->TweenTime);
    v.CurrentAttack = row;
    v.Model.ControllerFlags &= ~(world::kHModelLooped | world::kHModelLoopAfterTween);
    v.State = kVraskPouncing;
    // Zero tells the pouncing handler that the leap itself has not happened yet.
    v.DyingTimer = 0;
    return true;
}

// Takes the direction by value because it normalises its own copy. The push is 25000 scaled by the
// speed factor, so a slowed Vrask leaps less far.
void ImpulseAlong(StrategyBlock* block, Vector3 direction) {
    shell::Normalise(direction);
    const int32_t push = shell::MultiplyFixed(25000, OwnSpeedFactor(block));
    block->DynPtr->LinImpulse = {shell::MultiplyFixed(push, direction.x), shell::MultiplyFixed(push, direction.y),
                                 shell::MultiplyFixed(push, direction.z)};
}

// A jump with no particular target: up and forward at about 27 degrees in the Vrask's own frame,
// since negative y is up. The landing state takes over until it touches something.
bool StartJump(StrategyBlock* block, VraskData& v) {
    if (!v.CanCrawl || M22(block) <= 62999 || !LegsIntact(v)) return false;
    Stop(block);
    Vector3 direction{0, -10000, 20000};
    shell::RotateVector(direction, block->DynPtr->OrientMat);
    ImpulseAlong(block, direction);
    v.State = kVraskLanding;
    v.DyingTimer = 0;
    VraskSetSequence(block, 0, 3, 0x8000, 0x4000);
    return true;
}

void LeapAtTarget(StrategyBlock* block, const VraskData& v) {
    Vector3 aim;
    player::GetTargetingPointOfSB(v.Target, aim);
    // Aims above the target by an eighth of the distance to allow for the fall, so 1000 units
    // higher at a range of 8000.
    aim.y -= DistanceTo(block, v.Target) / 8;
    Vector3 direction = aim;
    shell::SubtractVector(block->DynPtr->Position, direction);
    shell::Normalise(direction);
    // Keeps some upward push even towards a lower target, so the Vrask leaves the ground.
    // ImpulseAlong normalises the changed vector again.
    if (direction.y > -10000) direction.y = -10000;
    ImpulseAlong(block, direction);
}

// Attack rows carry the numbers for body kind 0. Kinds 1 and 2 swap them for their own, so 35
// becomes 39 or 42, and a number other than 35 or 36 becomes 37 or 40.
int32_t BlowAmmo(int32_t bodyKind, int32_t ammo) {
    switch (bodyKind) {
    case 1: return ammo == 35 ? 39 : ammo == 36 ? 38 : 37;
    case 2: return ammo == 35 ? 42 : ammo == 36 ? 41 : 40;
    default: return ammo;
    }
}

// Keyframe bits 2, 4 and 8 mark the moments of the first, second and third blow of the current
// sequence. A blow lands only when its bit is set and the target is closer than 3000 units at that
// moment.
void MeleeHits(StrategyBlock* block, VraskData& v) {
    if (v.CurrentAttack == nullptr || v.Target == nullptr) return;
    for (int32_t blow = 0; blow < 3; ++blow) {
        if (!(v.Model.KeyframeFlags & (2 << blow)) || DistanceTo(block, v.Target) >= 3000) continue;
        const player::DamageProfile* profile = player::GetDamageProfile(BlowAmmo(v.BodyKind, v.CurrentAttack->Damage[blow]));
        if (profile == nullptr) continue;
        Vector3 direction = v.Target->DynPtr->Position;
        shell::SubtractVector(block->DynPtr->Position, direction);
        shell::Normalise(direction);
        // The direction is handed over in the target's own frame.
        shell::Matrix3 toLocal = v.Target->DynPtr->OrientMat;
        shell::TransposeMatrix(toLocal);
        shell::RotateVector(direction, toLocal);
        if (v.Target->DisplayPtr != nullptr && v.Target->DisplayPtr->ObHModel != nullptr)
            player::CauseDamageToHitLocation(v.Target, profile, kOne, block, &direction);
        else
            player::CauseDamageToObject(v.Target, profile, kOne, &direction);
        // The blow may have removed the Vrask or cleared its target. The data is looked up first
        // because v must not be read once it is gone.
        if (GetVraskData(block) == nullptr || v.Target == nullptr) return;
    }
}

// The drop attack, when the model has it and the Vrask touches a target that lies below it.
bool DropsOntoTarget(StrategyBlock* block, const VraskData& v) {
    if (v.Target == nullptr ||
        !world::HModelSequenceExists(&v.Model, VraskDownwardAttack.SequenceType, VraskDownwardAttack.SequenceSubtype))
        return false;
    // Touching is read from this frame's collision reports, so being close is not enough.
    bool touching = false;
    for (const world::CollisionReport* r = block->DynPtr->CollisionReports; r != nullptr && !touching; r = r->NextCollisionReportPtr)
        touching = r->ObstacleSBPtr == v.Target;
    if (!touching) return false;
    world::DYNBLOCK& d = *block->DynPtr;
    // Under plain gravity the pull is set straight down before the comparison. A clinging Vrask
    // keeps the direction of its own surface.
    if (d.DynFlags & kPlainGravity) d.GravityDirection = {0, kOne, 0};
    Vector3 from, toward;
    player::GetTargetingPointOfSB(block, from);
    player::GetTargetingPointOfSB(v.Target, toward);
    shell::SubtractVector(from, toward);
    // Two targeting points in the same place give no direction to normalise or compare.
    if (toward.x == 0 && toward.y == 0 && toward.z == 0) return false;
    shell::Normalise(toward);
    // 16962 is about 0.26, so the target must lie within roughly 75 degrees of the pull.
    return shell::DotProduct(toward, d.GravityDirection) > 16962;
}

// The next blow: a strike row (the leaping rows are the pounce's), or the drop attack.
void StartAttackSequence(StrategyBlock* block, VraskData& v) {
    const AttackSequenceRow* row = DropsOntoTarget(block, v) ? &VraskDownwardAttack
                                                             : GetVraskStrikeSequence(&v.Model, v.LostSections, v.Crouched);
    // With no fitting row the current sequence and attack stay as they are.
    if (row == nullptr) return;
    VraskSetSequence(block, row->SequenceType, row->SequenceSubtype, row->SequenceLength, row->TweenTime);
    v.CurrentAttack = row;
}

// The roll comes true about one time in four. Body kind 0 may leap on that quarter and the others
// on the remaining three quarters, except that kind 2 may always leap while its crawl preference
// is on.
void RollPounce(VraskData& v) {
    const bool likely = shell::FastRandom() % 65535 <= 0x3fff;
    if (!v.HasLeapAttack) v.LeapAllowed = 0;
    else if (v.BodyKind == 0) v.LeapAllowed = likely ? 1 : 0;
    else if (v.BodyKind == 2 && v.NearToggle) v.LeapAllowed = 1;
    else v.LeapAllowed = likely ? 0 : 1;
}

// Kind 1 never prefers to crawl and kind 0 does on about a quarter of the rolls. Kind 2 keeps its
// preference and flips it on that quarter. The complement turns 0 into a nonzero value and back,
// so test it against zero, not against 1.
void RollCrawlPreference(VraskData& v) {
    const bool likely = shell::FastRandom() % 65535 <= 0x3fff;
    if (v.BodyKind == 1) v.NearToggle = 0;
    else if (v.BodyKind == 2) v.NearToggle = likely ? ~v.NearToggle : v.NearToggle;
    else v.NearToggle = likely ? 1 : 0;
}

// ---- The handlers ----

void VraskNear_Waiting(StrategyBlock* block, VraskData& v) {
    SetPlainGravity(block, !CanWallWalk(v));
    SetIdleSequence(block, v);
    if (Reachable(block, v)) {
        GoApproaching(block, v, true);
        return;
    }
    // Hunting sets a new timer of at least a second, so the countdown below does not normally send
    // the Vrask wandering in the same frame.
    if (InView(block, v)) GoHunting(block, v);
    v.DyingTimer -= shell::FrameTime();
    if (v.DyingTimer <= 0) {
        GoWandering(block, v);
        StartMoveSequence(block, v);
    }
}

// Moves first, then tries its attacks from long range to short, and last checks whether the chase
// can go on. A successful taunt, jump, pounce or strike returns at once so that later steps do not
// overwrite the new state.
void VraskNear_Approaching(StrategyBlock* block, VraskData& v) {
    if (v.Target == nullptr) {
        AnimateMovement(block, v);
        GoHunting(block, v);
        return;
    }
    const int32_t d = DistanceTo(block, v.Target);
    AnimateMovement(block, v);
    Vector3 point;
    int32_t crawlHint = 0;
    // Within 8000 units it goes for the target's body and may cling to surfaces. Further out it
    // steers for a navigation point under plain gravity, which keeps it on the floor.
    if (d < 8000) {
        player::GetTargetingPointOfSB(v.Target, point);
        SetPlainGravity(block, !CanWallWalk(v));
    } else {
        GetNPCTargetPoint(block, v.Target, point, crawlHint, 1);
        SetPlainGravity(block, true);
    }
    const world::AIModule* own = AIModuleOf(block);
    // Swaying is for close range in modules without waypoints. Where waypoints exist the route
    // must be followed exactly.
    if ((own != nullptr && own->WaypointHeader != nullptr) || d >= 8000) {
        Vector3 heading;
        NPCNavigateToPoint(block, heading, point, &v.Waypoints);
        NPCMoveTowards(block, heading, v.Speed);
        // Makes the next sway start afresh from the distance at that time.
        v.WeaveTimer = 0;
        CeilingDrop(block, heading);
    } else {
        Sway(block, v, point);
        Vector3 toTarget;
        player::GetTargetingPointOfSB(v.Target, toTarget);
        shell::SubtractVector(block->DynPtr->Position, toTarget);
        if (toTarget.x != 0 || toTarget.y != 0 || toTarget.z != 0) shell::Normalise(toTarget);
        CeilingDrop(block, toTarget);
    }
    CrawlUpkeep(block, v, crawlHint != 0);
    // StartTaunt comes last in the condition because it changes the state when it succeeds.
    if (!(block->DamageFlags & 1) && d < 30000 && M22(block) >= kFloorM22 && (block->DynPtr->DynFlags & kTouches) &&
        FacedByArmedTarget(block, v) && StartTaunt(block, v))
        return;
    // Beyond 8000 units a jump is tried on about a fifth of the frames, as 13106 is 0.2 of 65536.
    if (d > 8000) {
        if (v.NearSwitch && (shell::FastRandom() & 0xffff) < 13106 && StartJump(block, v)) return;
    } else if (d >= 3000) {
        // Reached between 3000 and 8000 units. A target high above overrides the roll, since a
        // leap is the way up to it.
        if ((v.LeapAllowed || TargetHigh(block, v)) && StartPounce(block, v)) return;
    }
    if (d <= 2000 && IsTargetWaypointNear(block)) {
        v.State = kVraskAttacking;
        v.DyingTimer = kOne / 2;
        // Depends on the state having just become attacking: ShouldVraskCrawl then ignores the
        // crawl preference, so a Vrask on level ground stands up to strike. The posture must be
        // settled before the sequence is picked.
        if (!ShouldVraskCrawl(block)) v.Crouched = 0;
        StartAttackSequence(block, v);
        Stop(block);
        return;
    }
    // A target out of view ends the chase with a wait of one to two seconds before the Vrask
    // wanders off.
    if (!InView(block, v)) {
        v.State = kVraskWaiting;
        v.DyingTimer = RandomR();
        InitialiseWaypointManager(&v.Waypoints);
        VraskSetSequence(block, v.Crouched ? 3 : 2, 0, 0x8000, 0x4000);
        Stop(block);
        return;
    }
    // No return follows, so the obstacle step still runs and may replace hunting with avoiding.
    if (!Reachable(block, v)) GoHunting(block, v);
    if (!ObstacleStep(block, v, point, true) && Chance(20)) PlayVoice(block, v, 4);
}

void VraskNear_Hunting(StrategyBlock* block, VraskData& v) {
    SetPlainGravity(block, true);
    CrawlUpkeep(block, v, false);
    AnimateMovement(block, v);
    // Hunting on foot keeps plain gravity, and only a crawling Vrask that is able to cling gets it
    // lifted.
    if (v.Crouched) SetPlainGravity(block, !CanWallWalk(v));
    if (Reachable(block, v)) {
        GoApproaching(block, v, true);
        return;
    }
    world::AIModule* own = AIModuleOf(block);
    // The chosen module is kept until the Vrask enters another module or the link disappears, so
    // it does not change its mind on each frame.
    if (v.NextAIModule != nullptr &&
        (block->ContainingModule != v.ApproachModuleOrigin || FindModuleEntryPoint(v.NextAIModule, own) == nullptr))
        v.NextAIModule = nullptr;
    if (v.NextAIModule == nullptr) {
        world::AIModule* m = ChooseModuleByScent(block);
        if (m == nullptr) {
            v.State = kVraskWandering;
            v.WeaveTimer = 0;
            return;
        }
        // The scent is strongest where it already stands, so there is nowhere to follow it. The
        // first time it forgets its target and keeps hunting, and the next time, with no target
        // left, it wanders.
        if (m == own) {
            if (v.Target != nullptr) {
                v.Target = nullptr;
                v.State = kVraskHunting;
                InitialiseWaypointManager(&v.Waypoints);
                v.WeaveTimer = 0;
            } else {
                GoWandering(block, v);
            }
            return;
        }
        v.NextAIModule = m;
        v.ApproachModuleOrigin = block->ContainingModule;
    }
    Vector3 point;
    // Dropping the module makes the next frame choose again instead of repeating the failed link.
    if (!EntryPointOf(block, v.NextAIModule, point, true)) {
        v.NextAIModule = nullptr;
        return;
    }
    HeadFor(block, v, point);
    ObstacleStep(block, v, point, false);
}

void VraskNear_Wandering(StrategyBlock* block, VraskData& v) {
    SetPlainGravity(block, true);
    AnimateMovement(block, v);
    if (Reachable(block, v)) {
        GoApproaching(block, v, true);
        return;
    }
    if (InView(block, v)) GoHunting(block, v);
    v.Target = nullptr;
    const world::AIModule* own = AIModuleOf(block);
    // A wander point is tied to an AI module number, so a mismatch or -1 calls for a new choice.
    if (v.Wander.ModuleIndex == -1 || own == nullptr || v.Wander.ModuleIndex != own->Number) {
        ChooseWanderTarget(block, &v.Wander, &v.Monitor, 1);
        // Still -1 after choosing means there is nowhere to go, so it stands and waits for a
        // random time.
        if (v.Wander.ModuleIndex == -1) {
            v.State = kVraskWaiting;
            v.DyingTimer = RandomR();
            VraskSetSequence(block, v.Crouched ? 3 : 2, 0, 0x8000, 0x4000);
            return;
        }
    }
    HeadFor(block, v, v.Wander.Point);
    ObstacleStep(block, v, v.Wander.Point, false);
}

void VraskNear_Retreating(StrategyBlock* block, VraskData& v) {
    SetPlainGravity(block, true);
    AnimateMovement(block, v);
    // The movement sequence is already running, so the chase starts without setting it again.
    if (InView(block, v)) {
        GoApproaching(block, v, false);
        return;
    }
    world::AIModule* m = FindNearVraskModuleStep(block, &v.Monitor);
    // With no further step to take the retreat is over and the Vrask hunts again.
    if (m == nullptr || m == AIModuleOf(block)) {
        v.State = kVraskHunting;
        v.WeaveTimer = 0;
        InitialiseWaypointManager(&v.Waypoints);
        return;
    }
    Vector3 point;
    if (!EntryPointOf(block, m, point, false)) return;
    HeadFor(block, v, point);
    ObstacleStep(block, v, point, false);
}

void VraskNear_Attacking(StrategyBlock* block, VraskData& v) {
    SetPlainGravity(block, true);
    if (v.Target == nullptr) {
        GoHunting(block, v);
        return;
    }
    Vector3 toward = v.Target->DynPtr->Position;
    shell::SubtractVector(block->DynPtr->Position, toward);
    // The turn is kept level, so a higher or lower target does not tilt the Vrask.
    toward.y = 0;
    NPCTurnTowards(block, toward, 4096, nullptr);
    // Attacking starts at 2000 units and lasts until 4000, so a target stepping back a little does
    // not flip the state to and fro. A standing Vrask that now has to crawl also breaks off.
    if (DistanceTo(block, v.Target) < 4000 && (v.Crouched || !ShouldVraskCrawl(block))) {
        v.DyingTimer -= shell::FrameTime();
        MeleeHits(block, v);
        // A blow can end the Vrask itself, after which v must not be touched.
        if (GetVraskData(block) == nullptr) return;
        // Keyframe bit 1 marks where the next blow may follow on. It starts only if the target is
        // within 2000 units, otherwise the current sequence plays on.
        if (!(v.Model.KeyframeFlags & 1)) {
            if (Chance(20)) PlayVoice(block, v, 4);
        } else if (v.Target != nullptr && DistanceTo(block, v.Target) < 2000) {
            StartAttackSequence(block, v);
            v.DyingTimer = kOne / 2;
            if (Chance(20)) PlayVoice(block, v, 4);
        }
        return;
    }
    GoApproaching(block, v, true);
}

// Keeps to the sidestep until bit 8 is reported or the two seconds run out, then picks the
// strongest state that still applies: approaching, hunting or wandering.
void VraskNear_Avoiding(StrategyBlock* block, VraskData& v) {
    NPCMoveTowards(block, v.Monitor.SidestepDirection, v.Speed);
    AnimateMovement(block, v);
    v.DyingTimer -= shell::FrameTime();
    int32_t flags = 0;
    StrategyBlock* blocker = nullptr;
    FindSameKindObstruction(block, v.Monitor.ObstructionFrames, flags, blocker);
    if (!(flags & 8) && v.DyingTimer >= 1) return;
    if (Reachable(block, v)) {
        GoApproaching(block, v, true);
    } else if (InView(block, v)) {
        GoHunting(block, v);
    } else {
        GoWandering(block, v);
    }
}

// Runs while the Vrask is still on the ground, and calls off the pounce if the target is lost from
// sight, more than 1000 units below, further than 12000 units away, or if the legs are damaged.
void CheckPounce(StrategyBlock* block, VraskData& v) {
    if (v.Target == nullptr) {
        v.State = kVraskHunting;
        v.DyingTimer = RandomR();
        return;
    }
    Vector3 to;
    player::GetTargetingPointOfSB(v.Target, to);
    const bool goesOn = v.Target->DisplayPtr != nullptr && v.Target->DynPtr != nullptr &&
                        v.Target->DynPtr->Position.y - block->DynPtr->Position.y <= 1000 && TargetSeen(block, v) &&
                        DistanceTo(block, v.Target) <= 12000 && LegsIntact(v);
    if (goesOn) {
        if (!FacesPoint(block, to)) v.Model.ControllerFlags |= 0x40;
        return;
    }
    GoApproaching(block, v, true);
}

// The timer serves as a stage mark here: 0 while gathering and turning, 1 once the leap has been
// made. It does not count time.
void VraskNear_Pouncing(StrategyBlock* block, VraskData& v) {
    SetPlainGravity(block, true);
    if (v.DyingTimer == 0) {
        // The leap waits until the blend into the pounce sequence is over.
        if (v.Target != nullptr && !(v.Model.ControllerFlags & world::kHModelTweening)) {
            Vector3 toward = v.Target->DynPtr->Position;
            shell::SubtractVector(block->DynPtr->Position, toward);
            if (NPCTurnTowards(block, toward, 4096, nullptr)) {
                LeapAtTarget(block, v);
                v.Model.ControllerFlags |= world::kHModelPlaying;
                // Set in the frame of the impulse so that the push is given only once.
                v.DyingTimer = 1;
                return;
            }
            // Holds the pose while the Vrask is still turning, so the leap animation does not run
            // before the leap.
            v.Model.ControllerFlags &= ~world::kHModelPlaying;
        }
        CheckPounce(block, v);
        return;
    }
    // The leap lasts until its sequence reaches the end, and blows can land throughout. Touching
    // the ground does not end it early.
    if ((v.Model.ControllerFlags & world::kHModelTweening) || v.Model.SequenceTimer < 0xffff) {
        MeleeHits(block, v);
        return;
    }
    GoApproaching(block, v, true);
    // A new roll after each pounce, so one pounce does not simply lead to the next.
    RollPounce(v);
}

void VraskNear_Landing(StrategyBlock* block, VraskData& v) {
    world::DYNBLOCK& d = *block->DynPtr;
    d.DynFlags |= kPlainGravity;
    // Stays in the air until it rests on a surface or hits something, a wall included.
    if (!(d.DynFlags & kTouches) && d.CollisionReports == nullptr) return;
    // Landing in a crouch lets the Vrask cling to whatever it hit, if it still can.
    v.Crouched = 1;
    StartMoveSequence(block, v);
    InitialiseWaypointManager(&v.Waypoints);
    SetPlainGravity(block, !CanWallWalk(v));
    InitialiseMovementMonitor(&v.Monitor);
    v.State = kVraskApproaching;
    v.DyingTimer = 0;
    v.WeaveTimer = 0;
}

// Decides by block kind whose touch wakes a dormant Vrask. Kind 1 does so only when the player is
// not a Vrask.
bool WakesDormant(const StrategyBlock* other) {
    if (other == nullptr) return false;
    switch (other->Kind) {
    case 9: return true;
    case 1: return !PlayerIsVrask();
    case 2: case 3: case 5: case 6: case 8: case 11: case 40: case 72: return true;
    default: return false;
    }
}

}  // namespace

// The order of the tests sets their priority. Sloping ground, a low ceiling and damaged legs force
// a crawl even in an attack. Attacking, or losing both bits 16 and 17, then rules it out, and only
// after that does the rolled preference count.
int32_t ShouldVraskCrawl(StrategyBlock* block) {
    const VraskData* v = GetVraskData(block);
    if (v == nullptr || block->DynPtr == nullptr) return 0;
    if (M22(block) <= 62999) return 1;
    if (block->ContainingModule != nullptr && (block->ContainingModule->Flags & kLowCeiling)) return 1;
    if (!LegsIntact(*v)) return 1;
    if (v->State == kVraskAttacking || (static_cast<uint32_t>(v->LostSections) & 0x30000u) == 0x30000u) return 0;
    return v->NearToggle != 0 ? 1 : 0;
}

void VraskSetSequence(StrategyBlock* block, int32_t type, int32_t subtype, int32_t length, int32_t tween) {
    VraskData* v = GetVraskData(block);
    if (v == nullptr) return;
    // The stored length is the one before scaling, with -1 standing for one second.
    v->SequenceLength = length == -1 ? kOne : length;
    const int32_t factor = SequenceSpeedFactor(block, type, subtype);
    // A pair without a factor (0) keeps its length; a length of 0 or less stands for the template's.
    if (factor != kOne && factor > 0 && length > 0) length = shell::DivideFixed(length, factor);
    if (tween > 0) world::TweenHModelToSequence(&v->Model, tween, type, subtype, length, 1);
    else world::SetHModelSequence(&v->Model, type, subtype, length);
    // The message carries the scaled length, so other machines play the sequence at the same pace
    // without working out the factor.
    if (world::GameState().NetworkMode != world::kNetworkModeSinglePlayer)
        net::AddNetMsg_VraskAISequenceChange(block, type, subtype, length, tween);
    v->Model.ControllerFlags |= world::kHModelPlaying;
}

void ChooseVraskAttack(StrategyBlock* block) {
    if (VraskData* v = GetVraskData(block)) StartAttackSequence(block, *v);
}

void VraskNearBehaviour(StrategyBlock* block) {
    VraskData* v = GetVraskData(block);
    if (v == nullptr || block->DynPtr == nullptr || block->ContainingModule == nullptr) return;
    // Velocity is cleared on each frame, and a handler that wants to move must set it again. A
    // state that sets none therefore stands still.
    Stop(block);
    // The Vrask and zharvrask bodies may take restricted waypoint links; the sothrel may not.
    ResetWaypointManager(v->BodyKind != 2 ? 1 : 0);
    // The rolls are made on each near frame, so the leap and crawl choices keep changing during a
    // chase.
    if (v->NearSwitch) {
        RollPounce(*v);
        RollCrawlPreference(*v);
    }
    // A handler may remove the Vrask's data, so nothing after this switch uses v.
    switch (v->State) {
    case kVraskWaiting: VraskNear_Waiting(block, *v); break;
    case kVraskApproaching: VraskNear_Approaching(block, *v); break;
    case kVraskHunting: VraskNear_Hunting(block, *v); break;
    case kVraskWandering: VraskNear_Wandering(block, *v); break;
    case kVraskRetreating: VraskNear_Retreating(block, *v); break;
    case kVraskAttacking: VraskNear_Attacking(block, *v); break;
    case kVraskAvoiding: VraskNear_Avoiding(block, *v); break;
    case kVraskDying: Vrask_Dying(block); break;
    case kVraskPouncing: VraskNear_Pouncing(block, *v); break;
    case kVraskLanding: VraskNear_Landing(block, *v); break;
    case kVraskDormant: Vrask_Dormant(block); break;
    case kVraskAwakening: Vrask_Awakening(block); break;
    case kVraskTaunting: Vrask_Taunting(block); break;
    default: break;
    }
}

// Serves both the near and the far machine and sleeps until something it touches counts as a
// waker. Merely being seen or approached does not wake it.
void Vrask_Dormant(StrategyBlock* block) {
    VraskData* v = GetVraskData(block);
    if (v == nullptr) return;
    Stop(block);
    block->DynPtr->DynFlags |= kPlainGravity;
    if (block->DisplayPtr != nullptr) {
        v->Model.ControllerFlags |= world::kHModelPlaying;
    } else if (v->Model.ControllerFlags & world::kHModelPlaying) {
        world::PROVEHMODEL_FAR(&v->Model, block);
        // Far away, the model is run only until its blend into the sleeping pose is over and is
        // then stopped.
        if (!(v->Model.ControllerFlags & world::kHModelTweening)) v->Model.ControllerFlags &= ~world::kHModelPlaying;
    }
    for (const world::CollisionReport* r = block->DynPtr->CollisionReports; r != nullptr; r = r->NextCollisionReportPtr) {
        if (WakesDormant(r->ObstacleSBPtr)) {
            AwakenVrask(block);
            // Awakening changes the state, so the remaining contacts must not trigger it again.
            return;
        }
    }
}

void Vrask_Awakening(StrategyBlock* block) {
    VraskData* v = GetVraskData(block);
    if (v == nullptr) return;
    if (block->DisplayPtr == nullptr) world::PROVEHMODEL_FAR(&v->Model, block);
    Stop(block);
    block->DynPtr->DynFlags |= kPlainGravity;
    // Ends only when the blend is over and the sequence timer has reached its end value, since the
    // timer alone could still belong to an unfinished blend.
    if (!(v->Model.ControllerFlags & world::kHModelTweening) && v->Model.SequenceTimer >= 0xffff) EndVraskAwakening(block);
}

// Keeps turning towards the target for the length of the animation, then picks approaching,
// hunting or wandering by whether the target can be reached or is in view.
void Vrask_Taunting(StrategyBlock* block) {
    VraskData* v = GetVraskData(block);
    if (v == nullptr) return;
    if (block->DisplayPtr == nullptr) world::PROVEHMODEL_FAR(&v->Model, block);
    if (v->Target != nullptr && v->Target->DynPtr != nullptr) {
        Vector3 toward = v->Target->DynPtr->Position;
        shell::SubtractVector(block->DynPtr->Position, toward);
        NPCTurnTowards(block, toward, 4096, nullptr);
    }
    // Damage bit 1 cuts the taunt short, and the approach also refuses to start a taunt while it
    // is set.
    if (!world::HModelAnimationComplete(&v->Model) && !(block->DamageFlags & 1)) return;
    InitialiseWaypointManager(&v->Waypoints);
    if (Reachable(block, *v)) {
        GoApproaching(block, *v, true);
    } else if (InView(block, *v)) {
        StartMoveSequence(block, *v);
        v->State = kVraskHunting;
        v->DyingTimer = RandomR();
    } else {
        GoWandering(block, *v);
        StartMoveSequence(block, *v);
    }
}

}  // namespace kov::npc
