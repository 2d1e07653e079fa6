// Enumerations ("TSLENUMS" with its header "ENUMHEAD" and bitmap enumerations "BMPENUMS") and dummy
// objects ("DUMMYOBJ" holding "DUMOBJDT" data and "DUMOBJTX" text). The game reads none of them; their
// classes keep the contents structured so that a load and save recomputes their sizes. Any parent.
#pragma once

#include <cstdint>
#include <string>

#include "chunks/chunk.h"
#include "shell/core/list.h"

namespace kov::chunks {

class EnumerationsHeaderChunk;

// "TSLENUMS": a headered parent with "ENUMHEAD" as its header.
class EnumerationsChunk final : public HeaderedParentChunk {
public:
    static constexpr ChunkId kIdentifier{"TSLENUMS"};
    static constexpr ChunkId kHeaderIdentifier{"ENUMHEAD"};

    explicit EnumerationsChunk(ParentChunk* parent)
        : HeaderedParentChunk(parent, kIdentifier, kHeaderIdentifier) {}

    // The last "ENUMHEAD" child, or null.
    EnumerationsHeaderChunk* FindHeader() const;
};

// "ENUMHEAD": flags, 16-byte name, version; 36 bytes.
class EnumerationsHeaderChunk final : public ParentHeaderChunk {
public:
    static constexpr ChunkId kIdentifier{"ENUMHEAD"};

    explicit EnumerationsHeaderChunk(ParentChunk* parent) : ParentHeaderChunk(parent, kIdentifier) {}
};

// One entry of a bitmap enumeration: two values and a name (empty when it has none).
struct BitmapEnumerationEntry {
    int32_t value = 0;
    int32_t secondValue = 0;
    std::string name;

    template <class IO>
    void Fields(IO& io) {
        io.I32(value);
        io.I32(secondValue);
        io.PaddedString(name);
    }
};

// "BMPENUMS": A, B, the enumeration's name, then the counted entries.
class BitmapEnumerationChunk final : public FieldChunk<BitmapEnumerationChunk> {
public:
    static constexpr ChunkId kIdentifier{"BMPENUMS"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.I32(valueA);
        io.I32(valueB);
        io.PaddedString(name);
        io.CountedItems(entries, 12, [](auto& field, BitmapEnumerationEntry& e) { e.Fields(field); });
    }

    shell::List<BitmapEnumerationEntry> entries;
    std::string name;
    int32_t valueA = 0;
    int32_t valueB = 0;
};

// "DUMMYOBJ": one dummy object's "DUMOBJDT" and "DUMOBJTX".
class DummyObjectChunk final : public ParentChunk {
public:
    static constexpr ChunkId kIdentifier{"DUMMYOBJ"};

    explicit DummyObjectChunk(ParentChunk* parent) : ParentChunk(parent, kIdentifier) {}
};

// "DUMOBJDT": thirteen ints (three, six and four) and a name, all carried unchanged.
class DummyObjectDataChunk final : public FieldChunk<DummyObjectDataChunk> {
public:
    static constexpr ChunkId kIdentifier{"DUMOBJDT"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        for (int32_t& v : first) io.I32(v);
        for (int32_t& v : second) io.I32(v);
        for (int32_t& v : third) io.I32(v);
        io.PaddedString(name);
    }

    int32_t first[3] = {};
    int32_t second[6] = {};
    int32_t third[4] = {};
    std::string name;  // written as an empty string when there is none
};

// "DUMOBJTX": one text.
class DummyObjectTextChunk final : public FieldChunk<DummyObjectTextChunk> {
public:
    static constexpr ChunkId kIdentifier{"DUMOBJTX"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.PaddedString(text);
    }

    std::string text;
};

// Registers the six classes above (any parent).
void RegisterEnumerationChunkClasses();

}  // namespace kov::chunks
