/*
 * Routes the life of strategy blocks through two tables indexed by behaviour kind: rules, which
 * are plain settings, and hooks, which are functions that may be null. A block is set up by
 * InitialiseBehaviour or made at run time by SpawnObjectOfKind, then has its links resolved, runs
 * once a frame, takes requests and state queries, and ends in DestroyStrategyBlock. Spawning
 * shares one shape reference that lasts between calls, and names turn into shapes through a finder
 * that has to be registered first.
 */
#include "world/behaviour_dispatch.h"

#include "objects/lifts.h"
#include "player/player_lifecycle.h"
#include "render/lights.h"
#include "render/view_transform.h"
#include "shell/core/call_log.h"
#include "shell/core/memory.h"
#include "shell/core/random.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/module.h"
#include "world/strategy_block.h"
#include "world/world_test_seam.h"

namespace kov::world {
namespace {

// Life of a spawned muzzle flash: 0.1 s in 16.16.
constexpr int32_t kFragmentLife = 6553;
constexpr int32_t kSpawnLightKind = 2;

// The shape reference starts as {0, 0}: type 0, shape 0.
MapBlock EmptyShapeReference() {
    MapBlock reference;
    reference.ShapeIndex = 0;
    return reference;
}

// Survives from one spawn to the next, so a spawn that sets no shape of its own gets the last one
// used. While the finder is null, shape names are ignored.
struct DispatchState {
    MapBlock shapeReference = EmptyShapeReference();
    int32_t (*shapeFinder)(const char*) = nullptr;
};

DispatchState& State() {
    // Built on first use, so a finder can be registered during static initialisation too.
    static DispatchState state;
    return state;
}

}  // namespace

void InitialisePlayerStrategyBlock(StrategyBlock* block) {
    if (block == nullptr) return;
    if (block->DisplayPtr != nullptr) block->DisplayPtr->ObShapeIndex = 0;
    player::InitialisePlayer(block, 1);
}

// Kind and the dynamics block are set before the create hook, so the creator can use both. A kind
// without that hook stops after the dynamics block, with no behaviour data and the door flag
// untouched.
void InitialiseBehaviour(StrategyBlock* block, int32_t kind, void* setupData) {
    if (block == nullptr) return;
    block->Kind = kind;
    const BehaviourKindRules& rules = GetBehaviourKindRules(kind);
    // Under the second rule a ShapeIndex of -1 means there is no shape, and no dynamics block is
    // made.
    const bool wantsDynamics =
        rules.createDynamics == CreateDynamics::StaticAlways ||
        (rules.createDynamics == CreateDynamics::StaticWithShapeOnly && block->ShapeIndex != -1);
    if (wantsDynamics) block->DynPtr = AllocateDynamicsBlock(kStaticObjectDynamicsTemplate);
    const BehaviourKindHooks& hooks = GetBehaviourKindHooks(kind);
    if (hooks.create == nullptr) return;
    // Some creators store their record themselves and return null.
    if (void* data = hooks.create(block, setupData)) block->BehaviourData = data;
    if (rules.closesModuleDoorOnCreate && block->OwnerModule != nullptr)
        static_cast<Module*>(block->OwnerModule)->Flags &= ~kModuleDoorOpen;
}

void ResolveStrategyBlockLinks() {
    // The count is read once and the walk goes from the last index down to 0, unlike the pass in
    // RunAllBehaviours.
    for (int32_t i = NumActiveStrategyBlocks() - 1; i >= 0; --i) {
        StrategyBlock* block = ActiveStrategyBlock(i);
        if (block == nullptr) continue;
        if (!GetBehaviourKindRules(block->Kind).resolvesLinks) continue;
        if (auto hook = GetBehaviourKindHooks(block->Kind).resolveLinks) hook(block);
    }
}

void RunAllBehaviours() {
    // Cleared before the first hook runs, so a request found after the pass was made during it.
    objects::SetLiftLevelChangeRequested(0);
    // The hot pass: the table and the hooks are read in place. The count is read again after every
    // block, so spawned blocks run this frame.
    const ActiveStrategyBlockTable active = ActiveStrategyBlocks();
    const std::span<const BehaviourKindHooks, kBehaviourKindSlots> hooks = BehaviourKindHookTable();
    for (int32_t i = 0; i < *active.count; ++i) {
        StrategyBlock* block = active.entries[i];
        // The unsigned cast turns a negative kind into a huge number, so one comparison rejects
        // both ends of the range.
        const auto kind = static_cast<uint32_t>(block->Kind);
        if (kind >= hooks.size()) continue;
        if (auto hook = hooks[kind].perFrame) hook(block);
    }
}

void RunBehaviour(StrategyBlock* block) {
    if (block == nullptr) return;
    if (auto hook = GetBehaviourKindHooks(block->Kind).perFrame) hook(block);
}

void RequestBehaviourState(StrategyBlock* block, int32_t request, StrategyBlock* sender) {
    if (block == nullptr || (block->Flags & kSBDestroyedButKept)) return;
    // The lowest bit is the wanted state and the bits above it are passed separately: 5 arrives as
    // state 1 and extra 2.
    if (auto hook = GetBehaviourKindHooks(block->Kind).request)
        hook(block, request & 1, request >> 1, sender);
}

// Turns any nonzero answer into 1. A result of 0 can also mean a null block, or a kind that does
// not answer.
int32_t GetBehaviourState(StrategyBlock* block) {
    if (block == nullptr || !GetBehaviourKindRules(block->Kind).answersStateQuery) return 0;
    auto hook = GetBehaviourKindHooks(block->Kind).isOn;
    return hook != nullptr && hook(block) != 0 ? 1 : 0;
}

// Returns null when a slot or memory is lacking, undoing what was already made. It does not go
// through InitialiseBehaviour, so the kind's create hook is not run and no dynamics block is asked
// for here.
DisplayBlock* SpawnObjectOfKind(int32_t kind, const shell::Vector3& point) {
    // Destroyed-but-kept level blocks hold slots too: the free count is the limit, not the active one.
    if (NumActiveDisplayBlocks() >= kMaxDisplayBlocks || NumActiveStrategyBlocks() >= kMaxStrategyBlocks ||
        NumFreeStrategyBlocks() == 0)
        return nullptr;
    const BehaviourKindRules& rules = GetBehaviourKindRules(kind);
    MapBlock& reference = State().shapeReference;
    if (rules.spawnShapeName != nullptr) {
        // Without this rule, a name that the finder does not know leaves the shape of the previous
        // spawn in place.
        if (rules.spawnClearsShapeReference) reference = EmptyShapeReference();
        SetShapeReferenceByName(&reference, rules.spawnShapeName);
    }

    Module temporary;
    temporary.MapBlockPtr = &reference;
    CreateModuleDisplayBlock(&temporary);
    DisplayBlock* display = temporary.DisplayPtr;
    if (display == nullptr) return nullptr;
    // The temporary record does not outlive this call.
    display->ObOwnerModule = nullptr;
    display->ObWorld = point;

    StrategyBlock* block = CreateBoundStrategyBlock(nullptr, &reference, display);
    if (block == nullptr) {
        // No orphan display block is left behind.
        DestroyDisplayBlock(display);
        return nullptr;
    }
    block->Kind = kind;

    if (kind == static_cast<int32_t>(BehaviourKind::Fragment)) {
        auto* life = static_cast<int32_t*>(shell::AllocateMem(sizeof(int32_t)));
        if (life == nullptr) {
            // By now the display block is bound to the strategy block, so the cleanup goes through
            // the strategy block.
            DestroyStrategyBlock(block);
            return nullptr;
        }
        *life = kFragmentLife;
        // The block owns this allocation from here on; DestroyStrategyBlock frees it unless the
        // kind's rules mark its data as static.
        block->BehaviourData = life;
        shell::CreateEulerMatrix(shell::EulerAngles{0, 0, shell::FastRandom() & shell::kAngleMask},
                                 display->ObMatrix);
        shell::TransposeMatrix(display->ObMatrix);
        render::AttachLightOfKind(display, kSpawnLightKind);
    }
    if (rules.spawnGetsGeneratedName) AssignNewSBName(block);
    return display;
}

int32_t DestroyStrategyBlock(StrategyBlock* block) {
    if (block == nullptr) return -1;
    // A kept player's data, display block and dynamics block go on into the next level.
    if (IsPreservedBlock(block)) return DeallocateStrategyBlock(block);
    // Runs while the data, display and dynamics blocks are still attached, so the hook can use
    // them; freeing comes after.
    if (auto hook = GetBehaviourKindHooks(block->Kind).tearDown) hook(block);
    if (!GetBehaviourKindRules(block->Kind).staticBehaviourData && block->BehaviourData != nullptr) {
        shell::DeallocateMem(block->BehaviourData);
        block->BehaviourData = nullptr;
    }
    // A module's own display block stays with the module.
    ReleaseStrategyBlockDisplay(block);
    if (block->DynPtr != nullptr) {
        DeallocateDynamicsBlock(block->DynPtr);
        block->DynPtr = nullptr;
    }
    return DeallocateStrategyBlock(block);
}

MapBlock& SpawnShapeReference() {
    return State().shapeReference;
}

void SetShapeReferenceByName(MapBlock* reference, const char* name) {
    if (reference == nullptr || name == nullptr || State().shapeFinder == nullptr) return;
    const int32_t shape = State().shapeFinder(name);
    // A negative result means not found and leaves the reference as it was.
    if (shape >= 0) reference->ShapeIndex = shape;
}

void RegisterShapeNumberFinder(int32_t (*finder)(const char* name)) {
    State().shapeFinder = finder;
}

void ResetBehaviourDispatch() {
    // Drops the finder as well as the shape, so it must be registered again before names work.
    State() = DispatchState{};
}

}  // namespace kov::world
