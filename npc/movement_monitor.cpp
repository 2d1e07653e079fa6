/*
 * Turns an NPC's recent movement into hints for getting unstuck or wandering on. Collision reports
 * become obstruction flags, and any of those flags unlocks the choice of a sidestep. Headings
 * toward one point are compared call by call to spot dithering, and the heading stored there also
 * steers wandering away from going back. The counts live in the caller's records and mean
 * consecutive frames only if the checks run every frame.
 */
#include "npc/movement_monitor.h"

#include "npc/ai_support.h"
#include "npc/far_locations.h"
#include "npc/module_paths.h"
#include "objects/inanimate_objects.h"
#include "player/player_status.h"
#include "shell/core/random.h"
#include "world/behaviour_kinds.h"
#include "world/dynamics_block.h"
#include "world/module.h"
#include "world/strategy_block.h"

namespace kov::npc {
namespace {

using shell::Vector3;

// cos 135 degrees: a landscape contact blocks only when the NPC moves into it at least that squarely.
constexpr int32_t kBlockingDot = -46341;
// Below this two directions count as turned back on each other.
constexpr int32_t kReversalDot = -56000;
// A module whose first module's flag word has this bit is never wandered into.
constexpr uint32_t kLowHeadRoomModule = 0x80000000u;

// The kind test must come before the cast, because BehaviourData does not carry its own type.
bool IsBreakable(const world::StrategyBlock* block) {
    if (block == nullptr || block->Kind != static_cast<int32_t>(world::BehaviourKind::InanimateObject)) return false;
    const auto* data = static_cast<const objects::InanimateObjectData*>(block->BehaviourData);
    return data != nullptr && data->Indestructible == 0;
}

}  // namespace

void InitialiseMovementMonitor(MovementMonitor* monitor) {
    if (monitor != nullptr) *monitor = MovementMonitor{};
}

// The first blocking contact ends the scan, so a frame adds at most one to the count, and contacts
// listed after it go unseen. A moving frame without a blocking contact resets the count. So does
// the report itself, so steady pushing is reported every eleventh frame.
void FindSameKindObstruction(world::StrategyBlock* npc, int32_t& obstructionFrames, int32_t& flags,
                             world::StrategyBlock*& breakable) {
    breakable = nullptr;
    flags &= ~kObstructionBits;
    if (npc == nullptr || npc->DynPtr == nullptr) return;
    const world::DYNBLOCK& dyn = *npc->DynPtr;
    if (dyn.LinVelocity == Vector3{}) {
        obstructionFrames = 0;
        return;
    }
    Vector3 v = dyn.LinVelocity;
    shell::Normalise(v);
    const world::StrategyBlock* playerBlock = player::PlayerStrategyBlock();
    for (const world::CollisionReport* r = dyn.CollisionReports; r != nullptr; r = r->NextCollisionReportPtr) {
        world::StrategyBlock* partner = r->ObstacleSBPtr;
        // Without the null test, a missing player block would match the null partner of a
        // landscape contact and skip it.
        if (partner != nullptr && partner == playerBlock) continue;
        if (partner != nullptr && partner->Kind == npc->Kind) {
            flags |= kObstructionSameKind | kObstructionAny;
            continue;
        }
        // Only landscape is judged by angle: a head-on push gives about -65536 and blocks, while
        // moving level over a flat floor gives 0 and is ignored.
        if (partner == nullptr && shell::DotProduct(r->ObstacleNormal, v) >= kBlockingDot) continue;
        if (++obstructionFrames < kObstructionReportFrame) return;
        obstructionFrames = 0;
        flags |= kObstructionBlocked | kObstructionAny;
        if (IsBreakable(partner)) {
            breakable = partner;
            flags = (flags & ~kObstructionBlocked) | kObstructionBreakable;
        }
        return;
    }
    obstructionFrames = 0;
}

// Headings of +x, -x and +x toward an unchanged point give two dots near -65536, so the third call
// returns 1. A milder turn, a zero direction or any change of the target point restarts the count.
int32_t DetectMovementReversal(MovementMonitor* monitor, const Vector3& targetPoint, const Vector3& direction) {
    if (monitor == nullptr) return 0;
    auto store = [&] {
        monitor->LastTargetPoint = targetPoint;
        monitor->LastDirection = direction;
    };
    if (monitor->LastDirection == Vector3{} || direction == Vector3{} || targetPoint != monitor->LastTargetPoint) {
        store();
        monitor->ReversalCount = 0;
        return 0;
    }
    const int32_t dot = shell::DotProduct(monitor->LastDirection, direction);
    // Stored whatever the outcome, so the next call compares with this heading and not an older
    // one.
    store();
    if (dot >= kReversalDot) {
        monitor->ReversalCount = 0;
        return 0;
    }
    if (++monitor->ReversalCount <= 1) return 0;
    monitor->ReversalCount = 0;
    return 1;
}

void ChooseSidestepDirection(world::StrategyBlock* npc, Vector3& out, int32_t flags) {
    out = {};
    if (npc == nullptr || npc->DynPtr == nullptr || npc->ContainingModule == nullptr) return;
    if ((flags & kObstructionBits) == 0) return;
    const world::DYNBLOCK& dyn = *npc->DynPtr;
    const Vector3 side = {dyn.OrientMat.m11, dyn.OrientMat.m12, dyn.OrientMat.m13};
    // Both candidates take the same quarter of the third row, so with unit rows each lies about 14
    // degrees off pure sideways.
    const Vector3 quarterBack = {dyn.OrientMat.m31 / 4, dyn.OrientMat.m32 / 4, dyn.OrientMat.m33 / 4};
    Vector3 a = side;
    shell::SubtractVector(quarterBack, a);
    Vector3 b = {-side.x, -side.y, -side.z};
    shell::SubtractVector(quarterBack, b);
    shell::Normalise(a);
    shell::Normalise(b);
    int32_t distanceA = 0, distanceB = 0;
    CastRayInOwnModule(npc, dyn.Position, a, distanceA);
    CastRayInOwnModule(npc, dyn.Position, b, distanceB);
    // A tie, including two distances left at 0, goes to b.
    out = distanceB < distanceA ? a : b;
}

void InitialiseWanderData(WanderData* wander) {
    if (wander != nullptr) *wander = WanderData{};
}

void ChooseWanderTarget(world::StrategyBlock* npc, WanderData* wander, MovementMonitor* monitor,
                        int32_t allowRestricted) {
    // Reset first, so that every later return without a target leaves ModuleIndex at -1.
    InitialiseWanderData(wander);
    if (npc == nullptr || wander == nullptr || npc->ContainingModule == nullptr || npc->DynPtr == nullptr) return;
    const world::AIModule* own = npc->ContainingModule->AIModulePtr;
    if (own == nullptr || own->Adjacency == nullptr) return;
    Vector3 last = monitor != nullptr ? monitor->LastDirection : Vector3{};
    const bool hasLast = last != Vector3{};
    shell::Normalise(last);
    const Vector3& position = npc->DynPtr->Position;

    // A reservoir choice over the candidates that enter it; with a last direction the most backward
    // candidate so far is held out of it.
    int32_t entered = 0;
    Vector3 chosen;
    bool held = false;
    Vector3 heldPoint;
    int32_t heldDot = 0;
    // The nth point to enter replaces the choice with a chance of one in n, which gives the
    // entrants equal odds without a list.
    auto enter = [&](const Vector3& point) {
        ++entered;
        if (shell::FastRandom() % entered == 0) chosen = point;
    };
    for (world::AIModule* const* n = own->Adjacency; *n != nullptr; ++n) {
        const world::AIModule* next = *n;
        if (!IsAnyModuleVisible(next)) continue;
        if (next->ModuleList != nullptr && next->ModuleList[0] != nullptr &&
            (next->ModuleList[0]->Flags & kLowHeadRoomModule))
            continue;
        if (monitor != nullptr && next == monitor->CameFromModule) continue;
        const level::AIModuleEntryPoint* entry = FindModuleEntryPoint(next, own);
        if (entry == nullptr || ((entry->Flags & kEntryPointRestricted) && !allowRestricted)) continue;
        Vector3 point = entry->Position;
        shell::AddVector(next->Position, point);
        if (!hasLast) {
            enter(point);
            continue;
        }
        Vector3 way;
        shell::MakeVectorDifference(point, position, way);
        shell::Normalise(way);
        const int32_t dot = shell::DotProduct(way, last);
        // With dots 30000, -50000 and 10000, the first point is held, the second pushes it into
        // the draw and the third enters directly. The held -50000 point is used only when nothing
        // entered.
        if (!held) {
            held = true;
            heldPoint = point;
            heldDot = dot;
        } else if (dot < heldDot) {
            enter(heldPoint);
            heldPoint = point;
            heldDot = dot;
        } else {
            enter(point);
        }
    }
    if (entered == 0 && !held) return;
    wander->ModuleIndex = own->Number;
    wander->Point = entered > 0 ? chosen : heldPoint;
}

}  // namespace kov::npc
