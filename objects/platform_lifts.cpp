/*
 * Moves each lift through four states: rest, wait, up and down. The per-frame hook looks for a
 * reason to set off while at rest, counts down the wait, picks the direction from the half of the
 * travel the lift is in, and then feeds a vertical displacement to the dynamics block until its
 * position reaches the end. Position is read back from that block on later frames rather than
 * advanced here. In a network game the host decides when to start and does the crushing, while
 * clients ask for a start, take states from the host and carry out the movement themselves.
 */
#include "objects/platform_lifts.h"

#include <algorithm>
#include <new>

#include "level/setup_records.h"
#include "net/net_ghosts.h"
#include "net/object_messages.h"
#include "objects/track_controller.h"
#include "player/player_damage.h"
#include "player/player_status.h"
#include "player/weapon_templates.h"
#include "shell/core/bytes.h"
#include "shell/core/memory.h"
#include "shell/core/frametime.h"
#include "world/behaviour_kinds.h"
#include "world/dynamics_block.h"
#include "world/near_far.h"
#include "world/save_stream.h"
#include "world/game_state.h"

namespace kov::objects {
namespace {

using world::DYNBLOCK;
using world::StrategyBlock;

constexpr int32_t kKind = static_cast<int32_t>(world::BehaviourKind::PlatformLift);
// Contact normals within 45 degrees of the vertical.
constexpr int32_t kVerticalNormal = 46340;
// What rides a descending lift falls at least this fast.
constexpr int32_t kRiderFallSpeed = 5000;
// Crush damage multiplier per second, scaled by the frame time where it is used.
constexpr int32_t kCrushRate = 100;

// Returns null for a null block or one of another kind, so callers test this result alone.
PlatformLiftData* DataOf(const StrategyBlock* block) {
    return block != nullptr && block->Kind == kKind ? static_cast<PlatformLiftData*>(block->BehaviourData) : nullptr;
}

// Host and Client are both false outside a network game, which Rest handles as its third case.
bool Host() {
    return world::GameState().NetworkMode == world::kNetworkModeHost;
}
bool Client() {
    return world::GameState().NetworkMode == world::kNetworkModeClient;
}

// Distance for this frame, from a 16.16 frame time: at 3277 (0.05 s) it is 5000 * 3277 / 65536,
// about 250 units.
int32_t Step() {
    return shell::MultiplyFixed(kPlatformLiftSpeed, shell::FrameTime());
}

// The length must match the vector; with vertical movement alone it is the absolute value of y.
void SetDisplacement(DYNBLOCK& dyn, int32_t y) {
    dyn.Displacement = {0, y, 0};
    dyn.DisplacementLength = y < 0 ? -y : y;
}

const player::DamageProfile& CrushProfile() {
    static const player::DamageProfile profile{0, 0, 1, 0, 0, 0, 0, 65};
    return profile;
}

// Only the sounds are stopped here; the dynamics block is left alone.
void TearDown(StrategyBlock* block) {
    PlatformLiftData* lift = DataOf(block);
    if (lift == nullptr) return;
    StopTrackSound(lift->LoopSound);
    StopTrackSound(lift->StartSound);
    StopTrackSound(lift->StopSound);
}

// Changes permission and nothing else. Switching off does not halt a lift that is waiting or
// moving, and switching on starts nothing until Rest next finds a reason to go. The parameter and
// sender are ignored.
void Request(StrategyBlock* block, int32_t on, int32_t, StrategyBlock*) {
    if (PlatformLiftData* lift = DataOf(block)) lift->Enabled = on ? 1 : 0;
}

void SetOff(StrategyBlock* block, const PlatformLiftData& lift) {
    if (lift.Enabled) ActivatePlatformLift(block);
}

// Looks for a reason to leave. PlayerWasOn is updated only at rest, so it keeps its value through
// a ride: a client still aboard on arrival has not boarded anew and sends no second request.
// Outside a network game a player who stays in contact sets the lift off again, unless it has been
// disabled.
void Rest(StrategyBlock* block, PlatformLiftData& lift) {
    const bool on = IsPlayerOnPlatformLift(block->DynPtr);
    const bool boarded = on && !lift.PlayerWasOn;
    lift.PlayerWasOn = on ? 1 : 0;
    if (Host()) {
        // The host also watches the far end for other players, and that test does not depend on
        // the lift having a display block. The contact test covers the host's own player.
        if (IsPlayerNearPlatformLift(block) || (block->DisplayPtr != nullptr && on)) SetOff(block, lift);
    } else if (Client()) {
        // One request a boarding: the host starts the lift once it is asked.
        if (boarded) net::AddNetMsg_RequestPlatformLiftActivate(block);
    } else if (block->DisplayPtr != nullptr) {
        if (on || IsPlayerBeyondPlatformLiftMiddle(block)) SetOff(block, lift);
    }
}

// The step is cut to the distance left, so the lift lands exactly on its end. With Top 1000, y
// 1100 and a step of 250, the displacement is max(-250, -100) = -100; the next call finds y at Top
// and stops the lift.
void Move(StrategyBlock* block, PlatformLiftData& lift) {
    DYNBLOCK& dyn = *block->DynPtr;
    const int32_t y = dyn.Position.y;
    if (lift.State == kPlatformLiftMovingUp) {
        if (y > lift.Top) {
            SetDisplacement(dyn, std::max(-Step(), lift.Top - y));
        } else {
            StopPlatformLift(block);
            // One trip in either direction uses up a once-only lift. A later request can enable it
            // again.
            if (lift.OnceOnly) lift.Enabled = 0;
            return;
        }
    } else {
        if (y < lift.Bottom) {
            SetDisplacement(dyn, std::min(Step(), lift.Bottom - y));
            // Clients skip this so that damage comes from the host alone.
            if (!Client()) HurtObjectsBelowPlatformLift(&dyn);
        } else {
            StopPlatformLift(block);
            if (lift.OnceOnly) lift.Enabled = 0;
            return;
        }
    }
    if (lift.StartSound != nullptr && (lift.StartSound->Flags & kTrackSoundPlaying))
        UpdateTrackSound(lift.StartSound, &dyn.Position);
    if (lift.LoopSound == nullptr) return;
    if (lift.LoopSound->Flags & kTrackSoundPlaying) {
        // The loop follows on from the start sound: it begins when that sound is absent, no longer
        // playing, or has no more than this frame left to run, which avoids a gap between them.
        UpdateTrackSound(lift.LoopSound, &dyn.Position);
    } else if (lift.StartSound == nullptr || !(lift.StartSound->Flags & kTrackSoundPlaying) ||
               lift.StartSound->TimeLeft <= shell::FrameTime()) {
        StartTrackSound(lift.LoopSound, &dyn.Position);
    }
}

}  // namespace

// Both allocations are made before the block is touched, so a failure returns null and leaves the
// block as it was. The sounds are taken from the setup as pointers, not copied.
PlatformLiftData* InitialisePlatformLiftBehaviour(const level::PlatformLiftSetup* setup, StrategyBlock* block) {
    if (setup == nullptr || block == nullptr) return nullptr;
    DYNBLOCK* dyn = world::AllocateDynamicsBlock(world::DynamicsTemplate::PlatformLift);
    if (dyn == nullptr) return nullptr;
    void* memory = shell::AllocateMem(sizeof(PlatformLiftData));
    if (memory == nullptr) {
        world::DeallocateDynamicsBlock(dyn);
        return nullptr;
    }
    auto* lift = new (memory) PlatformLiftData{};
    lift->Home = setup->Position;
    // Travel may have either sign, so the ends are sorted afterwards: y 1000 with travel -3000
    // gives Top -2000 and Bottom 1000. The sum is made in 64 bits and clamped because it could
    // overflow 32.
    const int32_t other = static_cast<int32_t>(std::clamp<int64_t>(int64_t{setup->Position.y} + setup->Travel,
                                                                   INT32_MIN, INT32_MAX));
    lift->Top = std::min(setup->Position.y, other);
    lift->Bottom = std::max(setup->Position.y, other);
    lift->LoopSound = setup->MovingSound;
    lift->StartSound = setup->StartSound;
    lift->StopSound = setup->EndSound;
    lift->Enabled = setup->Enabled;
    lift->OnceOnly = setup->OnceOnly;
    // The previous position equals the current one, so the lift starts without apparent movement.
    dyn->Position = dyn->PrevPosition = setup->Position;
    dyn->LinVelocity = {};
    dyn->OrientEuler = setup->Angles;
    shell::CreateEulerMatrix(setup->Angles, dyn->OrientMat);
    shell::TransposeMatrix(dyn->OrientMat);
    // The previous orientation is copied after the transpose, so that both matrices have the same
    // form.
    dyn->PrevOrientMat = dyn->OrientMat;
    dyn->PrevOrientEuler = dyn->OrientEuler;
    // A dynamics block already attached is released before its pointer is overwritten, or it would
    // leak.
    if (block->DynPtr != nullptr) world::DeallocateDynamicsBlock(block->DynPtr);
    block->DynPtr = dyn;
    block->ShapeIndex = setup->ShapeIndex;
    block->Name = setup->Name;
    block->BehaviourWord1 = 1;  // the integrity word
    return lift;
}

void PlatformLiftBehaviour(StrategyBlock* block) {
    PlatformLiftData* lift = DataOf(block);
    if (lift == nullptr || block->DynPtr == nullptr) return;
    switch (lift->State) {
        case kPlatformLiftRest:
            Rest(block, *lift);
            break;
        case kPlatformLiftWait:
            // A client does not run the timer; it leaves this state when the host's state arrives.
            if (Client()) break;
            lift->WaitTimer -= shell::FrameTime();
            if (lift->WaitTimer <= 0) {
                lift->WaitTimer = 0;
                StartTrackSound(lift->StartSound, &block->DynPtr->Position);
                // A lift below the middle goes up, otherwise down. With Top -2000 and Bottom 1000
                // the middle is -500, so a lift at 1000 rises. The sum is 64-bit to avoid
                // overflow.
                if ((int64_t{lift->Top} + lift->Bottom) / 2 < block->DynPtr->Position.y) {
                    StartPlatformLiftUp(block);
                } else {
                    StartPlatformLiftDown(block);
                }
            }
            break;
        case kPlatformLiftMovingUp:
        case kPlatformLiftMovingDown:
            Move(block, *lift);
            break;
        default:
            break;
    }
    // After a change the host repeats the state for up to five frames, so that a single lost
    // message matters less. Rest is not sent: a client's own Move stops the lift at the end of its
    // travel.
    if (Host() && lift->NetworkCounter > 0) {
        --lift->NetworkCounter;
        if (lift->State != kPlatformLiftRest) net::AddNetMsg_PlatformLiftState(block);
    }
}

int32_t IsPlatformLiftMoving(const StrategyBlock* block) {
    const PlatformLiftData* lift = DataOf(block);
    return lift != nullptr && (lift->State == kPlatformLiftMovingUp || lift->State == kPlatformLiftMovingDown) ? 1 : 0;
}

// Tests neither Enabled nor State, so that is up to the caller; a call during the wait starts the
// 1.5 seconds over.
void ActivatePlatformLift(StrategyBlock* block) {
    PlatformLiftData* lift = DataOf(block);
    if (lift == nullptr) return;
    lift->State = kPlatformLiftWait;
    lift->WaitTimer = kPlatformLiftWaitTime;
    lift->NetworkCounter = kPlatformLiftNetworkFrames;
}

void StartPlatformLiftUp(StrategyBlock* block) {
    PlatformLiftData* lift = DataOf(block);
    if (lift == nullptr || block->DynPtr == nullptr) return;
    lift->State = kPlatformLiftMovingUp;
    // The first step is set here because the per-frame switch has already run its wait case and
    // will not reach Move until the next call.
    SetDisplacement(*block->DynPtr, std::max(-Step(), lift->Top - block->DynPtr->Position.y));
    lift->NetworkCounter = kPlatformLiftNetworkFrames;
}

void StartPlatformLiftDown(StrategyBlock* block) {
    PlatformLiftData* lift = DataOf(block);
    if (lift == nullptr || block->DynPtr == nullptr) return;
    lift->State = kPlatformLiftMovingDown;
    SetDisplacement(*block->DynPtr, std::min(Step(), lift->Bottom - block->DynPtr->Position.y));
    lift->NetworkCounter = kPlatformLiftNetworkFrames;
}

void StopPlatformLift(StrategyBlock* block) {
    PlatformLiftData* lift = DataOf(block);
    if (lift == nullptr) return;
    // Without this the last displacement would remain in the dynamics block after the lift has
    // stopped.
    if (block->DynPtr != nullptr) SetDisplacement(*block->DynPtr, 0);
    lift->State = kPlatformLiftRest;
    lift->NetworkCounter = kPlatformLiftNetworkFrames;
    StopTrackSound(lift->LoopSound);
    // Home stands in as the place of the sound when there is no dynamics block.
    StartTrackSound(lift->StopSound, block->DynPtr != nullptr ? &block->DynPtr->Position : &lift->Home);
}

// Sorts contacts by their normal, with y growing downwards. A normal pointing up (y below -46340,
// which is 65536 * cos 45) marks something under the lift, and it is hurt; one pointing down marks
// a rider. Contacts on the sides do nothing. An object with several reports is handled once for
// each.
void HurtObjectsBelowPlatformLift(DYNBLOCK* dynamics) {
    if (dynamics == nullptr) return;
    // At a frame time of 3277 this is 327700, or about 5.0 in 16.16, which adds up to 100 over a
    // second whatever the frame rate.
    const int32_t multiplier = kCrushRate * shell::FrameTime();
    for (world::CollisionReport* r = dynamics->CollisionReports; r != nullptr; r = r->NextCollisionReportPtr) {
        StrategyBlock* other = r->ObstacleSBPtr;
        if (other == nullptr) continue;
        if (r->ObstacleNormal.y < -kVerticalNormal) {
            player::CauseDamageToObject(other, &CrushProfile(), multiplier, nullptr);
        } else if (r->ObstacleNormal.y > kVerticalNormal && other->DynPtr != nullptr) {
            // The minimum equals the lift's own speed, so riders keep up with it as it sinks; one
            // already falling faster is left alone.
            other->DynPtr->LinVelocity.y = std::max(other->DynPtr->LinVelocity.y, kRiderFallSpeed);
        }
    }
}

// Looks for the player in the lift's collision reports. The normal is not tested, so contact from
// any side counts.
bool IsPlayerOnPlatformLift(const DYNBLOCK* dynamics) {
    const StrategyBlock* player = player::PlayerStrategyBlock();
    if (dynamics == nullptr || player == nullptr) return false;
    for (const world::CollisionReport* r = dynamics->CollisionReports; r != nullptr; r = r->NextCollisionReportPtr)
        if (r->ObstacleSBPtr == player) return true;
    return false;
}

// True when the player's height is in the other half of the travel from the lift. Only heights are
// compared, not horizontal distance. With the middle at -500 and the lift at 1000, a player at
// -800 counts; one exactly at the middle never does.
bool IsPlayerBeyondPlatformLiftMiddle(const StrategyBlock* block) {
    const PlatformLiftData* lift = DataOf(block);
    const StrategyBlock* player = player::PlayerStrategyBlock();
    if (lift == nullptr || block->DynPtr == nullptr || player == nullptr || player->DynPtr == nullptr) return false;
    const int64_t middle = (int64_t{lift->Top} + lift->Bottom) / 2;
    const int32_t playerY = player->DynPtr->Position.y;
    if (block->DynPtr->Position.y <= middle) return playerY > middle;
    return playerY < middle;
}

bool IsPlatformLiftNearerTop(const StrategyBlock* block) {
    const PlatformLiftData* lift = DataOf(block);
    if (lift == nullptr || block->DynPtr == nullptr) return false;
    const int64_t y = block->DynPtr->Position.y;
    // Halfway counts as nearer the bottom, because the comparison is strict.
    return y - lift->Top < lift->Bottom - y;
}

bool IsPlayerNearPlatformLift(const StrategyBlock* block) {
    const PlatformLiftData* lift = DataOf(block);
    if (lift == nullptr || block->DynPtr == nullptr) return false;
    // The point tested is the end the lift is away from, straight above or below it: someone
    // waiting there calls the lift.
    shell::Vector3 end = block->DynPtr->Position;
    end.y = IsPlatformLiftNearerTop(block) ? lift->Bottom : lift->Top;
    const auto near = [&end](const shell::Vector3& p) {
        const int64_t dx = int64_t{p.x} - end.x;
        const int64_t dy = int64_t{p.y} - end.y;
        const int64_t dz = int64_t{p.z} - end.z;
        // Squares are compared in 64 bits, which saves a square root and avoids 32-bit overflow.
        // Offsets of 3000, 0 and 4000 give 25000000, exactly the limit, and do not count.
        return dx * dx + dy * dy + dz * dz < int64_t{kPlatformLiftNearDistance} * kPlatformLiftNearDistance;
    };
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
        const StrategyBlock* other = world::ActiveStrategyBlock(i);
        if (other->DynPtr == nullptr) continue;
        // The local player counts, and so do network ghosts of the three player kinds below; other
        // ghosts and objects do not.
        bool counts = other == player::PlayerStrategyBlock();
        if (other->Kind == static_cast<int32_t>(world::BehaviourKind::NetGhost) && other->BehaviourData != nullptr) {
            const int32_t type = static_cast<const net::NetGhostData*>(other->BehaviourData)->ghostKind;
            counts = type == net::kGhostTypeMarine || type == net::kGhostTypeZharkrin || type == net::kGhostTypeVrask;
        }
        if (counts && near(other->DynPtr->Position)) return true;
    }
    return false;
}

void ApplyPlatformLiftState(StrategyBlock* block, int32_t state) {
    PlatformLiftData* lift = DataOf(block);
    // Wait is refused along with values out of range, since the wait is timed by the host.
    if (lift == nullptr || state < kPlatformLiftRest || state > kPlatformLiftMovingDown || state == kPlatformLiftWait)
        return;
    // The host repeats its messages, so the sound starts only on the change from standing to
    // moving; repeats find the lift already under way.
    if (state == kPlatformLiftMovingUp && lift->State != kPlatformLiftMovingUp && lift->State != kPlatformLiftMovingDown &&
        block->DynPtr != nullptr)
        StartTrackSound(lift->StartSound, &block->DynPtr->Position);
    lift->State = state;
}

void SavePlatformLiftBehaviour(StrategyBlock* block) {
    const PlatformLiftData* lift = DataOf(block);
    // A lift without a dynamics block writes nothing. The travel ends and sounds are not saved, as
    // they come from the level setup.
    if (lift == nullptr || block->DynPtr == nullptr) return;
    shell::ByteWriter w;
    world::WriteStrategyBlockSaveHeader(w, kPlatformLiftSaveSize, kKind, block->Name);
    world::WriteDynamicsBlockImage(*block->DynPtr, w);
    w.I32(lift->WaitTimer);
    w.I32(lift->State);
    w.I32(lift->Enabled);
    w.I32(lift->OnceOnly);
    world::AppendSaveBlock(w);
}

namespace {

// Holds a whole decoded block, so that a bad one is refused before the lift is changed.
struct PlatformLiftSave {
    world::StrategyBlockSaveHeader header;
    DYNBLOCK dynamics;
    int32_t waitTimer = 0;
    int32_t state = 0;
    int32_t enabled = 0;
    int32_t onceOnly = 0;
};

// Reads the fields in the order SavePlatformLiftBehaviour writes them; the two must change
// together. Returns null for a good block, otherwise the reason for refusing it.
const char* ReadPlatformLiftSave(std::span<const uint8_t> bytes, PlatformLiftSave& out) {
    shell::ByteReader r(bytes);
    if (!world::ReadStrategyBlockSaveHeader(r, out.header)) return "a platform lift block too short for its header";
    if (out.header.Size != kPlatformLiftSaveSize || out.header.Kind != kKind)
        return "a platform lift block of another size or kind";
    if (!world::ReadDynamicsBlockImage(r, out.dynamics)) return "a platform lift block too short";
    out.waitTimer = r.I32();
    out.state = r.I32();
    out.enabled = r.I32();
    out.onceOnly = r.I32();
    if (!r.Ok()) return "a platform lift block too short";
    if (out.state < kPlatformLiftRest || out.state > kPlatformLiftMovingDown)
        return "a platform lift block with a state lifts do not have";
    return nullptr;
}

}  // namespace

void LoadPlatformLiftBehaviour(std::span<const uint8_t> saveBlock) {
    PlatformLiftSave saved;
    if (ReadPlatformLiftSave(saveBlock, saved) != nullptr) return;
    StrategyBlock* block = world::FindStrategyBlockByName(&saved.header.Name);
    PlatformLiftData* lift = DataOf(block);
    if (lift == nullptr || block->DynPtr == nullptr) return;
    lift->WaitTimer = saved.waitTimer;
    lift->State = saved.state;
    lift->Enabled = saved.enabled;
    lift->OnceOnly = saved.onceOnly;
    *block->DynPtr = saved.dynamics;
    // The loaded lift starts with no contacts. IsPlayerOnPlatformLift and
    // HurtObjectsBelowPlatformLift walk this list, so it must not hold a pointer from the saved
    // image.
    block->DynPtr->CollisionReports = nullptr;
}

void RegisterPlatformLiftKind() {
    world::BehaviourKindHooks hooks;
    hooks.create = [](StrategyBlock* b, void* setup) -> void* {
        return InitialisePlatformLiftBehaviour(static_cast<const level::PlatformLiftSetup*>(setup), b);
    };
    hooks.perFrame = PlatformLiftBehaviour;
    hooks.request = Request;
    hooks.makeNear = [](StrategyBlock* b) { world::MakeObjectNear(b); };
    hooks.makeFar = world::MakeObjectFar;
    hooks.tearDown = TearDown;
    hooks.save = SavePlatformLiftBehaviour;
    hooks.load = LoadPlatformLiftBehaviour;
    // Checking uses the same reader as loading but discards the result, so no lift is changed.
    hooks.checkSave = [](std::span<const uint8_t> bytes) {
        PlatformLiftSave saved;
        return ReadPlatformLiftSave(bytes, saved);
    };
    world::RegisterBehaviourKindHooks(kKind, hooks);
}

}  // namespace kov::objects
