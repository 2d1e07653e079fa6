// Saving and loading the running level through the block stream (world/save_stream.h): the saves left
// and when saving is allowed, the blocks the world core writes itself (destroyed level blocks, one block
// per strategy block through its kind's hooks, the game and player state), and the frame's save point,
// SavePendingGame and LoadPendingGame.
//
// A load reads and checks the whole file before anything of the running game changes: the header block
// and its values, the compressed block, that the blocks inside it lie whole back to back with known
// types and their fixed sizes (world/save_stream.h), and then every block's contents as its reader takes
// them (CheckSaveBlockContents). Only a file found whole sets the difficulty, restarts the level and is
// applied; any other is logged with the reason, posts text 1339 (the load failed) and changes nothing.
// A save is written beside the slot's file and renamed over it; only a write that succeeded uses up a
// save. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kov::frontend {
struct SaveSlotInfo;
}

namespace kov::world {

struct AIModule;
struct StrategyBlock;

inline constexpr int32_t kSaveSlots = 8;
inline constexpr int32_t kGameStateSaveSize = 424;
inline constexpr int32_t kDestroyedBlockSaveSize = 16;

// Texts posted on the HUD.
inline constexpr int kTextLoadFailed = 1339;
inline constexpr int kTextNoSavesLeft = 1340;
inline constexpr int kTextGameSaved = 1341;
inline constexpr int kTextGameLoaded = 1342;
inline constexpr int kTextCannotSaveHere = 1343;
inline constexpr int kTextSavesLeft = 1344;
inline constexpr int kTextEmptySlot = 1337;

// ---- The frame's save point ----

// Pending requests, -1 when none: the save slot and the load slot (0..7) to act on at the next save
// point of the frame.
inline constexpr int32_t kNoPendingSlot = -1;
int32_t PendingSaveSlot();
int32_t PendingLoadSlot();
void SetPendingSaveSlot(int32_t slot);
void SetPendingLoadSlot(int32_t slot);
// The save point, once a frame after the deferred destruction pass: the pending save, else the pending
// load.
void SavePendingGame();
void LoadPendingGame();

// ---- Saves left ----

int32_t SavesLeft();
void SetSavesLeft(int32_t count);
// At the end of the player's set-up at every level start: 8 at difficulty 0, 4 at 1, 2 at 2 and 3.
void ResetSavesLeft();
// Whether the player may save now, using up one save when the answer is yes. Refusals in a network game,
// with the player dead or held, are silent; in a "-debug" game or a bonus mode the refusal posts text
// 1343, and with no saves left text 1340.
bool IsSavingAllowed();
// The slot holds a save of the species, level and mode being played.
bool IsSaveForCurrentLevel(const frontend::SaveSlotInfo& slot);
// Posts "%s: %d" with text 1344 and the saves left; also the console command of that name.
void SAVESLEFT();

// ---- The world's own blocks ----

// A 16-byte type-1 block with the name of every level block destroyed so far.
void SaveDestroyedBlockNames();
// Flags the named block for destruction; a name that finds no block does nothing.
void LoadDestroyedBlockName(std::span<const uint8_t> block);
// Each active block's kind writes its block (and sub-blocks) through its save hook, in table order.
void SaveStrategyBlocks();
// Hands a type-2 block to the load hook of the kind it records; other kinds do nothing.
void LoadStrategyBlock(std::span<const uint8_t> block);
// The 424-byte type-10 block: the name counter, the level statistics, the player's fall reference, the
// saves left and the Zharkrin zoom. A block of another size is ignored.
void SaveGameState();
void LoadGameState(std::span<const uint8_t> block);

// The AI-module record of an index kept in a save, null outside the table; the index of a record, -1
// for null or one outside the table.
AIModule* GetAIModuleByIndex(int32_t index);
int32_t GetAIModuleIndex(const AIModule* module);

// ---- The whole stream ----

// Every block of a save, in the order the stream keeps them: header, destroyed blocks, strategy blocks,
// generators, marine squad, game state, sounds without owner, decals, particles, explosions, trails,
// light elements, message history, weapon state. The buffer is reset first.
void WriteSaveGameBlocks();
// Null when every block holds what its reader takes, else why the first one does not (its offset in the
// blocks through offset): a header block's values; a strategy block's block through its kind's check
// (a door's size and state); model blocks' fixed parts, names, sizes and counts; decals and light
// elements whose count fits the size; sound blocks' sizes and names. Blocks of the least forms, which
// read nothing, are taken.
const char* CheckSaveBlockContents(std::span<const uint8_t> blocks, size_t* offset = nullptr);
// Walks the loaded stream and hands each top-level block to its reader; model, track and owned-sound
// blocks met at this level are skipped (their owners read them).
void ApplyLoadedSaveBlocks();

}  // namespace kov::world
