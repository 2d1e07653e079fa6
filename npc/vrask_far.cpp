// A far Vrask does not move continuously: each far state waits on its timer, then takes one decision,
// usually a jump into a neighbouring AI module. During the generators' retreat phase the far Vrasks fall
// back to the least-scented modules.
#include "npc/npc_generators.h"
#include "npc/ai_support.h"
#include "npc/marine_squad.h"
#include "npc/far_locations.h"
#include "npc/far_movement.h"
#include "npc/vrask_npc.h"
#include "player/player_status.h"
#include "shell/core/frametime.h"
#include "shell/core/dx_log.h"
#include "world/dynamics_block.h"
#include "world/module.h"
#include "world/strategy_block.h"
#include "world/world_objects.h"

namespace kov::npc {

using world::StrategyBlock;

namespace {

// Half of 65536, the fixed-point value of one second.
constexpr int32_t kHalfSecond = 1 << 15;
// Slack added on all six sides of a module before a position counts as outside.
constexpr int32_t kContainmentMargin = 50;

// Indexed by state number, so the order must follow the state values. Two names occur twice, so a
// log line showing one of them does not identify the state.
constexpr const char* kStateNames[kVraskStateCount] = {
    "Waiting", "Approaching", "Hunting", "Wandering", "Retreating", "Attacking", "Avoiding",
    "Dying",   "Attacking",   "Approaching", "Dormant", "Awakening", "Taunting",
};

// Compares AI modules rather than modules, because several modules can share one. The target is
// checked against its stored name first, and a missing AI module never counts as a match.
bool TargetInOwnAIModule(StrategyBlock* block, const VraskData& v) {
    if (v.Target == nullptr || !CheckTargetValid(v.Target, v.TargetName)) return false;
    const world::Module* mine = block->ContainingModule;
    const world::Module* theirs = v.Target->ContainingModule;
    return mine != nullptr && theirs != nullptr && mine->AIModulePtr != nullptr &&
           mine->AIModulePtr == theirs->AIModulePtr;
}

// Counts the timer down; true when it has run out and the state decides.
bool TimerOut(VraskData& v) {
    v.StateTimer -= shell::FrameTime();
    return v.StateTimer <= 0;
}

// The timer is zeroed, so the new state is free to decide on its first frame instead of serving
// out the old wait.
void Become(VraskData& v, int32_t state) {
    v.State = state;
    v.StateTimer = 0;
}

// Approaching does not last in the far machine: it resolves to attacking or hunting on its first
// frame.
void VraskFar_Approaching(StrategyBlock* block) {
    VraskData& v = *GetVraskData(block);
    Become(v, TargetInOwnAIModule(block, v) ? kVraskAttacking : kVraskHunting);
}

// Follows the target's scent one module per wait. The retreat phase is checked first, so it
// overrides a target in sight.
void VraskFar_Hunting(StrategyBlock* block) {
    VraskData& v = *GetVraskData(block);
    if (!TimerOut(v)) return;
    if (VraskRetreatPhase()) {
        Become(v, kVraskRetreating);
        return;
    }
    const StrategyBlock* player = player::PlayerStrategyBlock();
    // The chase is given up only when the target is the player, is out of sight and is dead. In
    // the other cases the scent is followed.
    if (IsVraskTargetInSight(block) || v.Target != player || player::IsPlayerAlive()) {
        if (world::AIModule* next = ChooseModuleByTargetScent(block, 1)) {
            // The step returns how long to wait before the next decision.
            v.StateTimer = FarNPCStepToModule(block, next);
        } else {
            // Set by hand because Become would zero the timer, and wandering has to wait before
            // its first move here.
            v.State = kVraskWandering;
            v.WeaveTimer = 0;
            v.StateTimer = VraskFarTimer();
        }
        return;
    }
    Become(v, kVraskWandering);
}

void VraskFar_Wandering(StrategyBlock* block) {
    VraskData& v = *GetVraskData(block);
    if (!TimerOut(v)) return;
    if (VraskRetreatPhase()) {
        Become(v, kVraskRetreating);
    } else if (IsVraskTargetInSight(block)) {
        Become(v, kVraskHunting);
    } else if (world::AIModule* next = ChooseModuleAhead(block, nullptr, 1)) {
        v.StateTimer = FarNPCStepToModule(block, next);
    } else {
        // With no module to step to it waits and asks again, rather than trying on each frame.
        v.StateTimer = VraskFarTimer();
    }
}

// The phase is looked at again after each wait, so a retreating Vrask resumes the hunt at its next
// decision once the phase ends.
void VraskFar_Retreating(StrategyBlock* block) {
    VraskData& v = *GetVraskData(block);
    if (!TimerOut(v)) return;
    if (!VraskRetreatPhase()) {
        Become(v, kVraskHunting);
    } else if (world::AIModule* next = ChooseModuleByLeastScent(block)) {
        v.StateTimer = FarNPCStepToModule(block, next);
    } else {
        v.StateTimer = VraskFarTimer();
    }
}

// The target's place is checked on each frame without waiting for the timer, so the hunt resumes
// as soon as the target leaves the AI module. This handler deals no damage.
void VraskFar_Attacking(StrategyBlock* block) {
    VraskData& v = *GetVraskData(block);
    if (!TargetInOwnAIModule(block, v)) {
        Become(v, kVraskHunting);
        return;
    }
    if (TimerOut(v)) v.StateTimer = kHalfSecond;
}

// Clears the avoidance record left by the near machine and hunts on, as a far Vrask has nothing to
// steer around.
void VraskFar_Avoiding(StrategyBlock* block) {
    VraskData& v = *GetVraskData(block);
    InitialiseObstacleAvoidance(block, &v.Avoidance);
    Become(v, kVraskHunting);
}

// A Vrask found outside its module is reported once, not every frame it stays there.
void CheckContainment(StrategyBlock* block, VraskData& v) {
    const world::Module* m = block->ContainingModule;
    if (m == nullptr || block->DynPtr == nullptr) return;
    const shell::Vector3& p = block->DynPtr->Position;
    // Module extents are relative to the module's own position, so the Vrask's is made relative as
    // well. With MaxX at 1000, x = 1050 still counts as inside and 1051 does not.
    const int32_t x = p.x - m->Position.x, y = p.y - m->Position.y, z = p.z - m->Position.z;
    const bool inside = x <= m->MaxX + kContainmentMargin && x >= m->MinX - kContainmentMargin &&
                        y <= m->MaxY + kContainmentMargin && y >= m->MinY - kContainmentMargin &&
                        z <= m->MaxZ + kContainmentMargin && z >= m->MinZ - kContainmentMargin;
    if (inside) {
        // Clearing the mark lets a later escape be reported again.
        v.ContainmentLogged = 0;
        return;
    }
    if (v.ContainmentLogged) return;
    v.ContainmentLogged = 1;
    shell::LogDxFileLine(__LINE__, __FILE__);
    // The range check keeps an unexpected state value from indexing outside the name table.
    const char* state = v.State >= 0 && v.State < kVraskStateCount ? kStateNames[v.State] : "Unknown";
    shell::LogDxFormatted(
        "Vrask containment failure: %s vrask is in %s, position is %d,%d,%d:\nModule extents are: %d:%d, %d:%d, %d:%d",
        state, m->Name != nullptr ? m->Name : "", x, y, z, m->MaxX, m->MinX, m->MaxY, m->MinY, m->MaxZ, m->MinZ);
}

}  // namespace

void VraskFarBehaviour(StrategyBlock* block) {
    VraskData* v = GetVraskData(block);
    if (v == nullptr) return;
    switch (v->State) {
    case kVraskWaiting: break;
    case kVraskApproaching: case kVraskLanding: VraskFar_Approaching(block); break;
    case kVraskHunting: VraskFar_Hunting(block); break;
    case kVraskWandering: VraskFar_Wandering(block); break;
    case kVraskRetreating: VraskFar_Retreating(block); break;
    case kVraskAttacking: case kVraskPouncing: VraskFar_Attacking(block); break;
    case kVraskAvoiding: VraskFar_Avoiding(block); break;
    case kVraskDying: Vrask_Dying(block); break;
    case kVraskDormant: Vrask_Dormant(block); break;
    case kVraskAwakening: Vrask_Awakening(block); break;
    case kVraskTaunting: Vrask_Taunting(block); break;
    default: break;
    }
    // A handler may have removed the Vrask's data, so it is fetched again before use.
    v = GetVraskData(block);
    if (v == nullptr || block->ContainingModule == nullptr) return;
    // A far Vrask standing in a module of door kind 1 asks the door to open on each frame it stays
    // there.
    if (GetModuleDoorKind(block->ContainingModule) == 1) {
        StrategyBlock* door = world::GetModuleBoundBlock(block->ContainingModule);
        if (auto* data = door != nullptr ? static_cast<world::ProximityDoorData*>(door->BehaviourData) : nullptr)
            data->Flags |= world::kDoorOpenRequest;
    }
    CheckContainment(block, *v);
}

}  // namespace kov::npc
