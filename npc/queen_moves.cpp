// The queen's moves: how each one starts, carries her and ends. Walking, gesturing and evading keep the
// planted foot still; running, charging and lunging start so and then stride along her facing, with the
// keyframes' foot events deciding what comes next.
#include <algorithm>
#include <cstdlib>

#include "npc/ai_support.h"
#include "npc/queen.h"
#include "player/player_status.h"
#include "shell/core/frametime.h"
#include "shell/core/random.h"
#include "world/dynamics_block.h"
#include "world/hmodel.h"
#include "world/hmodel_passes.h"

namespace kov::npc {

using shell::Vector3;
using world::StrategyBlock;

namespace {

// Carries out the move that QueenBehaviour has chosen, one handler per call of QueenRunMove. Begin
// sets MovePhase to 0, and most handlers start their animation on seeing it, so changing Move
// without resetting the phase would skip the start. Strides begin on the left foot, hold the
// planted foot in phase 1 and run at speed from phase 2. They decide what follows only when a
// keyframe plants a foot. A pending hit turns those decisions into standing.
constexpr int32_t kOne = 1 << 16;
constexpr int32_t kTurnRate = 1024;
constexpr int32_t kT = kQueenStepTime;
// A stride's keyframes mark the foot that lands: bit 0 the left, bit 1 the right.
constexpr int32_t kLeftFootEvent = 0x1;
constexpr int32_t kRightFootEvent = 0x2;
// Her climb out of the pit: the timer's marks and the offset reached at each.
constexpr int32_t kClimbRiseStart = 7598, kClimbRiseEnd = 16145, kClimbOverEnd = 42739, kClimbDone = 62001;
constexpr Vector3 kClimbRise{0, -6771, 0};
constexpr Vector3 kClimbOver{-3266, 0, -372};

bool Ahead(const QueenData& q) {
    return q.GoalDirLocal.z >= std::abs(q.GoalDirLocal.x);
}
bool Tweening(const QueenData& q) {
    return (q.Model.ControllerFlags & world::kHModelTweening) != 0;
}
bool AttackIdle(const QueenData& q) {
    // The attack is idle when there is no sequence or its timer is at either end. Stopping the
    // sequence in QueenBehaviour leaves the timer at 0.
    const world::DeltaSequence* d = q.AttackDelta;
    return d == nullptr || d->Timer == 0 || d->Timer == 0xFFFF;
}

// The new move's handler first runs on the next call of QueenRunMove, since the dispatch for this
// frame has already been made.
void Begin(QueenData& q, int32_t move, int32_t next) {
    q.Move = move;
    q.NextMove = next;
    q.MovePhase = 0;
}

void RunAlongFacing(StrategyBlock* block, int32_t speed) {
    const shell::Matrix3& m = block->DynPtr->OrientMat;
    // The facing is flattened and made a unit again, so a tilted body still runs at the full speed
    // given.
    Vector3 f{m.m31, 0, m.m33};
    shell::Normalise(f);
    block->DynPtr->LinVelocity = {shell::MultiplyFixed(f.x, speed), 0, shell::MultiplyFixed(f.z, speed)};
}

// A move's time scale against its speed: at 512 a stride lasts the step length; a larger scale (a walk
// turning on the spot) steps quicker.
constexpr int32_t kWalkSpeed = 3000;
void ScaleSequenceTime(QueenData& q, int32_t speed, int32_t scale) {
    // Speed and scale are paired to give about 512: 3000 by 11184 for the walk, 7000 by 4793 for
    // the run. Doubling the walk's scale to 22369 halves the step's length. The floor of 1
    // prevents a division by zero.
    const int32_t rate = std::max(shell::MultiplyFixed(speed, scale), 1);
    const int32_t length = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(kT) * 512 / rate, kT / 8, 4 * kT));
    q.Model.SequenceLength = length;
    q.Model.OneOverSequenceLength = shell::DivideFixed(kOne, length);
}

// The foot a keyframe of this frame planted, -1 for none.
int32_t FootEvent(StrategyBlock* block, QueenData& q) {
    if (q.Model.KeyframeFlags & kLeftFootEvent) {
        QueenPlantFoot(block, 0);
        return 0;
    }
    if (q.Model.KeyframeFlags & kRightFootEvent) {
        QueenPlantFoot(block, 1);
        return 1;
    }
    return -1;
}

// Starts a stride on the left foot, or walks a step first to get onto it.
bool StartStride(StrategyBlock* block, QueenData& q, int32_t subtype) {
    if (q.PlantedFoot) {
        // The current move is passed by value before Begin overwrites it, so it becomes the one
        // after the walk. The step ends on the left foot and the stride then starts properly.
        Begin(q, kQueenWalking, q.Move);
        return false;
    }
    QueenSetSequence(block, 19, subtype, -1, kT / 4);
    // The stride repeats after blending in, as the handlers end it on a foot event and not at the
    // end of the sequence.
    q.Model.ControllerFlags |= world::kHModelLoopAfterTween;
    q.MovePhase = 1;
    return true;
}

// The stride's frame: turned toward the heading, foot-locked until the first foot lands, then at speed.
void Stride(StrategyBlock* block, QueenData& q, const Vector3& heading, int32_t scale, int32_t speed) {
    NPCTurnTowards(block, heading, kTurnRate, nullptr);
    // Until the first foot lands the body moves with the planted foot; switching to a set speed
    // earlier would make that foot slide.
    if (q.MovePhase < 2) QueenFootLockMove(block);
    else RunAlongFacing(block, speed);
    ScaleSequenceTime(q, speed, scale);
}

bool StandingStill(QueenData& q) {
    // The flag is cleared by QueenBehaviour once the hit has played out, which releases her.
    return (q.Flags & kQueenHitPending) != 0;
}

void Stand(StrategyBlock* block, QueenData& q) {
    block->DynPtr->LinVelocity = {};
    if (q.MovePhase == 0) {
        // Each planted foot has its own family of sequences, so the pose matches the foot she
        // stopped on.
        QueenSetSequence(block, q.PlantedFoot ? 17 : 15, 0, -1, 0x4000);
        q.MovePhase = 1;
    }
    // The queued move is used up here and standing takes its place in the queue, so it runs once
    // unless chosen again.
    if (q.NextMove != kQueenStanding && !StandingStill(q)) Begin(q, q.NextMove, kQueenStanding);
}

void Walk(StrategyBlock* block, QueenData& q) {
    if (q.MovePhase == 0) {
        block->DynPtr->LinVelocity = {};
        // The first frame only starts the blend, and the frames that follow wait for it to finish
        // before she turns or moves.
        QueenSetSequence(block, q.PlantedFoot ? 17 : 15, 1, -1, 8192);
        q.MovePhase = 1;
        return;
    }
    if (Tweening(q)) return;
    QueenUpdateGoal(block);
    // Close to a goal that is not ahead she steps twice as fast, since she is turning more than
    // travelling.
    ScaleSequenceTime(q, kWalkSpeed, q.GoalDistance < 3000 && !Ahead(q) ? 22369 : 11184);
    NPCTurnTowards(block, q.GoalDir, kTurnRate, nullptr);
    QueenFootLockMove(block);
    ++q.MovePhase;
    if (world::HModelAnimationComplete(&q.Model)) {
        // One walk is one step: the other foot becomes the planted one, and the next move begins
        // from it.
        QueenPlantFoot(block, 1 - q.PlantedFoot);
        Begin(q, q.NextMove, kQueenStanding);
    }
}

void Run(StrategyBlock* block, QueenData& q) {
    if (q.MovePhase == 0 && !StartStride(block, q, 5)) return;
    QueenUpdateGoal(block);
    Stride(block, q, q.GoalDir, 4793, 7000);
    // Close to the goal a walk is queued, and it takes over when the next foot lands.
    if (q.GoalDistance < 3000) q.NextMove = kQueenWalking;
    const int32_t foot = FootEvent(block, q);
    if (foot < 0) return;
    q.MovePhase = 2;
    if (StandingStill(q)) Begin(q, kQueenStanding, kQueenStanding);
    else if (q.NextMove != kQueenStanding && q.NextMove != kQueenRunning) Begin(q, q.NextMove, kQueenStanding);
    else if (q.GoalDistance > 10000 && foot == 0 && !QueenObjects().PlayerBelow) Begin(q, kQueenCharging, kQueenStanding);
    else if (q.GoalDistance < 5000 && !Ahead(q)) Begin(q, kQueenWalking, kQueenStanding);
}

void Charge(StrategyBlock* block, QueenData& q) {
    StrategyBlock* player = player::PlayerStrategyBlock();
    if (q.MovePhase == 0) {
        // A different running sequence is used while an attack is playing.
        if (!StartStride(block, q, AttackIdle(q) ? 16 : 7)) return;
        // Each side is held for a random time, from a half to about two and a half times kOne.
        q.ZigZagTimer = static_cast<int32_t>(shell::FastRandom() & 0xFFFF) * 2 + 0x8000;
    }
    QueenUpdateGoal(block);
    Vector3 heading = q.GoalDir;
    // The weaving applies only to the player at a distance. Near the goal, or on a detour, she
    // runs straight.
    if (q.Target == player && !q.DetourActive && q.GoalDistance > 5000) {
        q.ZigZagTimer -= shell::FrameTime();
        if (q.ZigZagTimer <= 0) {
            q.ZigZagSide = !q.ZigZagSide;
            q.ZigZagTimer = static_cast<int32_t>(shell::FastRandom() & 0xFFFF) * 2 + 0x8000;
        }
        // 15 degrees to the side of the goal.
        const int32_t c = 63302, s = q.ZigZagSide ? 16961 : -16961;
        heading = {shell::MultiplyFixed(q.GoalDir.x, c) - shell::MultiplyFixed(q.GoalDir.z, s), 0,
                   shell::MultiplyFixed(q.GoalDir.x, s) + shell::MultiplyFixed(q.GoalDir.z, c)};
    }
    Stride(block, q, heading, 2796, 12000);
    const int32_t foot = FootEvent(block, q);
    if (foot < 0) return;
    q.MovePhase = 2;
    if (StandingStill(q)) {
        Begin(q, kQueenStanding, kQueenStanding);
    } else if (!Ahead(q)) {
        // A walking step turns her, and the charge resumes after it.
        Begin(q, kQueenWalking, kQueenCharging);
    } else if ((q.GoalDistance > 7999 || foot == 1 || q.TargetClosingSpeed > 2999) && q.NextMove == kQueenStanding) {
        if (foot == 0) {
            const int32_t want = AttackIdle(q) ? 16 : 7;
            // The sequence is replaced only if an attack has begun or ended since, so the stride
            // is not restarted at every left foot.
            if (q.Model.SequenceSubtype != want) {
                QueenSetSequence(block, 19, want, -1, 8192);
                q.Model.ControllerFlags |= world::kHModelLoopAfterTween;
            }
        }
    } else if (q.NextMove != kQueenStanding) {
        Begin(q, q.NextMove, kQueenStanding);
    } else {
        Begin(q, q.Target != player || q.DetourActive ? kQueenRunning : kQueenWalking, kQueenStanding);
    }
}

void Lunge(StrategyBlock* block, QueenData& q) {
    if (q.MovePhase == 0 && !StartStride(block, q, 4)) return;
    QueenUpdateGoal(block);
    Stride(block, q, q.GoalDir, 2097, 16000);
    if (FootEvent(block, q) < 0) return;
    q.MovePhase = 2;
    if (StandingStill(q)) Begin(q, kQueenStanding, kQueenStanding);
    else if (QueenObjects().PlayerInLocker) Begin(q, kQueenCharging, kQueenStanding);
    else if (!Ahead(q)) Begin(q, kQueenWalking, kQueenStanding);
    else if (q.NextMove != kQueenStanding) Begin(q, q.NextMove, kQueenStanding);
}

void RecoverFromLunge(StrategyBlock* block, QueenData& q) {
    block->DynPtr->LinVelocity = {};
    if (q.MovePhase == 0) {
        QueenSetSequence(block, 19, 3, -1, 8192);
        q.MovePhase = 1;
        return;
    }
    // The blend is waited out first, so the completion test applies to the recovery sequence
    // itself.
    if (Tweening(q) || !world::HModelAnimationComplete(&q.Model)) return;
    Begin(q, kQueenStanding, kQueenStanding);
    // After a landed lunge she picks a new goal mode. The right foot is planted to match the end
    // of the sequence.
    q.Mode = kQueenChoosing;
    QueenPlantFoot(block, 1);
}

// Gesturing and evading: a sequence on the spot, the planted foot held.
void OnTheSpot(StrategyBlock* block, QueenData& q, int32_t subtype, int32_t length, bool loops) {
    if (q.MovePhase == 0) {
        QueenSetSequence(block, q.PlantedFoot ? 18 : 16, subtype, length, 8192);
        if (loops) q.Model.ControllerFlags |= world::kHModelLoopAfterTween;
        q.MovePhase = 1;
    }
    QueenFootLockMove(block);
    // A sequence that plays once returns to standing but keeps the queued move, which Stand then
    // starts. A looping one has no end here and must be stopped from outside.
    if (!loops && !Tweening(q) && world::HModelAnimationComplete(&q.Model)) Begin(q, kQueenStanding, q.NextMove);
}

void Airborne(StrategyBlock* block, QueenData& q) {
    if (block->DynPtr->DynFlags & world::kDynOnSurface) {
        Begin(q, q.NextMove, kQueenStanding);
        return;
    }
    const shell::Matrix3& m = block->DynPtr->OrientMat;
    // She drifts forward at a tenth of kOne until she touches the ground, when the queued move
    // begins.
    block->DynPtr->LinVelocity = {m.m31 / 10, 0, m.m33 / 10};
}

int32_t Part(int32_t amount, int32_t done, int32_t length) {
    // The product is taken in 64 bits before dividing, which keeps it from overflowing and loses
    // less to rounding.
    return static_cast<int32_t>(static_cast<int64_t>(amount) * done / length);
}

void ClimbOut(StrategyBlock* block, QueenData& q) {
    world::DYNBLOCK& dyn = *block->DynPtr;
    if (q.MovePhase == 0) {
        QueenSetSequence(block, 19, 18, -1, kT / 4);
        q.Model.ControllerFlags |= world::kHModelPlaying;
        // Offsets are measured from this point and not added up frame by frame, so the climb ends
        // in the same place at any frame rate.
        q.ClimbStart = dyn.Position;
        // Gravity would drag her back down. The pusher flag also keeps the airlock's suction from
        // pulling her during the climb.
        dyn.DynFlags = (dyn.DynFlags & ~world::kDynGravity) | world::kDynKinematicPusher;
        dyn.LinVelocity = dyn.LinImpulse = {};
        q.MovePhase = 1;
    }
    NPCTurnTowards(block, {-kOne, 0, 0}, kTurnRate, nullptr);
    if (Tweening(q)) return;
    const int32_t t = q.Model.SequenceTimer;
    Vector3 offset{};
    if (t > kClimbOverEnd) {
        offset = {kClimbOver.x, kClimbRise.y, kClimbOver.z};
    } else if (t > kClimbRiseEnd) {
        const int32_t done = t - (kClimbRiseEnd + 1);
        const int32_t length = kClimbOverEnd - kClimbRiseEnd - 1;
        // At timer 29442, done is 13296 of 26593, so x has gone -1632 of -3266 while y stays at
        // the full rise of -6771.
        offset = {Part(kClimbOver.x, done, length), kClimbRise.y, Part(kClimbOver.z, done, length)};
    } else if (t >= kClimbRiseStart) {
        offset.y = Part(kClimbRise.y, t - kClimbRiseStart, kClimbRiseEnd - kClimbRiseStart + 1);
    }
    // The climb is scripted: she is set where it has brought her, through the pit's edge.
    dyn.Position = {q.ClimbStart.x + offset.x, q.ClimbStart.y + offset.y, q.ClimbStart.z + offset.z};
    dyn.LinVelocity = dyn.LinImpulse = dyn.Displacement = {};
    if (t < kClimbDone) return;
    Begin(q, kQueenStanding, kQueenStanding);
    QueenResetGoal(block);
    // Undoes the flags set at the start; without it she would hang without gravity and the airlock
    // would ignore her.
    dyn.DynFlags = (dyn.DynFlags | world::kDynGravity) & ~world::kDynKinematicPusher;
    dyn.Displacement = {};
    QueenPlantFoot(block, 1);
}

}  // namespace

void QueenRunMove(StrategyBlock* block, bool blocked) {
    QueenData* q = GetQueenData(block);
    if (q == nullptr || block->DynPtr == nullptr) return;
    const bool strides = q->Move == kQueenRunning || q->Move == kQueenCharging || q->Move == kQueenWalking ||
                         q->Move == kQueenLunging;
    if (blocked && strides) {
        // Something low in her way: she hops it.
        block->DynPtr->LinImpulse.y -= 10000;
        Begin(*q, kQueenAirborne, kQueenStanding);
        return;
    }
    switch (q->Move) {
    case kQueenStanding: Stand(block, *q); break;
    case kQueenWalking: Walk(block, *q); break;
    case kQueenRunning: Run(block, *q); break;
    case kQueenCharging: Charge(block, *q); break;
    case kQueenLunging: Lunge(block, *q); break;
    case kQueenLungeRecovery: RecoverFromLunge(block, *q); break;
    case kQueenRoaring: OnTheSpot(block, *q, 1, -1, false); break;
    case kQueenDodging: OnTheSpot(block, *q, 0, kT, true); break;
    case kQueenAirborne: Airborne(block, *q); break;
    // This handler has no way out of its own: she stays still until Move is changed elsewhere.
    case kQueenKnockedDown: block->DynPtr->LinVelocity = {}; break;
    case kQueenClimbingOut: ClimbOut(block, *q); break;
    default:
        // A move no handler knows (a swiping step) ends where it begins.
        Begin(*q, kQueenStanding, kQueenStanding);
        break;
    }
}

}  // namespace kov::npc
