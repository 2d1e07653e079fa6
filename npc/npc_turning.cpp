// Turning and moving an NPC's dynamics block toward a direction (declared in npc/ai_support.h).
#include "npc/ai_support.h"
#include "npc/marine_data.h"
#include "npc/npc_parameters.h"
#include "npc/zharkrin_data.h"
#include "shell/core/frametime.h"
#include "world/behaviour_kinds.h"
#include "world/collision_tests.h"
#include "world/dynamics_block.h"
#include "world/strategy_block.h"

namespace kov::npc {
namespace {

using shell::Vector3;
using world::BehaviourKind;
using world::Scaled;

Vector3 Row2(const shell::Matrix3& m) { return {m.m21, m.m22, m.m23}; }

// The direction with its part along the NPC's own y axis taken away.
Vector3 AcrossYAxis(const Vector3& direction, const shell::Matrix3& m) {
    const Vector3 y = Row2(m);
    Vector3 out = direction;
    shell::SubtractVector(Scaled(y, shell::DotProduct(direction, y)), out);
    return out;
}

// The Zharkrin's walking states: Wandering, and Avoiding entered from Wandering.
constexpr int32_t kZharkrinWandering = 0;
constexpr int32_t kZharkrinAvoiding = 2;
constexpr int32_t kZharkrinWalkRow = 9;
constexpr int32_t kZharkrinRunRow = 8;
constexpr int32_t kKurvanthRow = 10;

}  // namespace

// Turns the NPC about its own y axis by at most turnRate times the frame time, and returns 1 when
// it then faces the direction. A zero direction or a missing dynamics block also returns 1, so a
// caller waiting for the turn is not held up.
int32_t NPCTurnTowards(world::StrategyBlock* npc, const Vector3& direction, int32_t turnRate, const Vector3* pivot) {
    if (direction == Vector3{} || npc == nullptr || npc->DynPtr == nullptr) return 1;
    world::DYNBLOCK& dyn = *npc->DynPtr;
    Vector3 local;
    shell::TransformToLocalFrame(direction, local, {}, dyn.OrientMat);
    shell::Normalise(local);
    // The bearing in the NPC's own frame, 4096 to a turn and 0 straight ahead; height plays no
    // part.
    const int32_t c = shell::ArcTan(local.x, local.z);
    if (c == 0 || c == 4096) return 1;
    const int32_t m = shell::MultiplyFixed(shell::FrameTime(), turnRate);
    int32_t turn;
    int32_t faces;
    // The shorter way round is taken. With m = 100, a bearing of 300 turns by 100, and one of 3000
    // turns by 3996, which is 100 the other way; 4000 is within reach and is turned in full.
    if (c <= 2048) {
        faces = c <= m ? 1 : 0;
        turn = faces ? c : m;
    } else {
        faces = c > 4096 - m ? 1 : 0;
        turn = faces ? c : 4096 - m;
    }
    const int32_t t = turn & shell::kAngleMask;
    const int32_t s = shell::SineTable[t], k = shell::CosineTable[t];
    const shell::Matrix3 r = {k, 0, -s, 0, shell::kFixedOne, 0, s, 0, k};
    if (pivot != nullptr) {
        Vector3 turned = *pivot;
        shell::RotateVector(turned, r);
        // The pivot's old place less its new one, which cancels the shift the turn gives it.
        shell::MakeVectorDifference(*pivot, turned, dyn.Displacement);
        dyn.DynFlags |= world::kDynKeepsDisplacement;
    }
    shell::MatrixMultiply(dyn.OrientMat, r, dyn.OrientMat);
    shell::MatrixToEuler(dyn.OrientMat, dyn.OrientEuler);
    return faces;
}

// Turns without a target, the sign of rate giving the way. The angles change first and the matrix
// is rebuilt from them, the reverse of NPCTurnTowards.
void TurnNPCByRate(world::StrategyBlock* npc, int32_t rate) {
    if (npc == nullptr || npc->DynPtr == nullptr) return;
    world::DYNBLOCK& dyn = *npc->DynPtr;
    dyn.OrientEuler.y = (dyn.OrientEuler.y + shell::MultiplyFixed(shell::FrameTime(), rate)) & shell::kAngleMask;
    shell::Matrix3 m;
    shell::CreateEulerMatrix(dyn.OrientEuler, m);
    shell::TransposeMatrix(m);
    dyn.OrientMat = m;
}

// Takes up full speed at once, even while the turn is unfinished. Under plain downward gravity the
// height is dropped first, so a direction straight up or down stops the NPC.
int32_t NPCSetVelocityTowards(world::StrategyBlock* npc, const Vector3& direction, int32_t speed) {
    if (npc == nullptr || npc->DynPtr == nullptr) return 1;
    world::DYNBLOCK& dyn = *npc->DynPtr;
    Vector3 d = direction;
    if (dyn.DynFlags & world::kDynWorldDownGravity) {
        d.y = 0;
        if (d == Vector3{}) {
            dyn.LinVelocity = {};
            return 1;
        }
    }
    const int32_t faces = NPCTurnTowards(npc, d, kNPCTurnRate, nullptr);
    Vector3 across = AcrossYAxis(d, dyn.OrientMat);
    shell::Normalise(across);
    dyn.LinVelocity = Scaled(across, speed);
    return faces;
}

// Changes the velocity by no more than the acceleration allows in one frame, then turns the NPC by
// how it moves. A direction with nothing left across its y axis stops it and returns 1.
int32_t NPCAccelerateTowards(world::StrategyBlock* npc, const Vector3& direction, int32_t speed,
                             int32_t acceleration, int32_t turnRate) {
    if (npc == nullptr || npc->DynPtr == nullptr) return 1;
    world::DYNBLOCK& dyn = *npc->DynPtr;
    Vector3 d = {direction.x, 0, direction.z};
    if (d == Vector3{}) {
        dyn.LinVelocity = {};
        return 1;
    }
    d = AcrossYAxis(d, dyn.OrientMat);
    if (d == Vector3{}) {
        dyn.LinVelocity = {};
        return 1;
    }
    shell::Normalise(d);
    const Vector3 desired = Scaled(d, speed);
    dyn.DynFlags |= world::kDynDrivenThisFrame;
    // At a sixteenth of a second, an acceleration of 4000 allows a change of 250; a smaller gap is
    // closed exactly, so the velocity does not overshoot.
    const int32_t most = shell::MultiplyFixed(acceleration, shell::FrameTime());
    Vector3 change;
    shell::MakeVectorDifference(desired, dyn.LinVelocity, change);
    if (shell::ApproximateMagnitude(change) > most) {
        shell::Normalise(change);
        shell::AddVector(Scaled(change, most), dyn.LinVelocity);
    } else {
        dyn.LinVelocity = desired;
    }
    // Below a quarter of the wanted speed the velocity says little about the heading, so the
    // wanted direction is used.
    if (shell::ApproximateMagnitude(dyn.LinVelocity) < speed / 4) return NPCTurnTowards(npc, d, turnRate, nullptr);
    Vector3 v = dyn.LinVelocity;
    shell::Normalise(v);
    Vector3 moved;
    shell::MakeVectorDifference(dyn.Position, dyn.PrevPosition, moved);
    if (moved == Vector3{}) return NPCTurnTowards(npc, v, turnRate, nullptr);
    // The limit of 40000 below is 0.61 in fixed point, about 52 degrees apart; an NPC sliding
    // along a wall thus turns along the wall.
    shell::Normalise(moved);
    // Turn toward the velocity while it agrees with the way the NPC really moved, else toward that way.
    return NPCTurnTowards(npc, shell::DotProduct(v, moved) > 40000 ? v : moved, turnRate, nullptr);
}

// Picks the way of moving by kind. A walking Zharkrin ignores the speed passed in and takes its
// row's 3000; otherwise it keeps that speed and takes only the row's acceleration. Kinds without a
// case get their speed at once.
int32_t NPCMoveTowards(world::StrategyBlock* npc, const Vector3& direction, int32_t speed) {
    if (npc == nullptr) return 1;
    const NPCParameterRow* row = nullptr;
    int32_t acceleration = 0;
    switch (npc->Kind) {
    case static_cast<int32_t>(BehaviourKind::ZharkrinNPC): {
        const int32_t state = NPCStateWord(npc);
        // Avoiding keeps the gait of the state it was entered from, so a wanderer does not break
        // into a run at an obstacle.
        if (state == kZharkrinWandering || (state == kZharkrinAvoiding && GetZharkrinData(npc) != nullptr && GetZharkrinData(npc)->PreviousState == kZharkrinWandering)) {
            row = FindNPCParameters(kZharkrinWalkRow);
            if (row != nullptr) speed = row->Speed;
        } else {
            row = FindNPCParameters(kZharkrinRunRow);
        }
        if (row == nullptr) break;
        return NPCAccelerateTowards(npc, direction, speed, row->Acceleration, kNPCTurnRate);
    }
    case static_cast<int32_t>(BehaviourKind::KurvanthNPC):
        row = FindNPCParameters(kKurvanthRow);
        if (row == nullptr) break;
        return NPCAccelerateTowards(npc, direction, speed, row->Acceleration, kNPCTurnRate);
    case static_cast<int32_t>(BehaviourKind::MarineNPC):
        acceleration = MarineAcceleration(npc);
        return NPCAccelerateTowards(npc, direction, speed, acceleration, kNPCTurnRate);
    default:
        break;
    }
    return NPCSetVelocityTowards(npc, direction, speed);
}

}  // namespace kov::npc
