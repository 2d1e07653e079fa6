// What a shape carries besides its geometry: the merge data that pairs triangles into quadrilaterals
// ("SHPMRGDT"), a reference to a shape taken from another level file ("SHPEXTFL" with "SHPEXTFN" and
// "EXTOBJNM"), a preprocessed engine-ready copy ("SHPPRPRO"), and two chunks kept only to be written
// back ("SHPPCINF", "CONSTYPE").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chunks/chunk.h"
#include "chunks/shape.h"
#include "shell/core/list.h"

namespace kov::chunks {

// "SHPMRGDT": one word per polygon of the enclosing shape or sub-shape, the polygon it merges with or -1.
class ShapeMergeDataChunk final : public FieldChunk<ShapeMergeDataChunk> {
public:
    static constexpr ChunkId kIdentifier{"SHPMRGDT"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.Int32s(mergeWords, WholeEntriesLeft(io, 4));
    }

    int32_t WordCount() const { return static_cast<int32_t>(mergeWords.size()); }
    // The polygon merged with `polygon`, or -1: a partner counts only when it is another polygon below
    // `polygonCount` whose own word names `polygon` back.
    int32_t PartnerOf(int32_t polygon, int32_t polygonCount) const;

    std::vector<int32_t> mergeWords;
};

// "SHPEXTFL": a shape that came from another level file.
class ExternalShapeChunk final : public ParentChunk {
public:
    static constexpr ChunkId kIdentifier{"SHPEXTFL"};

    explicit ExternalShapeChunk(ParentChunk* parent) : ParentChunk(parent, kIdentifier) {}

    // The name the engine shape made from it is registered under: the resolved name of the last
    // "EXTOBJNM" child, else the name of the last "RIFFNAME" child, else null.
    const char* GetSourceName() const;
};

// "SHPEXTFN": the external file's name and three words, written back.
class ExternalShapeFileNameChunk final : public FieldChunk<ExternalShapeFileNameChunk> {
public:
    static constexpr ChunkId kIdentifier{"SHPEXTFN"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        for (int32_t& word : words) io.I32(word);
        io.PaddedString(fileName);
    }

    int32_t words[3] = {};
    std::string fileName;
};

// "EXTOBJNM": the object's name in the external file; after reading, "name@file" with the file name of
// the enclosing "SHPEXTFL" ("name@*NotFound*" without one).
class ExternalObjectNameChunk final : public FieldChunk<ExternalObjectNameChunk> {
public:
    static constexpr ChunkId kIdentifier{"EXTOBJNM"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.I32(word);
        io.PaddedString(objectName);
    }

    void PostInputProcessing() override;

    int32_t word = 0;
    std::string objectName;
    std::optional<std::string> resolvedSourceName;
};

// The block of a "SHPPRPRO" with its links resolved as word indices: an engine shape laid out as 32-bit
// words whose internal pointers became indices into the same words, so that the loader builds native
// records from it whatever the size of a pointer.
struct PreprocessedShapeBlock {
    std::vector<uint32_t> words;
    // The word the head link addresses.
    int32_t headTarget = -1;
    // For every word of the block that holds a link, the word it addresses; -1 for the other words.
    std::vector<int32_t> linkTargets;
};

// "SHPPRPRO": a preprocessed engine shape. Its links are 32-bit words whose low half is the index of the
// word they address and whose high half the index of the word holding the next link (0xFFFF ends the
// chain); the head link starts the chain. The chunk keeps its words whole and writes them back as read;
// our tools never write one.
class PreprocessedShapeChunk final : public FieldChunk<PreprocessedShapeChunk> {
public:
    static constexpr ChunkId kIdentifier{"SHPPRPRO"};
    static constexpr uint32_t kLastLink = 0xFFFF;
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        int32_t blockCount = static_cast<int32_t>(block.size());
        io.I32(blockCount);
        io.U32(headLink);
        io.Items(block, blockCount, 4, [](auto& field, uint32_t& w) { field.U32(w); });
        io.CountedItems(extraWords, 4, [](auto& field, int32_t& w) { field.I32(w); });
    }

    // The block with its link chain followed from the head link: null when there is no block, or when
    // the chain leaves the block, visits a word twice or never ends. The chunk keeps its own words.
    std::optional<PreprocessedShapeBlock> TakeResolvedData() const;

    uint32_t headLink = 0;
    std::vector<uint32_t> block;
    std::vector<int32_t> extraWords;
};

// A "SHPPCINF" entry.
struct ShapePCInfoEntry {
    int32_t words[3] = {};

    friend bool operator==(const ShapePCInfoEntry&, const ShapePCInfoEntry&) = default;
};

// "SHPPCINF": kept for writing back.
class ShapePCInfoChunk final : public FieldChunk<ShapePCInfoChunk> {
public:
    static constexpr ChunkId kIdentifier{"SHPPCINF"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.I32(word0);
        io.CountedItems(entries, 12, [](auto& field, ShapePCInfoEntry& e) {
            for (int32_t& w : e.words) field.I32(w);
        });
    }

    int32_t word0 = 0;
    shell::List<ShapePCInfoEntry> entries;
};

// "CONSTYPE": one word of which the low byte is kept; written back with the upper bytes zero.
class ConsTypeChunk final : public FieldChunk<ConsTypeChunk> {
public:
    static constexpr ChunkId kIdentifier{"CONSTYPE"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        uint32_t word = consType;
        io.U32(word);
        if constexpr (IO::kReading) consType = static_cast<uint8_t>(word & 0xFF);
    }

    uint8_t consType = 0;
};

void RegisterShapeAuxiliaryChunkClasses();

}  // namespace kov::chunks
