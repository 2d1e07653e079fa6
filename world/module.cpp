/*
 * Keeps the module lists and one visibility byte per module, and brings the modules' display
 * blocks into line with those bytes. Each update clears the bytes, spreads marks from a few
 * starting modules along their visibility lists, then creates or removes display blocks to match.
 * Everything shares one global state record: a list has to be set, then numbered and resolved,
 * before the visibility array is sized, because a module's index is its slot in that array. The
 * other functions maintain the pointers that tie modules, display blocks and strategy blocks
 * together.
 */
#include "world/module.h"

#include <cstring>

#include "net/net_ghosts.h"
#include "npc/far_locations.h"
#include "render/decals.h"
#include "render/render_api.h"
#include "shell/core/call_log.h"
#include "shell/core/memory.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/engine_shape.h"
#include "world/near_far.h"
#include "world/strategy_block.h"
#include "world/world_objects.h"
#include "world/game_state.h"

namespace kov::world {
namespace {

// A borrowed list with its length measured when it was set; a list that grows or shrinks
// afterwards has to be set again for the count to follow.
struct EnvironmentList {
    Module** modules = nullptr;
    int32_t count = 0;
};

// The visibility array is the only memory here that this code allocates and frees; the lists and
// the AI table are merely pointed to.
struct ModuleState {
    EnvironmentList environments[kEnvironmentCount];
    AIModule* aiTable = nullptr;
    int32_t aiCount = 0;
    uint8_t* visibility = nullptr;
    int32_t visibilityLength = 0;
    Module* cameraModule = nullptr;
};

ModuleState g_modules;

// A null-terminated list's length, bounded so a list without its terminator is not read for ever.
template <typename T>
int32_t TerminatedLength(T* const* list) {
    int32_t n = 0;
    while (list != nullptr && n < kMaxVisibilityEntries && list[n] != nullptr) ++n;
    return n;
}

const EnvironmentList* CurrentEnvironment() {
    const int32_t environment = world::GameState().Environment;
    if (environment < 0 || environment >= kEnvironmentCount) return nullptr;
    // Null for a number outside 0 to 33, so callers test the pointer before using the list.
    return &g_modules.environments[environment];
}

// Entries up to and including the end entry, bounded.
int32_t CountUpToEnd(const VisibilityEntry* first) {
    // The end entry is counted: an end flag at position 3 gives 4.
    if (first == nullptr) return 0;
    for (int32_t i = 0; i < kMaxVisibilityEntries; ++i)
        if (first[i].EndFlag == 1) return i + 1;
    return kMaxVisibilityEntries;
}

void SetVisibility(const Module* module, uint8_t value) {
    // With no array the length is 0, so the range test also turns every write into a no-op before
    // the first allocation and after the array is freed.
    if (module != nullptr && module->Index >= 0 && module->Index < g_modules.visibilityLength)
        g_modules.visibility[module->Index] = value;
}

bool IsSeeThrough(const Module* module) {
    return module != nullptr && (module->Flags & kModuleSeeThrough);
}

// The walk of a visibility list: every entry that names a module is visited (visit returns true to
// stop with true); a conditional entry continues to the next entry while the last module visited is
// see-through, else jumps to its link, and a null link ends the walk. A jump that leaves the list ends
// it, and the walk takes at most as many steps as the list has entries, so a list whose links loop
// back on themselves still ends.
template <typename Visit>
bool WalkVisibilityList(const Module* owner, const Module* last, Visit&& visit) {
    // The argument last stands in for the module visited before the first entry, and matters only
    // if a conditional entry comes before any entry that names a module; null counts as not
    // see-through. Example: entry 0 is plain and names A, entry 1 is conditional, names closed
    // door B and links to entry 4. The walk visits A and B, then goes to 4, skipping 2 and 3. With
    // B open it goes on to 2.
    if (owner == nullptr) return false;
    const VisibilityEntry* first = owner->VisibilityList;
    const int32_t count = VisibilityListLength(owner);
    int32_t index = 0;
    for (int32_t steps = 0; index >= 0 && index < count && steps < count; ++steps) {
        const VisibilityEntry& entry = first[index];
        if (entry.EndFlag == 1) break;
        if (entry.ModulePtr != nullptr) {
            if (visit(entry, *entry.ModulePtr)) return true;
            // Updated before the test below, so a conditional entry that names a module is judged
            // by that module and not by the one before it.
            last = entry.ModulePtr;
        }
        if (entry.Kind != kVisibilityConditional || IsSeeThrough(last)) {
            ++index;
            continue;
        }
        if (entry.Link == nullptr) break;
        // Subtracting the list's start turns the link into an index, which the loop condition then
        // checks against the list's bounds.
        index = static_cast<int32_t>(entry.Link - first);
    }
    return false;
}

bool HasShape(const Module& module) {
    return module.MapBlockPtr != nullptr && world::GetShapeByIndex(module.MapBlockPtr->ShapeIndex) != nullptr;
}

bool IsActiveBlock(const StrategyBlock* block) {
    // The index test comes first, so a pointer that yields a negative index is rejected before any
    // of its fields are read.
    return block != nullptr && StrategyBlockIndex(block) >= 0 && block->InUse == 1 &&
           !(block->Flags & kSBDestroyedButKept);
}

void KeepModuleVisible(Module* module) {
    // The module is marked separately because the walk covers just the modules its list names,
    // which need not include the module itself.
    SetVisibility(module, kVisible);
    MarkVisibilityList(module, kVisible);
}

// Objects that ask to keep their surroundings alive.
void MarkObjectKeptModules() {
    for (int32_t i = NumActiveDisplayBlocks() - 1; i >= 0; --i) {
        DisplayBlock* display = ActiveDisplayBlock(i);
        if (!(display->ObFlagsC & kObFlagCKeepsModuleVisible) || display->SBptr == nullptr) continue;
        StrategyBlock* block = display->SBptr;
        // The module found last time is passed as the search's starting hint, and the answer, null
        // included, replaces it for the next frame.
        Module* module = FindModuleContainingPoint(display->ObWorld, block->ContainingModule);
        block->ContainingModule = module;
        if (npc::IsContainerModule(module)) KeepModuleVisible(module);
    }
}

int32_t GhostType(const StrategyBlock* block) {
    const auto* data = static_cast<const net::NetGhostData*>(block->BehaviourData);
    // A ghost without behaviour data reads as kind 0.
    return data != nullptr ? data->ghostKind : 0;
}

// A co-operative game's host keeps alive the modules around remote players that see its NPCs.
void MarkGhostKeptModules() {
    if (world::GameState().NetworkMode == world::kNetworkModeSinglePlayer) return;
    if (!(world::GameFlags() & world::kGameRunsNetworkNPCs)) return;
    const int32_t count = NumActiveStrategyBlocks();
    for (int32_t g = 0; g < count; ++g) {
        StrategyBlock* ghost = ActiveStrategyBlock(g);
        if (ghost->Kind != static_cast<int32_t>(BehaviourKind::NetGhost) ||
            ghost->ContainingModule == nullptr)
            continue;
        const int32_t type = GhostType(ghost);
        if (type != net::kGhostTypeMarine && type != net::kGhostTypeZharkrin && type != net::kGhostTypeVrask)
            continue;
        for (int32_t n = 0; n < count; ++n) {
            const StrategyBlock* npc = ActiveStrategyBlock(n);
            if (npc->Kind != static_cast<int32_t>(BehaviourKind::VraskNPC) &&
                npc->Kind != static_cast<int32_t>(BehaviourKind::SentinelBot))
                continue;
            if (npc->ContainingModule == nullptr) continue;
            // Sight is tested from the ghost's module towards the NPC's; visibility lists are
            // directed, so the reverse test could answer differently.
            if (!IsModuleVisibleFromModule(ghost->ContainingModule, npc->ContainingModule)) continue;
            if (!npc::IsContainerModule(ghost->ContainingModule)) continue;
            KeepModuleVisible(ghost->ContainingModule);
            // One NPC in sight is enough, since a second would set the same marks again.
            break;
        }
    }
}

void MarkCameraModule() {
    Module* module = FindModuleContainingPoint(render::MainViewPosition(), g_modules.cameraModule);
    // When the camera position lies in no module, the player's block position is tried instead,
    // without a hint. If that fails too, no module gets the camera mark this frame.
    if (module == nullptr && PlayerDisplayBlock() != nullptr)
        module = FindModuleContainingPoint(PlayerDisplayBlock()->ObWorld, nullptr);
    g_modules.cameraModule = module;
    if (module == nullptr) return;
    // Written over any kVisible left by the two passes before it, so a module that is both kept
    // alive and seen ends up as kCameraVisible.
    SetVisibility(module, kCameraVisible);
    MarkVisibilityList(module, kCameraVisible);
}

// The modules an AI module covers are simulated with the camera's.
void MarkAIModulesOfCameraModules(const EnvironmentList& environment) {
    for (int32_t i = 0; i < environment.count; ++i) {
        const Module* module = environment.modules[i];
        if (ModuleVisibility(module) != kCameraVisible || module->AIModulePtr == nullptr) continue;
        Module** covered = module->AIModulePtr->ModuleList;
        // The extra bound stops a covered list that lacks its terminator from running on without
        // limit.
        for (int32_t j = 0; covered != nullptr && j <= environment.count && covered[j] != nullptr; ++j) {
            // Raises 0 to 1 and leaves other values alone, so a camera mark is not lowered.
            // Modules added here hold 1, not 2, and therefore do not pull in the modules of their
            // own AI module in turn.
            if (ModuleVisibility(covered[j]) == kNotVisible) SetVisibility(covered[j], kVisible);
        }
    }
}

void UpdateModuleDisplayBlocks(const EnvironmentList& environment) {
    for (int32_t i = 0; i < environment.count; ++i) {
        Module* module = environment.modules[i];
        // Both visible values count alike here. A module that stays visible keeps the block it
        // already has, so creation and removal happen only on a change.
        if (ModuleVisibility(module) != kNotVisible) {
            // A module without a shape has nothing to draw.
            if (module->DisplayPtr == nullptr && !(module->Flags & kModuleNoDisplayBlock) &&
                HasShape(*module))
                CreateModuleDisplayBlock(module);
        } else if (module->DisplayPtr != nullptr) {
            RemoveModuleDisplayBlock(module);
        }
    }
}

}  // namespace

// ---- The level's modules ----

void SetEnvironmentModuleList(int32_t environment, Module** list) {
    if (environment < 0 || environment >= kEnvironmentCount) return;
    // Only the pointer is kept, so the array has to outlive its use here. A null list gives a
    // count of 0 and clears the environment.
    g_modules.environments[environment] = {list, TerminatedLength(list)};
}

Module** CurrentModuleList() {
    const EnvironmentList* environment = CurrentEnvironment();
    return environment != nullptr ? environment->modules : nullptr;
}

int32_t NumCurrentModules() {
    const EnvironmentList* environment = CurrentEnvironment();
    return environment != nullptr ? environment->count : 0;
}

void SetAIModuleTable(AIModule* table, int32_t count) {
    // Pointer and count are cleared together when either is unusable: a null table with count 5 is
    // stored as null and 0, which makes each lookup by index return null.
    g_modules.aiTable = count > 0 ? table : nullptr;
    g_modules.aiCount = table != nullptr && count > 0 ? count : 0;
}

int32_t NumAIModules() {
    return g_modules.aiCount;
}

AIModule* AIModuleByIndex(int32_t index) {
    return index >= 0 && index < g_modules.aiCount ? &g_modules.aiTable[index] : nullptr;
}

void PrepareAllModules() {
    // Covers every environment and not just the current one, so a later change of environment
    // finds its modules already numbered.
    for (const EnvironmentList& environment : g_modules.environments) {
        if (environment.modules != nullptr) NumberModules(environment.modules);
    }
}

void NumberModules(Module** list) {
    const int32_t count = TerminatedLength(list);
    for (int32_t i = 0; i < count; ++i) {
        Module* module = list[i];
        // The index is written even for a module already resolved, so calling this again after
        // reordering a list renumbers it while the links stay as they are.
        module->Index = i;
        if (module->Flags & kModuleListResolved) continue;
        if (module->VisibilityList != nullptr) {
            // The measured length is stored in the module, which spares later walks from searching
            // for the end entry again.
            if (module->VisibilityCount <= 0) module->VisibilityCount = CountUpToEnd(module->VisibilityList);
            ResolveVisibilityList(module->VisibilityList, module->VisibilityCount);
        }
        module->Flags |= kModuleListResolved;
    }
}

void ResolveVisibilityList(VisibilityEntry* first, int32_t count) {
    if (first == nullptr) return;
    if (count <= 0) count = CountUpToEnd(first);
    for (int32_t i = 0; i < count && first[i].EndFlag != 1; ++i) {
        VisibilityEntry& entry = first[i];
        // Each entry carries its own resolved bit, so a list shared by two modules, or passed in
        // twice, is not searched again.
        if (entry.EntryFlags & kVisibilityLinkResolved) continue;
        if (entry.Kind == kVisibilityConditional)
            entry.Link = ResolveVisibilityLink(entry.LinkNumber, first, count);
        entry.EntryFlags |= kVisibilityLinkResolved;
    }
}

VisibilityEntry* ResolveVisibilityLink(const ModuleReference& link, VisibilityEntry* first, int32_t count) {
    if (link.IsNull() || first == nullptr) return nullptr;
    if (count <= 0) count = CountUpToEnd(first);
    // The end entry takes part in the search too, so a link may name it directly.
    for (int32_t i = 0; i < count; ++i) {
        if (CompareModuleName(first[i].Number, link)) return &first[i];
    }
    // No entry has that number: the end entry, which ends the walk.
    return &first[count - 1];
}

Module* FindModuleByName(const ModuleReference& reference, Module** list) {
    if (reference.IsNull()) return nullptr;
    const int32_t count = TerminatedLength(list);
    for (int32_t i = 0; i < count; ++i) {
        // The first match wins if two modules carry the same reference.
        if (CompareModuleName(list[i]->Reference, reference)) return list[i];
    }
    return nullptr;
}

bool CompareModuleName(const ModuleReference& a, const ModuleReference& b) {
    return a == b;
}

int32_t VisibilityListLength(const Module* module) {
    if (module == nullptr || module->VisibilityList == nullptr) return 0;
    // A count of 0 or less means it was not filled in, and the list is measured on each call
    // without storing the result.
    return module->VisibilityCount > 0 ? module->VisibilityCount : CountUpToEnd(module->VisibilityList);
}

StrategyBlock* GetModuleBoundBlock(const Module* module) {
    if (module == nullptr) return nullptr;
    StrategyBlock* block = module->BoundBlock;
    // The block must be active before its owner is compared. The owner test then catches a record
    // that has since been taken by another behaviour, which would be active but no longer point
    // back to this module.
    return IsActiveBlock(block) && block->OwnerModule == module ? block : nullptr;
}

void BindStrategyBlockToModule(StrategyBlock* block, Module* module) {
    if (block == nullptr || module == nullptr) return;
    module->BoundBlock = block;
    // The back pointer is what GetModuleBoundBlock checks; without it the binding would read as
    // absent.
    block->OwnerModule = module;
    block->SourceMapBlock = module->MapBlockPtr;
    block->Flags |= kSBModuleBound;
}

// ---- Visibility ----

int32_t AllocateModuleVisArrays() {
    // The old array is freed before anything is checked, so a call that returns 0 leaves no array
    // at all.
    DeallocateModuleVisArrays();
    const EnvironmentList* environment = CurrentEnvironment();
    if (environment == nullptr || environment->modules == nullptr) return 0;
    int32_t length = 0;
    for (int32_t i = 0; i < environment->count; ++i) {
        const int32_t index = environment->modules[i]->Index;
        // The size follows the highest index and not the number of modules: indexes 0, 1 and 5
        // need 6 bytes. The indexes come from NumberModules, which has to run first.
        if (index >= 0 && index < kMaxVisibilityEntries && index + 1 > length) length = index + 1;
    }
    // With no usable index there is nothing to allocate, which counts as success; lookups then
    // answer kNotVisible.
    if (length == 0) return 1;
    auto* bytes = static_cast<uint8_t*>(shell::AllocateMem(static_cast<size_t>(length)));
    if (bytes == nullptr) return 0;
    // Zero is kNotVisible, so modules start out unseen until the first update.
    std::memset(bytes, 0, static_cast<size_t>(length));
    g_modules.visibility = bytes;
    g_modules.visibilityLength = length;
    return 1;
}

void DeallocateModuleVisArrays() {
    if (g_modules.visibility != nullptr) shell::DeallocateMem(g_modules.visibility);
    g_modules.visibility = nullptr;
    // The length has to drop to 0 along with the pointer, because ModuleVisibility and
    // SetVisibility check the length alone.
    g_modules.visibilityLength = 0;
}

uint8_t ModuleVisibility(const Module* module) {
    if (module == nullptr || module->Index < 0 || module->Index >= g_modules.visibilityLength)
        return kNotVisible;
    return g_modules.visibility[module->Index];
}

int32_t ModuleVisibilityLength() {
    return g_modules.visibilityLength;
}

void MarkVisibilityList(const Module* owner, uint8_t value) {
    // The visitor returns false each time so that the walk runs to its natural end instead of
    // stopping at the first module.
    WalkVisibilityList(owner, nullptr, [value](const VisibilityEntry&, const Module& module) {
        SetVisibility(&module, value);
        return false;
    });
}

void UpdateVisibleModules() {
    shell::LogServiceCall("UpdateVisibleModules");
    if (g_modules.visibility != nullptr) std::memset(g_modules.visibility, 0, g_modules.visibilityLength);
    // The order matters. The first two passes write kVisible without looking at the old value, so
    // running them after the camera pass would lower its marks from 2 to 1. The AI pass looks for
    // camera marks and has to follow it, and display blocks are settled once the marks are final.
    MarkObjectKeptModules();
    MarkGhostKeptModules();
    MarkCameraModule();
    if (const EnvironmentList* environment = CurrentEnvironment()) {
        MarkAIModulesOfCameraModules(*environment);
        UpdateModuleDisplayBlocks(*environment);
    }
    // Runs last because blocks switch near or far by the marks just made.
    RunNearFarPass();
}

Module* CameraModule() {
    return g_modules.cameraModule;
}

void CreateModuleDisplayBlock(Module* module) {
    // Cleared up front so that each early return reports that no block was made.
    SetLastDisplayBlockMade(nullptr);
    if (module == nullptr) return;
    // The old pointer is dropped without destroying its block, so a module that still has one
    // should go through RemoveModuleDisplayBlock first.
    module->DisplayPtr = nullptr;
    if (module->MapBlockPtr == nullptr) return;
    DisplayBlock* block = AllocateDisplayBlock();
    if (block == nullptr) return;
    module->DisplayPtr = block;
    // This back pointer lets ReleaseStrategyBlockDisplay tell a module's own block from one that
    // belongs to a behaviour.
    block->ObOwnerModule = module;
    StrategyBlock* bound = GetModuleBoundBlock(module);
    if (bound != nullptr) {
        block->SBptr = bound;
        bound->DisplayPtr = block;
    }
    const MapBlock& map = *module->MapBlockPtr;
    CopyMapBlockToDisplayBlock(block, map);
    if (bound != nullptr && bound->MorphCtrl != nullptr) {
        auto* morph = static_cast<MorphController*>(bound->MorphCtrl);
        block->ObMorphCtrl = morph;
        // The morph controller belongs to the strategy block and outlasts the display block, so
        // its header is set again from the map block each time a display block is made.
        morph->Header = map.MorphHeader;
    }
    block->ObFlagsA |= kObFlagStatic;
    AttachViewToDisplayBlock(block, map);
    block->ObKindWord = map.KindWord;
    AttachShapeToDisplayBlock(block);
    // Module blocks are never rotated, whatever their angles.
    block->ObMatrix = shell::Matrix3{shell::kFixedOne, 0, 0, 0, shell::kFixedOne, 0, 0, 0, shell::kFixedOne};
    for (int32_t i = 0; module->StaticLights != nullptr && i < module->StaticLightCount; ++i) {
        LightBlock* light = &module->StaticLights[i];
        // Marks the light as one of the module's own records before it is attached.
        light->LightFlags0 |= kLightIsModuleStatic;
        AttachLightBlock(block, light);
    }
    block->ObModuleWord = module->ModuleWord;
    block->ObLabel = module->Name;
    // A map block with kind word 0 yields 1 here, since the static flag was set above; other kind
    // words are kept.
    if ((block->ObFlagsA & kObFlagStatic) && block->ObKindWord == 0) block->ObKindWord = 1;
    // The kind is checked before the cast because BehaviourData is untyped, and a texture
    // animation list that is already set is left in place.
    if (bound != nullptr && bound->Kind == static_cast<int32_t>(BehaviourKind::AnimatedTextureObject) &&
        block->ObTxAnimList == nullptr && bound->BehaviourData != nullptr)
        block->ObTxAnimList = static_cast<AnimatedTextureObjectData*>(bound->BehaviourData)->TxAnimList;
    // Recorded at the very end, so a non-null answer means the block was set up completely.
    SetLastDisplayBlockMade(block);
}

void RemoveModuleDisplayBlock(Module* module) {
    if (module == nullptr || module->DisplayPtr == nullptr) return;
    DisplayBlock* block = module->DisplayPtr;
    DestroyDisplayBlock(block);
    module->DisplayPtr = nullptr;
    StrategyBlock* bound = GetModuleBoundBlock(module);
    // The saved pointer is only compared at this point, not followed, as its block has already
    // been destroyed. A strategy block that has since moved to another display block keeps it.
    if (bound != nullptr && bound->DisplayPtr == block) bound->DisplayPtr = nullptr;
}

void ReleaseStrategyBlockDisplay(StrategyBlock* block) {
    if (block == nullptr || block->DisplayPtr == nullptr) return;
    DisplayBlock* display = block->DisplayPtr;
    // Cleared before either branch, so the strategy block holds no display block afterwards and a
    // second call does nothing.
    block->DisplayPtr = nullptr;
    Module* module = display->ObOwnerModule;
    // Both directions have to agree: the display block names the module and the module still names
    // this display block. Otherwise it is treated as the behaviour's own and destroyed.
    if (module != nullptr && module->DisplayPtr == display) {
        // The module's own block stays with the module; what the behaviour owned goes with the behaviour.
        display->SBptr = nullptr;
        // These two pointers lead to data supplied by the behaviour, and the module's block goes
        // on being drawn after that behaviour is gone.
        display->ObMorphCtrl = nullptr;
        display->ObTxAnimList = nullptr;
        if (module->BoundBlock == block) module->BoundBlock = nullptr;
        return;
    }
    DestroyDisplayBlock(display);
}

bool IsModuleCameraVisible(const StrategyBlock* block) {
    if (block == nullptr || block->ContainingModule == nullptr) return false;
    const Module* module = block->ContainingModule;
    if (ModuleVisibility(module) == kCameraVisible) return true;
    // A camera-visible module named by a conditional entry counts only while it is see-through: a
    // closed door that the camera can see does not make the room behind it count, but an open one
    // does.
    return WalkVisibilityList(module, nullptr, [](const VisibilityEntry& entry, const Module& seen) {
        return ModuleVisibility(&seen) == kCameraVisible &&
               (entry.Kind != kVisibilityConditional || IsSeeThrough(&seen));
    });
}

bool IsModuleVisibleFromModule(const Module* a, const Module* b) {
    if (a == nullptr || b == nullptr) return false;
    if (a == b) return true;
    // The module itself is passed as the last one visited, so a conditional entry at the head of
    // its list is judged by its own see-through flag.
    return WalkVisibilityList(a, a, [b](const VisibilityEntry&, const Module& seen) { return &seen == b; });
}

bool IsAIModuleVisibleFromAIModule(const AIModule* a, const AIModule* b) {
    if (a == nullptr || b == nullptr) return false;
    if (a == b) return true;
    // A missing module list has length 0, so the loops are skipped and the answer is false.
    const int32_t countA = TerminatedLength(a->ModuleList);
    const int32_t countB = TerminatedLength(b->ModuleList);
    for (int32_t i = 0; i < countA; ++i) {
        for (int32_t j = 0; j < countB; ++j) {
            // One visible pair settles it; otherwise all pairs are walked, so lists of 3 and 4
            // modules cost up to 12 walks.
            if (IsModuleVisibleFromModule(a->ModuleList[i], b->ModuleList[j])) return true;
        }
    }
    return false;
}

void ResetModules() {
    // The array has to be freed before the state is overwritten, since the assignment discards the
    // only pointer to it.
    DeallocateModuleVisArrays();
    g_modules = ModuleState{};
}

}  // namespace kov::world
