/*
 * Moves far NPCs from AI module to AI module in single jumps and picks the module to try next. The
 * Choose functions compare the neighbours of the NPC's own AI module by scent or by direction and
 * change nothing themselves. FarNPCStepToModule takes a target, lets ClassifyFarModuleEntry judge
 * the way in, then jumps, waits at a door or turns, and returns how long the step takes. The NPC's
 * containing module is both the start of each choice and a result of each jump, so it has to stay
 * in step with the position.
 */
#include "npc/far_movement.h"

#include "net/npc_messages.h"
#include "npc/far_locations.h"
#include "npc/module_paths.h"
#include "npc/npc_generators.h"
#include "npc/npc_navigation.h"
#include "npc/scent_maps.h"
#include "shell/core/dx_log.h"
#include "shell/core/random.h"
#include "shell/core/trig_tables.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/dynamics_block.h"
#include "world/game_state.h"
#include "world/module.h"
#include "world/near_far.h"
#include "world/strategy_block.h"
#include "world/world_objects.h"

namespace kov::npc {
namespace {

using shell::Vector3;
using world::AIModule;
using world::BehaviourKind;
using world::StrategyBlock;

constexpr int32_t kFarWalkSpeed = 6000;
constexpr int32_t kCrowdedModule = 5;
constexpr int32_t kCrowdedNearNPCs = 8;
constexpr uint32_t kDoorOpensForWaitingNPC = 0x1;

world::Module* FirstModule(const AIModule* ai) {
    return ai != nullptr && ai->ModuleList != nullptr ? ai->ModuleList[0] : nullptr;
}

int32_t RandomWait() {
    // The low four bits vary and 48 is always set, giving 48 to 63. Shifted by 11, the wait runs
    // from 98304 to 129024 in steps of 2048.
    return ((shell::FastRandom() & 15) | 48) << 11;
}

// Angles and matrix describe the same orientation, so they are always set together. The matrix is
// transposed after it is built from the angles.
void SetOrientation(world::DYNBLOCK& dyn, const shell::EulerAngles& angles) {
    dyn.OrientEuler = angles;
    shell::CreateEulerMatrix(dyn.OrientEuler, dyn.OrientMat);
    shell::TransposeMatrix(dyn.OrientMat);
}

bool InNetworkGame() {
    return world::GameState().NetworkMode != world::kNetworkModeSinglePlayer;
}

bool IsCrowdable(const StrategyBlock* npc) {
    return npc->Kind == static_cast<int32_t>(BehaviourKind::VraskNPC) ||
           npc->Kind == static_cast<int32_t>(BehaviourKind::MarineNPC);
}

// Among the neighbours the filter lets through, the one of the highest value above 0 (a later one must
// be strictly higher); strongest is its value, 0 without one.
template <typename Passes>
AIModule* StrongestNeighbour(AIModule* own, uint32_t (*value)(const AIModule*), Passes passes, uint32_t& strongest) {
    strongest = 0;
    if (own == nullptr || own->Adjacency == nullptr) return nullptr;
    AIModule* best = nullptr;
    for (AIModule** it = own->Adjacency; *it != nullptr; ++it) {
        if (!passes(*it)) continue;
        const uint32_t v = value(*it);
        if (v > strongest) {
            best = *it;
            strongest = v;
        }
    }
    return best;
}

}  // namespace

// Judges the link first, then a door in the target's first module, then head room. A door
// therefore hides the low head room flag, and doors in later modules of the list are not
// considered.
int32_t ClassifyFarModuleEntry(StrategyBlock* npc, AIModule* target, int32_t allowRestricted) {
    if (!IsModuleLinkPassable(target, ContainingAIModule(npc), allowRestricted)) return kFarEntryNone;
    world::Module* first = FirstModule(target);
    if (first == nullptr) return kFarEntryNone;
    const int32_t door = GetModuleDoorKind(first);
    if (door != 0) {
        // Any behaviour state other than 0 counts as open.
        const bool open = world::GetBehaviourState(world::GetModuleBoundBlock(first)) != 0;
        switch (door) {
        case 1: return open ? kFarEntryProximityOpen : kFarEntryProximityClosed;
        case 2: return open ? kFarEntryLiftOpen : kFarEntryLiftClosed;
        default: return open ? kFarEntrySwitchOpen : kFarEntrySwitchClosed;
        }
    }
    return (first->Flags & kModuleLowHeadRoom) ? kFarEntryFreeLow : kFarEntryFree;
}

void TurnFarNPCRandomly(StrategyBlock* npc) {
    if (npc == nullptr || npc->DynPtr == nullptr) return;
    shell::EulerAngles angles = npc->DynPtr->OrientEuler;
    // Adds 1024 to 2047 angle units, so the NPC makes a clear turn and not a slight one. The mask
    // wraps the sum.
    angles.y = (angles.y + static_cast<int32_t>(shell::FastRandom() % 1024) + 1024) & shell::kAngleMask;
    SetOrientation(*npc->DynPtr, angles);
}

// Every early return comes before the first write, so a refused jump leaves the NPC where it was.
// FarNPCStepToModule notices this as a distance of 0.
void MoveFarNPCToModule(StrategyBlock* npc, AIModule* target) {
    if (npc == nullptr || npc->DynPtr == nullptr || target == nullptr) return;
    AIModule* own = ContainingAIModule(npc);
    const bool visible = IsAnyModuleVisible(target) != 0;
    // A module holding five NPCs takes no more of these kinds. A visible one is also closed to
    // them once eight NPCs are near.
    if (IsCrowdable(npc) &&
        (NPCCountOf(target) >= kCrowdedModule || (visible && CountNearNPCs() >= kCrowdedNearNPCs)))
        return;
    const level::AIModuleEntryPoint* entry = FindModuleEntryPoint(target, own);
    const auto locations = FarModuleLocationsOf(target->Number);
    Vector3 landing;
    int32_t location = 0, onEntryPoint = 0;
    if (visible || locations.empty()) {
        // Seen or without standing points: the doorway; without one there is nowhere to land.
        if (entry == nullptr) return;
        landing = entry->Position;
        // An entry-point landing is identified by the AI module it came from, a landing on a
        // standing point by its index. The own module cannot be null here, since
        // FindModuleEntryPoint would have found nothing.
        location = own != nullptr ? own->Number : 0;
        onEntryPoint = 1;
    } else {
        location = static_cast<int32_t>(shell::FastRandom() % locations.size());
        landing = locations[static_cast<size_t>(location)];
    }
    // Both kinds of landing point are relative to the AI module, so its position is added to get
    // world coordinates.
    const Vector3 at{landing.x + target->Position.x, landing.y + target->Position.y, landing.z + target->Position.z};
    world::Module* module = world::FindModuleContainingPoint(at, npc->ContainingModule);
    if (module == nullptr) return;
    world::DYNBLOCK& dyn = *npc->DynPtr;
    // Read before the position and the containing module are overwritten, because the new heading
    // is taken from the place being left.
    const Vector3 leaving = npc->ContainingModule != nullptr ? npc->ContainingModule->Position : dyn.Position;
    // Setting the previous position too keeps the jump from looking like movement between the two.
    dyn.Position = dyn.PrevPosition = at;
    const Vector3 heading = HorizontalDirection(leaving, target->Position);
    SetOrientation(dyn, {0, shell::ArcTan(heading.x, heading.z), 0});
    npc->ContainingModule = module;
    // Only a far Vrask or Sentinel that moved tells the other machines where it stands now; an
    // entry-point landing in a seen module needs no message, the others see it arrive.
    const bool tells = npc->Kind == static_cast<int32_t>(BehaviourKind::VraskNPC) ||
                       npc->Kind == static_cast<int32_t>(BehaviourKind::SentinelBot);
    if (tells && !visible && InNetworkGame())
        net::AddNetMsg_FarPosition(npc, target->Number - 1, onEntryPoint ? location - 1 : location, onEntryPoint);
    const Vector3 rel{at.x - module->Position.x, at.y - module->Position.y, at.z - module->Position.z};
    // This check only reports. The NPC keeps its new place even when it lies outside the margin.
    if (!IsPointInModuleWithMargin(module, rel)) {
        shell::LogDxFileLine(__LINE__, __FILE__);
        shell::LogDxFormatted(
            "Vrask containment failure: vrask is in %s, position is %d,%d,%d:\nModule extents are: %d:%d, %d:%d, "
            "%d:%d",
            module->Name != nullptr ? module->Name : "", rel.x, rel.y, rel.z, module->MaxX, module->MinX,
            module->MaxY, module->MinY, module->MaxZ, module->MinZ);
    }
}

// The return value is the time for this step: travel time after a jump, a random wait when the NPC
// stayed put.
int32_t FarNPCStepToModule(StrategyBlock* npc, AIModule* target) {
    if (npc == nullptr || npc->DynPtr == nullptr) return RandomWait();
    const Vector3 before = npc->DynPtr->Position;
    switch (ClassifyFarModuleEntry(npc, target, 1)) {
    case kFarEntryFree:
    case kFarEntryFreeLow:
    case kFarEntryProximityOpen:
    case kFarEntryLiftOpen:
    case kFarEntrySwitchOpen:
        MoveFarNPCToModule(npc, target);
        break;
    case kFarEntryProximityClosed: {
        StrategyBlock* door = world::GetModuleBoundBlock(FirstModule(target));
        auto* data = door != nullptr ? static_cast<world::ProximityDoorData*>(door->BehaviourData) : nullptr;
        // The NPC does not enter yet. It leaves a request on the door and waits, and a later step
        // can find the door open.
        if (data != nullptr) data->Flags |= kDoorOpensForWaitingNPC;
        break;
    }
    case kFarEntryOther:
        break;
    // No passable way, a closed lift door or a closed switch door: the NPC turns, which changes
    // what ChooseModuleAhead will prefer next.
    default:
        TurnFarNPCRandomly(npc);
        break;
    }
    const Vector3 moved{before.x - npc->DynPtr->Position.x, before.y - npc->DynPtr->Position.y,
                        before.z - npc->DynPtr->Position.z};
    const int32_t d = shell::ApproximateMagnitude(moved);
    // Time grows with distance at the walking speed, so a jump of 12000 units takes twice as long
    // as one of 6000. A distance of 0 would give no delay at all, hence the random wait.
    return d != 0 ? shell::DivideFixed(d, kFarWalkSpeed) : RandomWait();
}

// On equal stamps the neighbour wins over the own module. The result is null when neither carries
// a stamp above 0.
AIModule* ChooseModuleByTargetScent(StrategyBlock* npc, int32_t allowRestricted) {
    AIModule* own = ContainingAIModule(npc);
    uint32_t strongest = 0;
    AIModule* best = StrongestNeighbour(
        own, PheromoneStampOf, [&](AIModule* n) { return IsModuleLinkPassable(n, own, allowRestricted) != 0; },
        strongest);
    // The NPC stays where the trail is strongest.
    return own != nullptr && PheromoneStampOf(own) > strongest ? own : best;
}

// Scores each passable neighbour by the dot product of its horizontal direction and the NPC's
// facing, so the one most nearly straight ahead wins.
AIModule* ChooseModuleAhead(StrategyBlock* npc, AIModule* excluded, int32_t allowRestricted) {
    AIModule* own = ContainingAIModule(npc);
    if (own == nullptr || own->Adjacency == nullptr || npc->DynPtr == nullptr) return nullptr;
    const int32_t yaw = npc->DynPtr->OrientEuler.y & shell::kAngleMask;
    const Vector3 facing{shell::SineTable[yaw], 0, shell::CosineTable[yaw]};
    const Vector3 here = npc->ContainingModule->Position;
    AIModule* best = nullptr;
    // Starts far below zero so that a neighbour behind the NPC can still be chosen when none lies
    // ahead.
    int32_t bestDot = -100000;
    for (AIModule** it = own->Adjacency; *it != nullptr; ++it) {
        AIModule* n = *it;
        if (n == excluded || !IsModuleLinkPassable(n, own, allowRestricted)) continue;
        const Vector3 d = HorizontalDirection(here, n->Position);
        if (d.x == 0 && d.z == 0) {
            best = n;
            bestDot = 0;
            continue;
        }
        const int32_t dot = shell::DotProduct(d, facing);
        if (dot > bestDot) {
            best = n;
            bestDot = dot;
        }
    }
    return best;
}

// Every neighbour is a candidate, passable or not, and the own module is not compared.
AIModule* ChooseModuleByLeastScent(StrategyBlock* npc) {
    AIModule* own = ContainingAIModule(npc);
    if (own == nullptr || own->Adjacency == nullptr) return nullptr;
    AIModule* best = own->Adjacency[0];
    if (best == nullptr) return nullptr;
    uint32_t bestScent = PheromoneStampOf(best);
    int32_t bestLinks = CountAdjacentModules(best);
    for (AIModule** it = own->Adjacency + 1; *it != nullptr; ++it) {
        const uint32_t scent = PheromoneStampOf(*it);
        const int32_t links = CountAdjacentModules(*it);
        // Equal scents are settled by the number of links: with scent 4 on both, a neighbour with
        // 3 links beats one with 2. On a full tie the earlier one stays.
        if (scent < bestScent || (scent == bestScent && links > bestLinks)) {
            best = *it;
            bestScent = scent;
            bestLinks = links;
        }
    }
    return best;
}

// Works like ChooseModuleByTargetScent but on the pheromone value, and lets every neighbour
// through without a passability test.
AIModule* ChooseModuleByPheromone(StrategyBlock* npc) {
    AIModule* own = ContainingAIModule(npc);
    uint32_t strongest = 0;
    AIModule* best = StrongestNeighbour(own, PheromoneOf, [](AIModule*) { return true; }, strongest);
    return own != nullptr && PheromoneOf(own) > strongest ? own : best;
}

// Restricted passages are ruled out, and the own module is not weighed, so the result is a
// neighbour or null.
AIModule* ChooseModuleBySquadScent(StrategyBlock* npc) {
    AIModule* own = ContainingAIModule(npc);
    uint32_t strongest = 0;
    return StrongestNeighbour(
        own, SquadPheromoneOf, [&](AIModule* n) { return IsModuleLinkPassable(n, own, 0) != 0; }, strongest);
}

AIModule* ChooseModuleByScent(StrategyBlock* npc) {
    // The game's species setting decides which trail is followed, not the kind of the NPC.
    return world::GameState().Species == world::kSpeciesVrask ? ChooseModuleByPheromone(npc)
                                                              : ChooseModuleByTargetScent(npc, 1);
}

}  // namespace kov::npc
