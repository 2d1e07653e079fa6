/*
 * Steps a marine through its states: an entry function sets up MarineData, and the state's handler
 * answers with a number, 0 asking for no change, for the caller to act on. Near handlers walk and
 * turn the marine frame by frame; far handlers mainly wait on StateTimer and shift it by whole
 * modules. Wander.Point is shared between walking, where it is the goal, and standing, where it is
 * the look point. On entry BeginMarineState must come before the sequence and look point choices,
 * since it sets State and clears LookPointValid. SquadResponse and the responding handlers share
 * the squad's alert.
 */
#include "npc/marine_states.h"

#include <algorithm>
#include <cstdlib>

#include "npc/marine_damage.h"
#include "npc/marine_data.h"
#include "npc/marine_fire.h"
#include "npc/marine_squad.h"
#include "npc/far_locations.h"
#include "npc/far_movement.h"
#include "npc/npc_navigation.h"
#include "npc/module_paths.h"
#include "npc/npc_parameters.h"
#include "level/rif_library.h"
#include "objects/projectiles.h"
#include "player/player_status.h"
#include "shell/core/dx_log.h"
#include "shell/core/frametime.h"
#include "shell/core/random.h"
#include "world/behaviour_dispatch.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/game_options.h"
#include "world/hmodel_passes.h"
#include "world/hmodel_sections.h"
#include "world/line_of_sight.h"
#include "world/module.h"
#include "world/near_far.h"

namespace kov::npc {
namespace {

using shell::Vector3;
using world::AIModule;
using world::StrategyBlock;

// In this bonus mode a near retreat takes the player's module as the threat, in place of the
// target's or the last one fled from. A player without an AI module leaves the earlier choice
// standing.
constexpr int32_t kBonusModeRetreat = 3;
constexpr int32_t kTween16th = kOneSecond / 16;
constexpr int32_t kTween8th = kOneSecond / 8;
// A random point of a module is drawn at most this many times before the search gives up.
constexpr int kRandomPointDraws = 64;

// The result is dereferenced without a test, so the block must be one for which GetMarineData
// returns a record.
MarineData& M(StrategyBlock* b) {
    return *GetMarineData(b);
}

// The entry point of a for arrivals from b, relative to a; false for none.
bool EntryPointOf(const AIModule* a, const AIModule* b, Vector3& out) {
    const level::AIModuleEntryPoint* entry = FindModuleEntryPoint(a, b);
    if (entry == nullptr) return false;
    out = entry->Position;
    return true;
}

// Null when the block is in no module or its module has no AI module. The handlers test for that
// before they ask for a route.
AIModule* OwnAIModule(const StrategyBlock* b) {
    return b->ContainingModule != nullptr ? b->ContainingModule->AIModulePtr : nullptr;
}

const Vector3& Pos(const StrategyBlock* b) {
    return b->DynPtr->Position;
}

// The height difference is dropped, so a point above or below the marine still gives a turn in the
// ground plane.
Vector3 FlatDirection(const StrategyBlock* b, const Vector3& point) {
    return {point.x - Pos(b).x, 0, point.z - Pos(b).z};
}

void ResetMovement(MarineData& m) {
    InitialiseMovementMonitor(&m.Monitor);
}

// While waiting or guarding, the look point may have been derived from the suspect point, so it is
// dropped too and the next look picks a fresh one. In other states Wander.Point may be a walking
// goal and the flag is left alone.
void ClearSuspect(MarineData& m) {
    m.SuspectTimer = 0;
    m.PreviousSuspectTimer = 0;
    m.SuspectFromSquad = 0;
    if (m.State == kMarineWaiting || m.State == kMarineGuarding) m.LookPointValid = 0;
}

// The walking step: navigation, the move at the marine's speed, then obstacle avoidance (4 when met).
int32_t WalkTo(StrategyBlock* b, const Vector3& point) {
    MarineData& m = M(b);
    Vector3 direction;
    NPCNavigateToPoint(b, direction, point, &m.Waypoints);
    NPCMoveTowards(b, direction, m.Speed);
    return AvoidObstacles(b, &m.Avoidance) ? 4 : 0;
}

// The two failures are kept apart because callers treat them differently. NoModule means no next
// module was found, so wandering or choosing again can help; BustedAdjacency means a next module
// exists but has no entry point from here, and the caller gives up for this frame.
enum class Route { Found, NoModule, BustedAdjacency };

// The route step toward a module: the next module on the way and its entry point.
Route RouteStep(StrategyBlock* b, AIModule* target) {
    MarineData& m = M(b);
    AIModule* here = OwnAIModule(b);
    // A marine outside the AI modules and a missing target both fall through to NoModule without a
    // route being asked for.
    AIModule* next = here != nullptr && target != nullptr ? GetNextModuleToward(here, target, 7, 0) : nullptr;
    if (next == nullptr) return Route::NoModule;
    Vector3 entry;
    if (!EntryPointOf(next, here, entry)) {
        const world::Module* a = here->ModuleList != nullptr ? here->ModuleList[0] : nullptr;
        const world::Module* c = next->ModuleList != nullptr ? next->ModuleList[0] : nullptr;
        shell::LogDxFileLine(__LINE__, __FILE__);
        if (a != nullptr && c != nullptr && a->Name != nullptr && c->Name != nullptr) {
            shell::LogDxFormatted("This assert is a busted adjacency!\nNo EP between %s and %s.", a->Name, c->Name);
        } else {
            shell::LogDxFormatted("This assert is a busted adjacency!");
        }
        return Route::BustedAdjacency;
    }
    // The entry point is stored relative to the module being entered, so that module's position is
    // added. An entry at (100, 0, -50) of a module at (5000, 0, 2000) becomes the world point
    // (5100, 0, 1950).
    m.Wander.Point = {entry.x + next->Position.x, entry.y + next->Position.y, entry.z + next->Position.z};
    // The index names the module the point was chosen in: leaving it asks for the next step.
    m.Wander.ModuleIndex = here->Number;
    return Route::Found;
}

// The wander choice: a fresh monitor coming from the current module, then the wander target.
void WanderChoice(StrategyBlock* b) {
    MarineData& m = M(b);
    // An index of -1 means that no wander target is held, so the monitor starts again with the
    // current module as the one it came from. With a target held, the monitor keeps its history.
    if (m.Wander.ModuleIndex == -1) {
        InitialiseMovementMonitor(&m.Monitor);
        m.Monitor.CameFromModule = m.CurrentAIModule;
    }
    ChooseWanderTarget(b, &m.Wander, &m.Monitor, 0);
}

// The route step toward a module, falling back to the wander choice: -1 when a point to walk to was
// found, else the handler's result (0 for a busted adjacency, `nothingFound` when no way was found).
int32_t RouteOrWander(StrategyBlock* b, AIModule* target, int32_t nothingFound) {
    const Route r = RouteStep(b, target);
    if (r == Route::BustedAdjacency) return 0;
    if (r == Route::NoModule) {
        WanderChoice(b);
        // The index is still -1 after the choice when wandering found nothing either. Handler
        // results are 0 or more, which is why -1 is free to tell the caller to go on and walk.
        if (M(b).Wander.ModuleIndex == -1) return nothingFound;
    }
    return -1;
}

// Decides whether the marine leaves for the squad's alert. There must be an alert module other
// than its own, a mission that lets it go, reinforcements still wanted and a next module by squad
// scent.
bool SquadResponse(StrategyBlock* b, bool far) {
    MarineData& m = M(b);
    MarineSquadState& s = MarineSquad();
    if (s.AlertModule == nullptr || m.Mission == kMissionLocalGuard || m.Mission == kMissionNonCombatant) return false;
    if (s.AlertModule == OwnAIModule(b) || s.ReinforcementsWanted <= 0) return false;
    if (ChooseModuleBySquadScent(b) == nullptr) return false;
    if (far) --s.ReinforcementsWanted;
    return true;
}

// True from the moment the timer reaches zero or passes it. The timer is not reset: 100 less a
// frame of 300 leaves -200, and the next call is true again unless the caller sets a new time.
bool CountDown(int32_t& timer, int32_t by) {
    timer -= by;
    return timer <= 0;
}

// No module gives -1, the same value that marks an unset Wander.ModuleIndex. The near handlers
// therefore test the index for -1 beside comparing the two; with both at -1 the comparison alone
// would see a target that still holds.
int32_t CurrentModuleNumber(const StrategyBlock* b) {
    const AIModule* a = OwnAIModule(b);
    return a != nullptr ? a->Number : -1;
}

// The head ray: a wall close in front turns the suspect point round through the marine.
void HeadRayMirror(StrategyBlock* b) {
    MarineData& m = M(b);
    world::HModelSection* head =
        m.Model.RootSection != nullptr ? world::GetSectionByName(m.Model.RootSection, "head") : nullptr;
    // A model without a section named head leaves the suspect point as it is.
    if (head == nullptr) return;
    const Vector3 forward{b->DynPtr->OrientMat.m31, b->DynPtr->OrientMat.m32, b->DynPtr->OrientMat.m33};
    world::FindNearestRayHit(forward, head->WorldPosition, false, b->DisplayPtr);
    const world::RayHitRecord& hit = world::NearestRayHit();
    const StrategyBlock* struck = hit.NearestObject != nullptr ? hit.NearestObject->SBptr : nullptr;
    // The point is turned round for a hit nearer than 2000 units on something with no strategy
    // block or on scenery, so another character in front does not count as a wall. With the marine
    // at x 1000 and the suspect point at x 1500, the new point lies at x 500, and the marine next
    // turns to look behind itself.
    if (hit.NearestObject != nullptr && hit.HitDistance < 2000 && (struck == nullptr || objects::IsSceneryCollision(struck))) {
        m.SuspectPoint = {2 * Pos(b).x - m.SuspectPoint.x, 2 * Pos(b).y - m.SuspectPoint.y,
                          2 * Pos(b).z - m.SuspectPoint.z};
    }
}

void LookAbout(StrategyBlock* b) {
    MarineData& m = M(b);
    // A valid look point is held: the result of the turn is not used, so the marine keeps facing
    // it until something clears LookPointValid. Without one, this frame goes to choosing and the
    // turn starts on the next call.
    if (m.LookPointValid) {
        MarineTurnTowards(b, m.Wander.Point, 4096);
    } else {
        ChooseMarineLookPoint(b, m.Wander.Point);
    }
}

// A MaximumRange of -1 means no limit. Otherwise the limit itself still counts as in range.
bool InRange(const MarineData& m, int32_t d) {
    return m.Weapon->MaximumRange == -1 || d <= m.Weapon->MaximumRange;
}

int32_t DistanceToTarget(StrategyBlock* b) {
    MarineData& m = M(b);
    // Without a target the distance is the largest int32_t, so a test for being nearer than some
    // range fails. InRange would still accept it for a weapon with no limit, which is why callers
    // check the target first.
    if (m.Target == nullptr || m.Target->DynPtr == nullptr) return 0x7fffffff;
    return PointDistance(Pos(b), m.Target->DynPtr->Position);
}

AIModule* ModuleOfPoint(StrategyBlock* b, const Vector3& p) {
    world::Module* module = world::FindModuleContainingPoint(p, b->ContainingModule);
    return module != nullptr ? module->AIModulePtr : nullptr;
}

// The module recorded in the target's block is preferred. The search by position serves a target
// whose block has no AI module of its own, and it can still end in null.
AIModule* TargetAIModule(StrategyBlock* b) {
    MarineData& m = M(b);
    if (m.Target == nullptr) return nullptr;
    if (AIModule* a = OwnAIModule(m.Target)) return a;
    return m.Target->DynPtr != nullptr ? ModuleOfPoint(b, m.Target->DynPtr->Position) : nullptr;
}

// The handlers that wait for an animation to complete call this first, so that a marine without a
// display block has its model processed before keyframe flags and completion are read.
void FarPlaced(StrategyBlock* b) {
    if (b->DisplayPtr == nullptr) world::PROVEHMODEL_FAR(&M(b).Model, b);
}

// The magazine's keyframe events of a reload.
void MagazineEvents(StrategyBlock* b, bool swapBack) {
    MarineData& m = M(b);
    // A weapon with no magazine section leaves here, which skips the template swap as well.
    if (m.Weapon->MagazineSectionName == nullptr || m.Model.RootSection == nullptr) return;
    world::HModelSection* mag = world::GetSectionByName(m.Model.RootSection, m.Weapon->MagazineSectionName);
    if (mag == nullptr) return;
    const int32_t k = m.Model.KeyframeFlags;
    // Hiding comes before showing, so if one frame carries both events (flags 0x14) the magazine
    // ends up visible.
    if (k & 0x10) mag->SectionFlags |= world::kSectionRemoved | world::kSectionSevered;
    if (k & 0x4) {
        mag->SectionFlags &= ~(world::kSectionRemoved | world::kSectionSevered);
        if (swapBack) {
            if (const world::SectionTemplate* armed =
                    level::FindNamedHierarchy(m.Weapon->ModelRif, m.Weapon->Hierarchy)) {
                world::SwapHModelTemplate(b, &m.Model, armed, true, false, false);
                world::PROVEHMODEL_FAR(&m.Model, b);
                // The muzzle and gun pointers refer to sections of the model, so after the swap
                // they are looked up again by name. A weapon that names no such section gets null.
                m.MuzzleSection = m.Weapon->MuzzleSectionName != nullptr
                                      ? world::GetSectionByName(m.Model.RootSection, m.Weapon->MuzzleSectionName)
                                      : nullptr;
                m.GunSection = m.Weapon->GunSectionName != nullptr
                                   ? world::GetSectionByName(m.Model.RootSection, m.Weapon->GunSectionName)
                                   : nullptr;
            }
        }
    }
}

}  // namespace

// ---- Helpers ----

void StopMarine(StrategyBlock* b) {
    if (b->DynPtr != nullptr) b->DynPtr->LinVelocity = {};
}

bool MarineTurnTowards(StrategyBlock* b, const Vector3& point, int32_t rate) {
    const Vector3 d = FlatDirection(b, point);
    return NPCTurnTowards(b, d, rate, nullptr) != 0;
}

// Common start of a state. The old state is saved before it is overwritten, because the avoiding
// state reads PreviousState to pick its gait and the state to go back to. BurstShots is zeroed, so
// an entry that must carry the count over has to save it first.
void BeginMarineState(StrategyBlock* b, int32_t state) {
    MarineData& m = M(b);
    m.PreviousState = m.State;
    m.State = state;
    m.BurstShots = 0;
    m.LookPointValid = 0;
}

// ---- Entries ----

void EnterMarineWaiting(StrategyBlock* b) {
    MarineData& m = M(b);
    BeginMarineState(b, kMarineWaiting);
    m.StateFlag = 0;
    m.StateTimer = MarineShortTimer();
    m.WantedExpression = 0;
    ChooseMarineStandingSequence(b);
    // This has to follow BeginMarineState, which clears the LookPointValid that a successful
    // choice sets.
    ChooseMarineLookPoint(b, m.Wander.Point);
}

void EnterMarineWandering(StrategyBlock* b) {
    MarineData& m = M(b);
    BeginMarineState(b, kMarineWandering);
    ResetMovement(m);
    InitialiseWanderData(&m.Wander);
    InitialiseWaypointManager(&m.Waypoints);
    m.StateTimer = MarineShortTimer();
    m.WantedExpression = 0;
    ChooseMarineMovingSequence(b);
}

void EnterMarineRetreating(StrategyBlock* b) {
    MarineData& m = M(b);
    BeginMarineState(b, kMarineRetreating);
    ResetMovement(m);
    InitialiseWaypointManager(&m.Waypoints);
    // With no module remembered, the first retreat step sees its threat module as new and works
    // out a fresh route instead of following a RouteModule left by an earlier state.
    m.FleeTargetModule = nullptr;
    m.StateTimer = MarineShortTimer();
    // One outcome is silent. The other wants expression 2 and calls out; in the near retreat a
    // marine with weapon 9 repeats that call while its expression is 2 or 5.
    if (MarineRandom16() > 32766) {
        m.WantedExpression = 1;
    } else {
        m.WantedExpression = 2;
        PlayMarineVoiceCategory(b, kVoiceRetreat);
    }
}

void EnterMarineGuarding(StrategyBlock* b) {
    MarineData& m = M(b);
    BeginMarineState(b, kMarineGuarding);
    // Of the two guarding handlers the far one counts this timer, so a distant marine away from
    // its guard module makes its first move after about a second.
    m.StateTimer = kOneSecond;
    m.WantedExpression = 0;
    ChooseMarineStandingSequence(b);
    ChooseMarineLookPoint(b, m.Wander.Point);
}

void EnterMarineHunting(StrategyBlock* b) {
    MarineData& m = M(b);
    BeginMarineState(b, kMarineHunting);
    ResetMovement(m);
    InitialiseWaypointManager(&m.Waypoints);
    m.StateTimer = MarineShortTimer();
    m.WantedExpression = 0;
    ChooseMarineMovingSequence(b);
    // An empty RouteModule makes the hunting handler choose a destination on its first frame.
    m.RouteModule = nullptr;
}

void EnterMarineAvoiding(StrategyBlock* b) {
    MarineData& m = M(b);
    // PreviousState now holds the interrupted state. It sets the gait while the marine goes round
    // the obstacle and the result given afterwards. If avoiding is entered from avoiding, that
    // state is lost and the moving sequence is left unchanged.
    BeginMarineState(b, kMarineAvoiding);
    ResetMovement(m);
    InitialiseWaypointManager(&m.Waypoints);
    m.StateTimer = 2 * kOneSecond;
    ChooseMarineMovingSequence(b);
}

void EnterMarineResponding(StrategyBlock* b) {
    MarineData& m = M(b);
    MarineSquadState& s = MarineSquad();
    BeginMarineState(b, kMarineResponding);
    ResetMovement(m);
    // The count of wanted marines is taken down but not below zero, so a late arrival does not
    // leave it negative.
    if (s.ReinforcementsWanted > 0) --s.ReinforcementsWanted;
    m.StateTimer = MarineShortTimer();
    m.WantedExpression = 0;
    // The marine is sent to the middle of the alert, the module's position when there is one and
    // the raw alert point otherwise. It is stored as a suspect point so that hunting can carry on
    // from it after the response ends.
    m.SuspectPoint = s.AlertModule != nullptr ? s.AlertModule->Position : s.AlertPoint;
    m.SuspectTimer = kSuspectTime;
    m.PreviousSuspectTimer = 0;
    m.SuspectFromSquad = 1;
    ChooseMarineMovingSequence(b);
}

void EnterMarineGoingToModule(StrategyBlock* b) {
    MarineData& m = M(b);
    BeginMarineState(b, kMarineGoingToModule);
    ResetMovement(m);
    InitialiseWaypointManager(&m.Waypoints);
    // The destination is GuardModule, not RouteModule, and it must be set before this state is
    // entered, as the patrol handlers do when they answer 8.
    m.RouteModule = nullptr;
    m.StateTimer = MarineShortTimer();
    m.WantedExpression = 0;
    ChooseMarineMovingSequence(b);
}

void EnterMarinePatrolling(StrategyBlock* b) {
    EnterMarineGoingToModule(b);
    // The state is changed after the shared entry has chosen a gait for going to a module. That
    // choice holds, since both states share a case in ChooseMarineMovingSequence, and
    // PreviousState still names the state before the patrol.
    M(b).State = kMarinePatrolling;
}

void EnterMarineGesturing(StrategyBlock* b) {
    MarineData& m = M(b);
    world::RemoveDeltaSequence(&m.Model, "sprintheaddelta");
    // A model without this gesture falls back to waiting. The test comes before BeginMarineState,
    // so PreviousState is recorded once and correctly.
    if (!MarineHasSequence(m, 7, 31)) {
        EnterMarineWaiting(b);
        return;
    }
    BeginMarineState(b, kMarineGesturing);
    m.StateFlag = 0;
    m.StateTimer = MarineShortTimer();
    SetMarineSequence(b, 7, 31, -1, kTween8th);
    // The loop flag is cleared after the sequence is set, so the gesture runs out. Its handler
    // ends on the animation being complete, and a looping one would hold the marine here.
    m.Model.ControllerFlags &= ~world::kHModelLooped;
    if (MarineRandom16() < 32767) m.WantedExpression = 6;
    PlayMarineVoiceCategory(b, kVoiceGesture);
}

void EnterMarineReloading(StrategyBlock* b) {
    MarineData& m = M(b);
    BeginMarineState(b, kMarineReloading);
    m.StateFlag = 0;
    m.StateTimer = MarineShortTimer();
    world::RemoveDeltaSequence(&m.Model, "sprintheaddelta");
    m.WantedExpression = 1;
    StopMarineWeaponEffects(b);
    SetMarineSequence(b, 7, m.Weapon->ReloadSequence, -1, kTween8th);
    // The reload has to play once and finish, because the clip is refilled on completion.
    m.Model.ControllerFlags &= ~world::kHModelLooped;
}

void EnterMarineRecovering(StrategyBlock* b) {
    MarineData& m = M(b);
    // The count of shots is carried across BeginMarineState, which zeroes it. StateTimer is also
    // left alone, since the recovering handler reads it as the time left in the burst.
    const int32_t burst = m.BurstShots;
    BeginMarineState(b, kMarineRecovering);
    m.BurstShots = burst;
    world::RemoveDeltaSequence(&m.Model, "sprintheaddelta");
    m.WantedExpression = 1;
    StopMarineWeaponEffects(b);
    if (m.Crouching) {
        SetMarineSequence(b, 8, 14, -1, kOneSecond / 32);
    } else {
        SetMarineSequence(b, 7, 46, -1, kOneSecond / 32);
    }
    m.Model.ControllerFlags &= ~world::kHModelLooped;
}

void EnterMarineSecondReload(StrategyBlock* b) {
    MarineData& m = M(b);
    BeginMarineState(b, kMarineSecondReload);
    m.StateFlag = 0;
    m.StateTimer = MarineShortTimer();
    world::RemoveDeltaSequence(&m.Model, "sprintheaddelta");
    if (MarineRandom16() > 32766) {
        m.WantedExpression = 1;
    } else {
        m.WantedExpression = 2;
        PlayMarineVoiceCategory(b, m.Weapon->Id == 9 ? kVoiceRetreat : kVoiceShout);
    }
    StopMarineWeaponEffects(b);
    // Models without the special reload play the weapon's ordinary one, so the handler has an
    // animation to wait for in either case.
    if (MarineHasSequence(m, 7, 53)) {
        SetMarineSequence(b, 7, 53, -1, kTween8th);
    } else {
        SetMarineSequence(b, 7, m.Weapon->ReloadSequence, -1, kTween8th);
    }
    m.Model.ControllerFlags &= ~world::kHModelLooped;
}

void EnterMarineStaggering(StrategyBlock* b, const Vector3* direction) {
    MarineData& m = M(b);
    BeginMarineState(b, kMarineStaggering);
    ResetMovement(m);
    InitialiseWanderData(&m.Wander);
    InitialiseWaypointManager(&m.Waypoints);
    m.StateTimer = kOneSecond;
    const shell::Matrix3& o = b->DynPtr->OrientMat;
    const Vector3 right{o.m11, o.m12, o.m13};
    Vector3 d = direction != nullptr ? *direction : right;
    // Onto the ground plane: the vertical part goes.
    Vector3 flat{d.x, 0, d.z};
    // A direction that is null or purely vertical gives nothing to stagger along, and a zero
    // vector cannot be normalised. The marine's own right-hand axis is used instead.
    if (flat.x == 0 && flat.z == 0) {
        flat = right;
    } else {
        shell::Normalise(flat);
    }
    // The goal is a short step away: a component of 65536 divided by 64 puts it 1024 units off.
    m.Wander.Point = {Pos(b).x + flat.x / 64, Pos(b).y + flat.y / 64, Pos(b).z + flat.z / 64};
    ChooseMarineMovingSequence(b);
}

// ---- Near handlers ----

int32_t MarineNearWaiting(StrategyBlock* b) {
    MarineData& m = M(b);
    StopMarine(b);
    if (MarineTargetVisible(b)) return MarineRandom16() < 32767 ? 1 : 2;
    if (m.SuspectTimer != 0) {
        // Beyond 2100 units the marine goes to look, with the suspect time restarted so that it
        // does not run out on the way. Hunting uses the same 2100 as its arrival distance, so a
        // point it has just reached does not send the marine off again.
        if (MarineFlatDistance(m.SuspectPoint, Pos(b)) > 2100) {
            m.SuspectTimer = kSuspectTime;
            return 1;
        }
        // Damage flag 1 counts as already facing, so the marine does not turn. Once it faces the
        // point, the head ray checks whether it is staring at a wall. The look point is dropped
        // because the suspect point replaces it.
        const bool facing = (b->DamageFlags & 1) || MarineTurnTowards(b, m.SuspectPoint, 4096);
        m.LookPointValid = 0;
        if (facing) HeadRayMirror(b);
    }
    ChooseMarineStandingSequence(b);
    if (SquadResponse(b, false)) return 7;
    if (CountDown(m.StateTimer, shell::FrameTime())) {
        if (MarineRandom16() < 2048) return 3;
        // When the timer runs out the marine may start to wander, otherwise it waits for another
        // spell. Looking about is left for frames with no suspect point, as it would pull the
        // marine away from that point.
        m.StateTimer = MarineShortTimer();
    } else if (m.SuspectTimer == 0) {
        LookAbout(b);
    }
    return 0;
}

int32_t MarineNearWandering(StrategyBlock* b) {
    MarineData& m = M(b);
    ChooseMarineMovingSequence(b);
    if (MarineTargetVisible(b) || m.SuspectTimer != 0) return 1;
    if (SquadResponse(b, false)) return 7;
    if (CountDown(m.StateTimer, shell::FrameTime())) {
        m.StateTimer = MarineShortTimer();
        if (MarineRandom16() < 8192) return 5;
    }
    // An index of -2 marks a random point within the current module, not a step toward another
    // one. It is walked to until less than 2000 units remain; then the index goes to -1 so that
    // the next frame chooses afresh.
    if (m.Wander.ModuleIndex == -2) {
        if (PointDistance(Pos(b), m.Wander.Point) < 2000) {
            m.Wander.ModuleIndex = -1;
            m.Monitor.CameFromModule = nullptr;
        }
    } else if (m.Wander.ModuleIndex == -1 || m.Wander.ModuleIndex != CurrentModuleNumber(b)) {
        WanderChoice(b);
        // When no module can be chosen, a random point in this one keeps the marine moving. If
        // that fails too, the index stays -1 and the choice is tried again next frame.
        if (m.Wander.ModuleIndex == -1 && ChooseRandomPointInModule(b, m.Wander.Point))
            m.Wander.ModuleIndex = -2;
    }
    return WalkTo(b, m.Wander.Point);
}

int32_t MarineNearRetreating(StrategyBlock* b) {
    MarineData& m = M(b);
    AIModule* threat = nullptr;
    // The threat is the module of a visible target, else the one last fled from, else the marine's
    // own. Keeping the last one lets the marine go on fleeing after it loses sight of the enemy.
    if (m.Target != nullptr && MarineTargetVisible(b)) threat = TargetAIModule(b);
    if (threat == nullptr) threat = m.FleeTargetModule;
    if (threat == nullptr) threat = OwnAIModule(b);
    if (world::BonusMode() == kBonusModeRetreat)
        if (StrategyBlock* p = player::PlayerStrategyBlock()) threat = OwnAIModule(p) != nullptr ? OwnAIModule(p) : threat;
    // The route is worked out again when the threat changes module, not on each frame, so the
    // marine does not waver between exits.
    if (threat != m.FleeTargetModule) {
        m.FleeTargetModule = threat;
        m.RouteModule = FindNextModuleForNPC(b, threat, 5);
    }
    AIModule* here = OwnAIModule(b);
    AIModule* next = m.RouteModule != nullptr && here != nullptr ? GetNextModuleToward(here, m.RouteModule, 6, 0) : nullptr;
    if (next == nullptr || next == here) return m.Target != nullptr ? 10 : 5;
    Vector3 entry;
    if (!EntryPointOf(next, here, entry)) return m.Target != nullptr ? 10 : 5;
    m.Wander.Point = {entry.x + next->Position.x, entry.y + next->Position.y, entry.z + next->Position.z};
    Vector3 direction;
    NPCNavigateToPoint(b, direction, m.Wander.Point, &m.Waypoints);
    if (m.Target != nullptr && m.Target->DynPtr != nullptr) {
        Vector3 to{m.Target->DynPtr->Position.x - Pos(b).x, m.Target->DynPtr->Position.y - Pos(b).y,
                   m.Target->DynPtr->Position.z - Pos(b).z};
        shell::Normalise(to);
        // A large dot product means that the way out runs almost straight at the target, so the
        // retreat ends before a step is taken. If both vectors have length 65536, the limit of
        // 55000 is an angle of about 33 degrees.
        if (shell::DotProduct(to, direction) > 55000) return 10;
    }
    NPCMoveTowards(b, direction, m.Speed);
    ChooseMarineMovingSequence(b);
    if (m.Weapon->Id == 9 && m.VoiceSound == sound::kNoSound && m.Tick && (m.Expression == 2 || m.Expression == 5))
        PlayMarineVoiceCategory(b, kVoiceRetreat);
    return AvoidObstacles(b, &m.Avoidance) ? 4 : 0;
}

int32_t MarineNearGuarding(StrategyBlock* b) {
    MarineData& m = M(b);
    // At the post means in the guard module and within 1500 units over the ground; being near it
    // through a wall in another module is not enough. A marine with no guard module guards where
    // it stands.
    const bool atPost = MarineFlatDistance(m.GuardPost, Pos(b)) <= 1500 && OwnAIModule(b) == m.GuardModule;
    if (atPost || m.GuardModule == nullptr) {
        StopMarine(b);
        ChooseMarineStandingSequence(b);
        bool facing = false;
        if (MarineTargetVisible(b)) {
            m.AimPoint = m.Target->DynPtr->Position;
            facing = MarineTurnTowards(b, m.AimPoint, 4096);
        } else if (m.SuspectTimer == 0) {
            LookAbout(b);
            return 0;
        } else {
            facing = MarineTurnTowards(b, m.SuspectPoint, 4096);
            if (facing) {
                HeadRayMirror(b);
                m.LookPointValid = 0;
            }
        }
        // Firing waits until the turn is complete. After that a target in sight and in range gives
        // 2, while one out of range leaves the marine looking about, because a guard does not
        // leave its post to close in.
        if (!facing) return 0;
        if (m.Target != nullptr && MarineCanStillSeeTarget(b)) {
            if (InRange(m, DistanceToTarget(b))) return 2;
            LookAbout(b);
            return 0;
        }
        if (m.SuspectTimer != 0) return 0;
        LookAbout(b);
        return 0;
    }
    ChooseMarineMovingSequence(b);
    if (OwnAIModule(b) == m.GuardModule) return WalkTo(b, m.GuardPost);
    if (m.Wander.ModuleIndex != CurrentModuleNumber(b) || m.Wander.ModuleIndex == -1) {
        // Finding no way gives 0 here, so the marine stays in the guarding state and tries again.
        // Any result of 0 or more is passed on; -1 means that Wander.Point is ready.
        if (const int32_t result = RouteOrWander(b, m.GuardModule, 0); result >= 0) return result;
    }
    return WalkTo(b, m.Wander.Point);
}

int32_t MarineNearHunting(StrategyBlock* b) {
    MarineData& m = M(b);
    ChooseMarineMovingSequence(b);
    if (MarineTargetVisible(b)) {
        const int32_t d = DistanceToTarget(b);
        // Inside EngageRange the marine fires at once. Farther off it keeps closing in until
        // StateTimer runs out, and then fires if the target is in sight and within the weapon's
        // range. With an EngageRange of 5000 and a MaximumRange of 20000, a target at 12000 is
        // approached first and fired on when the time is up.
        if (d < m.Weapon->EngageRange) return 2;
        if (m.StateTimer > 0) m.StateTimer -= shell::FrameTime();
        if (m.StateTimer <= 0) {
            if (MarineCanStillSeeTarget(b) && InRange(m, d)) return 2;
            m.StateTimer = MarineShortTimer();
        }
    } else if (m.SuspectTimer == 0) {
        return 5;
    }
    AIModule* here = OwnAIModule(b);
    Vector3 goal;
    // A destination is kept until it is reached, so the marine finishes its route even when the
    // target changes module on the way.
    if (m.RouteModule == nullptr || m.RouteModule == here) {
        AIModule* destination = m.Target != nullptr ? TargetAIModule(b) : ModuleOfPoint(b, m.SuspectPoint);
        // In the same module no route is needed, and the marine walks straight at the target or
        // the suspect point.
        if (destination == here) {
            if (m.Target != nullptr) {
                int32_t flag = 0;
                GetNPCTargetPoint(b, m.Target, goal, flag, 0);
            } else {
                goal = m.SuspectPoint;
                // Within 2100 units the suspect point counts as reached. Its time is restarted so
                // that the next state still has something to look at, and a marine on path patrol
                // answers 8 in place of 5.
                if (MarineFlatDistance(goal, Pos(b)) <= 2100) {
                    m.SuspectTimer = kSuspectTime;
                    return m.Mission == kMissionPathPatrol ? 8 : 5;
                }
            }
            m.Wander.Point = goal;
            return WalkTo(b, goal);
        }
        AIModule* next = here != nullptr && destination != nullptr ? GetNextModuleToward(here, destination, 7, 0) : nullptr;
        if (next == nullptr) {
            // With no way to the suspect point its time runs down here. A count that lands exactly
            // on 0 is pushed to -1, because 0 reads as no suspect and would leave the related
            // fields uncleared. A timer of 300 in a frame of 300 goes to 0, then -1, and is
            // cleared; 400 goes to 100 and stays.
            if (m.SuspectTimer != 0 && m.SuspectTimer != 1) {
                m.SuspectTimer -= shell::FrameTime();
                if (m.SuspectTimer == 0) m.SuspectTimer = -1;
                if (m.SuspectTimer < 0) ClearSuspect(m);
            }
            return 0;
        }
        m.RouteModule = destination;
    }
    const Route r = RouteStep(b, m.RouteModule);
    if (r == Route::BustedAdjacency) return 0;
    if (r == Route::NoModule) {
        // The destination is dropped so that the next frame picks a new one instead of failing on
        // the same route.
        m.RouteModule = nullptr;
        return 0;
    }
    return WalkTo(b, m.Wander.Point);
}

namespace {
// Gives the result that belongs to the interrupted state. States not named here, wandering and
// patrolling among them, share 3.
int32_t AfterAvoiding(int32_t previous) {
    switch (previous) {
    case kMarineRetreating: return 6;
    case kMarineGuarding: return 5;
    case kMarineHunting: return 1;
    case kMarineResponding: return 7;
    case kMarineGoingToModule: return 8;
    default: return 3;
    }
}
}  // namespace

int32_t MarineNearAvoiding(StrategyBlock* b) {
    MarineData& m = M(b);
    ChooseMarineMovingSequence(b);
    NPCMoveTowards(b, m.Avoidance.Direction, m.Speed);
    // While the avoidance still answers 1 the detour goes on, and a visible target does not cut it
    // short.
    if (FollowAvoidanceState(b, &m.Avoidance) == 1) return 0;
    if (MarineTargetVisible(b)) return 1;
    return AfterAvoiding(m.PreviousState);
}

int32_t MarineNearResponding(StrategyBlock* b) {
    MarineData& m = M(b);
    ChooseMarineMovingSequence(b);
    if (MarineTargetVisible(b)) return 1;
    AIModule* here = OwnAIModule(b);
    // Arriving clears the alert for the squad, so others do not go on responding to it. The
    // suspect point set on entry is still there for the result 1 to follow up.
    if (MarineSquad().AlertModule == here) {
        ClearMarineSquadAlertAt(here);
        return 1;
    }
    AIModule* next = ChooseModuleBySquadScent(b);
    // Scent that leads nowhere but here ends the search as an arrival, without clearing the alert;
    // no scent at all ends it with 5.
    if (next == here) return 1;
    if (next == nullptr) return 5;
    Vector3 entry;
    if (!EntryPointOf(next, here, entry)) return 5;
    m.Wander.Point = {entry.x + next->Position.x, entry.y + next->Position.y, entry.z + next->Position.z};
    return WalkTo(b, m.Wander.Point);
}

int32_t MarineNearGoingToModule(StrategyBlock* b) {
    MarineData& m = M(b);
    ChooseMarineMovingSequence(b);
    if (MarineTargetVisible(b)) return 1;
    m.StateTimer -= shell::FrameTime();
    if (OwnAIModule(b) == m.GuardModule) return 5;
    if (m.Wander.ModuleIndex == -1 || m.Wander.ModuleIndex != CurrentModuleNumber(b)) {
        // If neither a route nor a wander target is found the marine gives up with 3, unlike
        // guarding, which stays put.
        if (const int32_t result = RouteOrWander(b, m.GuardModule, 3); result >= 0) return result;
    }
    return WalkTo(b, m.Wander.Point);
}

int32_t MarineNearPatrolling(StrategyBlock* b) {
    MarineData& m = M(b);
    ChooseMarineMovingSequence(b);
    if (MarineTargetVisible(b)) return 1;
    if (m.SuspectTimer != 0) {
        world::Module* sm = world::FindModuleContainingPoint(m.SuspectPoint, b->ContainingModule);
        // A suspect point interrupts the patrol when its module can be seen from the marine's own.
        // The courage test then picks between 5 and 1.
        if (sm != nullptr && world::IsModuleVisibleFromModule(b->ContainingModule, sm))
            return MarineIsFrightened(b) ? 5 : 1;
    }
    m.StateTimer -= shell::FrameTime();
    if (m.Wander.ModuleIndex == -1 || m.Wander.ModuleIndex != CurrentModuleNumber(b)) {
        if (m.PathPosition < 0 || m.PathIndex < 0) return 3;
        AIModule* pathModule = GetPathModule(m.PathPosition, m.PathIndex);
        if (pathModule == nullptr) return 3;
        // A marine off its path is first sent back: the path module becomes the destination and 8
        // asks for the walk there.
        if (pathModule != OwnAIModule(b)) {
            m.GuardModule = pathModule;
            return 8;
        }
        // Standing in the expected path module means that this leg is done, so the position moves
        // on and the route is taken toward the next one. The module index then matches until the
        // marine leaves, which keeps the position from advancing each frame.
        m.PathPosition = NextPathIndex(m.PathPosition, m.PathIndex);
        if (const int32_t result = RouteOrWander(b, GetPathModule(m.PathPosition, m.PathIndex), 3); result >= 0)
            return result;
    }
    return WalkTo(b, m.Wander.Point);
}

int32_t MarineGesturing(StrategyBlock* b) {
    StopMarine(b);
    FarPlaced(b);
    return world::HModelAnimationComplete(&M(b).Model) ? 5 : 0;
}

int32_t MarineReloading(StrategyBlock* b) {
    MarineData& m = M(b);
    StopMarine(b);
    FarPlaced(b);
    MagazineEvents(b, m.Weapon->Id == 3 || m.Weapon->Id == 18);
    if (!world::HModelAnimationComplete(&m.Model)) return 0;
    // The clip is filled when the animation ends, so a reload that is broken off leaves the old
    // count.
    m.ClipRounds = m.Weapon->Clip;
    return 1;
}

int32_t MarineSecondReload(StrategyBlock* b) {
    MarineData& m = M(b);
    // A new line waits until no voice is playing and Tick is set. The first one also switches the
    // expression; after that the line depends on the weapon.
    if (m.VoiceSound == sound::kNoSound && m.Tick) {
        if (m.Expression != 2 && m.Expression != 5) {
            PlayMarineVoiceCategory(b, kVoiceRetreat);
            SetMarineExpression(b, 2);
        } else {
            PlayMarineVoiceCategory(b, m.Weapon->Id == 9 ? kVoiceRetreat : kVoiceShout);
        }
    }
    StopMarine(b);
    FarPlaced(b);
    MagazineEvents(b, m.Weapon->Id == 3);
    if (!world::HModelAnimationComplete(&m.Model)) return 0;
    m.ClipRounds = m.Weapon->Clip;
    return 1;
}

int32_t MarineRecovering(StrategyBlock* b) {
    MarineData& m = M(b);
    StopMarine(b);
    FarPlaced(b);
    if (!world::HModelAnimationComplete(&m.Model)) return 0;
    if (m.Target == nullptr || m.Target->DynPtr == nullptr) return 5;
    // Time left in the burst resumes the firing. Once it has run out, a target at 3000 units or
    // more makes a human close in with 1, while an android goes on with 2. A nearer target starts
    // a new burst with the shots zeroed, the time refilled and the aim taken again.
    if (m.StateTimer > 0) return 2;
    if (DistanceToTarget(b) >= 3000) return m.Android ? 2 : 1;
    m.BurstShots = 0;
    m.StateTimer = m.Weapon->BurstTime;
    m.AimPoint = m.Target->DynPtr->Position;
    return 2;
}

int32_t MarineNearStaggering(StrategyBlock* b) {
    MarineData& m = M(b);
    m.StateTimer -= shell::FrameTime();
    // The stagger ends by time, not by reaching its point, so an obstructed marine does not stay
    // in it.
    if (m.StateTimer < 0) return 1;
    ChooseMarineMovingSequence(b);
    return WalkTo(b, m.Wander.Point);
}

// ---- Far handlers ----

int32_t MarineFarWaiting(StrategyBlock* b) {
    MarineData& m = M(b);
    if (m.SuspectTimer != 0) {
        MarineTurnTowards(b, m.SuspectPoint, 4096);
        m.LookPointValid = 0;
    } else if (m.LookPointValid == 1) {
        // LookPointValid has three values here: 0 for none, 1 for chosen and 2 for already faced.
        // At 2 the far marine stops turning until something clears the flag.
        if (MarineTurnTowards(b, m.Wander.Point, 65536)) m.LookPointValid = 2;
    } else if (m.LookPointValid == 0) {
        ChooseMarineLookPoint(b, m.Wander.Point);
    }
    // These missions keep the marine in place: it looks round but neither answers the squad nor
    // wanders off.
    if (m.Mission == kMissionIdle || m.Mission == kMissionGuard) return 0;
    if (SquadResponse(b, true)) return 7;
    if (CountDown(m.StateTimer, shell::FrameTime())) {
        if (MarineRandom16() < 2048) return 3;
        m.StateTimer = MarineFarTimer();
    }
    return 0;
}

int32_t MarineFarGuarding(StrategyBlock* b) {
    MarineData& m = M(b);
    if (OwnAIModule(b) == m.GuardModule) {
        if (MarineFlatDistance(m.GuardPost, Pos(b)) > 1500) {
            // A far marine is put straight on its post instead of walking there. PrevPosition is
            // set as well, so the jump is not read as movement when a gait is chosen, and the
            // containing module is looked up again to match the new place.
            b->DynPtr->Position = m.GuardPost;
            b->DynPtr->PrevPosition = m.GuardPost;
            b->ContainingModule = world::FindModuleContainingPoint(m.GuardPost, b->ContainingModule);
        }
    } else if (m.GuardModule != nullptr) {
        if (CountDown(m.StateTimer, shell::FrameTime())) {
            AIModule* here = OwnAIModule(b);
            AIModule* next = here != nullptr ? GetNextModuleToward(here, m.GuardModule, 7, 0) : nullptr;
            // Without a route it takes whatever module lies ahead, so that a later try starts from
            // somewhere else.
            if (next == nullptr) next = ChooseModuleAhead(b, nullptr, 0);
            if (next != nullptr) MarineFarMoveToModule(b, next);
            m.StateTimer = MarineFarTimer();
        }
        return 0;
    }
    if (m.SuspectTimer != 0) {
        MarineTurnTowards(b, m.SuspectPoint, 4096);
        m.LookPointValid = 0;
    } else if (m.LookPointValid == 1) {
        if (MarineTurnTowards(b, m.Wander.Point, 65536)) m.LookPointValid = 2;
    } else if (m.LookPointValid == 0) {
        ChooseMarineLookPoint(b, m.Wander.Point);
    }
    return 0;
}

int32_t MarineFarHunting(StrategyBlock* b) {
    MarineData& m = M(b);
    if (!MarineTargetVisible(b)) return 3;
    AIModule* target = TargetAIModule(b);
    // A module found for the target also proves that m.Target is not null, which the rest of the
    // test relies on. Being able to see from one module into the other is enough to begin firing.
    if (target != nullptr && m.Target->ContainingModule != nullptr &&
        world::IsModuleVisibleFromModule(b->ContainingModule, m.Target->ContainingModule))
        return 2;
    if (target == nullptr) return m.Mission == kMissionPathPatrol ? 8 : 5;
    AIModule* here = OwnAIModule(b);
    AIModule* next = here != nullptr ? GetNextModuleToward(here, target, 7, 0) : nullptr;
    if (next == nullptr) return m.Mission == kMissionPathPatrol ? 8 : 5;
    MarineFarMoveToModule(b, next);
    m.RouteModule = next;
    m.StateTimer = MarineFarTimer();
    return 0;
}

int32_t MarineFarResponding(StrategyBlock* b) {
    MarineData& m = M(b);
    m.StateTimer -= shell::FrameTime();
    if (m.StateTimer > 0) return 0;
    if (MarineTargetVisible(b)) return 1;
    AIModule* here = OwnAIModule(b);
    AIModule* next = ChooseModuleBySquadScent(b);
    // Scent that points back here means the trail has ended, so the alert is cleared for the
    // squad.
    if (next == here) {
        ClearMarineSquadAlertAt(here);
        return 5;
    }
    if (next == nullptr) return 5;
    MarineFarMoveToModule(b, next);
    m.RouteModule = next;
    m.StateTimer = MarineFarTimer();
    return 0;
}

int32_t MarineFarWandering(StrategyBlock* b) {
    MarineData& m = M(b);
    m.StateTimer -= shell::FrameTime();
    if (m.StateTimer > 0) return 0;
    if (MarineTargetVisible(b)) return 1;
    if (SquadResponse(b, true)) return 7;
    if (MarineRandom16() < 2048) return 5;
    if (AIModule* next = ChooseModuleAhead(b, m.CurrentAIModule, 0)) MarineFarMoveToModule(b, next);
    m.StateTimer = MarineFarTimer();
    return 0;
}

int32_t MarineFarGoingToModule(StrategyBlock* b) {
    MarineData& m = M(b);
    m.StateTimer -= shell::FrameTime();
    if (m.StateTimer > 0) return 0;
    if (MarineTargetVisible(b)) return 1;
    AIModule* here = OwnAIModule(b);
    if (here == m.GuardModule) return 5;
    AIModule* next = here != nullptr && m.GuardModule != nullptr ? GetNextModuleToward(here, m.GuardModule, 7, 0) : nullptr;
    if (next == nullptr) next = ChooseModuleAhead(b, nullptr, 0);
    // The marine goes on if the next module has neighbours of its own. Otherwise the errand is
    // given up and the mission falls back to the default, except for a non-combatant, which keeps
    // its own.
    if (next != nullptr && HasModuleAdjacency(next)) {
        MarineFarMoveToModule(b, next);
        m.StateTimer = MarineFarTimer();
        return 0;
    }
    if (m.Mission != kMissionNonCombatant) m.Mission = kMissionDefault;
    return 5;
}

int32_t MarineFarPatrolling(StrategyBlock* b) {
    MarineData& m = M(b);
    m.StateTimer -= shell::FrameTime();
    if (m.StateTimer > 0) return 0;
    if (MarineTargetVisible(b)) return 1;
    if (m.PathIndex < 0 || m.PathPosition < 0) return 3;
    AIModule* pathModule = GetPathModule(m.PathPosition, m.PathIndex);
    if (pathModule == nullptr) return 3;
    if (pathModule == OwnAIModule(b)) {
        // The path moves on one place and the marine is shifted there in the same step. The timer
        // then sets how long it stays before the next one.
        m.PathPosition = NextPathIndex(m.PathPosition, m.PathIndex);
        if (AIModule* next = GetPathModule(m.PathPosition, m.PathIndex)) MarineFarMoveToModule(b, next);
        m.StateTimer = MarineFarTimer();
        return 0;
    }
    m.GuardModule = pathModule;
    return 8;
}

int32_t MarineFarRetreating(StrategyBlock* b) {
    MarineData& m = M(b);
    // Time counts double, so a fleeing marine changes module twice as fast. A timer of 1000 with
    // frames of 100 runs out after 5 frames, not 10.
    m.StateTimer -= 2 * shell::FrameTime();
    if (m.StateTimer > 0) return 0;
    AIModule* threat = m.Target != nullptr && MarineTargetVisible(b) ? TargetAIModule(b) : nullptr;
    if (threat == nullptr) threat = m.FleeTargetModule;
    if (threat == nullptr) threat = OwnAIModule(b);
    if (threat != m.FleeTargetModule) {
        m.FleeTargetModule = threat;
        m.RouteModule = FindNextModuleForNPC(b, threat, 5);
    }
    AIModule* here = OwnAIModule(b);
    AIModule* next = here != nullptr && m.RouteModule != nullptr ? GetNextModuleToward(here, m.RouteModule, 6, 0) : nullptr;
    if (next == nullptr) return 5;
    MarineFarMoveToModule(b, next);
    m.RouteModule = next;
    m.StateTimer = MarineFarTimer();
    return 0;
}

int32_t MarineFarAvoiding(StrategyBlock* b) {
    MarineData& m = M(b);
    // The far marine takes no detour: the avoidance is reset and the interrupted state resumes at
    // once, except that guarding answers 3 here.
    InitialiseObstacleAvoidance(b, &m.Avoidance);
    if (m.PreviousState == kMarineGuarding) return 3;
    return AfterAvoiding(m.PreviousState);
}

int32_t MarineFarFiring(StrategyBlock* b) {
    StopMarineWeaponEffects(b);
    return 5;
}

void MarineFarMoveToModule(StrategyBlock* b, AIModule* module) {
    switch (ClassifyFarModuleEntry(b, module, 0)) {
    // With no entry or a closed lift the marine stays and turns at random. A closed door is asked
    // to open and the marine stays as well; its caller's next timed step tries the move again, by
    // when the door may let it through.
    case kFarEntryNone: case kFarEntryLiftClosed: TurnFarNPCRandomly(b); break;
    case kFarEntryProximityClosed:
        if (world::Module* first = module->ModuleList != nullptr ? module->ModuleList[0] : nullptr)
            if (StrategyBlock* door = world::GetModuleBoundBlock(first)) world::RequestBehaviourState(door, 3, nullptr);
        break;
    case kFarEntrySwitchClosed:
        if (world::Module* first = module->ModuleList != nullptr ? module->ModuleList[0] : nullptr)
            if (StrategyBlock* door = world::GetModuleBoundBlock(first)) world::RequestBehaviourState(door, 1, nullptr);
        break;
    default: MoveFarNPCToModule(b, module); break;
    }
}

// ---- Sequences ----

void ChooseMarineMovingSequence(StrategyBlock* b) {
    MarineData& m = M(b);
    // While avoiding, the gait is that of the interrupted state, so a detour does not change how
    // the marine moves.
    const int32_t state = m.State == kMarineAvoiding ? m.PreviousState : m.State;
    int32_t kind = 0;
    switch (state) {
    case kMarineWaiting: kind = 2; break;
    case kMarineWandering: kind = 1; break;
    case kMarineRetreating: kind = 4; break;
    case kMarineGuarding: case kMarineHunting: case kMarineResponding: case kMarineGoingToModule:
    case kMarinePatrolling: kind = m.Target != nullptr ? 3 : 2; break;
    case kMarineFiring: kind = 3; break;
    case kMarineAvoiding: case kMarineDying: return;
    default: kind = 3; break;
    }
    // At least 1, because the speed below is divided by it.
    const int32_t t = std::max(shell::FrameTime(), 1);
    const int32_t moved = PointDistance(Pos(b), b->DynPtr->PrevPosition);
    // Movement under 50 units a second counts as standing, whatever the state, so a blocked marine
    // does not walk on the spot. A frame of 6554 gives a limit of 5 units, and a marine that moved
    // 4 stands.
    if (moved < shell::MultiplyFixed(t, 50)) kind = 0;
    const int32_t speed = shell::DivideFixed(moved, t);
    m.Crouching = IsInCrouchModule(b);
    if (kind == 0) {
        ChooseMarineStandingSequence(b);
        return;
    }
    static constexpr int32_t kSubtype[5] = {0, 9, 10, 0, 11};
    static constexpr int32_t kLength[5] = {0, 91750, 150733, 65536, 45875};
    static constexpr int32_t kRowSoldier[5] = {0, 0, 1, 2, 3};
    const bool soldier = (m.Weapon->Flags & kMarineWeaponSoldier) != 0;
    // A gait missing from the model is replaced by kind 3 before the tables are read, so that
    // sequence, length and speed row agree.
    if ((kind == 1 || kind == 2 || kind == 4) && !MarineHasSequence(m, 5, kSubtype[kind])) kind = 3;
    int32_t type = 5, subtype = kSubtype[kind], length = kLength[kind];
    // Marines without the soldier flag use the rows 4 further on: kind 4 takes row 3 for a soldier
    // and row 7 for the others. Crouching overrides the row below.
    int32_t row = kRowSoldier[kind] + (soldier ? 0 : 4);
    if (m.Crouching) {
        type = 6;
        subtype = 0;
        length = kOneSecond;
        row = soldier ? 2 : 6;
    }
    // The sequence is set when it differs from the current one, since setting it again each frame
    // would keep restarting it.
    if (!MarineSequenceIs(m, type, subtype)) SetMarineSequence(b, type, subtype, length, kTween16th);
    if (const NPCParameterRow* p = FindNPCParameters(row)) {
        // The moving handlers call this before they walk, so the speed chosen here is used in the
        // same frame. A missing row leaves the old speed in force.
        m.Speed = shell::MultiplyFixed(p->Speed, m.SpeedFactor);
        m.Acceleration = shell::MultiplyFixed(p->Acceleration, m.AccelerationFactor);
    }
    if (!(m.Model.ControllerFlags & world::kHModelTweening) && speed > 0)
        world::ScaleHModelSequenceTime(&m.Model, shell::DivideFixed(625 << 16, speed << 16 > 0 ? speed : 1));
    world::RemoveDeltaSequence(&m.Model, "sprintheaddelta");
}

void ChooseMarineStandingSequence(StrategyBlock* b) {
    MarineData& m = M(b);
    world::RemoveDeltaSequence(&m.Model, "sprintheaddelta");
    m.Crouching = IsInCrouchModule(b);
    // A random blend time keeps marines from changing stance in step. A random value of 0 gives
    // 4095 and 65535 gives 12287.
    const int32_t tween = (MarineRandom16() + 32767) / 8;
    if (m.Crouching) {
        if (!MarineSequenceIs(m, 8, 0)) SetMarineSequence(b, 8, 0, kOneSecond, tween);
        return;
    }
    if (m.SuspectTimer != 0 && MarineHasSequence(m, 7, 32)) {
        if (!MarineSequenceIs(m, 7, 32))
            SetMarineSequence(b, 7, 32, 4 * (kOneSecond + (shell::FastRandom() & 0x7fff)), tween);
        return;
    }
    const bool idle = MarineSequenceIs(m, 7, 21) || MarineSequenceIs(m, 7, 6) || MarineSequenceIs(m, 7, 7) ||
                      MarineSequenceIs(m, 7, 8);
    // The first frame of standing still picks an idle start by what the model has. A model with
    // neither sequence 21 nor 6 rests in 0, which is not in the idle set, so it comes through here
    // again each time and the last test keeps it from restarting.
    if (!idle) {
        if (MarineSequenceIs(m, 5, 9) && MarineHasSequence(m, 7, 6)) {
            SetMarineSequence(b, 7, 6, 8 * kOneSecond, kTween8th);
            m.StateFlag = 0;
        } else if (MarineHasSequence(m, 7, 21)) {
            SetMarineSequence(b, 7, 21, 98304, kTween8th);
            m.Model.ControllerFlags &= ~world::kHModelLooped;
        } else if (MarineHasSequence(m, 7, 6)) {
            SetMarineSequence(b, 7, 6, 8 * kOneSecond, kTween8th);
        } else if (!MarineSequenceIs(m, 7, 0)) {
            SetMarineSequence(b, 7, 0, kOneSecond, kTween8th);
        }
        return;
    }
    if (!MarineHasSequence(m, 7, 21)) return;
    if (!world::HModelAnimationComplete(&m.Model)) {
        // Changes wait for a keyframe event, so an idle is not cut off at an arbitrary moment.
        // With StateFlag 0 the marine may play variation 7 or 8; with one already recorded there
        // it returns to 6.
        if (m.Model.KeyframeFlags == 0) return;
        if (m.StateFlag == 0) {
            if (MarineRandom16() < 21846) {
                const bool eight = MarineRandom16() > 32766;
                const int32_t first = eight ? 8 : 7, second = eight ? 7 : 8;
                // If the model lacks the variation drawn first, the other is tried. With 8 drawn
                // and missing, 7 is played and StateFlag becomes 1.
                const int32_t pick = MarineHasSequence(m, 7, first) ? first : second;
                if (MarineHasSequence(m, 7, pick)) {
                    SetMarineSequence(b, 7, pick, -1, kTween8th);
                    m.StateFlag = pick == 7 ? 1 : 2;
                }
            }
        } else {
            SetMarineSequence(b, 7, 6, 8 * kOneSecond, kTween8th);
        }
        return;
    }
    SetMarineSequence(b, 7, 6, 8 * kOneSecond, kTween8th);
    m.StateFlag = 0;
}

void ChooseMarineLookPoint(StrategyBlock* b, Vector3& point) {
    MarineData& m = M(b);
    if (m.SuspectTimer != 0) {
        world::Module* sm = world::FindModuleContainingPoint(m.SuspectPoint, b->ContainingModule);
        point = m.SuspectPoint;
        // A suspect point in another module and out of sight cannot be watched directly. The
        // marine looks at the entry point where the route toward it begins, and keeps the point
        // itself if there is no such route.
        if (sm != nullptr && sm != b->ContainingModule &&
            !(b->DisplayPtr != nullptr && world::IsObjectVisibleFromPoint(b->DisplayPtr, m.SuspectPoint))) {
            AIModule* here = OwnAIModule(b);
            AIModule* next = here != nullptr ? GetNextModuleToward(here, sm->AIModulePtr, 7, 0) : nullptr;
            Vector3 entry;
            if (next != nullptr && EntryPointOf(next, here, entry))
                point = {entry.x + next->Position.x, entry.y + next->Position.y, entry.z + next->Position.z};
        }
        m.LookPointValid = 1;
        return;
    }
    if (m.Mission == kMissionGuard) {
        point = m.WatchPoint;
        m.LookPointValid = 1;
        return;
    }
    AIModule* here = OwnAIModule(b);
    // Without neighbours LookPointValid stays 0, and the standing handlers ask again on a later
    // call.
    if (here == nullptr || here->Adjacency == nullptr) return;
    int32_t n = 0;
    for (AIModule** a = here->Adjacency; *a != nullptr; ++a) {
        world::Module* first = (*a)->ModuleList != nullptr ? (*a)->ModuleList[0] : nullptr;
        if (first == nullptr || (first->Flags & 0x80000000u)) continue;
        Vector3 entry;
        if (!EntryPointOf(*a, here, entry)) continue;
        ++n;
        // Chooses evenly among the openings in one pass, without counting them first: the nth
        // replaces the choice with a chance of one in n. Of three, the first is taken, then kept
        // with 1/2 and 2/3, which leaves it 1/3 like the others. Raising n beforehand also avoids
        // a division by zero.
        if (shell::FastRandom() % n == 0)
            point = {entry.x + (*a)->Position.x, entry.y + (*a)->Position.y, entry.z + (*a)->Position.z};
    }
    if (n > 0) m.LookPointValid = 1;
}

bool ChooseRandomPointInModule(StrategyBlock* b, Vector3& point) {
    const world::Module* module = b->ContainingModule;
    if (module == nullptr) return false;
    auto draw = [](int32_t lo, int32_t hi, int32_t& out) {
        for (int i = 0; i < kRandomPointDraws; ++i) {
            // Draws reach up to 65535 above the lower bound, and those outside the module are
            // thrown away. For bounds of -2000 and 2000 about 6 draws in 100 fit, so 64 tries
            // succeed about 98 times in 100. A module with no room between its bounds fails
            // instead of looping without end.
            const int32_t v = lo + (shell::FastRandom() & 0xffff);
            if (v > lo && v < hi) {
                out = v;
                return true;
            }
        }
        return false;
    };
    Vector3 p;
    if (!draw(module->MinX, module->MaxX, p.x) || !draw(module->MinZ, module->MaxZ, p.z)) return false;
    const int32_t height = Pos(b).y - module->Position.y;
    // The marine's own height is kept if it lies within the module, so the point is on its level.
    // The bounds are relative to the module, hence the subtraction above and the addition at the
    // end.
    if (height > module->MinY && height < module->MaxY) {
        p.y = height;
    } else if (!draw(module->MinY, module->MaxY, p.y)) {
        return false;
    }
    // The result is written after the draws have succeeded, so a failure leaves the caller's point
    // untouched.
    point = {p.x + module->Position.x, p.y + module->Position.y, p.z + module->Position.z};
    return true;
}

}  // namespace kov::npc
