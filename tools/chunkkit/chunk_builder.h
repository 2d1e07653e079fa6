// Builds chunk files byte by byte, without the chunk classes: any tree of chunks with typed fields,
// padded strings and string groups, as a run of chunks, a plain file image or a compressed one. Tests
// make their inputs with it (including malformed ones: a stated length can be forced), and tools can
// write data with it. Every chunk begun must be ended before the bytes are taken.
//
//     ChunkBuilder b;
//     b.Begin("TSLENVDT");
//     b.Begin("ENDTHEAD").I32(0).Fixed("env", 16).I32(3).End();
//     b.Begin("SOUNDDIR").Padded("sounds").End();
//     b.End();
//     std::vector<uint8_t> file = b.FileImage();
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "chunks/chunk.h"
#include "shell/core/bytes.h"

namespace kov::chunks {

class ChunkBuilder {
public:
    // Opens a chunk: its identifier now, its total length when it is ended.
    ChunkBuilder& Begin(ChunkId identifier);
    // Closes the innermost open chunk with its true length.
    ChunkBuilder& End();
    // Closes it with the length given instead (for malformed input).
    ChunkBuilder& EndWithLength(int32_t statedLength);
    // A whole leaf at once.
    ChunkBuilder& Leaf(ChunkId identifier, std::span<const uint8_t> payload);

    ChunkBuilder& U8(uint8_t v);
    ChunkBuilder& I16(int16_t v);
    ChunkBuilder& U16(uint16_t v);
    ChunkBuilder& I32(int32_t v);
    ChunkBuilder& U32(uint32_t v);
    ChunkBuilder& F32(float v);
    ChunkBuilder& F64(double v);
    ChunkBuilder& I32s(std::initializer_list<int32_t> values);
    // Characters, a NUL and zeros to a multiple of 4 from the string's start.
    ChunkBuilder& Padded(std::string_view text);
    // Characters and a NUL.
    ChunkBuilder& Terminated(std::string_view text);
    // Each string with its NUL, back to back, then zeros to a multiple of 4 from the group's start.
    ChunkBuilder& StringGroup(std::initializer_list<std::string_view> texts);
    // Exactly `field` bytes: the text cut to the field, then zeros.
    ChunkBuilder& Fixed(std::string_view text, size_t field);
    ChunkBuilder& Bytes(std::span<const uint8_t> bytes);
    ChunkBuilder& Zeros(size_t count);
    // The whole data block of a chunk object.
    ChunkBuilder& Append(Chunk& chunk);

    // Bytes written so far inside the innermost open chunk's payload (or in all, when none is open).
    size_t PayloadSize() const;

    // The chunks built, back to back.
    std::vector<uint8_t> Contents() const;
    // "TSLINFF2", the total length, then the chunks built.
    std::vector<uint8_t> FileImage() const;
    // The file image in the compressed form ("TSLCRIF1").
    std::vector<uint8_t> CompressedFileImage() const;

private:
    void CheckClosed() const;

    shell::ByteWriter out_;
    std::vector<size_t> open_;
};

}  // namespace kov::chunks
