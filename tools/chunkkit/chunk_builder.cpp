/*
 * Writes nested chunks into one growing buffer and fills in each length after its payload is
 * known. Begin pushes the offset of the new header on a stack, the typed writers append to
 * whichever chunk is innermost, and End pops that offset and patches the length behind it. A
 * child's bytes lie inside its parent's, so a parent's length takes in the headers and padding of
 * its children. The methods that hand out the finished bytes stop with a fatal error while the
 * stack still holds an open chunk.
 */
#include "tools/chunkkit/chunk_builder.h"

#include <algorithm>

#include "chunks/rif_file.h"
#include "shell/core/fail.h"
#include "shell/core/huffman.h"

namespace kov::chunks {

ChunkBuilder& ChunkBuilder::Begin(ChunkId identifier) {
    // Taken before the identifier is written, so a length measured from this offset counts the
    // header too.
    open_.push_back(out_.Size());
    out_.Bytes(identifier.bytes, 8);
    out_.I32(0);
    return *this;
}

ChunkBuilder& ChunkBuilder::End() {
    // The check in EndWithLength would come too late here: back() on an empty vector is undefined
    // and is evaluated first, as part of the argument.
    if (open_.empty()) shell::FatalError("ChunkBuilder: End without Begin\n");
    return EndWithLength(static_cast<int32_t>(out_.Size() - open_.back()));
}

ChunkBuilder& ChunkBuilder::EndWithLength(int32_t statedLength) {
    if (open_.empty()) shell::FatalError("ChunkBuilder: End without Begin\n");
    // The length follows the 8 identifier bytes, so a header at offset 20 is patched at 28. A
    // forced length changes no other state: enclosing chunks still measure the bytes really
    // written.
    out_.PatchU32(open_.back() + 8, static_cast<uint32_t>(statedLength));
    open_.pop_back();
    return *this;
}

ChunkBuilder& ChunkBuilder::Leaf(ChunkId identifier, std::span<const uint8_t> payload) {
    return Begin(identifier).Bytes(payload).End();
}

ChunkBuilder& ChunkBuilder::U8(uint8_t v) {
    out_.U8(v);
    return *this;
}

ChunkBuilder& ChunkBuilder::I16(int16_t v) {
    out_.I16(v);
    return *this;
}

ChunkBuilder& ChunkBuilder::U16(uint16_t v) {
    out_.U16(v);
    return *this;
}

ChunkBuilder& ChunkBuilder::I32(int32_t v) {
    out_.I32(v);
    return *this;
}

ChunkBuilder& ChunkBuilder::U32(uint32_t v) {
    out_.U32(v);
    return *this;
}

ChunkBuilder& ChunkBuilder::F32(float v) {
    out_.F32(v);
    return *this;
}

ChunkBuilder& ChunkBuilder::F64(double v) {
    out_.F64(v);
    return *this;
}

ChunkBuilder& ChunkBuilder::I32s(std::initializer_list<int32_t> values) {
    for (int32_t v : values) out_.I32(v);
    return *this;
}

ChunkBuilder& ChunkBuilder::Padded(std::string_view text) {
    out_.Bytes(text.data(), text.size());
    out_.Zeros(PaddedLength(text.size()) - text.size());
    return *this;
}

ChunkBuilder& ChunkBuilder::Terminated(std::string_view text) {
    out_.TerminatedString(text);
    return *this;
}

ChunkBuilder& ChunkBuilder::StringGroup(std::initializer_list<std::string_view> texts) {
    const size_t start = out_.Size();
    for (std::string_view text : texts) out_.TerminatedString(text);
    const size_t used = out_.Size() - start;
    // Alignment counts from the group's start, not the buffer's. "hnpc" and "marine" take 5 + 7 =
    // 12 bytes and get no zeros; "day" and "dusk" take 4 + 5 = 9 and get 3.
    if (used % 4) out_.Zeros(4 - used % 4);
    return *this;
}

ChunkBuilder& ChunkBuilder::Fixed(std::string_view text, size_t field) {
    // Text that fills the field leaves no room for a NUL: "NORMALLT" in a field of 8 is stored
    // without one.
    const size_t length = std::min(text.size(), field);
    out_.Bytes(text.data(), length);
    out_.Zeros(field - length);
    return *this;
}

ChunkBuilder& ChunkBuilder::Bytes(std::span<const uint8_t> bytes) {
    out_.Bytes(bytes.data(), bytes.size());
    return *this;
}

ChunkBuilder& ChunkBuilder::Zeros(size_t count) {
    out_.Zeros(count);
    return *this;
}

ChunkBuilder& ChunkBuilder::Append(Chunk& chunk) {
    const ByteBlock block = chunk.MakeDataBlock();
    out_.Bytes(block.data(), block.size());
    return *this;
}

size_t ChunkBuilder::PayloadSize() const {
    if (open_.empty()) return out_.Size();
    return out_.Size() - open_.back() - kChunkHeaderSize;
}

void ChunkBuilder::CheckClosed() const {
    if (!open_.empty()) shell::FatalError("ChunkBuilder: %zu chunks still open\n", open_.size());
}

std::vector<uint8_t> ChunkBuilder::Contents() const {
    CheckClosed();
    return out_.Buffer();
}

std::vector<uint8_t> ChunkBuilder::FileImage() const {
    CheckClosed();
    shell::ByteWriter file;
    file.Bytes(RifFileChunk::kIdentifier.bytes, 8);
    // The file is itself a chunk, so its length includes its own header.
    file.I32(static_cast<int32_t>(kChunkHeaderSize + out_.Size()));
    file.Bytes(out_.Buffer().data(), out_.Size());
    return file.Take();
}

std::vector<uint8_t> ChunkBuilder::CompressedFileImage() const {
    std::optional<std::vector<uint8_t>> block = shell::HuffmanCompress(FileImage());
    if (!block) shell::FatalError("ChunkBuilder: the file image cannot be compressed\n");
    return std::move(*block);
}

}  // namespace kov::chunks
