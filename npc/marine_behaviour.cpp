/*
 * Runs one frame of a marine, from checking his target to landing damage. MarineBehaviour first
 * updates target, suspicion, alert and courage, because the state handlers and their fright test
 * depend on them. RunStateMachine then picks a near or far handler by state and mission, and
 * Transition turns the handler's return code into the next state. A burning marine bypasses that
 * machine and runs about at random. Damage and handlers can remove the marine's record, so it is
 * looked up again after them before the frame goes on.
 */
#include "npc/marine_behaviour.h"

#include <algorithm>
#include <cstdlib>

#include "frontend/statistics_counters.h"
#include "level/rif_library.h"
#include "npc/far_locations.h"
#include "npc/scent_maps.h"
#include "npc/marine_damage.h"
#include "npc/marine_data.h"
#include "npc/marine_fire.h"
#include "npc/marine_squad.h"
#include "npc/marine_states.h"
#include "objects/explosions.h"
#include "objects/npc_remains.h"
#include "player/player_damage.h"
#include "player/player_lifecycle.h"
#include "player/player_status.h"
#include "player/targeting.h"
#include "shell/core/frametime.h"
#include "shell/core/random.h"
#include "sound/sound_system.h"
#include "world/behaviour_dispatch.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/game_options.h"
#include "world/game_state.h"
#include "world/hmodel_passes.h"
#include "world/hmodel_sections.h"
#include "world/module.h"
#include "world/near_far.h"

namespace kov::npc {
namespace {

using shell::Vector3;
using world::StrategyBlock;

constexpr int32_t kBonusModeRetreat = 3;
constexpr uint32_t kOnGround = 0x800;

// Dereferences without a check, so call it only where the block is known to hold a marine record;
// MarineBehaviour tests this once at the top.
MarineData& M(StrategyBlock* b) {
    return *GetMarineData(b);
}

world::AIModule* OwnAIModule(const StrategyBlock* b) {
    return b->ContainingModule != nullptr ? b->ContainingModule->AIModulePtr : nullptr;
}

// Near and far handler of each state, per mission column: default, guard, local guard, non-combatant, path
// patrol. A null near handler with an entry means the state's entry runs at once.
struct StateRow {
    MarineHandler nearHandler;
    MarineHandler farHandler;
    void (*enter)(StrategyBlock*);
};

// A weapon without its own handler makes the marine stop and wait, and that handler's code goes
// through Transition like any other.
int32_t Fire(StrategyBlock* b) {
    return M(b).Weapon->Fire != nullptr ? M(b).Weapon->Fire(b) : MarineStopAndWait(b);
}
int32_t Suppress(StrategyBlock* b) {
    return M(b).Weapon->Suppress != nullptr ? M(b).Weapon->Suppress(b) : MarineStopAndWait(b);
}
// A marine off screen leaves the stagger at once. The 0 has no case in Transition, so the waiting
// state entered here stands.
int32_t FarStagger(StrategyBlock* b) {
    EnterMarineWaiting(b);
    return 0;
}

const StateRow kNone{nullptr, nullptr, nullptr};

// Chooses handlers without running them. A mission that does not support a state either borrows
// another state's handlers, gets an enter function that moves it on, or gets kNone, which is
// reported and leaves the state as it is.
StateRow RowFor(int32_t state, int column) {
    const bool guard = column == 1, local = column == 2, nonCombatant = column == 3, patrol = column == 4;
    switch (state) {
    case kMarineWaiting:
        if (guard) return {MarineNearGuarding, MarineFarGuarding, nullptr};
        return {MarineNearWaiting, MarineFarWaiting, nullptr};
    case kMarineWandering:
        return {MarineNearWandering, guard || local ? MarineFarWaiting : MarineFarWandering, nullptr};
    case kMarineRetreating: return {MarineNearRetreating, MarineFarRetreating, nullptr};
    case kMarineGuarding: return {MarineNearGuarding, guard ? MarineFarGuarding : MarineFarWaiting, nullptr};
    case kMarineHunting:
        if (guard || local) return {MarineNearHunting, MarineFarWandering, nullptr};
        if (nonCombatant) return {MarineNearHunting, MarineFarWaiting, nullptr};
        return {MarineNearHunting, MarineFarHunting, nullptr};
    case kMarineFiring: return {Fire, MarineFarFiring, nullptr};
    case kMarineAvoiding: return {MarineNearAvoiding, MarineFarAvoiding, nullptr};
    case kMarineResponding:
        if (guard) return {MarineNearGuarding, MarineFarGuarding, nullptr};
        if (nonCombatant) return {MarineNearWandering, MarineFarWandering, nullptr};
        return {MarineNearResponding, MarineFarResponding, nullptr};
    case kMarineGoingToModule:
        if (local || patrol) return {MarineNearGoingToModule, MarineFarGoingToModule, nullptr};
        // Only the local guard and the path patrol have a module to go to; the others are sent to
        // wandering and run its handler from the next frame.
        return {nullptr, nullptr, EnterMarineWandering};
    case kMarinePatrolling:
        if (patrol) return {MarineNearPatrolling, MarineFarPatrolling, nullptr};
        if (local) return {nullptr, nullptr, EnterMarineGoingToModule};
        return {nullptr, nullptr, EnterMarineWandering};
    case kMarineGesturing: case kMarineChangingWeapon:
        if (nonCombatant) return kNone;
        return {MarineGesturing, MarineGesturing, nullptr};
    case kMarineSuppressing: return {Suppress, MarineFarFiring, nullptr};
    case kMarineReloading: return {MarineReloading, MarineReloading, nullptr};
    case kMarineRecovering: return {MarineRecovering, MarineRecovering, nullptr};
    case kMarineSecondReload: return {MarineSecondReload, MarineSecondReload, nullptr};
    case kMarineStaggering: return {MarineNearStaggering, FarStagger, nullptr};
    default: return kNone;
    }
}

// Missions without a column of their own share column 0. The burning mission would land there too,
// but MarineBehaviour keeps it away from the state machine.
int Column(int32_t mission) {
    switch (mission) {
    case kMissionGuard: return 1;
    case kMissionLocalGuard: return 2;
    case kMissionNonCombatant: return 3;
    case kMissionPathPatrol: return 4;
    default: return 0;
    }
}

const char* UnsupportedText(int column) {
    if (column == 1) return "Guard marine in unsupported state %d!\n";
    if (column == 2) return "Local Guard marine in unsupported state %d!\n";
    return "Marine in unsupported state %d!\n";
}

// Codes mean the same for every handler, and the column bends them to the mission. A code without
// a case, such as 0, keeps the current state, as do codes 7, 8 and 13 for missions they do not
// fit.
void Transition(StrategyBlock* b, int32_t code, int column) {
    MarineData& m = M(b);
    const bool nonCombatant = column == 3;
    // Fear is tested only when the marine is about to hunt or fire, and for a non-combatant only
    // when he has a target. The guard then suppresses, where the others retreat.
    if ((code == 1 || code == 2) && (!nonCombatant || m.Target != nullptr) && MarineIsFrightened(b)) {
        StopMarineWeaponEffects(b);
        code = column == 1 ? 10 : 6;
    }
    switch (code) {
    case 1:
        if (column == 1) EnterMarineGuarding(b);
        else if (nonCombatant && m.Target != nullptr) EnterMarineRetreating(b);
        else EnterMarineHunting(b);
        break;
    case 2:
        if (nonCombatant) EnterMarineRetreating(b);
        else EnterMarineFiring(b);
        break;
    case 3: column == 1 ? EnterMarineGuarding(b) : EnterMarineWandering(b); break;
    case 4: column == 1 ? EnterMarineGuarding(b) : EnterMarineAvoiding(b); break;
    case 5:
        // This code leads back to the mission's resting state. A local guard outside his guard
        // module walks back first and waits only once he is inside it.
        if (column == 1) EnterMarineGuarding(b);
        else if (column == 4) EnterMarinePatrolling(b);
        else if (column == 2 && OwnAIModule(b) != m.GuardModule) EnterMarineGoingToModule(b);
        else EnterMarineWaiting(b);
        break;
    case 6: EnterMarineRetreating(b); break;
    case 7: if (column != 1 && !nonCombatant) EnterMarineResponding(b); break;
    case 8: if (column == 2 || column == 4) EnterMarineGoingToModule(b); break;
    case 9: EnterMarineGesturing(b); break;
    case 10: EnterMarineSuppressing(b); break;
    case 11: nonCombatant ? EnterMarineRetreating(b) : EnterMarineReloading(b); break;
    case 12: nonCombatant ? EnterMarineRetreating(b) : EnterMarineRecovering(b); break;
    case 13: if (!nonCombatant) SwitchMarineToPistol(b); break;
    case 14: nonCombatant ? EnterMarineRetreating(b) : EnterMarineSecondReload(b); break;
    default: break;
    }
}

void RunStateMachine(StrategyBlock* b) {
    MarineData& m = M(b);
    const int column = Column(m.Mission);
    // The post is fixed on the first run, where the marine then stands. If he is in no AI module
    // the field stays null, and this is tried again next frame.
    if (m.Mission == kMissionGuard && m.GuardModule == nullptr) {
        m.GuardModule = OwnAIModule(b);
        m.GuardPost = b->DynPtr->Position;
    } else if (m.Mission == kMissionLocalGuard && m.GuardModule == nullptr) {
        m.GuardModule = OwnAIModule(b);
    }
    const StateRow row = m.State >= 0 && m.State < kMarineStateCount ? RowFor(m.State, column) : kNone;
    // Entering takes up this frame: no handler runs and no code is passed to Transition.
    if (row.enter != nullptr) {
        row.enter(b);
        return;
    }
    const bool near = b->DisplayPtr != nullptr;
    const MarineHandler handler = near ? row.nearHandler : row.farHandler;
    if (handler == nullptr) {
        MarineDebugOnce(b, UnsupportedText(column), m.State);
        return;
    }
    // Noted before the handler runs, since the handler may change State and the elevation below
    // belongs to the state that was just played.
    const bool firing = m.State == kMarineFiring;
    int32_t code = handler(b);
    // A handler may end with the marine gone, and m would then refer to a record that no longer
    // exists.
    if (GetMarineData(b) == nullptr) return;
    if (near) {
        if (firing) UpdateMarineElevation(b);
        else CentreMarineElevation(b);
    }
    // The guard's waiting passes straight to guarding.
    if (column == 1 && m.State == kMarineWaiting) code = 5;
    if (!near && b->ContainingModule != nullptr && GetModuleDoorKind(b->ContainingModule) == 1)
        if (StrategyBlock* door = world::GetModuleBoundBlock(b->ContainingModule)) world::RequestBehaviourState(door, 3, nullptr);
    Transition(b, code, column);
}

// HitStreak is reused here to hold two headings in units of 4096 to the turn: the wanted one in
// the upper 16 bits and the current one in the lower. The fire flag is set again each frame, so
// the flames last as long as this runs.
void BurningRun(StrategyBlock* b) {
    MarineData& m = M(b);
    b->DamageFlags |= player::kBlockOnFire;
    const int32_t crouch = IsInCrouchModule(b);
    // The sequence is changed only when the crouch state changes; setting it each frame would keep
    // restarting it.
    if (crouch != m.Crouching) {
        m.Crouching = crouch;
        if (crouch) SetMarineSequence(b, 6, 0, kOneSecond, kOneSecond / 8);
        else SetMarineSequence(b, 5, 6, kOneSecond, kOneSecond / 8);
    }
    m.StateTimer -= shell::FrameTime();
    if (m.StateTimer <= 0) {
        m.HitStreak = (m.HitStreak & 0xffff) | ((shell::FastRandom() & 4095) << 16);
        m.StateTimer = kOneSecond;
    }
    int32_t wanted = (m.HitStreak >> 16) & 0xffff;
    int32_t current = m.HitStreak & 0xffff;
    const int32_t step = shell::FrameTime() / 2 / 16;  // half a turn a second in 4096 units
    // Gives the shorter way round, from -2048 to 2047. From 4000 to 100 the plain difference is
    // -3900, but this yields 196, so he turns through zero.
    int32_t diff = ((wanted - current) % 4096 + 4096 + 2048) % 4096 - 2048;
    // Snapping to the goal prevents swinging past it. With a frame of 2048 the step is 64, and the
    // turn from 4000 to 100 goes 4064, 32, 96, 100.
    if (std::abs(diff) <= step) current = wanted;
    else current = (current + (diff > 0 ? step : -step) + 4096) % 4096;
    m.HitStreak = (wanted << 16) | (current & 0xffff);
    // A quarter turn is 1024 units, so the second sine is the cosine, and heading 0 points along
    // positive z.
    const Vector3 heading{world::SineOfAngle(current), 0, world::SineOfAngle((current + 1024) & 4095)};
    NPCMoveTowards(b, heading, m.Speed);
    if (m.WeaponSound != sound::kNoSound) sound::Sound_UpdatePosition(m.WeaponSound, &b->DynPtr->Position);
    AvoidObstacles(b, &m.Avoidance);
}

// Expressions 3 to 5 are the blinking forms of 0 to 2. A blink starts on a tick by chance and is
// undone after 9362, about a seventh of a second. A negative BlinkTime holds the present
// expression, because neither branch then applies.
void MarineFaceBlink(MarineData& m, StrategyBlock* b) {
    if (m.Expression >= 3 && m.BlinkTime >= 0) {
        m.BlinkTime += shell::FrameTime();
        if (m.BlinkTime > 9362 && m.Expression <= 5) SetMarineExpression(b, m.Expression - 3);
    } else if (m.Expression < 3 && m.Tick && MarineRandom16() < 24000) {
        SetMarineExpression(b, m.Expression + 3);
        m.BlinkTime = 0;
    }
}

void CountSquad(StrategyBlock* b) {
    MarineData& m = M(b);
    MarineSquadState& s = MarineSquad();
    // A responder who is stepping round an obstacle still counts as responding. This count
    // includes marines off screen, while those below cover only drawn ones.
    if (m.State == kMarineResponding || (m.State == kMarineAvoiding && m.PreviousState == kMarineResponding))
        ++s.RespondersThisFrame;
    if (b->DisplayPtr == nullptr) return;
    if (m.Mission == kMissionBurning) ++s.BurningThisFrame;
    if (m.State == kMarineRetreating || m.Mission == kMissionBurning) ++s.FleeingThisFrame;
    if ((m.Weapon->Flags & kMarineWeaponSoldier) && m.State != kMarineRetreating) ++s.FightingThisFrame;
}

}  // namespace

// The mission is stored before the state is entered, so the entry functions already see the new
// one. Out-of-range values become the default mission, which starts by hunting.
void SetMarineMission(StrategyBlock* b, int32_t mission) {
    MarineData& m = M(b);
    if (mission < 0 || mission > kMissionBurning) mission = kMissionDefault;
    m.Mission = mission;
    switch (mission) {
    case kMissionIdle: EnterMarineWaiting(b); break;
    case kMissionGuard: EnterMarineGuarding(b); break;
    case kMissionLocalGuard: case kMissionNonCombatant: EnterMarineWaiting(b); break;
    case kMissionPathPatrol: EnterMarinePatrolling(b); break;
    // Only the state is set, without an entry function, because BurningRun and not a state handler
    // will move this marine.
    case kMissionBurning: m.State = kMarineWandering; break;
    default: EnterMarineHunting(b); break;
    }
}

// Takes the marine out of fighting for good: flash, weapon poses and gun sections go, and the
// burning mission replaces his own.
void SetMarineOnFire(StrategyBlock* b) {
    MarineData& m = M(b);
    m.LookTimer = -1;
    SetMarineExpression(b, 5);
    RemoveMuzzleFlash(m.MuzzleFlash);
    m.MuzzleFlash = nullptr;
    for (const char* name : {"Elevation", "HitDelta", "Minigun", "sprintheaddelta"})
        world::RemoveDeltaSequence(&m.Model, name);
    if (const world::SectionTemplate* base = level::FindNamedHierarchy(m.Weapon->ModelRif, m.Weapon->BaseHierarchy))
        world::SwapHModelTemplate(b, &m.Model, base, true, true, false);
    // These pointed into the hierarchy that has just been swapped out, so later code must find
    // null and fall back, as UpdateMarineElevation does.
    m.MuzzleSection = nullptr;
    m.GunSection = nullptr;
    SetMarineSequence(b, 5, 6, 3 * kOneSecond, kOneSecond / 4);
    const int32_t heading = shell::FastRandom() & 4095;
    // Both halves get the same heading, so he runs straight until StateTimer expires and
    // BurningRun draws a new one.
    m.HitStreak = heading << 16 | heading;
    m.Speed = 3000;
    SetMarineMission(b, kMissionBurning);
    m.StateTimer = kOneSecond;
    // The weapon's sound handle is taken over for the burning sound, so the old sound has to be
    // stopped before the handle is overwritten.
    sound::Sound_StopHandle(&m.WeaponSound);
    sound::Sound_Play(kMarineBurningSound, "dlev", &b->DynPtr->Position, &m.WeaponSound, 127);
}

void MarineBehaviour(StrategyBlock* b) {
    MarineData* data = GetMarineData(b);
    if (data == nullptr || b->DynPtr == nullptr) return;
    MarineData& m = *data;
    if (b->ContainingModule == nullptr) {
        world::FlagStrategyBlockForDestruction(b);
        return;
    }
    // The model moves on once a frame whether or not it is drawn: reloads and gestures end off screen too.
    if (b->DisplayPtr != nullptr && m.Model.RootSection != nullptr) world::PROVEHMODEL(&m.Model, b->DisplayPtr);
    AddPheromoneToModule(OwnAIModule(b));
    ResetWaypointManager(0);
    const int32_t t = shell::FrameTime();

    // A target that died or changed identity is dropped, the player too: a corpse draws no fire.
    if (m.Target != nullptr && !CheckTargetValid(m.Target, m.TargetName)) {
        m.Target = nullptr;
        // The suspicion put aside when the target was found comes back, so the marine goes on
        // looking instead of relaxing at once.
        if (m.PreviousSuspectTimer != 0) {
            m.SuspectTimer = m.PreviousSuspectTimer;
            m.PreviousSuspectTimer = 0;
            m.SuspectFromSquad = 0;
        }
    }

    // Zero means no suspicion, so a countdown that lands exactly on zero is turned into -1 to
    // reach the expiry code below. With 2048 left and a frame of 2048 the timer becomes 0, then
    // -1. It stands still while he hunts or responds.
    if (m.SuspectTimer != 0 && m.State != kMarineHunting && m.State != kMarineResponding) {
        const int32_t before = m.SuspectTimer;
        m.SuspectTimer -= t;
        if (m.SuspectTimer == 0 && before != 0) m.SuspectTimer = -1;
    }
    if (m.SuspectTimer < 0) {
        m.SuspectTimer = m.PreviousSuspectTimer = m.SuspectFromSquad = 0;
        if (m.State == kMarineWaiting || m.State == kMarineGuarding) m.LookPointValid = 0;
    }
    if (m.SuspectTimer == 0 && m.Target != nullptr && !MarineCanStillSeeTarget(b)) m.Target = nullptr;

    const MarineSquadState& squad = MarineSquad();
    // A squad alert fills in only when he has no suspicion of his own, or one that also came from
    // the squad. What he noticed himself is not overwritten.
    if ((m.SuspectTimer == 0 || m.SuspectFromSquad) && squad.AlertTimer > 0 && b->DisplayPtr != nullptr &&
        m.State != kMarineHunting && m.State != kMarineFiring && m.State != kMarineDying) {
        m.SuspectPoint = squad.AlertPoint;
        m.SuspectTimer = kSuspectTime;
        m.PreviousSuspectTimer = 0;
        m.SuspectFromSquad = 1;
    }
    if (m.LookPointValid == 2) m.LookPointValid = 0;

    m.Tick = 0;
    m.TickTimer -= t;
    if (m.TickTimer < 0) {
        m.Tick = 1;
        m.TickTimer = 32767 + MarineRandom16();
    }

    // A drawn marine searches every frame while he has no target; one off screen searches only on
    // the tick, which comes at least half a second apart.
    if (m.Target == nullptr && (b->DisplayPtr != nullptr || m.Tick)) {
        m.ShotsFired = 0;
        m.SightState = 0;
        if (StrategyBlock* found = FindMarineTarget(b->DynPtr->Position, b)) {
            m.Target = found;
            // The name is kept beside the pointer so that CheckTargetValid can tell when the block
            // has come to stand for something else.
            m.TargetName = found->Name;
            m.PreviousSuspectTimer = m.SuspectTimer;
            m.SuspectTimer = 0;
            if (found == player::PlayerStrategyBlock() && !m.SpottedPlayer) {
                frontend::CountPlayerSpotted();
                m.SpottedPlayer = 1;
            }
            if (MarineSquad().HighestAlertLevel == 0) MarineSquad().HighestAlertLevel = 1;
            // The alert is raised where the target stands, or at the marine's own AI module if the
            // target is in none.
            world::AIModule* where = OwnAIModule(found) != nullptr ? OwnAIModule(found) : OwnAIModule(b);
            RaiseMarineSquadAlert(2, where);
        }
    }

    for (const world::CollisionReport* r = b->DynPtr->CollisionReports; r != nullptr; r = r->NextCollisionReportPtr) {
        const StrategyBlock* o = r->ObstacleSBPtr;
        if (o == nullptr || o->DynPtr == nullptr) continue;
        const int32_t k = o->Kind;
        const bool counts = (k == 1 && world::GameState().Species != world::kSpeciesMarine) || k == 2 || k == 3 ||
                            k == 4 || k == 5 || k == 6 || k == 8 || k == 11 || k == 40;
        if (!counts) continue;
        SetMarineSuspectPoint(b, o->DynPtr->Position, kSuspectTime);
        // Each counted contact costs half the frame time, so touching one obstacle for a second
        // takes half a second's worth of courage. The clamp further down keeps the total from
        // staying negative.
        if (!m.Android) m.Courage -= t / 2;
    }

    MarineFaceBlink(m, b);
    MarineListen(b);

    if (m.Android) {
        m.Courage = kOneSecond;
    } else {
        // Courage returns only in calm, at about 300 units a second, so regaining one full
        // kOneSecond takes more than three minutes.
        if (m.Target == nullptr && m.SuspectTimer == 0) m.Courage += shell::MultiplyFixed(t, 300);
        m.Courage = std::clamp(m.Courage + MarineSquad().MoraleLastFrame, 0, 2 * kOneSecond);
    }

    if (b->DamageFlags & player::kBlockOnFire) {
        player::CauseDamageToObject(b, &player::FireDamageProfile(), t, nullptr);
        if (GetMarineData(b) == nullptr) return;
        if (m.Mission != kMissionBurning) {
            // An android burns without panic: he keeps his mission and only carries the sound
            // along, started once and then moved with him.
            if (m.Android) {
                if (m.WeaponSound == sound::kNoSound)
                    sound::Sound_Play(kMarineBurningSound, "dlev", &b->DynPtr->Position, &m.WeaponSound, 127);
                else
                    sound::Sound_UpdatePosition(m.WeaponSound, &b->DynPtr->Position);
            } else {
                SetMarineOnFire(b);
            }
        }
    }

    if (m.Weapon->Fire == nullptr && m.Mission != kMissionNonCombatant && m.Mission != kMissionBurning) {
        MarineDebugOnce(b, "Marine Weapon ID = %d\n", m.Weapon->Id);
        MarineDebugOnce(b, "Mission %d\n", m.Mission);
    }

    if (m.Mission == kMissionBurning) {
        if (b->DisplayPtr != nullptr) {
            BurningRun(b);
        } else {
            // The returned code is dropped, so a burning marine off screen makes no transition.
            MarineFarWaiting(b);
        }
    } else {
        RunStateMachine(b);
    }
    if (GetMarineData(b) == nullptr) return;

    // Comes after the state machine so that it overrides the state just chosen. The listed states
    // are left to run their course.
    if (world::BonusMode() == kBonusModeRetreat) {
        const int32_t s = m.State;
        if (s != kMarineRetreating && s != kMarineHunting && s != kMarineAvoiding && s != kMarineGesturing &&
            s != kMarineSuppressing && s != kMarineChangingWeapon && s != kMarineSecondReload)
            EnterMarineRetreating(b);
    }
    // The sequence is looked up as well as the weapon, because SetMarineOnFire removes it while
    // the weapon stays the same.
    if (m.Weapon->Id == 5 && world::FindDeltaSequence(&m.Model, "Minigun") != nullptr) UpdateMinigunDelta(b);
    m.CurrentAIModule = OwnAIModule(b);
    CountSquad(b);
    if (m.Model.RootSection != nullptr) world::RegenerateHModelSections(&m.Model, 120 * kOneSecond);
    UpdateMarineExpression(b);
    // Comes last because landing damage may kill the marine, and nothing after it touches the
    // record.
    MarineFallDamage(b);
}

// In the air this only records the downward speed; the frame that finds him on the ground judges
// the last recorded value. Y grows downward, so a rise gives 0. Dropping 400 in a frame of 1024 is
// 25600 a second, over the limit of 20000.
void MarineFallDamage(StrategyBlock* b) {
    MarineData& m = M(b);
    world::DYNBLOCK* d = b->DynPtr;
    if (!(d->DynFlags & kOnGround)) {
        const int32_t t = std::max(shell::FrameTime(), 1);
        m.FallSpeed = std::max(0, shell::DivideFixed(d->Position.y - d->PrevPosition.y, t));
        return;
    }
    if (m.FallSpeed > 20000) {
        // The speed is cleared, and the targeting point and blood type are fetched, before the
        // damage, since the block may not be a marine afterwards.
        m.FallSpeed = 0;
        Vector3 point;
        player::GetTargetingPointOfSB(b, point);
        const Vector3 above{d->Position.x, d->Position.y - 200, d->Position.z};
        const int32_t blood = player::GetBloodTypeOfObject(b);
        player::CauseDamageToObject(b, &player::FallingDamageProfile(), 50 * kOneSecond, nullptr);
        objects::SprayParticlesFromPoint(point, 127, above, 50, blood);
        return;
    }
    m.FallSpeed = 0;
}

void UpdateMarineExpression(StrategyBlock* b) {
    MarineData& m = M(b);
    const auto angry = [](int32_t f) { return f == 2 || f == 5; };
    // An angry face is held while the voice sound plays, unless the wanted one is angry too.
    if (m.Expression != m.WantedExpression && angry(m.Expression) && !angry(m.WantedExpression) &&
        m.VoiceSound != sound::kNoSound)
        return;
    if (m.Expression == m.WantedExpression) return;
    // The blinking form of the wanted expression counts as reached; MarineFaceBlink opens it to
    // the right one.
    if (m.WantedExpression <= 2 && m.Expression == m.WantedExpression + 3) return;
    // A change during a blink stays in the blinking range: from 3 with 1 wanted he goes to 4, and
    // later opens to 1. A held blink gets its clock started, as otherwise it would not open.
    if (m.WantedExpression <= 2 && m.Expression >= 3 && m.Expression <= 5) {
        const bool stopped = m.BlinkTime < 0;
        SetMarineExpression(b, m.WantedExpression + 3);
        if (stopped) m.BlinkTime = 0;
        return;
    }
    SetMarineExpression(b, m.WantedExpression);
}

namespace {
world::DeltaSequence* ElevationDelta(MarineData& m) {
    return (m.Weapon->Flags & kMarineWeaponElevation) ? world::FindDeltaSequence(&m.Model, "Elevation") : nullptr;
}
}  // namespace

void CentreMarineElevation(StrategyBlock* b) {
    if (world::DeltaSequence* d = ElevationDelta(M(b))) d->Timer = 0x7fff;
}

// Maps the aim angle to a position in the elevation sequence: straight up is 0, level is 32768 and
// straight down is 65535. CentreMarineElevation's 0x7fff is the level pose.
void UpdateMarineElevation(StrategyBlock* b) {
    MarineData& m = M(b);
    world::DeltaSequence* d = ElevationDelta(m);
    if (d == nullptr) return;
    const int32_t id = m.Weapon->Id;
    if ((id == 4 || id == 6 || id == 12 || id == 13) && m.StateFlag) {
        d->Timer = 0x7fff;
        return;
    }
    const Vector3 from = m.GunSection != nullptr ? m.GunSection->WorldPosition : b->DynPtr->Position;
    // All three parts are halved together until none exceeds 16384, which keeps the angle and lets
    // the sum of two squares, at most 536870912, fit in 32 bits. A part of 40000 becomes 10000
    // after two rounds.
    Vector3 v{m.AimPoint.x - from.x, m.AimPoint.y - from.y, m.AimPoint.z - from.z};
    while (std::abs(v.x) > 16384 || std::abs(v.y) > 16384 || std::abs(v.z) > 16384) v = {v.x / 2, v.y / 2, v.z / 2};
    const int32_t flat = shell::SquareRoot32(v.x * v.x + v.z * v.z);
    int32_t angle = shell::ArcTan(-v.y, flat) & 4095;
    // Angles from three quarters of a turn upward are downward aims, so 3900 becomes -196 before
    // the clamp.
    if (angle >= 3072) angle -= 4096;
    angle = std::clamp(angle, -1024, 1024);
    d->Timer = std::min((1024 - angle) * 32, 65535);
}

}  // namespace kov::npc
