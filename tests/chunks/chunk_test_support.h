// Shared pieces of the chunk tests: a fixture that starts every test from the full catalogue, file
// reading from bytes, and byte helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chunks/chunk.h"
#include "chunks/chunk_test_seam.h"
#include "chunks/data_types.h"
#include "tools/chunkkit/chunk_builder.h"
#include "tools/chunkkit/chunk_dump.h"
#include "chunks/registry.h"
#include "chunks/rif_file.h"
#include "shell/core/dx_log.h"
#include "shell/core/md5.h"
#include "tests/support/test_platform.h"

namespace kov::chunks::test {

using Bytes = std::vector<uint8_t>;

// Every test starts, and leaves, with the whole catalogue registered and the file values reset, and
// with a headless platform, so that what the library logs stays in memory.
class ChunkFixture : public ::testing::Test {
protected:
    void SetUp() override { Fresh(); }
    void TearDown() override { Fresh(); }

    static void Fresh() {
        ResetChunkRegistry();
        ResetRifFileState();
        RegisterAllChunkClasses();
        shell::ResetDxLog();
    }

    kov::test::ScopedHeadlessPlatform quietPlatform_;
};

// The debug log while it lives: a headless platform whose files receive the log, started afresh.
class DebugLogCapture {
public:
    DebugLogCapture() { shell::ResetDxLog(); }
    ~DebugLogCapture() { shell::ResetDxLog(); }
    std::string Text() { return platform.files.Contents(shell::kDxLogFileName).value_or(""); }
    // How many times `text` occurs in the log.
    int Count(std::string_view text) {
        const std::string log = Text();
        int count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++count;
        return count;
    }

    kov::test::ScopedHeadlessPlatform platform;
};

// "IDENTIFR/PARENTID" (the parent all zero for any parent): one registration as a comparable key.
inline std::string Key(ChunkId identifier, ChunkId parent) {
    return std::string(identifier.bytes, 8) + "/" + std::string(parent.bytes, 8);
}

// Every registration in the registry as a key, duplicates kept.
inline std::multiset<std::string> RegisteredKeys() {
    std::multiset<std::string> keys;
    for (const ChunkRegistry::Entry& entry : ChunkRegistry::Registrations())
        keys.insert(Key(entry.identifier, entry.parentIdentifier));
    return keys;
}

inline std::unique_ptr<RifFileChunk> Read(std::span<const uint8_t> image) {
    return RifFileChunk::FromImage(image);
}

// Read on up to `threads` threads, as a file large enough for all of them is; the rule is normal again
// afterwards (so the tree goes as a small file's does).
inline std::unique_ptr<RifFileChunk> ReadOnThreads(std::span<const uint8_t> image, unsigned threads) {
    SetChunkFileThreadsForTests(threads, 1);
    std::unique_ptr<RifFileChunk> file = Read(image);
    SetChunkFileThreadsForTests(0, 0);
    return file;
}

inline int32_t GetI32(std::span<const uint8_t> bytes, size_t offset) {
    int32_t v = 0;
    if (offset + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

inline void SetI32(Bytes& bytes, size_t offset, int32_t v) {
    std::memcpy(bytes.data() + offset, &v, 4);
}

// A chunk's payload as it would be written.
inline Bytes PayloadOf(Chunk& chunk) {
    ByteBlock block = chunk.MakeDataBlock();
    return Bytes(block.begin() + std::min<size_t>(block.size(), kChunkHeaderSize), block.end());
}

// The identifiers of a parent's children, in order, joined by spaces.
inline std::string ChildIds(const ParentChunk& parent) {
    std::string ids;
    for (Chunk* c = parent.FirstChild(); c; c = c->NextSibling()) {
        if (!ids.empty()) ids += ' ';
        ids += c->Id().Text();
    }
    return ids;
}

// The strategy-block name the library must give: the digest of the pieces fed one after another, its
// first 7 bytes and a zero byte 7.
inline SBName ExpectedSBName(std::initializer_list<std::string_view> pieces) {
    shell::Md5Context md5;
    for (std::string_view piece : pieces) md5.Update(piece.data(), piece.size());
    uint8_t digest[shell::kMd5DigestSize];
    md5.Final(digest);
    SBName name;
    for (int i = 0; i < 7; ++i) name.bytes[i] = digest[i];
    return name;
}

inline std::string Text(std::span<const uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace kov::chunks::test
