// The save-game block stream: the growing buffer every save writes its blocks into, the loaded stream a
// load reads them back from, and the checks that a save file is whole before any of it is used.
//
// Every block starts with the 8-byte SaveBlockHeader (type, size including the header, both signed
// 32-bit little-endian) and the blocks lie back to back. A save file is the 164-byte type-0 header block
// stored plain, then one compressed block ("TSLCRIF1") whose data is every other block in the order
// written. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "shell/core/bytes.h"
#include "world/strategy_block.h"

namespace kov::world {

// ---- Block types ----

inline constexpr int32_t kSaveBlockHeader = 0;
inline constexpr int32_t kSaveBlockDestroyedBlock = 1;
inline constexpr int32_t kSaveBlockStrategyBlock = 2;
inline constexpr int32_t kSaveBlockTrackController = 3;
inline constexpr int32_t kSaveBlockGeneratorState = 4;
inline constexpr int32_t kSaveBlockHModelController = 5;
inline constexpr int32_t kSaveBlockHModelSection = 6;
inline constexpr int32_t kSaveBlockSectionDecals = 7;
inline constexpr int32_t kSaveBlockSectionTween = 8;
inline constexpr int32_t kSaveBlockDeltaSequence = 9;
inline constexpr int32_t kSaveBlockGameState = 10;
inline constexpr int32_t kSaveBlockMarineSquad = 11;
inline constexpr int32_t kSaveBlockParticles = 12;
inline constexpr int32_t kSaveBlockDecals = 13;
inline constexpr int32_t kSaveBlockTrailSegments = 14;
inline constexpr int32_t kSaveBlockExplosionRecords = 15;
inline constexpr int32_t kSaveBlockLightElements = 16;
inline constexpr int32_t kSaveBlockMessageHistory = 17;
inline constexpr int32_t kSaveBlockWeaponState = 18;
inline constexpr int32_t kSaveBlockSound = 19;
// Types from here on are invalid.
inline constexpr int32_t kSaveBlockTypeCount = 20;

inline constexpr int32_t kSaveBlockHeaderSize = 8;
// The header block every save file starts with, and the common start of a strategy block's block:
// the header, the behaviour kind and the SBName.
inline constexpr int32_t kSaveFileHeaderSize = 164;
inline constexpr int32_t kStrategyBlockSaveHeaderSize = 20;

struct SaveBlockHeader {
    int32_t Type = 0;
    int32_t Size = 0;
};

// The header of the block at the start of the bytes; false when fewer than 8 bytes are there.
bool ReadSaveBlockHeader(std::span<const uint8_t> bytes, SaveBlockHeader& header);
// Writes {type, size}: the start of every block a saver builds.
void WriteSaveBlockHeader(shell::ByteWriter& out, int32_t type, int32_t size);

// The common first 20 bytes of a strategy block's block: {2, size, behaviour kind, SBName}.
struct StrategyBlockSaveHeader {
    int32_t Size = 0;
    int32_t Kind = 0;
    SBName Name;
};
void WriteStrategyBlockSaveHeader(shell::ByteWriter& out, int32_t size, int32_t kind, const SBName& name);
// False when the bytes are short or the type is not 2.
bool ReadStrategyBlockSaveHeader(shell::ByteReader& in, StrategyBlockSaveHeader& header);

// ---- The save buffer ----

// Zeroed room for a block of size bytes at the end of the buffer, to be filled by the caller (header
// included); null for a size below the 8-byte header. When fewer than size bytes are free the capacity
// grows to ((size + used) / 100000) * 100000 + 100000 bytes. The room is valid until the next reservation.
uint8_t* ReserveSaveBlock(int32_t size);
// Reserves room for the bytes and copies them in: a block a saver built with the byte writer. False
// when the bytes are shorter than a header or longer than a block can say.
bool AppendSaveBlock(std::span<const uint8_t> block);
inline bool AppendSaveBlock(const shell::ByteWriter& block) {
    return AppendSaveBlock(std::span<const uint8_t>(block.Buffer()));
}
// The blocks written since the last reset.
std::span<const uint8_t> SaveBufferContents();
size_t SaveBufferCapacity();
// Write position back to the start; the capacity is kept.
void ResetSaveBuffer();

// ---- The loaded stream ----

// The stream a load walks: a copy of the blocks, read from the start. The blocks should have passed
// ValidateSaveBlockStream; ReadNextSaveBlock checks each header again all the same.
void BeginLoadingSaveBlocks(std::span<const uint8_t> blocks);
// Frees the loaded stream.
void EndLoadingSaveBlocks();
// The next block of the loaded stream when it has that type and its size is 8 or more and fits in what
// is left; the read then moves past it. Else empty, and the read stays where it is.
std::span<const uint8_t> ReadNextSaveBlockBytes(int32_t type);
// The same as a pointer, null when there is none. The block's size field has been checked against the
// stream, so the caller may read that many bytes.
const uint8_t* ReadNextSaveBlock(int32_t type);
// The next block whatever its type (empty at the end), for the walk over the top level.
std::span<const uint8_t> ReadAnySaveBlock();
size_t SaveBlocksRemaining();

// ---- Whole-file checks ----

enum class SaveFileError : uint8_t {
    None,
    Empty,              // no bytes at all
    BadHeaderBlock,     // the first block is not a 164-byte type-0 block inside the file
    BadHeaderValues,    // species, difficulty or magic of the header outside what the game writes
    NoCompressedBlock,  // the bytes after the header do not start with "TSLCRIF1"
    BadCompressedBlock, // the compressed block's lengths or stream are damaged
    BlockTooSmall,      // a block size below the 8-byte header (0 and negative sizes included)
    BlockPastEnd,       // a block longer than the data left
    BadBlockType,       // a negative block type, or 20 or more
    BadBlockSize,       // a block of the world's own whose size is not the one it always has
};

const char* SaveFileErrorText(SaveFileError error);

// Checks that the bytes are a sequence of whole blocks of known types: sizes of at least 8 that fit in
// what is left, types 0..19; the world's own blocks of fixed size (destroyed names, game state) and the
// strategy-block blocks (at least their common 20 bytes) are checked for size too. Where it fails is
// given through offset when asked.
SaveFileError ValidateSaveBlockStream(std::span<const uint8_t> blocks, size_t* offset = nullptr);

// A save file taken apart: its header block as stored, and the other blocks decompressed.
struct SaveFileContents {
    std::vector<uint8_t> header;  // kSaveFileHeaderSize bytes
    std::vector<uint8_t> blocks;
};

// The whole check of a save file's bytes before anything of the game changes: the header block, its
// values (through the front end's header reader), the compressed block and every block inside it.
SaveFileError ParseSaveFile(std::span<const uint8_t> file, SaveFileContents& out);
// The file a save writes: the header block unchanged, then the other blocks compressed. Empty when the
// buffer does not start with the header block or cannot be compressed.
std::vector<uint8_t> BuildSaveFile(std::span<const uint8_t> buffer);

}  // namespace kov::world
