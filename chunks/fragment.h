// Fragments: what a breakable object throws when it is destroyed.
//
// A shape's "SHPFRAGS" either names a fragment type ("SHPFRGTP"), a set described once per level by a
// "FRAGTYPE" in the environment data, or carries its own pieces as sub-shapes, each with a count
// ("FRAGDATA") and a location ("FRAGLOCN"). Either way a "FRGSOUND" may give the sound they make.
#pragma once

#include <cstdint>
#include <string>

#include "chunks/chunk.h"
#include "chunks/data_types.h"
#include "shell/core/list.h"

namespace kov::chunks {

class SubShapeChunk;
class ShapeFragmentTypeChunk;
class FragmentTypeDescriptionChunk;
class FragmentTypeShapeChunk;
class FragmentSoundChunk;

// "FRAGDATA": word 0 the number of copies of the piece thrown; words 1-3 kept.
class FragmentDataChunk final : public FieldChunk<FragmentDataChunk> {
public:
    static constexpr ChunkId kIdentifier{"FRAGDATA"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        for (int32_t& word : words) io.I32(word);
    }

    int32_t words[4] = {};
};

// "FRAGLOCN": words 0-2 the piece's location relative to the shape (file units); words 3-6 kept.
class FragmentLocationChunk final : public FieldChunk<FragmentLocationChunk> {
public:
    static constexpr ChunkId kIdentifier{"FRAGLOCN"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        for (int32_t& word : words) io.I32(word);
    }

    ChunkIntVector Location() const { return {words[0], words[1], words[2]}; }

    int32_t words[7] = {};
};

// "SHPFRGTP": the name of the fragment type the shape uses, then two words kept.
class ShapeFragmentTypeChunk final : public FieldChunk<ShapeFragmentTypeChunk> {
public:
    static constexpr ChunkId kIdentifier{"SHPFRGTP"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.PaddedString(name);
        for (int32_t& word : words) io.I32(word);
    }

    std::string name;
    int32_t words[2] = {};
};

// "FRGTYPDC": the fragment type's name, then three words kept.
class FragmentTypeDescriptionChunk final : public FieldChunk<FragmentTypeDescriptionChunk> {
public:
    static constexpr ChunkId kIdentifier{"FRGTYPDC"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.PaddedString(name);
        for (int32_t& word : words) io.I32(word);
    }

    std::string name;
    int32_t words[3] = {};
};

// "FRGTYPSC": one shape of a fragment type: the loaded shape's name, the number of copies thrown, then
// six words kept.
class FragmentTypeShapeChunk final : public FieldChunk<FragmentTypeShapeChunk> {
public:
    static constexpr ChunkId kIdentifier{"FRGTYPSC"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.PaddedString(shapeName);
        io.I32(count);
        for (int32_t& word : words) io.I32(word);
    }

    std::string shapeName;
    int32_t count = 0;
    int32_t words[6] = {};
};

// "FRGSOUND": the sound the fragments make: ranges (file units), volume, pitch, a word kept, the name.
class FragmentSoundChunk final : public FieldChunk<FragmentSoundChunk> {
public:
    static constexpr ChunkId kIdentifier{"FRGSOUND"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.I32(innerRange);
        io.I32(outerRange);
        io.I32(volume);
        io.I32(pitch);
        io.I32(word);
        io.PaddedString(soundName);
    }

    int32_t innerRange = 0;
    int32_t outerRange = 0;
    int32_t volume = 0;
    int32_t pitch = 0;
    int32_t word = 0;
    std::string soundName;
};

// "FRAGTYPE": a named set of fragment shapes, in the environment data.
class FragmentTypeChunk final : public ParentChunk {
public:
    static constexpr ChunkId kIdentifier{"FRAGTYPE"};
    explicit FragmentTypeChunk(ParentChunk* parent) : ParentChunk(parent, kIdentifier) {}

    // The name of the last "FRGTYPDC" child, or null.
    const char* GetName() const;
    // The last "FRGSOUND" child, or null.
    const FragmentSoundChunk* GetSound() const { return FindChild<FragmentSoundChunk>(); }
};

// "SHPFRAGS": a shape's fragments.
class ShapeFragmentsChunk final : public ParentChunk {
public:
    static constexpr ChunkId kIdentifier{"SHPFRAGS"};
    explicit ShapeFragmentsChunk(ParentChunk* parent) : ParentChunk(parent, kIdentifier) {}

    // The fragment type named (last "SHPFRGTP"); with one, the pieces and the sound are not used.
    const ShapeFragmentTypeChunk* GetFragmentType() const { return FindChild<ShapeFragmentTypeChunk>(); }
    // The pieces, in child order: none when a fragment type is named.
    void ListPieces(shell::List<SubShapeChunk*>& pieces) const;
    // The sound of the pieces: the last "FRGSOUND", only without a fragment type and with a piece.
    const FragmentSoundChunk* GetPieceSound() const;
};

// How many copies of a piece are thrown: "FRAGDATA" word 0, or 1 without one.
int32_t FragmentPieceCopies(const SubShapeChunk& piece);
// Where a piece starts relative to the shape: "FRAGLOCN" words 0-2, or the origin without one.
ChunkIntVector FragmentPieceLocation(const SubShapeChunk& piece);

void RegisterFragmentChunkClasses();

}  // namespace kov::chunks
