/*
 * Manages a fixed pool of strategy blocks, handed out from a stack of free records and tracked
 * while alive in a dense active table. Records are never returned to the heap, so a released one
 * can still be read, and handles detect release or reuse by comparing names. Destruction can be
 * put off with a flag that ProcessFlaggedStrategyBlocks acts on. For a lift ride, player blocks
 * are copied aside, moved to the new module and then put back by RestorePreservedBlocks, in that
 * order.
 */
#include "world/strategy_block.h"

#include "shell/core/maths.h"
#include "shell/core/random.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/hmodel_sections.h"
#include "world/module.h"
#include "world/world_test_seam.h"
#include "world/game_state.h"

namespace kov::world {
namespace {

// For each i below activeCount, the activeIndex of the record in active[i] is i, so code that
// changes one table must change the other. A record can also be in neither the free stack nor the
// active table: a destroyed level block whose slot is held.
struct StrategyBlockPool {
    StrategyBlock blocks[kMaxStrategyBlocks];
    StrategyBlock* freeStack[kMaxStrategyBlocks] = {};
    int32_t freeCount = 0;
    StrategyBlock* active[kMaxStrategyBlocks] = {};
    int32_t activeCount = 0;
    // Each record's entry in the active table, -1 when it is not active: removal without a search.
    int32_t activeIndex[kMaxStrategyBlocks] = {};
    uint32_t nameCounter = 0;
    StrategyBlock kept[kMaxPreservedBlocks];
    int32_t keptCount = 0;
    StrategyBlockNetHooks net;

    StrategyBlockPool() { Initialise(); }

    // Every record free in pool order, so the first pop gives the last record; none active, the name
    // counter 0. The records' other fields are left as they are.
    void Initialise() {
        for (int i = 0; i < kMaxStrategyBlocks; ++i) {
            blocks[i].InUse = 0;
            blocks[i].Flags &= ~kSBDestroyedButKept;
            freeStack[i] = &blocks[i];
        }
        freeCount = kMaxStrategyBlocks;
        activeCount = 0;
        for (int32_t& i : activeIndex) i = -1;
        nameCounter = 0;
    }
};

// File-local rather than a function-local static: the per-frame passes read it for every block.
StrategyBlockPool g_pool;

StrategyBlockPool& Pool() {
    return g_pool;
}

int32_t RecordIndex(const StrategyBlock* block) {
    // Addresses are compared as integers because the pointer may lie outside the pool. Null, a
    // pointer outside the array and one into the middle of a record all give -1, without the block
    // being read.
    const auto address = reinterpret_cast<uintptr_t>(block);
    const auto first = reinterpret_cast<uintptr_t>(&Pool().blocks[0]);
    if (address < first) return -1;
    const uintptr_t offset = address - first;
    if (offset % sizeof(StrategyBlock) != 0 || offset / sizeof(StrategyBlock) >= kMaxStrategyBlocks)
        return -1;
    return static_cast<int32_t>(offset / sizeof(StrategyBlock));
}

int32_t FindActiveIndex(const StrategyBlock* block) {
    const int32_t record = RecordIndex(block);
    return record < 0 ? -1 : Pool().activeIndex[record];
}

// Min and Max are relative to the module's position, and a point exactly on a face is outside:
// with Position.x 1000 and MinX -200, x = 800 fails and 801 passes that test.
bool InBoxStrictly(const shell::Vector3& v, const Module& m) {
    return v.x > m.Position.x + m.MinX && v.x < m.Position.x + m.MaxX && v.y > m.Position.y + m.MinY &&
           v.y < m.Position.y + m.MaxY && v.z > m.Position.z + m.MinZ && v.z < m.Position.z + m.MaxZ;
}

// The pending break-up of a model: the corpse's is replayed by the peers from the same seed.
void RunPendingGibbing(StrategyBlock* block) {
    if (!GetBehaviourKindRules(block->Kind).hasPendingGibbing || block->BehaviourData == nullptr) return;
    const BehaviourKindHooks& hooks = GetBehaviourKindHooks(block->Kind);
    if (hooks.gibbing == nullptr) return;
    PendingGibbing pending = hooks.gibbing(block);
    if (pending.value == nullptr) return;
    // The sign picks the action: 3 detaches sections with a count of 3, while -3 zeroes section
    // health with a count of 3. The value is set to 0 at the end so that a request runs once.
    const int32_t v = *pending.value;
    if (block->Kind == static_cast<int32_t>(BehaviourKind::Corpse) && v != 0) {
        const int32_t seed = shell::FastRandom();
        // The generator is reseeded before any section is picked, and the same seed goes into the
        // message, so the draws that follow can be repeated elsewhere.
        shell::SetSeededFastRandom(seed);
        if (world::GameState().NetworkMode != world::kNetworkModeSinglePlayer && Pool().net.addGibbingMessage)
            Pool().net.addGibbingMessage(block, v, seed);
    }
    if (v > 0) {
        DetachSectionsAtRandom(block, pending.root, v);
    } else if (v < 0) {
        ZeroSectionHealthAtRandom(pending.root, -v);
    }
    *pending.value = 0;
}

}  // namespace

// ---- The pool ----

void InitialiseStrategyBlocks() {
    Pool().Initialise();
    InitialiseDynamicsBlocks();
}

StrategyBlock* PopStrategyBlock() {
    StrategyBlockPool& p = Pool();
    if (p.freeCount == 0) return nullptr;
    StrategyBlock* block = p.freeStack[--p.freeCount];
    *block = StrategyBlock{};
    return block;
}

void PushStrategyBlock(StrategyBlock* block) {
    StrategyBlockPool& p = Pool();
    if (block == nullptr || p.freeCount >= kMaxStrategyBlocks) return;
    // Clearing the name is what makes old handles to this record fail in IsSBHandleValid. The
    // caller must already have taken the block out of the active table.
    block->Name = SBName{};
    block->InUse = 0;
    p.freeStack[p.freeCount++] = block;
}

StrategyBlock* AllocateStrategyBlock() {
    StrategyBlock* block = PopStrategyBlock();
    if (block == nullptr) return nullptr;
    block->InUse = 1;
    StrategyBlockPool& p = Pool();
    p.activeIndex[RecordIndex(block)] = p.activeCount;
    p.active[p.activeCount++] = block;
    return block;
}

int32_t DeallocateStrategyBlock(StrategyBlock* block) {
    if (block == nullptr) return -1;
    const int32_t index = FindActiveIndex(block);
    if (index < 0) return -1;
    StrategyBlockPool& p = Pool();
    // The last entry fills the hole: removing B from A B C D gives A D C. The order therefore
    // changes, and an index into the active table does not identify a block for long.
    StrategyBlock* moved = p.active[--p.activeCount];
    p.active[index] = moved;
    p.activeIndex[RecordIndex(moved)] = index;
    p.active[p.activeCount] = nullptr;
    // This must follow the write for the moved entry: when the block is itself the last one, it is
    // its own replacement, and the -1 has to win.
    p.activeIndex[RecordIndex(block)] = -1;
    // A level block keeps its name and stays off the free stack, so its slot is not reused until
    // DestroyAllStrategyBlocks or a fresh initialisation releases it. FindStrategyBlockByName,
    // which searches only active blocks, no longer finds it.
    if (block->Flags & kSBLevelBlock) {
        // Its slot stays reserved, so the name stays known to saves and cross-references.
        block->Flags |= kSBDestroyedButKept;
    } else {
        PushStrategyBlock(block);
    }
    return 0;
}

// Clears the bindings but not Name, InUse or DynPtr, and only the masked bits of the two flag
// fields, so an active block keeps its identity and its place in the table.
void ResetStrategyBlock(StrategyBlock* block) {
    if (block == nullptr) return;
    block->Kind = 0;
    block->BehaviourData = nullptr;
    block->DisplayPtr = nullptr;
    block->BehaviourWord1 = 0;
    block->Health = 0;
    block->Armour = 0;
    block->DamageFlags &= ~kSBResetDamageFlagsMask;
    block->Flags &= ~kSBResetFlagsMask;
    block->OwnerModule = nullptr;
    block->SourceMapBlock = nullptr;
    block->MorphCtrl = nullptr;
    block->NearFarManaged = 0;
    block->ContainingModule = nullptr;
    block->ShapeIndex = 0;
    block->ObjectName = nullptr;
}

// Links are made both ways, so each side can find the other. With a full pool it returns null
// before touching the owner or the display block. No name is assigned here.
StrategyBlock* CreateBoundStrategyBlock(Module* owner, MapBlock* mapBlock, DisplayBlock* displayBlock) {
    StrategyBlock* block = AllocateStrategyBlock();
    if (block == nullptr) return nullptr;
    ResetStrategyBlock(block);
    block->SourceMapBlock = mapBlock;
    if (owner != nullptr) {
        owner->BoundBlock = block;
        block->OwnerModule = owner;
    }
    if (displayBlock != nullptr) {
        displayBlock->SBptr = block;
        block->DisplayPtr = displayBlock;
    } else {
        block->Flags |= kSBModuleBound;
    }
    return block;
}

int32_t NumActiveStrategyBlocks() {
    return Pool().activeCount;
}

StrategyBlock* ActiveStrategyBlock(int32_t index) {
    StrategyBlockPool& p = Pool();
    return index >= 0 && index < p.activeCount ? p.active[index] : nullptr;
}

// Gives out the live table and the address of its count, not a snapshot, so a loop over it sees
// blocks come and go.
ActiveStrategyBlockTable ActiveStrategyBlocks() {
    return {Pool().active, &Pool().activeCount};
}

int32_t NumFreeStrategyBlocks() {
    return Pool().freeCount;
}

int32_t StrategyBlockIndex(const StrategyBlock* block) {
    return RecordIndex(block);
}

const StrategyBlock* StrategyBlockRecord(int32_t index) {
    return index >= 0 && index < kMaxStrategyBlocks ? &Pool().blocks[index] : nullptr;
}

// ---- Names and handles ----

StrategyBlock* FindStrategyBlockByName(const SBName* name) {
    if (name == nullptr || name->IsNull()) return nullptr;
    StrategyBlockPool& p = Pool();
    for (int32_t i = p.activeCount - 1; i >= 0; --i) {
        if (p.active[i]->Name == *name) return p.active[i];
    }
    return nullptr;
}

void AssignNewSBName(StrategyBlock* block) {
    if (block == nullptr) return;
    StrategyBlockPool& p = Pool();
    // The counter goes back to 1 after the maximum and skips 0.
    p.nameCounter = p.nameCounter >= kMaxSBNameCounter ? 1 : p.nameCounter + 1;
    uint8_t owner = 1;
    if (world::GameState().NetworkMode != world::kNetworkModeSinglePlayer) {
        const int32_t slot = p.net.findLocalPlayerSlot ? p.net.findLocalPlayerSlot() : -1;
        // A network game uses 10 plus the slot: slot 2 gives 12, and a missing slot hook gives 9.
        owner = static_cast<uint8_t>(10 + slot);
    }
    // Low byte first: counter 0x012345 is stored as 0x45, 0x23, 0x01. Bytes 0 to 3 are left alone.
    block->Name.bytes[4] = static_cast<uint8_t>(p.nameCounter);
    block->Name.bytes[5] = static_cast<uint8_t>(p.nameCounter >> 8);
    block->Name.bytes[6] = static_cast<uint8_t>(p.nameCounter >> 16);
    block->Name.bytes[7] = owner;
}

uint32_t SBNameCounter() {
    return Pool().nameCounter;
}
void SetSBNameCounter(uint32_t counter) {
    Pool().nameCounter = counter & kMaxSBNameCounter;
}

void ClearSBHandle(SBHandle* handle) {
    if (handle == nullptr) return;
    handle->Block = nullptr;
    handle->Name = SBName{};
}

void SetSBHandle(SBHandle* handle, StrategyBlock* block) {
    if (handle == nullptr) return;
    if (block == nullptr) {
        ClearSBHandle(handle);
        return;
    }
    handle->Block = block;
    // The name is copied at this moment, so a block must be named before a handle is set to it,
    // and renaming it later makes the handle invalid.
    handle->Name = block->Name;
}

int32_t IsSBHandleValid(const SBHandle* handle) {
    if (handle == nullptr || handle->Block == nullptr) return 0;
    // The record may have been released or reused since the handle was set; a cleared or different
    // name then rejects it.
    const SBName& current = handle->Block->Name;
    return !current.IsNull() && current == handle->Name ? 1 : 0;
}

StrategyBlock* GetSBFromHandle(const SBHandle* handle) {
    return IsSBHandleValid(handle) ? handle->Block : nullptr;
}

// ---- Destruction ----

void FlagStrategyBlockForDestruction(StrategyBlock* block) {
    if (block != nullptr) block->Flags |= kSBDestroyThisFrame;
}

void ProcessFlaggedStrategyBlocks() {
    // Last to first: the entry moved into a freed hole has already been visited.
    for (int32_t i = Pool().activeCount - 1; i >= 0; --i) {
        if (i >= Pool().activeCount) continue;  // a tear-down destroyed more than its own block
        StrategyBlock* block = Pool().active[i];
        if (block->Flags & kSBDestroyThisFrame) {
            DestroyStrategyBlock(block);
            continue;
        }
        RunPendingGibbing(block);
    }
}

void DestroyAllStrategyBlocks() {
    StrategyBlockPool& p = Pool();
    // Destroy from the end: each removal moves the last entry, so the front stays unvisited.
    while (p.activeCount > 0) {
        const int32_t before = p.activeCount;
        DestroyStrategyBlock(p.active[p.activeCount - 1]);
        if (p.activeCount == before) {
            // A block DestroyStrategyBlock would not remove: take it out so the loop ends.
            DeallocateStrategyBlock(p.active[p.activeCount - 1]);
        }
    }
    // This runs after the active blocks are gone, because removing a level block is what sets the
    // kept flag. The level flag is cleared too, as the record becomes an ordinary free one.
    for (StrategyBlock& block : p.blocks) {
        if (block.Flags & kSBDestroyedButKept) {
            block.Flags &= ~(kSBLevelBlock | kSBDestroyedButKept);
            PushStrategyBlock(&block);
        }
    }
}

// ---- Blocks kept across a level change by lift ----

void ClearPreservedBlocks() {
    Pool().keptCount = 0;
}

void PreservePlayerBlocksInModule(const Module* module) {
    if (module == nullptr) return;
    StrategyBlockPool& p = Pool();
    for (int32_t i = 0; i < p.activeCount; ++i) {
        const StrategyBlock* block = p.active[i];
        if (block->Kind != static_cast<int32_t>(BehaviourKind::Player) || block->DynPtr == nullptr) continue;
        if (!InBoxStrictly(block->DynPtr->Position, *module)) continue;
        if (p.keptCount >= kMaxPreservedBlocks) break;
        // The copy shares its DynPtr with the original, so that dynamics block has to outlive the
        // level change; MovePreservedBlocksToModule writes through it.
        StrategyBlock& copy = p.kept[p.keptCount++];
        copy = *block;
        // The module is the old level's and goes with it; the move gives the new level's.
        copy.ContainingModule = nullptr;
    }
}

int32_t IsPreservedBlock(const StrategyBlock* block) {
    StrategyBlockPool& p = Pool();
    if (block == nullptr || p.keptCount == 0) return 0;
    // Blocks are matched by name since the copies have other addresses. A nameless block that is
    // not a player is ruled out here, or it would match a copy whose name is also null.
    if (!IsPlayerKind(block->Kind) && block->Name.IsNull()) return 0;
    for (int32_t i = 0; i < p.keptCount; ++i) {
        if (p.kept[i].Name == block->Name) return 1;
    }
    return 0;
}

void MovePreservedBlocksToModule(const Module* newModule, const Module* oldModule, int32_t quarterTurns) {
    if (newModule == nullptr || oldModule == nullptr) return;
    int32_t angle = 0;
    // A full turn is 4096 units and the turn is about the y axis. A count of -1 is the same
    // rotation as 3, and a count not listed, such as 0, leaves the heading alone.
    switch (quarterTurns) {
        case 1:
        case -3:
            angle = 1024;
            break;
        case 2:
        case -2:
            angle = 2048;
            break;
        case 3:
        case -1:
            angle = 3072;
            break;
        default:
            break;
    }
    const int32_t c = shell::CosineTable[angle];
    const int32_t s = shell::SineTable[angle];
    const shell::Matrix3 turn{c, 0, -s, 0, shell::kFixedOne, 0, s, 0, c};
    StrategyBlockPool& p = Pool();
    for (int32_t i = 0; i < p.keptCount; ++i) {
        p.kept[i].ContainingModule = const_cast<Module*>(newModule);
        DYNBLOCK* dyn = p.kept[i].DynPtr;
        if (dyn == nullptr) continue;
        // The place within the lift is carried over: a player 300 units along x from the old
        // module's position, with no turn, ends 300 units along x from the new one.
        shell::Vector3 offset;
        shell::MakeVectorDifference(dyn->Position, oldModule->Position, offset);
        shell::RotateVector(offset, turn);
        shell::Matrix3 turned;
        shell::MatrixMultiply(dyn->OrientMat, turn, turned);
        dyn->OrientMat = turned;
        shell::MatrixToEuler(dyn->OrientMat, dyn->OrientEuler);
        dyn->Position = newModule->Position;
        shell::AddVector(offset, dyn->Position);
        dyn->PrevPosition = oldModule->Position;
        shell::SubtractVector(offset, dyn->PrevPosition);
    }
}

void RestorePreservedBlocks() {
    StrategyBlockPool& p = Pool();
    for (int32_t i = 0; i < p.keptCount; ++i) {
        // The block may get a different slot, but the whole record is copied into it, name
        // included. Its place in the active table is stored outside the record and so survives the
        // copy.
        StrategyBlock* block = AllocateStrategyBlock();
        // A full pool drops the copy rather than writing through null.
        if (block == nullptr) break;
        *block = p.kept[i];
        block->InUse = 1;
        if (block->Kind != static_cast<int32_t>(BehaviourKind::Player)) continue;
        // The old level's display blocks are gone: bind to the one the new level made for the player.
        DisplayBlock* display = PlayerDisplayBlock();
        block->DisplayPtr = display;
        DYNBLOCK* dyn = block->DynPtr;
        if (display != nullptr) {
            display->SBptr = block;
            if (dyn != nullptr) {
                display->ObWorld = dyn->Position;
                display->ObMatrix = dyn->OrientMat;
                display->ObAngles = dyn->OrientEuler;
            }
        }
        if (dyn != nullptr) {
            // Motion is stopped and the previous state set equal to the present one, so the jump
            // between levels does not look like movement.
            dyn->LinImpulse = {};
            dyn->LinVelocity = {};
            dyn->AngularVelocity = {};
            dyn->Reserved[0] = dyn->Reserved[1] = dyn->Reserved[2] = 0;
            dyn->PrevPosition = dyn->Position;
            dyn->PrevOrientMat = dyn->OrientMat;
            dyn->PrevOrientEuler = dyn->OrientEuler;
        }
    }
}

int32_t NumPreservedBlocks() {
    return Pool().keptCount;
}

const StrategyBlock* PreservedBlock(int32_t index) {
    StrategyBlockPool& p = Pool();
    return index >= 0 && index < p.keptCount ? &p.kept[index] : nullptr;
}

void RegisterStrategyBlockNetHooks(const StrategyBlockNetHooks& hooks) {
    // The hooks are stored by value and outlast InitialiseStrategyBlocks, which does not touch
    // them.
    Pool().net = hooks;
}

void ResetStrategyBlocks() {
    StrategyBlockPool& p = Pool();
    const StrategyBlockNetHooks net = p.net;
    // InitialiseStrategyBlocks alone leaves most fields as they are; wiping the records first also
    // clears their names, so handles taken earlier stop being valid.
    for (StrategyBlock& block : p.blocks) block = StrategyBlock{};
    InitialiseStrategyBlocks();
    p.keptCount = 0;
    p.net = net;
}

}  // namespace kov::world
