/*
 * Runs a creature as a state machine kept in its FaceklemthData, reached by the world through the
 * hooks registered at the end. Each frame FaceklemthBehaviour clears the velocity, applies fire,
 * lets the current state's handler act if the block has a display block, and then tests for the
 * end. An attack passes from running through turning and leaping to clinging, with waiting and
 * sidestepping as detours and dying as the way out. The player's ClingingFaceklemth pointer is
 * shared: Cling sets it and ReleasePlayer clears it. The hooks must be registered before
 * GetFaceklemthData will return a record.
 */
#include "npc/faceklemth.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "frontend/statistics_counters.h"
#include "level/rif_library.h"
#include "level/setup_records.h"
#include "npc/ai_support.h"
#include "player/player_damage.h"
#include "player/player_lifecycle.h"
#include "player/player_status.h"
#include "player/targeting.h"
#include "player/weapon_templates.h"
#include "render/shape_pipeline.h"
#include "render/view_transform.h"
#include "shell/core/frametime.h"
#include "shell/core/memory.h"
#include "shell/core/random.h"
#include "shell/core/trig_tables.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/game_state.h"
#include "world/hmodel_passes.h"
#include "world/near_far.h"

namespace kov::npc {

using shell::Vector3;
using world::StrategyBlock;

namespace {

// One in fixed point with 16 fraction bits. Timers count seconds in it, so a quarter second is
// 16384.
constexpr int32_t kOne = 1 << 16;
constexpr int32_t kKind = static_cast<int32_t>(world::BehaviourKind::Faceklemth);
constexpr int32_t kNPCDataRow = 1;
constexpr int32_t kSpeed = 4000;
constexpr int32_t kLeapRange = 3000;
constexpr int32_t kLeapSpeed = 15000;
constexpr int32_t kClingLimit = 5 * kOne;
constexpr int32_t kBitePeriod = kOne / 4;
constexpr int32_t kBiteAmmo = 24;
constexpr int32_t kBreakAmmo = 55;
constexpr int32_t kMoveSound = 68;
constexpr int32_t kClingSound = 67;
constexpr int32_t kLandSound = 168;
constexpr int32_t kFireSound = 29;
constexpr int32_t kRunLength = 43713;  // 0.667 s
// Keeps the ordinary scene from drawing a clinging creature. DrawFaceklemthOnPlayerFace lifts it
// for its own single draw.
constexpr uint32_t kClingFlagNoDraw = 0x4;

bool NetworkGame() {
    return world::GameState().NetworkMode != world::kNetworkModeSinglePlayer;
}

bool Burning(const StrategyBlock* block) {
    return (block->DamageFlags & player::kBlockOnFire) != 0;
}

// The caller must know that the block has dynamics, as DynPtr is not tested here.
bool OnGround(const StrategyBlock* block) {
    return (block->DynPtr->DynFlags & world::kDynOnSurface) != 0;
}

// Positive y is down, which is why the leap below uses negative y to rise.
void PlainGravity(world::DYNBLOCK& dyn) {
    dyn.DynFlags |= world::kDynGravity | world::kDynWorldDownGravity;
    dyn.GravityDirection = {0, kOne, 0};
}

// Blends into the new sequence over an eighth of a second, so a change of state does not snap the
// pose.
void SetFaceklemthSequence(FaceklemthData& f, int32_t subtype, int32_t length) {
    world::TweenHModelToSequence(&f.Model, kOne / 8, 4, subtype, length, 1);
}

// A sequence that plays once: neither looped nor looping after its tween.
void PlayOnce(FaceklemthData& f, int32_t subtype, int32_t length) {
    SetFaceklemthSequence(f, subtype, length);
    f.Model.ControllerFlags &= ~(world::kHModelLooped | world::kHModelLoopAfterTween);
}

// The handle plays the sound at the point in place of whatever else it played.
void PlayMoveSound(FaceklemthData& f, int32_t soundIndex, const Vector3& at, bool looped) {
    // Run and Sidestep call this every frame. A sound already playing is only moved, since
    // restarting it each time would cut it off at its beginning.
    if (f.MoveSound != sound::kNoSound && sound::Sound_PlayingIndex(f.MoveSound) == soundIndex) {
        sound::Sound_UpdatePosition(f.MoveSound, &at);
        return;
    }
    sound::Sound_StopHandle(&f.MoveSound);
    sound::Sound_Play(soundIndex, looped ? "edl" : "ed", &f.MoveSound, &at);
}

StrategyBlock* Player() {
    return player::PlayerStrategyBlock();
}

// Gives the origin when there is no player or the player has no dynamics, so callers get a usable
// vector in either case.
Vector3 PlayerPosition() {
    const StrategyBlock* p = Player();
    return p != nullptr && p->DynPtr != nullptr ? p->DynPtr->Position : Vector3{};
}

// Frees the player's face when this block is the one clinging there.
void ReleasePlayer(StrategyBlock* block) {
    player::PlayerStatus& status = player::GetPlayerStatus();
    // The comparison matters: a creature removed elsewhere must not free a face that another one
    // holds.
    if (status.ClingingFaceklemth == block) status.ClingingFaceklemth = nullptr;
}

// Leaves the model's sequence alone. Wait sets the run sequence itself, while after a leap Run
// does so through RestartRun.
void StartRunning(FaceklemthData& f) {
    InitialiseMovementMonitor(&f.Monitor);
    f.State = kFaceklemthRunning;
    f.StateTimer = 0;
}

// The shared way into the dying state, for a kill by damage and for the cling limit. The latter
// passes a null profile, so the profile is tested before use.
void Die(StrategyBlock* block, FaceklemthData& f, const player::DamageProfile* profile) {
    sound::Sound_StopHandle(&f.MoveSound);
    ReleasePlayer(block);
    if (f.DeathTarget != nullptr) world::RequestBehaviourState(f.DeathTarget, f.DeathRequest, block);
    // Sequence 5 is chosen only when Amount4 is the sole non-zero amount among the six. Mixed
    // damage, or no profile, gets sequence 2.
    const bool fireOnly = profile != nullptr && profile->Amount4 != 0 && profile->Amount1 == 0 &&
                          profile->Amount2 == 0 && profile->Amount3 == 0 && profile->Amount5 == 0 &&
                          profile->Amount6 == 0;
    PlayOnce(f, fireOnly ? 5 : 2, kOne / 2);
    f.State = kFaceklemthDying;
    // The body lasts four seconds, and the same timer drives its fade in FaceklemthBehaviour.
    f.StateTimer = 4 * kOne;
    if (world::DYNBLOCK* dyn = block->DynPtr) {
        dyn->ReservedWord = 400000;
        // The motion moves into the impulse because FaceklemthBehaviour zeroes LinVelocity at the
        // start of each frame, which would stop the body dead.
        dyn->LinImpulse = dyn->LinVelocity;
        dyn->LinVelocity = {};
    }
}

// The goal in the faceklemth's own frame, flattened.
Vector3 LocalGoal(StrategyBlock* block) {
    Vector3 goal = PlayerPosition();
    if (Burning(block)) {
        // While burning, each axis is shifted by -4096 to 4095, drawn afresh on every call, so the
        // creature runs erratically around the player.
        goal.x += (shell::FastRandom() & 8191) - 4096;
        goal.y += (shell::FastRandom() & 8191) - 4096;
        goal.z += (shell::FastRandom() & 8191) - 4096;
    }
    Vector3 v;
    shell::TransformToLocalFrame(goal, v, block->DynPtr->Position, block->DynPtr->OrientMat);
    // Height is dropped in the local frame, so the distance Run takes from this vector ignores how
    // far above or below the player is.
    v.y = 0;
    return v;
}

// Steering and the run sequence need ground contact, but the prey and obstruction tests go on in
// the air. The tests come in order of priority, and the first two return at once so that a later
// one cannot overwrite the new state.
void Run(StrategyBlock* block, FaceklemthData& f) {
    world::DYNBLOCK& dyn = *block->DynPtr;
    PlayMoveSound(f, kMoveSound, dyn.Position, false);
    PlainGravity(dyn);
    const Vector3 v = LocalGoal(block);
    const int32_t d = shell::Magnitude(v);
    if (OnGround(block)) {
        // A new weave starts every three seconds with the present distance as its base. Its even
        // amplitude lies from -16384 to 16382, and the sign decides which side comes first.
        if (f.WeaveTimer <= 0) {
            f.WeaveTimer = 3 * kOne;
            f.WeaveDistance = d;
            f.WeaveAmplitude = ((shell::FastRandom() & 0x7fff) - 16384) & ~1;
        } else {
            f.WeaveTimer -= shell::FrameTime();
        }
        // Standing on the goal, or a weave begun there, has no direction to weave about.
        if (d > 0) {
            int32_t e = 0;
            if (f.WeaveDistance > 0) {
                // The phase is 1024 at the distance where the weave began and 512 at half of it,
                // so the sideways speed follows the distance left, not time. The product is 64
                // bits wide because d * 1024 could overflow 32, and the mask keeps the index in
                // the table if the player draws away.
                const int64_t phase = static_cast<int64_t>(d) * 1024 / f.WeaveDistance;
                e = shell::MultiplyFixed(f.WeaveAmplitude, shell::CosineTable[phase & shell::kAngleMask]);
            }
            // Adds kSpeed along the goal to e at right angles to it; dividing by d, the length of
            // v, removes the goal's own scale. With v = (0, 0, 2000) and e = 1000 the result is
            // (-1000, 0, 4000).
            Vector3 local{static_cast<int32_t>((static_cast<int64_t>(kSpeed) * v.x - static_cast<int64_t>(e) * v.z) / d), 0,
                          static_cast<int32_t>((static_cast<int64_t>(kSpeed) * v.z + static_cast<int64_t>(e) * v.x) / d)};
            // The goal was worked out in the creature's own frame, so the velocity must be turned
            // back into the world's.
            shell::RotateVector(local, dyn.OrientMat);
            dyn.LinVelocity = local;
            NPCTurnTowards(block, local, kNPCTurnRate, nullptr);
        }
        // TurnToLeap sets this bit because the leap replaced the run sequence. It is used up on
        // the ground, so the run does not start in mid-air.
        if (f.RestartRun & 1) {
            f.RestartRun &= ~1;
            SetFaceklemthSequence(f, 1, kRunLength);
        }
    }
    if (!IsPlayerFaceklemthPrey()) {
        f.State = kFaceklemthWaiting;
        f.StateTimer = 0;
        return;
    }
    // A burning creature never begins a leap, and one in the air must land first.
    if (!Burning(block) && d < kLeapRange && OnGround(block)) {
        f.State = kFaceklemthTurningToLeap;
        f.StateTimer = 0;
        return;
    }
    int32_t flags = 0;
    StrategyBlock* breakable = nullptr;
    FindSameKindObstruction(block, f.Monitor.ObstructionFrames, flags, breakable);
    bool sidestep = (flags & kObstructionBlocked) != 0;
    if (!sidestep) {
        // Something breakable in the way is damaged instead of walked around, unless the path is
        // blocked outright.
        if (breakable != nullptr)
            player::CauseDamageToObject(breakable, player::GetDamageProfile(kBreakAmmo), kOne, nullptr);
        // The velocity is zero in the air, as it was cleared this frame and not set again, and a
        // zero vector has no direction to normalise.
        if (!(dyn.LinVelocity == Vector3{})) {
            Vector3 direction = dyn.LinVelocity;
            shell::Normalise(direction);
            sidestep = DetectMovementReversal(&f.Monitor, PlayerPosition(), direction) != 0;
        }
    }
    if (sidestep) {
        // The monitor is cleared before the detour so that old obstruction counts do not end it at
        // once.
        InitialiseMovementMonitor(&f.Monitor);
        ChooseSidestepDirection(block, f.Monitor.SidestepDirection, flags);
        f.State = kFaceklemthSidestepping;
        f.StateTimer = 2 * kOne;
    }
}

// Holds the direction chosen by Run for up to two seconds. Any obstruction ends it early, and the
// player is then judged afresh as prey.
void Sidestep(StrategyBlock* block, FaceklemthData& f) {
    PlayMoveSound(f, kMoveSound, block->DynPtr->Position, false);
    NPCMoveTowards(block, f.Monitor.SidestepDirection, kSpeed);
    f.StateTimer -= shell::FrameTime();
    int32_t flags = 0;
    StrategyBlock* breakable = nullptr;
    FindSameKindObstruction(block, f.Monitor.ObstructionFrames, flags, breakable);
    if ((flags & kObstructionAny) || f.StateTimer <= 0) {
        InitialiseMovementMonitor(&f.Monitor);
        f.StateTimer = 0;
        f.State = IsPlayerFaceklemthPrey() ? kFaceklemthRunning : kFaceklemthWaiting;
    }
}

// Stays idle until the player becomes prey. Zeroing the weave timer makes the first grounded Run
// choose a new weave.
void Wait(FaceklemthData& f) {
    if (!IsPlayerFaceklemthPrey()) return;
    StartRunning(f);
    f.WeaveTimer = 0;
    SetFaceklemthSequence(f, 1, kRunLength);
}

// Turns toward the player across the horizontal at the rate; 1 once facing.
int32_t FacePlayer(StrategyBlock* block, int32_t rate) {
    Vector3 to;
    shell::MakeVectorDifference(PlayerPosition(), block->DynPtr->Position, to);
    to.y = 0;
    return NPCTurnTowards(block, to, rate, nullptr);
}

// Turns on the spot, then tests the leap again, because the player may have moved during the turn.
void TurnToLeap(StrategyBlock* block, FaceklemthData& f) {
    PlainGravity(*block->DynPtr);
    if (!FacePlayer(block, kNPCTurnRate)) return;
    // Unlike Run's distance, this one includes height. A player 2900 away across the ground and
    // 1000 higher is about 3068 away, so the creature goes back to running.
    const int32_t distance = shell::VectorDistance(PlayerPosition(), block->DynPtr->Position);
    if (distance > kLeapRange || !OnGround(block) || Burning(block)) {
        StartRunning(f);
        return;
    }
    PlayOnce(f, 3, kOne);
    f.RestartRun |= 1;
    f.WeaveTimer = 0;
    f.State = kFaceklemthLeaping;
    f.StateTimer = 0;
}

// Fixes the creature to the face. Gravity and collision go off because DrawFaceklemthOnPlayerFace
// sets its position from the camera from now on. The caller must have found the face free, since
// the pointer is overwritten without a test.
void Cling(StrategyBlock* block, FaceklemthData& f) {
    world::DYNBLOCK& dyn = *block->DynPtr;
    sound::Sound_Play(kLandSound, "h");
    f.State = kFaceklemthClinging;
    // The first bite comes a full quarter second after the catch.
    f.StateTimer = kBitePeriod;
    SetFaceklemthSequence(f, 4, kOne);
    dyn.DynFlags &= ~world::kDynGravity;
    dyn.DynamicsType = world::kDynamicsNoCollision;
    block->NearFarManaged = 0;
    player::GetPlayerStatus().ClingingFaceklemth = block;
}

// StateTimer is a step number here, not a time: 0 plays the crouch to its end, 1 turns to the
// player and takes off, and 2 is flight. TurnToLeap must therefore leave it at zero.
void Leap(StrategyBlock* block, FaceklemthData& f) {
    world::DYNBLOCK& dyn = *block->DynPtr;
    PlainGravity(dyn);
    if (f.StateTimer == 0) {
        if (world::HModelAnimationComplete(&f.Model)) {
            f.StateTimer = 1;
            // Freezes the final crouch pose during the turn. Take-off sets the flag again.
            f.Model.ControllerFlags &= ~world::kHModelPlaying;
        }
        return;
    }
    if (f.StateTimer == 1) {
        if (!FacePlayer(block, kNPCTurnRate / 4)) {
            f.Model.ControllerFlags &= ~world::kHModelPlaying;
            return;
        }
        const StrategyBlock* player = Player();
        Vector3 aim = PlayerPosition();
        // Aims at the targeting point when the player has a display block, otherwise at the
        // dynamics position.
        if (player != nullptr && player->DisplayPtr != nullptr) player::GetTargetingPointOfSB(player, aim);
        Vector3 direction;
        shell::MakeVectorDifference(aim, dyn.Position, direction);
        // Raises the aim by an eighth of the distance, as negative y is up: from 2400 away it
        // points 300 higher.
        direction.y -= shell::Magnitude(direction) / 8;
        shell::Normalise(direction);
        // Even a leap at a player far below starts upward, with at least about 2288 of upward
        // speed from 10000 * 15000 / 65536.
        if (direction.y > -10000) direction.y = -10000;
        // An impulse is used because a plain velocity would be wiped at the start of the next
        // frame.
        dyn.LinImpulse = {shell::MultiplyFixed(direction.x, kLeapSpeed), shell::MultiplyFixed(direction.y, kLeapSpeed),
                          shell::MultiplyFixed(direction.z, kLeapSpeed)};
        f.StateTimer = 2;
        f.Model.ControllerFlags |= world::kHModelPlaying;
        return;
    }
    // In flight: any contact ends the leap; the player's face, while not alight, is caught, unless
    // another already clings there.
    bool contact = false;
    bool caught = false;
    const StrategyBlock* player = Player();
    // The whole list is walked, since the player may be reported after a floor or wall touched in
    // the same frame.
    for (const world::CollisionReport* r = dyn.CollisionReports; r != nullptr; r = r->NextCollisionReportPtr) {
        contact = true;
        if (player != nullptr && r->ObstacleSBPtr == player && !Burning(block)) caught = true;
    }
    if (!contact) return;
    if (caught && player::GetPlayerStatus().ClingingFaceklemth == nullptr) {
        Cling(block, f);
        return;
    }
    // A missed leap, a burning one or a face already taken ends here, and the chase resumes.
    StartRunning(f);
    f.WeaveTimer = 0;
}

void HoldOn(StrategyBlock* block, FaceklemthData& f) {
    // The sound starts only when the handle is free, so a movement sound still held by it finishes
    // first.
    if (f.MoveSound == sound::kNoSound) sound::Sound_Play(kClingSound, "edl", &f.MoveSound, &block->DynPtr->Position);
    if (block->DisplayPtr != nullptr) block->DisplayPtr->ObFlagsA |= kClingFlagNoDraw;
    // Never reset on leaving the cling, so the five-second limit covers the creature's total time
    // on the face.
    f.ClingTime += shell::FrameTime();
    f.StateTimer -= shell::FrameTime();
    // The loop makes up bites missed in a long frame. With 4096 left and a frame of 40960 the
    // timer falls to -36864, and three bites bring it to 12288.
    while (f.StateTimer <= 0) {
        f.StateTimer += kBitePeriod;
        // The player is fetched again for each bite, as the one before may have changed things.
        if (StrategyBlock* player = Player())
            player::CauseDamageToObject(player, player::GetDamageProfile(kBiteAmmo), kOne, nullptr);
    }
}

// Cuts the outside links into the record, namely the player's pointer and the display block's
// model pointer, before the model they lead to is destroyed.
void FreeFaceklemthData(StrategyBlock* block) {
    FaceklemthData* f = GetFaceklemthData(block);
    if (f == nullptr) return;
    ReleasePlayer(block);
    if (block->DisplayPtr != nullptr && block->DisplayPtr->ObHModel == &f->Model) block->DisplayPtr->ObHModel = nullptr;
    sound::Sound_StopHandle(&f->MoveSound);
    sound::Sound_StopHandle(&f->BurnSound);
    world::DestroyHModel(&f->Model);
}

}  // namespace

// A matching kind is not enough: the registered per-frame hook must be this one too, or
// BehaviourData could be another type and the cast would be wrong.
FaceklemthData* GetFaceklemthData(const StrategyBlock* block) {
    if (block == nullptr || block->Kind != kKind || world::GetBehaviourKindHooks(kKind).perFrame != FaceklemthBehaviour)
        return nullptr;
    return static_cast<FaceklemthData*>(block->BehaviourData);
}

// With bit 0 of SpeciesFlags set and bit 1 clear, the player is prey even while another creature
// clings. Otherwise the face must be free and the species not Vrask.
int32_t IsPlayerFaceklemthPrey() {
    const player::PlayerStatus& status = player::GetPlayerStatus();
    if ((status.SpeciesFlags & 0x1) && !(status.SpeciesFlags & 0x2)) return 1;
    return status.ClingingFaceklemth == nullptr && world::GameState().Species != world::kSpeciesVrask ? 1 : 0;
}

// Builds the block and its record from the placed setup. In a network game, or when a resource
// cannot be had, it flags the block for destruction and returns null.
void* InitialiseFaceklemthBehaviour(const level::PlacedFaceklemthSetup* setup, StrategyBlock* block) {
    if (setup == nullptr || block == nullptr) return nullptr;
    if (NetworkGame()) {
        world::FlagStrategyBlockForDestruction(block);
        return nullptr;
    }
    block->ShapeIndex = setup->Zero;
    block->Name = setup->Name;
    // Each step runs only if the one before succeeded, so a null dyn stands for a failure at any
    // of them, and memory tells whether there is something to give back.
    const world::SectionTemplate* root = level::FindNamedHierarchy("hnpcklemth", "Template");
    void* memory = root != nullptr ? shell::AllocateMem(sizeof(FaceklemthData)) : nullptr;
    world::DYNBLOCK* dyn = memory != nullptr ? GiveNPCDynamicsBlock(block, world::DynamicsTemplate::VraskNPC, setup->Position, {}) : nullptr;
    if (dyn == nullptr) {
        if (memory != nullptr) shell::DeallocateMem(memory);
        world::FlagStrategyBlockForDestruction(block);
        return nullptr;
    }
    dyn->Mass = 10;
    block->NearFarManaged = 1;
    block->ContainingModule = world::FindModuleContainingPoint(setup->Position, nullptr);
    if (const world::NPCData* row = world::FindNPCData(kNPCDataRow)) {
        // Health and armour are held in fixed point: a row value of 30 is stored as 1966080.
        // Without a row the block keeps what it had.
        block->Health = row->Health << 16;
        block->Armour = row->Armour << 16;
        block->DamageFlags = row->Flags & ~player::kBlockOnFire;
    }
    block->BehaviourWord1 = 5;
    // The record is constructed in the raw memory before BehaviourData points to it, so its
    // members start from their defaults.
    auto* f = new (memory) FaceklemthData{};
    block->BehaviourData = f;
    InitialiseMovementMonitor(&f->Monitor);
    // Guards the raw copy below: a change in either size stops the build instead of overrunning
    // the name.
    static_assert(sizeof f->DeathTargetName.bytes == sizeof setup->NPCValues);
    std::memcpy(f->DeathTargetName.bytes, setup->NPCValues, sizeof f->DeathTargetName.bytes);
    f->DeathRequest = setup->Value;
    world::CreateHModel(&f->Model, root);
    // A dormant creature has gravity off so that it stays where it was placed until
    // AwakenFaceklemth restores it.
    if (setup->Flag31) {
        f->State = kFaceklemthDormant;
        world::SetHModelSequence(&f->Model, 4, 6, 2 * kOne);
        dyn->DynFlags &= ~world::kDynGravity;
    } else {
        f->State = kFaceklemthRunning;
        world::SetHModelSequence(&f->Model, 4, 0, kOne);
    }
    world::PROVEHMODEL_FAR(&f->Model, block);
    return f;
}

// Gives the creature a display block and a fresh start. One that already has a display block is
// left alone, so a second call does no harm.
void MakeFaceklemthNear(StrategyBlock* block) {
    FaceklemthData* f = GetFaceklemthData(block);
    if (f == nullptr || block->DisplayPtr != nullptr) return;
    world::DisplayBlock* display = world::MakeObjectNear(block);
    if (display == nullptr) return;
    block->DynPtr->LinVelocity = {};
    // A dying creature also gets zero, so its next FaceklemthBehaviour flags it for destruction.
    f->StateTimer = 0;
    f->WeaveAmplitude = f->WeaveDistance = f->WeaveTimer = 0;
    f->RestartRun = 0;
    display->ObHModel = &f->Model;
    // Dormant and dying survive the change. Any other state, a half-finished leap included, is
    // replaced by running or waiting, with the sequence to match.
    if (f->State != kFaceklemthDormant && f->State != kFaceklemthDying) {
        InitialiseMovementMonitor(&f->Monitor);
        if (IsPlayerFaceklemthPrey()) {
            f->State = kFaceklemthRunning;
            SetFaceklemthSequence(*f, 1, kRunLength);
        } else {
            f->State = kFaceklemthWaiting;
            SetFaceklemthSequence(*f, 0, kOne);
        }
    }
    world::PROVEHMODEL(&f->Model, display);
}

void MakeFaceklemthFar(StrategyBlock* block) {
    if (block == nullptr) return;
    // The model lives in the record, so the display block must let go of it before being
    // dismissed.
    if (FaceklemthData* f = GetFaceklemthData(block);
        f != nullptr && block->DisplayPtr != nullptr && block->DisplayPtr->ObHModel == &f->Model)
        block->DisplayPtr->ObHModel = nullptr;
    world::MakeObjectFar(block);
    if (block->DynPtr != nullptr) block->DynPtr->LinVelocity = {};
}

// Does nothing outside the dormant state, which lets the damage and request hooks call it freely.
void AwakenFaceklemth(StrategyBlock* block) {
    FaceklemthData* f = GetFaceklemthData(block);
    if (f == nullptr || f->State != kFaceklemthDormant) return;
    f->State = kFaceklemthRunning;
    if (block->DynPtr != nullptr) block->DynPtr->DynFlags |= world::kDynGravity;
    SetFaceklemthSequence(*f, 1, kRunLength);
}

// Any hit wakes a dormant creature, even one that does not kill. Health must already hold the
// value after the damage.
KOV_DAMAGE_HOOK(FaceklemthIsDamaged) {
    (void)multiplier, (void)woundFlags, (void)direction, (void)debris;
    FaceklemthData* f = GetFaceklemthData(block);
    if (f == nullptr) return;
    AwakenFaceklemth(block);
    // A body hit again while dying goes no further, so a kill is counted once and its death
    // request is not repeated.
    if (block->Health > 0 || f->State == kFaceklemthDying) return;
    frontend::StatisticsVictim victim;
    victim.Kind = kKind;
    frontend::CountNPCKill(victim, section != nullptr && section->Template != nullptr ? section->Template->SectionName : nullptr);
    Die(block, *f, profile);
}

// The order counts: velocity is cleared before the handlers set it, and the end is tested after
// them so that this frame's timers are included.
void FaceklemthBehaviour(StrategyBlock* block) {
    FaceklemthData* f = GetFaceklemthData(block);
    if (f == nullptr || block->DynPtr == nullptr) return;
    // 1.
    if (block->ContainingModule == nullptr) {
        sound::Sound_StopHandle(&f->BurnSound);
        ReleasePlayer(block);
        world::FlagStrategyBlockForDestruction(block);
        return;
    }
    // 2.
    world::DYNBLOCK& dyn = *block->DynPtr;
    // Handlers must set their velocity anew each frame. Motion that has to last, such as a leap,
    // goes through LinImpulse.
    dyn.LinVelocity = {};
    if (Burning(block)) {
        // Scaling by the frame time makes the burn depend on time and not on the frame rate.
        player::CauseDamageToObject(block, &player::FireDamageProfile(), shell::FrameTime(), nullptr);
        // Damage can kill the creature or change its block, so the record is fetched again and not
        // assumed to be there still.
        f = GetFaceklemthData(block);
        if (f == nullptr) return;
        if (f->BurnSound != sound::kNoSound && sound::Sound_PlayingIndex(f->BurnSound) != kFireSound)
            sound::Sound_StopHandle(&f->BurnSound);
        if (f->BurnSound == sound::kNoSound) sound::Sound_Play(kFireSound, "dlev", &dyn.Position, &f->BurnSound, 127);
        else sound::Sound_UpdatePosition(f->BurnSound, &dyn.Position);
    } else {
        sound::Sound_StopHandle(&f->BurnSound);
    }
    // 3.
    if (block->DisplayPtr != nullptr) {
        switch (f->State) {
        case kFaceklemthRunning: Run(block, *f); break;
        case kFaceklemthClinging: HoldOn(block, *f); break;
        case kFaceklemthWaiting: Wait(*f); break;
        case kFaceklemthSidestepping: Sidestep(block, *f); break;
        case kFaceklemthDying:
            // The timer runs only while the creature has a display block. Half of it is the fade
            // value, which falls from 131072 at four seconds to 65536 at two.
            f->StateTimer -= shell::FrameTime();
            block->DisplayPtr->ObFlagByte |= 0x2;
            block->DisplayPtr->ObFadeValue = f->StateTimer / 2;
            break;
        case kFaceklemthDormant:
            // Both velocity and impulse are cleared each frame, so a push cannot shift a sleeping
            // creature.
            dyn.LinVelocity = dyn.LinImpulse = {};
            dyn.DynFlags &= ~world::kDynGravity;
            break;
        case kFaceklemthLeaping: Leap(block, *f); break;
        case kFaceklemthTurningToLeap: TurnToLeap(block, *f); break;
        default: break;
        }
        // The model runs on with its sequences; the face drawing poses the clinging one itself.
        if (f->State != kFaceklemthClinging) world::PROVEHMODEL(&f->Model, block->DisplayPtr);
    }
    // 4.
    if (f->State != kFaceklemthDying || f->StateTimer > 0) {
        if (f->ClingTime > kClingLimit) {
            block->Health = 0;
            if (f->State != kFaceklemthDying) Die(block, *f, nullptr);
        }
        return;
    }
    sound::Sound_StopHandle(&f->BurnSound);
    world::FlagStrategyBlockForDestruction(block);
}

// Places the creature by the current view and draws it once. It moves the dynamics block as well
// as the display block, so other code reading its position finds it at the camera.
void DrawFaceklemthOnPlayerFace(StrategyBlock* faceklemth) {
    FaceklemthData* f = GetFaceklemthData(faceklemth);
    const render::VDB* view = render::ActiveVDB();
    if (f == nullptr || view == nullptr || faceklemth->DynPtr == nullptr || faceklemth->DisplayPtr == nullptr) return;
    const shell::Matrix3& v = view->ViewMatrix;
    // These are the columns of the view matrix. They are normalised and negated, then stored as
    // rows with the second and third exchanged, which turns the creature to suit the face.
    Vector3 first{v.m11, v.m21, v.m31}, second{v.m12, v.m22, v.m32}, third{v.m13, v.m23, v.m33};
    for (Vector3* c : {&first, &second, &third}) {
        shell::Normalise(*c);
        *c = {-c->x, -c->y, -c->z};
    }
    world::DYNBLOCK& dyn = *faceklemth->DynPtr;
    dyn.OrientMat = {first.x, first.y, first.z, third.x, third.y, third.z, second.x, second.y, second.z};
    Vector3 offset{0, -300, 81};
    // For a rotation the transpose is the inverse, so this takes the offset from view space into
    // the world before it is added to the camera position.
    shell::Matrix3 back = v;
    shell::TransposeMatrix(back);
    shell::RotateVector(offset, back);
    dyn.Position = view->CameraPosition;
    shell::AddVector(offset, dyn.Position);
    world::DisplayBlock* display = faceklemth->DisplayPtr;
    display->ObWorld = dyn.Position;
    display->ObMatrix = dyn.OrientMat;
    // FaceklemthBehaviour skips this call for a clinging creature. It must follow the new position
    // and orientation, or the model would be posed at the old place.
    world::PROVEHMODEL(&f->Model, display);
    // The flag is lifted for this draw alone and set again afterwards, so the ordinary scene does
    // not draw the creature a second time.
    display->ObFlagsA &= ~kClingFlagNoDraw;
    render::DrawDisplayBlockInCurrentView(display);
    display->ObFlagsA |= kClingFlagNoDraw;
}

// Connects the functions above to the behaviour kind. GetFaceklemthData checks the table filled
// here, so no record can be had until this has run.
void RegisterFaceklemthKind() {
    world::BehaviourKindHooks hooks;
    hooks.create = [](StrategyBlock* b, void* setup) -> void* {
        return InitialiseFaceklemthBehaviour(static_cast<const level::PlacedFaceklemthSetup*>(setup), b);
    };
    // The death target is found by name apart from creation, as the block it names may not exist
    // yet when this one is made.
    hooks.resolveLinks = [](StrategyBlock* b) {
        if (FaceklemthData* f = GetFaceklemthData(b)) f->DeathTarget = world::FindStrategyBlockByName(&f->DeathTargetName);
    };
    hooks.perFrame = FaceklemthBehaviour;
    hooks.request = [](StrategyBlock* b, int32_t, int32_t, StrategyBlock*) { AwakenFaceklemth(b); };
    hooks.makeNear = MakeFaceklemthNear;
    hooks.makeFar = MakeFaceklemthFar;
    hooks.tearDown = FreeFaceklemthData;
    hooks.save = SaveFaceklemthBehaviour;
    hooks.load = LoadFaceklemthBehaviour;
    hooks.checkSave = CheckFaceklemthSave;
    world::RegisterBehaviourKindHooks(kKind, hooks);
}

}  // namespace kov::npc
