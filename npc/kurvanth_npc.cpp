/*
 * Creates, runs and removes the Kurvanth, a machine that stays inactive until a request or a hit
 * powers it up. Its record hangs from the block's BehaviourData and is reached through
 * GetKurvanthData, which needs RegisterKurvanthKind to have run. Each frame KurvanthBehaviour
 * clears the request flags, settles the target and runs the state, which raises flags again; then
 * the model is posed and sounds, lasers and guns act on what was raised. Damage arrives separately
 * and may end in a corpse, so the record has to be fetched again after calls that can remove it.
 */
#include "npc/kurvanth_npc.h"

#include <cstring>
#include <new>

#include "frontend/statistics_counters.h"
#include "level/rif_library.h"
#include "level/setup_records.h"
#include "npc/ai_support.h"
#include "npc/far_locations.h"
#include "npc/far_movement.h"
#include "npc/kurvanth_targets.h"
#include "npc/marine_squad.h"
#include "npc/module_paths.h"
#include "npc/npc_navigation.h"
#include "npc/vrask_npc.h"
#include "npc/waypoints.h"
#include "objects/corpses.h"
#include "player/hud_gadgets.h"
#include "player/player_damage.h"
#include "player/player_lifecycle.h"
#include "player/player_status.h"
#include "player/targeting.h"
#include "player/weapon_templates.h"
#include "render/view_transform.h"
#include "shell/core/call_log.h"
#include "shell/core/frametime.h"
#include "shell/core/memory.h"
#include "shell/core/random.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/game_state.h"
#include "world/hmodel_passes.h"
#include "world/hmodel_sections.h"
#include "world/module.h"
#include "world/near_far.h"

namespace kov::npc {
namespace {

using shell::Vector3;
using world::StrategyBlock;

constexpr int32_t kKind = static_cast<int32_t>(world::BehaviourKind::KurvanthNPC);
constexpr int32_t kOne = shell::kFixedOne;

bool NetworkGame() {
    return world::GameState().NetworkMode != world::kNetworkModeSinglePlayer;
}

// The record is built in place in memory from AllocateMem, with fields that have no initialiser
// set to zero. It is given back with DeallocateMem, not delete.
KurvanthData* NewKurvanthData() {
    void* memory = shell::AllocateMem(sizeof(KurvanthData));
    return memory != nullptr ? new (memory) KurvanthData{} : nullptr;
}

// The aim deltas' sequence subtypes, in KurvanthAim order.
constexpr int32_t kAimDeltaSubtypes[kKurvanthAimJoints] = {3, 4, 5, 6, 10, 11, 15};

// Fills the record of a block with a dynamics block at its place; false (nothing kept) when the record or
// the model cannot be made.
bool BuildKurvanth(StrategyBlock* block, int32_t leash, int32_t idleLimit, const char** failure) {
    const world::SectionTemplate* hierarchy = level::FindNamedHierarchy("hnpc_kurvanth", "kurvbasic");
    KurvanthData* k = NewKurvanthData();
    if (k == nullptr) {
        *failure = "FAILED TO CREATE BOT: MALLOC FAILURE";
        return false;
    }
    if (hierarchy == nullptr) {
        // The block does not own the record yet, so it has to be freed here; after a failure the
        // caller only has the block to dispose of.
        shell::DeallocateMem(k);
        *failure = "FAILED TO CREATE BOT: NO HMODEL";
        return false;
    }
    // Has to come before SetKurvanthLed below, which finds the record through the block.
    block->BehaviourData = k;
    InitialiseMovementMonitor(&k->Monitor);
    InitialiseWanderData(&k->Wander);
    InitialiseWaypointManager(&k->Waypoints);
    // Health and armour are held in 16.16. Without a stats row the block keeps the values it had.
    if (const world::NPCData* stats = world::FindNPCData(kKurvanthNPCDataRow)) {
        block->Health = stats->Health << 16;
        block->Armour = stats->Armour << 16;
        block->DamageFlags = stats->Flags;
    }
    k->State = k->PreviousState = kKurvanthInactive;
    // A new machine starts with the five seconds that KurvanthIsDamaged asks for already on its
    // timer, so its first hit can power it up.
    k->Timer = 5 * kOne;
    world::ClearSBHandle(&k->Target);
    const world::DYNBLOCK* d = block->DynPtr;
    k->HomeModule = block->ContainingModule != nullptr ? block->ContainingModule->AIModulePtr : nullptr;
    k->HomePosition = d->Position;
    // The home facing is the forward axis, 1000 units long, turned by the orientation the block
    // was placed with.
    Vector3 facing{0, 0, 1000};
    shell::RotateVector(facing, d->OrientMat);
    k->HomeFacing = facing;
    k->Leash = leash;
    k->IdleLimit = idleLimit;
    // Starts as far; MakeKurvanthNear clears the flag once there is a display block.
    k->Flags = kKurvFar;
    world::CreateHModel(&k->Model, hierarchy);
    world::SetHModelSequence(&k->Model, 21, 12, kOne);
    k->Model.ControllerFlags |= world::kHModelPlaying;
    for (int i = 0; i < kKurvanthAimJoints; ++i) {
        if (world::DeltaSequence* delta =
                world::AddDeltaSequence(&k->Model, kKurvanthAimDeltaNames[i], 21, kAimDeltaSubtypes[i], 0)) {
            // The middle of each sequence, close to what DeltaPosition gives for a zero angle, so
            // the joints start out centred. They stay inactive until PowerUpKurvanth.
            delta->Timer = 0x7fff;
            world::SetDeltaSequenceActive(delta, 0);
        }
    }
    FindKurvanthAimDeltas(*k);
    SetKurvanthLed(block, 0);
    world::PROVEHMODEL_FAR(&k->Model, block);
    return true;
}

// The previous position and orientation are set to the new ones, so the placement does not look
// like movement. OrientMat holds the transpose of the matrix built from the angles.
void PlaceDynamics(world::DYNBLOCK* d, const Vector3& at, const shell::EulerAngles& angles, int32_t mass) {
    d->Position = d->PrevPosition = at;
    d->OrientEuler = d->PrevOrientEuler = angles;
    shell::CreateEulerMatrix(d->OrientEuler, d->OrientMat);
    shell::TransposeMatrix(d->OrientMat);
    d->PrevOrientMat = d->OrientMat;
    d->LinVelocity = d->LinImpulse = {};
    d->Mass = mass;
}

world::HModelSection* Section(KurvanthData& k, const char* name) {
    return k.Model.RootSection != nullptr ? world::GetSectionByName(k.Model.RootSection, name) : nullptr;
}

// Sets the dying state, silences the machine, tells the linked block and hands over to the corpse
// code. Making the corpse comes last, and nothing reads the record after it.
void KurvanthDie(StrategyBlock* block, const player::DamageProfile* profile, int32_t multiple,
                 const Vector3* direction) {
    KurvanthData& k = *GetKurvanthData(block);
    sound::Sound_Play(180, "d", &block->DynPtr->Position);
    k.Model.ControllerFlags &= ~(world::kHModelLooped | world::kHModelLoopAfterTween);
    k.State = kKurvanthDying;
    DisableKurvanthDeltas(k);
    SetKurvanthLed(block, 0);
    if (k.DeathLink != nullptr) world::RequestBehaviourState(k.DeathLink, k.DeathRequest, nullptr);
    sound::Sound_StopHandle(&k.Voice);
    sound::Sound_StopHandle(&k.Second);
    StopKurvanthServoSounds(k);
    int32_t severity = 0;
    int32_t gib = 0;
    const world::HModelSection* chest = Section(k, "chest");
    ChooseWarMachineDeathSeverity(profile, multiple, chest, severity, gib);
    // Stored in the record because GetKurvanthRemains passes it on from there.
    k.GibValue = gib;
    int32_t wounds = 0;
    // Packs the side of the blow into two bit pairs, 1 or 2 from z and 4 or 8 from x. A direction
    // of (500, 0, -200) gives 1 | 8 = 9; without a direction it stays 0.
    if (direction != nullptr) wounds = (direction->z > 0 ? 2 : 1) | (direction->x > 0 ? 8 : 4);
    const DeathSequenceRow* row = GetKurvanthDeathSequence(&k.Model, nullptr, static_cast<int32_t>(k.HitSections),
                                                           static_cast<int32_t>(k.HitSections & 0x3c0000u),
                                                           severity, &wounds, 0, 0, 0);
    objects::MakeKurvanthCorpse(block, row);
}

// Separate from creation, when the block with that name may not exist yet. The result may be null,
// and KurvanthDie then sends no request.
void ResolveKurvanthLinks(StrategyBlock* block) {
    if (KurvanthData* k = GetKurvanthData(block)) k->DeathLink = world::FindStrategyBlockByName(&k->DeathLinkName);
}

void KurvanthRequest(StrategyBlock* block, int32_t on, int32_t, StrategyBlock*) {
    if (on) PowerUpKurvanth(block);
    else PowerDownKurvanth(block);
}

void TearDownKurvanth(StrategyBlock* block) {
    KurvanthData* k = GetKurvanthData(block);
    if (k == nullptr) return;
    // The display block points at the model inside this record, so the link is cut before the
    // model is destroyed.
    if (block->DisplayPtr != nullptr && block->DisplayPtr->ObHModel == &k->Model) block->DisplayPtr->ObHModel = nullptr;
    sound::Sound_StopHandle(&k->Voice);
    sound::Sound_StopHandle(&k->Second);
    StopKurvanthServoSounds(*k);
    world::DestroyHModel(&k->Model);
}

}  // namespace

const char* const kKurvanthAimDeltaNames[kKurvanthAimJoints] = {"HeadPan",     "HeadTilt",     "LeftArmPan", "LeftArmTilt",
                                                                 "RightArmPan", "RightArmTilt", "TorsoTwist"};

// Null for a block of another kind or without a record, so it doubles as the type check for the
// cast. It also compares the registered per-frame hook, so before RegisterKurvanthKind has run it
// gives null for a Kurvanth too.
KurvanthData* GetKurvanthData(const StrategyBlock* block) {
    if (block == nullptr || block->Kind != kKind || block->BehaviourData == nullptr) return nullptr;
    if (world::GetBehaviourKindHooks(kKind).perFrame != KurvanthBehaviour) return nullptr;
    return static_cast<KurvanthData*>(block->BehaviourData);
}

void DropKurvanthTarget(KurvanthData& k) {
    world::ClearSBHandle(&k.Target);
}

// Returns null on success as well as on failure: the result is the record left in BehaviourData,
// and a block that cannot be completed is flagged for destruction.
void* InitialiseKurvanthBehaviour(StrategyBlock* block, void* setupData) {
    if (setupData == nullptr) return nullptr;
    if (NetworkGame()) {
        world::FlagStrategyBlockForDestruction(block);
        return nullptr;
    }
    const auto* record = static_cast<const level::PlacedKurvanthSetup*>(setupData);
    block->Kind = kKind;
    block->ShapeIndex = record->Zero;
    block->Name = record->Name;
    // A dynamics block that is already there is kept and only placed anew.
    if (block->DynPtr == nullptr) block->DynPtr = world::AllocateDynamicsBlock(world::DynamicsTemplate::NPC);
    if (block->DynPtr == nullptr) {
        world::FlagStrategyBlockForDestruction(block);
        return nullptr;
    }
    PlaceDynamics(block->DynPtr, record->Position, record->Angles, 1000);
    block->NearFarManaged = 1;
    block->ContainingModule = world::FindModuleContainingPoint(record->Position, nullptr);
    const char* failure = nullptr;
    // The containing module is tested first because BuildKurvanth takes the home module from it.
    // Byte3 becomes the leash, and Byte2 the idle limit in 16.16 seconds.
    if (block->ContainingModule == nullptr || !BuildKurvanth(block, record->Byte3, record->Byte2 << 16, &failure)) {
        world::FlagStrategyBlockForDestruction(block);
        return nullptr;
    }
    KurvanthData& k = *GetKurvanthData(block);
    // Only the name is kept here; ResolveKurvanthLinks turns it into a block later.
    std::memcpy(k.DeathLinkName.bytes, record->NPCValues, sizeof k.DeathLinkName.bytes);
    k.DeathRequest = record->Value;
    return nullptr;
}

// Gives back a message in every case, success included, for the caller to show. The block gets the
// same record as a placed one, with a leash of 7 and an idle limit of 20 seconds, and is made near
// at once.
const char* CreateKurvanthBot(const Vector3& position) {
    StrategyBlock* block = world::AllocateStrategyBlock();
    if (block == nullptr) return "FAILED TO CREATE BOT: SB CREATION FAILURE";
    block->Kind = kKind;
    world::AssignNewSBName(block);
    block->ShapeIndex = 0;
    block->DynPtr = world::AllocateDynamicsBlock(world::DynamicsTemplate::NPC);
    if (block->DynPtr == nullptr) {
        world::FlagStrategyBlockForDestruction(block);
        return "FAILED TO CREATE BOT: DYNBLOCK CREATION FAILURE";
    }
    PlaceDynamics(block->DynPtr, position, {}, 500);
    block->NearFarManaged = 1;
    block->ContainingModule = world::FindModuleContainingPoint(position, nullptr);
    // Stands as the message when there is no module, since BuildKurvanth is then not called; its
    // own failures replace the text.
    const char* failure = "FAILED TO CREATE BOT: MODULE CONTAINMENT FAILURE";
    if (block->ContainingModule == nullptr || !BuildKurvanth(block, 7, 20 * kOne, &failure)) {
        world::FlagStrategyBlockForDestruction(block);
        return failure;
    }
    MakeKurvanthNear(block);
    return "KURVANTH CREATED";
}

void KurvanthCommand() {
    shell::LogServiceCall("KURVANTH");
    if (NetworkGame()) {
        player::PostHUDMessage("NO KURVANTHS IN MULTIPLAYER MODE");
        return;
    }
    StrategyBlock* p = player::PlayerStrategyBlock();
    if (p == nullptr || p->DynPtr == nullptr) return;
    const shell::Matrix3& o = p->DynPtr->OrientMat;
    // The point lies 2000 units along the player's forward axis: a component of 65536 gives 2000
    // and one of 32768 gives 1000.
    const Vector3 at{p->DynPtr->Position.x + shell::MultiplyFixed(o.m31, 2000),
                     p->DynPtr->Position.y + shell::MultiplyFixed(o.m32, 2000),
                     p->DynPtr->Position.z + shell::MultiplyFixed(o.m33, 2000)};
    player::PostHUDMessage(CreateKurvanthBot(at));
}

void KurvanthBehaviour(StrategyBlock* block) {
    KurvanthData* data = GetKurvanthData(block);
    if (data == nullptr || block->DynPtr == nullptr) return;
    KurvanthData& k = *data;
    if (block->ContainingModule == nullptr) {
        world::FlagStrategyBlockForDestruction(block);
        return;
    }
    FindKurvanthAimDeltas(k);
    ResetWaypointManager(0);
    const bool near = block->DisplayPtr != nullptr;
    if (near) k.Flags &= ~kKurvFar;
    else k.Flags |= kKurvFar;
    // Taken before anything moves a joint, so it holds the angles of the last frame.
    for (int i = 0; i < kKurvanthAimJoints; ++i) k.PreviousAim[i] = k.Aim[i];
    // The servo bits last one frame: a joint that moves raises its bit again, and
    // UpdateKurvanthServoSounds takes a missing bit as the servo stopping.
    k.Flags &= ~(kKurvHeadServo | kKurvLeftServo | kKurvRightServo | kKurvTorsoServo);

    // The handle is checked by block and name together before anything below reads through it.
    if (k.Target.Block != nullptr && !CheckTargetValid(k.Target.Block, k.Target.Name)) DropKurvanthTarget(k);
    k.Flags &= ~(kKurvGunAFiring | kKurvGunBFiring | kKurvBeamZOn | kKurvBeamCOn | kKurvBeamDOn);
    // Switched off before the early return below, so a frame that ends there leaves no beam from
    // the last one.
    for (KurvanthBeam& beam : k.Beams) beam.Active = 0;

    if (k.Target.Block != nullptr) {
        // The target point is refreshed only while the target is in sight. Out of sight the target
        // is kept and the point stays where it was last seen, but the on-target flags go.
        if (NPCCanSeeTarget(block, k.Target.Block)) {
            player::GetTargetingPointOfSB(k.Target.Block, k.TargetPoint);
            k.Flags |= kKurvTargetInSight;
        } else {
            k.Flags &= ~(kKurvHeadOnTarget | kKurvLeftOnTarget | kKurvRightOnTarget | kKurvTargetInSight);
        }
    } else if (near || k.SearchNow) {
        StrategyBlock* found = FindKurvanthTarget(block->DynPtr->Position, block);
        k.Flags &= ~kKurvTargetInSight;
        if (found != nullptr) {
            world::SetSBHandle(&k.Target, found);
            k.Flags |= kKurvTargetInSight;
            player::GetTargetingPointOfSB(found, k.TargetPoint);
        } else {
            k.TargetPoint = {};
        }
        // A new target has to be lined up from the start; flags left over from the last one would
        // count the head and arms as already on it.
        k.Flags &= ~(kKurvHeadOnTarget | kKurvLeftOnTarget | kKurvRightOnTarget);
    }

    // When this returns true the frame is over: the state, the pose, the sounds and the guns are
    // skipped.
    if (RunWarMachineSearchAndFire(block, k.SearchNow, k.SearchTimer)) return;

    RunKurvanthState(block);
    // The state may have removed the record, and k would then refer to freed memory, so it is
    // looked up again before use.
    if (GetKurvanthData(block) == nullptr) return;

    if (k.State != kKurvanthInactive && k.State != kKurvanthPoweringUp && k.State != kKurvanthPoweringDown &&
        k.State != kKurvanthDying) {
        const world::NPCData* stats = world::FindNPCData(kKurvanthNPCDataRow);
        // Health is 16.16, so a shift of 14 is a quarter of the full value: a machine with 400
        // points powers down below 100. The state test above keeps this from starting the
        // power-down again on each frame.
        if (stats != nullptr && block->Health > 0 && block->Health < (stats->Health << 14)) PowerDownKurvanth(block);
    }

    // The angles go into the deltas before the model is posed, and the pose comes before the
    // sounds, lasers and guns, which read section positions from it.
    ApplyKurvanthAimDeltas(k);
    world::PROVEHMODEL_FAR(&k.Model, block);
    if (k.Flags & kKurvFar) k.Flags &= ~(kKurvGunAFiring | kKurvGunBFiring);
    UpdateKurvanthServoSounds(block);
    // Cleared before the sight update, so a far machine casts no laser rays. The servo sounds
    // above still run for it.
    if (k.Flags & kKurvFar) k.Flags &= ~(kKurvSweepHeadPan | kKurvBeamZOn | kKurvBeamCOn | kKurvBeamDOn);
    UpdateKurvanthSightBeams(block);
    PlayKurvanthFootsteps(block);
    FireKurvanthGunA(block);
    FireKurvanthGunB(block);
    // A hit stays marked until the end of a full frame, so the target search at the start of that
    // frame can see it.
    k.Flags &= ~kKurvHitThisFrame;
}

// The players' kinds need a living player of species 0 to 2. A dormant Vrask is passed over until
// it leaves that state, while one without a record counts as long as it is not dead.
int32_t IsKurvanthTarget(const StrategyBlock* b) {
    if (b == nullptr) return 0;
    switch (b->Kind) {
    case 1: case 2: case 3: {
        const int32_t species = world::GameState().Species;
        return player::IsPlayerAlive() && species >= 0 && species <= 2 ? 1 : 0;
    }
    case 4: {
        const VraskData* v = GetVraskData(b);
        return !IsTargetDead(b) && (v == nullptr || v->State != kVraskDormant) ? 1 : 0;
    }
    case 5: case 6: case 7: case 9: case 10: case 11: return IsTargetDead(b) ? 0 : 1;
    case 40: return 1;
    case 66: return IsDummyOfPlayerSpecies(b) ? 1 : 0;
    default: return 0;
    }
}

StrategyBlock* FindKurvanthTarget(const Vector3& position, StrategyBlock* kurvanth) {
    // The shared search passes the searcher as a second argument; this test does not depend on it,
    // so the lambda drops it.
    return FindWarMachineTarget(position, kurvanth, [](const StrategyBlock* b, const StrategyBlock*) {
        return IsKurvanthTarget(b) != 0;
    });
}

int32_t KurvanthSeesTargetInFront(StrategyBlock* kurvanth) {
    return WarMachineSeesTargetInFront(kurvanth, [](const StrategyBlock* b, const StrategyBlock*) {
        return IsKurvanthTarget(b) != 0;
    });
}

int32_t IsInKurvanthFieldOfView(StrategyBlock* kurvanth, const Vector3& offset) {
    if (offset.x > 0) return 1;
    const KurvanthData* k = GetKurvanthData(kurvanth);
    // A machine that holds a target or was hit this frame accepts an offset in any direction.
    return k != nullptr && (k->Target.Block != nullptr || (k->Flags & kKurvHitThisFrame)) ? 1 : 0;
}

void SetKurvanthLed(StrategyBlock* block, int32_t frame) {
    KurvanthData* k = GetKurvanthData(block);
    if (k == nullptr) return;
    SetSectionTxAnimFrame(Section(*k, "led"), frame);
}

KOV_DAMAGE_HOOK(KurvanthIsDamaged) {
    (void)section;
    (void)debris;
    KurvanthData* k = GetKurvanthData(block);
    if (k == nullptr) return;
    // Wounds add up and are not cleared here: FireGun reads them to silence a gun and KurvanthDie
    // to pick the death sequence.
    k->HitSections |= static_cast<uint32_t>(woundFlags);
    k->Flags |= kKurvHitThisFrame;
    // The state test lets the kill be counted and the corpse be made once, even if a dying machine
    // is hit again.
    if (block->Health <= 0 && k->State != kKurvanthDying) {
        frontend::StatisticsVictim victim;
        victim.Kind = kKind;
        frontend::CountNPCKill(victim, nullptr);
        KurvanthDie(block, profile, multiplier, direction);
        return;
    }
    // PowerDownKurvanth sets the timer back to zero, so a machine that has just shut down is not
    // woken by a hit until the timer has reached five seconds again.
    if (k->State == kKurvanthInactive && k->Timer >= 5 * kOne) PowerUpKurvanth(block);
    // Dropping the target makes a near machine search again on its next frame, with the hit flag
    // still up.
    DropKurvanthTarget(*k);
}

// Works only from the inactive state, so a repeated request neither restarts the sequence nor
// drops a target.
void PowerUpKurvanth(StrategyBlock* block) {
    KurvanthData* k = GetKurvanthData(block);
    if (k == nullptr || k->State != kKurvanthInactive) return;
    DropKurvanthTarget(*k);
    k->Timer = 0;
    k->State = kKurvanthPoweringUp;
    world::TweenHModelToSequence(&k->Model, 0x4000, 21, 8, 4 * kOne, 0);
    // Without this bit the power-up sequence plays once and does not repeat.
    k->Model.ControllerFlags &= ~world::kHModelLoopAfterTween;
    // The aim deltas are active only while the machine is powered; PowerDownKurvanth and
    // KurvanthDie switch them off.
    EnableKurvanthDeltas(*k);
    SetKurvanthLed(block, 1);
    // Both handles are stopped before Voice is used again, or the old sound would play on with
    // nothing left to stop it.
    sound::Sound_StopHandle(&k->Voice);
    sound::Sound_StopHandle(&k->Second);
    sound::Sound_Play(54, "de", &block->DynPtr->Position, &k->Voice);
}

void PowerDownKurvanth(StrategyBlock* block) {
    KurvanthData* k = GetKurvanthData(block);
    if (k == nullptr || k->State == kKurvanthInactive) return;
    DropKurvanthTarget(*k);
    k->Timer = 0;
    k->State = kKurvanthPoweringDown;
    world::TweenHModelToSequence(&k->Model, 0x4000, 21, 9, kOne, 0);
    k->Model.ControllerFlags &= ~world::kHModelLoopAfterTween;
    // The state that was moving the machine is gone, so its speed has to be taken away here.
    block->DynPtr->LinVelocity = {};
    DisableKurvanthDeltas(*k);
    // The angles are reset at once and not driven back, so the next power-up starts from centred
    // joints.
    for (int32_t& a : k->Aim) a = 0;
    SetKurvanthLed(block, 0);
    sound::Sound_StopHandle(&k->Voice);
    sound::Sound_StopHandle(&k->Second);
    sound::Sound_Play(55, "de", &block->DynPtr->Position, &k->Voice);
}

void MakeKurvanthNear(StrategyBlock* block) {
    KurvanthData* k = GetKurvanthData(block);
    // A block that already has a display block is left alone, so calling this twice does not reset
    // the movement data.
    if (k == nullptr || block->DisplayPtr != nullptr) return;
    world::DisplayBlock* display = world::MakeObjectNear(block);
    if (display == nullptr) return;
    // The display block shares the model held in the record, so the record has to outlive the
    // link; MakeKurvanthFar and TearDownKurvanth cut it.
    display->ObHModel = &k->Model;
    block->DynPtr->LinVelocity = {};
    // Progress and waypoints gathered before no longer fit a machine that now walks, so both start
    // empty.
    InitialiseMovementMonitor(&k->Monitor);
    InitialiseWaypointManager(&k->Waypoints);
    world::PROVEHMODEL(&k->Model, display);
    k->Flags &= ~kKurvFar;
}

void MakeKurvanthFar(StrategyBlock* block) {
    KurvanthData* k = GetKurvanthData(block);
    if (k == nullptr) return;
    // Unhooked before the display block is given up, because the model belongs to the record and
    // is still needed while far.
    if (block->DisplayPtr != nullptr && block->DisplayPtr->ObHModel == &k->Model) block->DisplayPtr->ObHModel = nullptr;
    world::MakeObjectFar(block);
    // A dying machine keeps its timer so that its death is not prolonged; in other states the
    // count starts again.
    if (k->State != kKurvanthDying) k->Timer = 0;
    if (block->DynPtr != nullptr) block->DynPtr->LinVelocity = {};
    k->Flags |= kKurvFar;
}

// Model points into the live record, so the result is good only as long as the record exists. The
// sound handles are copied and remain in the record as well.
bool GetKurvanthRemains(StrategyBlock* block, objects::NPCRemains& out) {
    KurvanthData* k = GetKurvanthData(block);
    if (k == nullptr) return false;
    out = objects::NPCRemains{};
    out.Model = &k->Model;
    out.GibValue = k->GibValue;
    out.State = k->State;
    out.Sounds[0] = k->Voice;
    out.Sounds[1] = k->Second;
    return true;
}

void RegisterKurvanthKind() {
    world::BehaviourKindHooks hooks;
    hooks.create = InitialiseKurvanthBehaviour;
    hooks.resolveLinks = ResolveKurvanthLinks;
    // GetKurvanthData compares against this very hook, so another per-frame function here would
    // make it return null for every Kurvanth.
    hooks.perFrame = KurvanthBehaviour;
    hooks.request = KurvanthRequest;
    hooks.makeNear = MakeKurvanthNear;
    hooks.makeFar = MakeKurvanthFar;
    hooks.tearDown = TearDownKurvanth;
    hooks.save = SaveKurvanthBehaviour;
    hooks.load = LoadKurvanthBehaviour;
    hooks.checkSave = CheckKurvanthSave;
    world::RegisterBehaviourKindHooks(kKind, hooks);
}

}  // namespace kov::npc
