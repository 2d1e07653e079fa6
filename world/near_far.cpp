/*
 * Switches managed strategy blocks between near and far by comparing where they are with what is
 * visible, a block's DisplayPtr being the record of its present state. SetUpNearFarBlocks has to
 * come first in a level, since it sets the NearFarManaged flag that later passes read. A pass
 * hands each managed block to UpdateNearBlock or UpdateFarBlock, which settle its containing
 * module and then call the hooks of its kind. KeepBlockInsideModule deals with a block left
 * without a module, by moving it, putting it back or flagging it for destruction.
 */
#include "world/near_far.h"

#include "net/net_ghosts.h"
#include "npc/npc_world_services.h"
#include "objects/platform_lifts.h"
#include "shell/core/call_log.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/kind_set.h"
#include "world/module.h"
#include "world/strategy_block.h"

namespace kov::world {
namespace {

// The kinds whose near and far state follows module visibility.
const KindSet kManagedKinds{4, 5, 6, 7, 8, 9, 10, 11, 18, 19, 22, 39, 54, 55, 59, 60, 66, 68, 72};
// Managed only when they were given a dynamics block (a shape of their own).
const KindSet kManagedWithDynamics{16, 46};
// Keep their containing module through the set-up.
const KindSet kKeepsContainingModule{1, 21};

constexpr int32_t kPlacedLight = static_cast<int32_t>(BehaviourKind::PlacedLight);
constexpr int32_t kPlatformLift = static_cast<int32_t>(BehaviourKind::PlatformLift);
constexpr int32_t kNetGhost = static_cast<int32_t>(BehaviourKind::NetGhost);

// The shared shape reference the generic make-near hook fills.
MapBlock g_shapeReference;

bool ModuleIsVisible(const Module* module) {
    return ModuleVisibility(module) != kNotVisible;
}

bool IsCameraOnlyGhost(const StrategyBlock* block) {
    if (block->Kind != kNetGhost || block->BehaviourData == nullptr) return false;
    return static_cast<const net::NetGhostData*>(block->BehaviourData)->ghostKind ==
           net::kGhostTypeCameraOnly;
}

void MakeNear(StrategyBlock* block) {
    if (auto hook = GetBehaviourKindHooks(block->Kind).makeNear) hook(block);
}

void MakeFar(StrategyBlock* block) {
    if (auto hook = GetBehaviourKindHooks(block->Kind).makeFar) hook(block);
}

void UpdateNearBlock(StrategyBlock* block) {
    // The old module is the hint, so a block that stayed put or went into a module on its
    // visibility list is found without scanning the whole level. When the search fails
    // ContainingModule is left as it was, and KeepBlockInsideModule uses it to tell a block that
    // strayed from one that has no module at all.
    Module* module = FindModuleContainingPoint(block->DynPtr->Position, block->ContainingModule);
    if (module != nullptr) {
        block->ContainingModule = module;
    } else if (!KeepBlockInsideModule(block)) {
        // The block could not be placed and may now be flagged for destruction, so no hook is run
        // on it.
        return;
    }
    // Placed lights go by camera visibility in both directions, here and in UpdateFarBlock, in
    // place of the module visibility used below.
    if (block->Kind == kPlacedLight) {
        if (!IsModuleCameraVisible(block)) MakeFar(block);
        return;
    }
    if (ModuleIsVisible(block->ContainingModule)) return;
    // A platform lift stays drawn while it moves.
    if (block->Kind == kPlatformLift && objects::IsPlatformLiftMoving(block)) return;
    MakeFar(block);
}

void UpdateFarBlock(StrategyBlock* block) {
    // A far block's module is kept by its own far movement; it is looked for only when it is lost.
    if (block->ContainingModule == nullptr) {
        // The second test is needed because net ghosts and platform lifts get 1 back without being
        // given a module; they stay far until they have one.
        if (!KeepBlockInsideModule(block) || block->ContainingModule == nullptr) return;
    }
    if (block->Kind == kPlacedLight || IsCameraOnlyGhost(block)) {
        if (IsModuleCameraVisible(block)) MakeNear(block);
        return;
    }
    if (block->Kind == kPlatformLift) {
        if (ModuleIsVisible(block->ContainingModule) || objects::IsPlatformLiftMoving(block)) MakeNear(block);
        return;
    }
    if (ModuleIsVisible(block->ContainingModule)) MakeNear(block);
}

// Widened before subtracting, so that two points at opposite ends of the coordinate range do not
// overflow.
int64_t Offset(int32_t point, int32_t origin) {
    return static_cast<int64_t>(point) - origin;
}

// Within the module's extents widened by margin, bounds included.
bool WithinExtents(const Module* module, const shell::Vector3& point, int64_t margin) {
    if (module == nullptr) return false;
    // The extents are relative to the module's position. With Position.x 5000, MaxX 1000 and a
    // margin of 50, a point is accepted up to x 6050.
    const int64_t x = Offset(point.x, module->Position.x);
    const int64_t y = Offset(point.y, module->Position.y);
    const int64_t z = Offset(point.z, module->Position.z);
    return x >= module->MinX - margin && x <= module->MaxX + margin && y >= module->MinY - margin &&
           y <= module->MaxY + margin && z >= module->MinZ - margin && z <= module->MaxZ + margin;
}

// The hint and the modules its list names, then the environment's modules in order.
template <typename Contains>
Module* SearchModules(const shell::Vector3& point, Module* hint, Contains&& contains) {
    if (npc::IsContainerModule(hint)) {
        if (contains(hint, point)) return hint;
        const VisibilityEntry* entries = hint->VisibilityList;
        const int32_t count = VisibilityListLength(hint);
        // The list ends at its length or at an entry whose EndFlag is 1, whichever comes first;
        // the entry with the flag is not searched.
        for (int32_t i = 0; i < count && entries[i].EndFlag != 1; ++i) {
            Module* seen = entries[i].ModulePtr;
            if (npc::IsContainerModule(seen) && contains(seen, point)) return seen;
        }
    }
    Module** list = CurrentModuleList();
    const int32_t count = NumCurrentModules();
    for (int32_t i = 0; i < count; ++i) {
        if (npc::IsContainerModule(list[i]) && contains(list[i], point)) return list[i];
    }
    return nullptr;
}

}  // namespace

void SetUpNearFarBlocks() {
    shell::LogServiceCall("SetUpNearFarBlocks");
    for (int32_t i = 0; i < NumActiveStrategyBlocks(); ++i) {
        StrategyBlock* block = ActiveStrategyBlock(i);
        const bool managed = kManagedKinds.Has(block->Kind) ||
                             (kManagedWithDynamics.Has(block->Kind) && block->DynPtr != nullptr);
        // A block without a dynamics block has no position to place it by.
        if (managed && block->DynPtr != nullptr) {
            // No hint is given, so a module left in the block from earlier has no influence on the
            // result. It may come back null, which the pass at the end then handles.
            block->ContainingModule = FindModuleContainingPoint(block->DynPtr->Position, nullptr);
            block->NearFarManaged = 1;
            continue;
        }
        // Unmanaged blocks lose their module here, as no pass would keep it up to date.
        if (!kKeepsContainingModule.Has(block->Kind)) block->ContainingModule = nullptr;
        block->NearFarManaged = 0;
    }
    RunNearFarPass();
}

void UpdateNearFarBlocks() {
    shell::LogServiceCall("UpdateNearFarBlocks");
    RunNearFarPass();
}

void RunNearFarPass() {
    // The count is read again after each block: a hook may create or destroy blocks.
    for (int32_t i = 0; i < NumActiveStrategyBlocks(); ++i) {
        StrategyBlock* block = ActiveStrategyBlock(i);
        if (block->NearFarManaged) UpdateNearFarState(block);
    }
}

// Near or far is decided afresh from DisplayPtr on each call, so a hook that leaves the pointer
// unchanged is simply run again on the next pass while the conditions hold.
void UpdateNearFarState(StrategyBlock* block) {
    if (block == nullptr || block->DynPtr == nullptr) return;
    if (block->DisplayPtr != nullptr) {
        UpdateNearBlock(block);
    } else {
        UpdateFarBlock(block);
    }
}

DisplayBlock* MakeObjectNear(StrategyBlock* block) {
    if (block == nullptr) return nullptr;
    g_shapeReference = MapBlock{};
    g_shapeReference.ShapeIndex = block->ShapeIndex;
    // CreateModuleDisplayBlock works from a module, so a throwaway one is dressed up with the
    // block's shape. The map block it points to is shared and is overwritten by the next call.
    Module temporary;
    temporary.MapBlockPtr = &g_shapeReference;
    CreateModuleDisplayBlock(&temporary);
    DisplayBlock* display = temporary.DisplayPtr;
    if (display == nullptr) return nullptr;
    // Both directions are linked: the block's pointer marks it as near, and the display block's
    // pointer leads collision code back to the block it hit.
    block->DisplayPtr = display;
    display->SBptr = block;
    // The temporary record does not outlive this call.
    display->ObOwnerModule = nullptr;
    if (const DYNBLOCK* dyn = block->DynPtr) {
        display->ObWorld = dyn->Position;
        display->ObAngles = dyn->OrientEuler;
        display->ObMatrix = dyn->OrientMat;
    }
    return display;
}

void MakeObjectFar(StrategyBlock* block) {
    if (block == nullptr) return;
    DestroyDisplayBlock(block->DisplayPtr);
    block->DisplayPtr = nullptr;
}

// Net ghosts and platform lifts are left alone. A block with no module, or one of the two
// wandering kinds even if it has one, is sent to the nearest AI module that is out of sight and
// has a far location. Any other block, or a wanderer with nowhere to go, returns to its previous
// position, provided it still has a module.
int32_t KeepBlockInsideModule(StrategyBlock* block) {
    if (block == nullptr) return 0;
    if (block->Kind == kNetGhost || block->Kind == kPlatformLift) return 1;
    DYNBLOCK* dyn = block->DynPtr;
    const bool wandersFar = block->Kind == static_cast<int32_t>(BehaviourKind::VraskNPC) ||
                            block->Kind == static_cast<int32_t>(BehaviourKind::MarineNPC);
    if (block->ContainingModule == nullptr || wandersFar) {
        AIModule* nearest = nullptr;
        int32_t nearestDistance = 0;
        for (int32_t i = 0; dyn != nullptr && i < NumAIModules(); ++i) {
            AIModule* ai = AIModuleByIndex(i);
            // The first module of the list stands for the whole AI module, both here and in
            // MoveBlockToFarLocation, so the visibility tested is that of the place the block
            // would land in.
            const Module* module = ai->ModuleList ? ai->ModuleList[0] : nullptr;
            if (module == nullptr || ModuleIsVisible(module) || npc::FarModuleLocationsOf(ai->Number).empty())
                continue;
            const int32_t distance = shell::VectorDistance(ai->Position, dyn->Position);
            // The comparison is strict, so of two AI modules at equal distance the one with the
            // lower index wins.
            if (nearest == nullptr || distance < nearestDistance) {
                nearest = ai;
                nearestDistance = distance;
            }
        }
        if (nearest != nullptr) {
            MoveBlockToFarLocation(block, nearest);
            // The move searches for the module again, and if that finds none the result is 0
            // without the block being flagged.
            return block->ContainingModule != nullptr ? 1 : 0;
        }
        if (block->ContainingModule == nullptr) {
            FlagStrategyBlockForDestruction(block);
            return 0;
        }
    }
    if (dyn != nullptr) dyn->Position = dyn->PrevPosition;
    return 1;
}

void MoveBlockToFarLocation(StrategyBlock* block, AIModule* aiModule) {
    if (block == nullptr || block->DynPtr == nullptr || aiModule == nullptr ||
        aiModule->ModuleList == nullptr)
        return;
    const Module* module = aiModule->ModuleList[0];
    const auto locations = npc::FarModuleLocationsOf(aiModule->Number);
    if (module == nullptr || locations.empty()) return;
    // The location is an offset from the module: offset 200 in a module at 5000 gives 5200. The
    // copy keeps the table entry itself unchanged.
    shell::Vector3 position = locations[0].Offset;
    shell::AddVector(module->Position, position);
    block->DynPtr->Position = position;
    // Set along with Position, so that a later fall back to the previous position does not return
    // the block to where it was lost.
    block->DynPtr->PrevPosition = position;
    block->ContainingModule = FindModuleContainingPoint(position, nullptr);
}

Module* FindModuleContainingPoint(const shell::Vector3& point, Module* hint) {
    // The exact search covers the whole level before the margin is tried, so a module that really
    // contains the point beats a hint that is merely within 50 units of it.
    if (Module* module = SearchModules(point, hint, IsPointInModule)) return module;
    return FindModuleContainingPointLoosely(point, hint);
}

Module* FindModuleContainingPointLoosely(const shell::Vector3& point, Module* hint) {
    return SearchModules(point, hint, IsPointNearModule);
}

int32_t IsPointInModule(const Module* module, const shell::Vector3& point) {
    return WithinExtents(module, point, 0) ? 1 : 0;
}

int32_t IsPointNearModule(const Module* module, const shell::Vector3& point) {
    return WithinExtents(module, point, kModuleLooseMargin) ? 1 : 0;
}

}  // namespace kov::world
