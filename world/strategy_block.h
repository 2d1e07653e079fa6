// Strategy blocks: every active thing of a level. The fixed pool of 1000 records, the dense table of
// active blocks every per-frame pass walks, generated names, self-validating handles, destruction
// deferred to the frame's fixed point, and the few player blocks kept across a level change by lift.
// What a block does is decided by its kind (world/behaviour_dispatch.h).
#pragma once

#include <cstdint>

#include "chunks/data_types.h"

namespace kov::world {

struct DisplayBlock;
struct DYNBLOCK;
struct MapBlock;
struct Module;

// The 8-byte identity shared with the level files' object and generator names.
using SBName = chunks::SBName;

inline constexpr int kMaxStrategyBlocks = 1000;
inline constexpr int kMaxPreservedBlocks = 20;
// Generated names count 1..kMaxSBNameCounter, then wrap to 1.
inline constexpr uint32_t kMaxSBNameCounter = 0xFFFFFF;

// Bits of StrategyBlock::Flags (the SBFlags).
inline constexpr uint32_t kSBDestroyThisFrame = 1u << 0;
inline constexpr uint32_t kSBModuleBound = 1u << 1;
inline constexpr uint32_t kSBLevelBlock = 1u << 3;
inline constexpr uint32_t kSBDestroyedButKept = 1u << 4;
// The flag bits ResetStrategyBlock clears, and those it clears of DamageFlags.
inline constexpr uint32_t kSBResetFlagsMask = 0x3F;
inline constexpr uint32_t kSBResetDamageFlagsMask = 0x9F;

struct StrategyBlock {
    int32_t Kind = 0;
    void* BehaviourData = nullptr;  // first 32-bit word repeats the kind
    DisplayBlock* DisplayPtr = nullptr;
    DYNBLOCK* DynPtr = nullptr;
    int32_t BehaviourWord1 = 0;  // the behaviours' own; reset clears it
    int32_t Health = 0;          // 16.16
    int32_t Armour = 0;          // 16.16
    int32_t BehaviourWord2 = 0;  // the behaviours' own; reset leaves it
    uint32_t DamageFlags = 0;
    uint32_t Flags = 0;
    SBName Name;
    void* OwnerModule = nullptr;  // a Module or a placement record whose BoundBlock points back
    MapBlock* SourceMapBlock = nullptr;
    void* MorphCtrl = nullptr;
    uint8_t NearFarManaged = 0;
    Module* ContainingModule = nullptr;
    int32_t ShapeIndex = 0;
    uint16_t InUse = 0;
    const char* ObjectName = nullptr;
};

// A reference that fails safely once its block is freed and the slot reused under another name.
struct SBHandle {
    StrategyBlock* Block = nullptr;
    SBName Name;
};

// ---- The pool ----

// Every block free (the first pop gives the pool's last record), the dynamics pool initialised, the
// active table empty and the name counter 0.
void InitialiseStrategyBlocks();
// The top of the free stack, zeroed; null when the stack is empty.
StrategyBlock* PopStrategyBlock();
// Clears the name and puts the block on the free stack.
void PushStrategyBlock(StrategyBlock* block);
// A zeroed block with InUse 1 appended to the active table; null when none is free.
StrategyBlock* AllocateStrategyBlock();
// 0, or -1 for null or a block not in the active table. A level block keeps its slot and name and
// becomes destroyed-but-kept; any other block is freed.
int32_t DeallocateStrategyBlock(StrategyBlock* block);
void ResetStrategyBlock(StrategyBlock* block);
// A fresh reset block bound to its owner (owner's link = the block) and to its display block; a block
// without a display block of its own is module-bound. Null when the pool is exhausted.
StrategyBlock* CreateBoundStrategyBlock(Module* owner, MapBlock* mapBlock, DisplayBlock* displayBlock);

int32_t NumActiveStrategyBlocks();
// Entry 0..count-1 of the active table, else null.
StrategyBlock* ActiveStrategyBlock(int32_t index);
// The active table in place, for the passes over every block that cannot afford two calls per block.
// The table's storage never moves and count is the live count, so a pass that reads *count after each
// block sees the blocks made during it; entries 0..*count-1 are never null.
struct ActiveStrategyBlockTable {
    StrategyBlock* const* entries;
    const int32_t* count;
};
ActiveStrategyBlockTable ActiveStrategyBlocks();
int32_t NumFreeStrategyBlocks();
// The pool's record number of a block (0..999), or -1 for a pointer outside the pool.
int32_t StrategyBlockIndex(const StrategyBlock* block);
// The pool's record of a number 0..999, free or not, for the walks over every slot (destroyed-but-kept
// level blocks included); null outside.
const StrategyBlock* StrategyBlockRecord(int32_t index);

// ---- Names and handles ----

// Null for a null pointer or the null name; else the active block with that name nearest the table's end.
StrategyBlock* FindStrategyBlockByName(const SBName* name);
// Bytes 4-6 the next counter value (1..16,777,215), byte 7 the owner: 1 alone, 10 + the local
// player's slot in a network game.
void AssignNewSBName(StrategyBlock* block);
// The counter is stored in saved games.
uint32_t SBNameCounter();
void SetSBNameCounter(uint32_t counter);

void ClearSBHandle(SBHandle* handle);
void SetSBHandle(SBHandle* handle, StrategyBlock* block);
int32_t IsSBHandleValid(const SBHandle* handle);
StrategyBlock* GetSBFromHandle(const SBHandle* handle);

// ---- Destruction ----

// Behaviours flag blocks instead of destroying them in the middle of a pass.
void FlagStrategyBlockForDestruction(StrategyBlock* block);
// The frame's fixed point: flagged blocks are destroyed, pending gibbing is carried out.
void ProcessFlaggedStrategyBlocks();
// Every active block destroyed, then every destroyed-but-kept slot freed.
void DestroyAllStrategyBlocks();

// ---- Blocks kept across a level change by lift ----

void ClearPreservedBlocks();
// Copies the player blocks strictly inside the module's box, at most 20.
void PreservePlayerBlocksInModule(const Module* module);
int32_t IsPreservedBlock(const StrategyBlock* block);
// Moves the kept copies from the old lift module to the new one, turned by quarter turns.
void MovePreservedBlocksToModule(const Module* newModule, const Module* oldModule, int32_t quarterTurns);
// Each kept copy into a newly allocated block, bound to the player's display block; copies that find
// no free block are dropped.
void RestorePreservedBlocks();
int32_t NumPreservedBlocks();
const StrategyBlock* PreservedBlock(int32_t index);

// ---- Network services the names and the destruction pass use ----

// Registered by the network game at start-up; without them a network game names blocks as slot -1
// would, and gibbing is not told to peers.
struct StrategyBlockNetHooks {
    int32_t (*findLocalPlayerSlot)() = nullptr;
    void (*addGibbingMessage)(StrategyBlock* block, int32_t value, int32_t seed) = nullptr;
};
void RegisterStrategyBlockNetHooks(const StrategyBlockNetHooks& hooks);

}  // namespace kov::world
