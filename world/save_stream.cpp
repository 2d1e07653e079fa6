/*
 * Keeps the two byte streams behind saving and loading: a buffer that grows block by block during
 * a save, and a copy of the loaded blocks with a read position. Blocks lie back to back, and the
 * size each one states leads to the next. A file is the plain header block followed by the
 * compressed rest; BuildSaveFile makes that form and ParseSaveFile takes it apart. A load runs
 * from BeginLoadingSaveBlocks through the reads to EndLoadingSaveBlocks, after which the spans
 * handed out are no longer valid.
 */
#include "world/save_stream.h"

#include <algorithm>
#include <limits>

#include "frontend/save_slots.h"
#include "shell/core/huffman.h"

namespace kov::world {
namespace {

constexpr size_t kGrowthStep = 100000;

struct SaveBuffer {
    std::vector<uint8_t> bytes;  // capacity grown in steps, size = bytes used
};

// read is the offset of the next unread block. It moves by whole blocks and never passes the end
// of blocks.
struct LoadedStream {
    std::vector<uint8_t> blocks;
    size_t read = 0;
};

struct StreamState {
    SaveBuffer save;
    LoadedStream load;
};

StreamState& State() {
    static StreamState state;
    return state;
}

// The fixed size of a block of the world's own, or 0 when its size is not fixed or not the world's.
int32_t FixedBlockSize(int32_t type) {
    // These repeat kDestroyedBlockSaveSize and kGameStateSaveSize, so a change to either must be
    // made in both places or ValidateSaveBlockStream refuses the new saves.
    switch (type) {
        case kSaveBlockDestroyedBlock:
            return 16;
        case kSaveBlockGameState:
            return 424;
        default:
            return 0;
    }
}

// The bytes start with the 164-byte type-0 block, whole.
bool StartsWithHeaderBlock(std::span<const uint8_t> bytes) {
    SaveBlockHeader header;
    // Both the size the block states and the bytes present are tested, so callers can cut
    // kSaveFileHeaderSize bytes off the front.
    return ReadSaveBlockHeader(bytes, header) && header.Type == kSaveBlockHeader &&
           header.Size == kSaveFileHeaderSize && bytes.size() >= static_cast<size_t>(kSaveFileHeaderSize);
}

}  // namespace

bool ReadSaveBlockHeader(std::span<const uint8_t> bytes, SaveBlockHeader& header) {
    shell::ByteReader r(bytes);
    header.Type = r.I32();
    header.Size = r.I32();
    return r.Ok();
}

// The size covers the whole block, these two fields included, because readers add it to the
// block's start to find the next one.
void WriteSaveBlockHeader(shell::ByteWriter& out, int32_t type, int32_t size) {
    out.I32(type);
    out.I32(size);
}

void WriteStrategyBlockSaveHeader(shell::ByteWriter& out, int32_t size, int32_t kind, const SBName& name) {
    WriteSaveBlockHeader(out, kSaveBlockStrategyBlock, size);
    out.I32(kind);
    out.Bytes(name.bytes, sizeof name.bytes);
}

// On success the reader stands just behind the name, where the kind's own fields begin. The header
// may be partly filled even when the answer is false.
bool ReadStrategyBlockSaveHeader(shell::ByteReader& in, StrategyBlockSaveHeader& header) {
    const int32_t type = in.I32();
    header.Size = in.I32();
    header.Kind = in.I32();
    in.Bytes(header.Name.bytes, sizeof header.Name.bytes);
    return in.Ok() && type == kSaveBlockStrategyBlock;
}

// ---- The save buffer ----

uint8_t* ReserveSaveBlock(int32_t size) {
    if (size < kSaveBlockHeaderSize) return nullptr;
    std::vector<uint8_t>& bytes = State().save.bytes;
    const size_t used = bytes.size();
    const size_t n = static_cast<size_t>(size);
    // Rounds up to the next full step: 99000 bytes used and 2000 wanted reserve 200000. An exact
    // multiple also gets one step more.
    if (bytes.capacity() - used < n) bytes.reserve((n + used) / kGrowthStep * kGrowthStep + kGrowthStep);
    // The new bytes are zero, so parts the caller leaves unwritten are saved as 0. The returned
    // pointer holds until a later reserve moves the buffer.
    bytes.resize(used + n, 0);
    return bytes.data() + used;
}

bool AppendSaveBlock(std::span<const uint8_t> block) {
    if (block.size() < static_cast<size_t>(kSaveBlockHeaderSize) ||
        block.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return false;
    // Not null, since the size was tested above. The source must not lie in the save buffer
    // itself, because making room may move it.
    uint8_t* room = ReserveSaveBlock(static_cast<int32_t>(block.size()));
    std::copy(block.begin(), block.end(), room);
    return true;
}

std::span<const uint8_t> SaveBufferContents() {
    return State().save.bytes;
}

size_t SaveBufferCapacity() {
    return State().save.bytes.capacity();
}

void ResetSaveBuffer() {
    // Clearing keeps the capacity, so the next save reuses the memory.
    State().save.bytes.clear();
}

// ---- The loaded stream ----

void BeginLoadingSaveBlocks(std::span<const uint8_t> blocks) {
    LoadedStream& s = State().load;
    // A copy, so the caller's bytes may go away while the blocks are being read.
    s.blocks.assign(blocks.begin(), blocks.end());
    s.read = 0;
}

void EndLoadingSaveBlocks() {
    LoadedStream& s = State().load;
    s.blocks.clear();
    s.blocks.shrink_to_fit();
    s.read = 0;
}

namespace {

// The next block's bytes when its header is sound; empty otherwise.
std::span<const uint8_t> PeekNextBlock(SaveBlockHeader& header) {
    // Looks without moving the read position. The header may be filled even when the result is
    // empty, so callers test the span first.
    LoadedStream& s = State().load;
    const std::span<const uint8_t> rest = std::span<const uint8_t>(s.blocks).subspan(s.read);
    if (!ReadSaveBlockHeader(rest, header)) return {};
    if (header.Size < kSaveBlockHeaderSize || static_cast<size_t>(header.Size) > rest.size()) return {};
    return rest.first(static_cast<size_t>(header.Size));
}

std::span<const uint8_t> TakeBlock(std::span<const uint8_t> block) {
    // The block must be the one just peeked, as its size alone moves the position.
    State().load.read += block.size();
    return block;
}

}  // namespace

std::span<const uint8_t> ReadNextSaveBlockBytes(int32_t type) {
    SaveBlockHeader header;
    const std::span<const uint8_t> block = PeekNextBlock(header);
    // A block of another type is left unread, so an owner can ask for an optional sub-block and
    // leave what it finds to the next reader.
    if (block.empty() || header.Type != type) return {};
    return TakeBlock(block);
}

const uint8_t* ReadNextSaveBlock(int32_t type) {
    const std::span<const uint8_t> block = ReadNextSaveBlockBytes(type);
    // The pointer carries no length; the caller has the size field in the block's header.
    return block.empty() ? nullptr : block.data();
}

std::span<const uint8_t> ReadAnySaveBlock() {
    SaveBlockHeader header;
    const std::span<const uint8_t> block = PeekNextBlock(header);
    // Empty means the end or a header that does not fit; SaveBlocksRemaining tells them apart,
    // being 0 just at the end.
    return block.empty() ? block : TakeBlock(block);
}

// Counts bytes, not blocks.
size_t SaveBlocksRemaining() {
    const LoadedStream& s = State().load;
    return s.blocks.size() - s.read;
}

// ---- Whole-file checks ----

const char* SaveFileErrorText(SaveFileError error) {
    switch (error) {
        case SaveFileError::None:
            return "no error";
        case SaveFileError::Empty:
            return "the file is empty";
        case SaveFileError::BadHeaderBlock:
            return "the first block is not a save header";
        case SaveFileError::BadHeaderValues:
            return "the save header holds values the game never writes";
        case SaveFileError::NoCompressedBlock:
            return "no compressed block after the header";
        case SaveFileError::BadCompressedBlock:
            return "the compressed block is damaged";
        case SaveFileError::BlockTooSmall:
            return "a block is smaller than its header";
        case SaveFileError::BlockPastEnd:
            return "a block runs past the end of the data";
        case SaveFileError::BadBlockType:
            return "a block has an unknown type";
        case SaveFileError::BadBlockSize:
            return "a block has the wrong size for its type";
    }
    return "unknown error";
}

SaveFileError ValidateSaveBlockStream(std::span<const uint8_t> blocks, size_t* offset) {
    size_t at = 0;
    // Captures the position by reference, so a failure reports the start of the block being
    // tested.
    auto fail = [&](SaveFileError error) {
        if (offset != nullptr) *offset = at;
        return error;
    };
    while (at < blocks.size()) {
        SaveBlockHeader header;
        const std::span<const uint8_t> rest = blocks.subspan(at);
        if (!ReadSaveBlockHeader(rest, header)) return fail(SaveFileError::BlockPastEnd);
        // Tested before the cast below, so a negative size is caught here, and each step moves on
        // by at least a header.
        if (header.Size < kSaveBlockHeaderSize) return fail(SaveFileError::BlockTooSmall);
        if (static_cast<size_t>(header.Size) > rest.size()) return fail(SaveFileError::BlockPastEnd);
        if (header.Type < 0 || header.Type >= kSaveBlockTypeCount) return fail(SaveFileError::BadBlockType);
        const int32_t fixed = FixedBlockSize(header.Type);
        if (fixed != 0 && header.Size != fixed) return fail(SaveFileError::BadBlockSize);
        if (header.Type == kSaveBlockStrategyBlock && header.Size < kStrategyBlockSaveHeaderSize)
            return fail(SaveFileError::BadBlockSize);
        at += static_cast<size_t>(header.Size);
    }
    // The walk ended exactly at the end: blocks of 16 and 424 bytes give 440. An empty stream
    // passes with 0.
    if (offset != nullptr) *offset = at;
    return SaveFileError::None;
}

SaveFileError ParseSaveFile(std::span<const uint8_t> file, SaveFileContents& out) {
    // Emptied first and filled after the last check, so a refused file leaves nothing in it.
    out = SaveFileContents{};
    if (file.empty()) return SaveFileError::Empty;
    if (!StartsWithHeaderBlock(file)) return SaveFileError::BadHeaderBlock;
    const std::span<const uint8_t> headerBlock = file.first(kSaveFileHeaderSize);
    frontend::SaveGameHeader values;
    if (!frontend::ReadSaveGameHeader(headerBlock, values)) return SaveFileError::BadHeaderValues;

    const std::span<const uint8_t> compressed = file.subspan(kSaveFileHeaderSize);
    if (!shell::HasHuffmanMagic(compressed.data(), compressed.size())) return SaveFileError::NoCompressedBlock;
    std::optional<std::vector<uint8_t>> blocks = shell::HuffmanDecompress(compressed);
    if (!blocks) return SaveFileError::BadCompressedBlock;
    // Decompressing without an error says nothing about the block boundaries, so they are walked
    // before the bytes are handed out.
    if (SaveFileError e = ValidateSaveBlockStream(*blocks); e != SaveFileError::None) return e;
    out.header.assign(headerBlock.begin(), headerBlock.end());
    out.blocks = std::move(*blocks);
    return SaveFileError::None;
}

std::vector<uint8_t> BuildSaveFile(std::span<const uint8_t> buffer) {
    // An empty result means failure, either here or in the compression; a good file holds at least
    // the header.
    if (!StartsWithHeaderBlock(buffer)) return {};
    std::optional<std::vector<uint8_t>> compressed = shell::HuffmanCompress(buffer.subspan(kSaveFileHeaderSize));
    if (!compressed) return {};
    // The header goes in uncompressed, where ParseSaveFile expects it, and the compressed blocks
    // follow directly.
    std::vector<uint8_t> file(buffer.begin(), buffer.begin() + kSaveFileHeaderSize);
    file.insert(file.end(), compressed->begin(), compressed->end());
    return file;
}

}  // namespace kov::world
