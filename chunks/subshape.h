// Sub-shapes and morphs.
//
// A "SUBSHAPE" is a further complete mesh carried by a shape (an alternate texturing, a fragment piece, a
// morph frame): a parent owning its own ChunkShapeData, filled by the geometry array chunks of
// chunks/shape.h, its header "SUBSHPHD" and an optional file name "SHPFNAME". A morph "SHPMORPH" under a
// shape or sub-shape holds the frame sub-shapes and one "FRMMORPH" listing the morph steps as pairs of
// sub-shape indices (-1 for the shape that owns the morph). After reading, the steps are resolved into
// chunk pointers; before a save, sub-shapes without an index are numbered and the steps are written back
// from the pointers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chunks/chunk.h"
#include "chunks/data_types.h"
#include "chunks/shape.h"
#include "shell/core/list.h"

namespace kov::chunks {

class SubShapeHeaderChunk;
class ShapeMorphFramesChunk;

// "SUBSHAPE".
class SubShapeChunk final : public ParentChunk {
public:
    static constexpr ChunkId kIdentifier{"SUBSHAPE"};

    explicit SubShapeChunk(ParentChunk* parent) : ParentChunk(parent, kIdentifier) {}

    ChunkShapeData& GetShapeData() { return shapeData_; }
    ChunkShapeData* HeldShapeData() override { return &shapeData_; }
    const ChunkShapeData& ShapeData() const { return shapeData_; }

    // The last "SUBSHPHD" child, or null.
    SubShapeHeaderChunk* FindHeader() const;
    // The name of the last "SHPFNAME" child, or null.
    const char* GetFileName() const;
    // The header's sub-shape index; false without a header.
    bool GetSubShapeIndex(int32_t& index) const;

    // Scratch for the level loader: the engine shape made from this sub-shape, so that one named by
    // several morph steps is made once. The chunk never sets it.
    int32_t engineShapeNumber = -1;

private:
    ChunkShapeData shapeData_;
};

// "SUBSHPHD": flags, the sub-shape index, then the counts, radius and extents of the sub-shape's record.
class SubShapeHeaderChunk final : public FieldChunk<SubShapeHeaderChunk> {
public:
    static constexpr ChunkId kIdentifier{"SUBSHPHD"};

    explicit SubShapeHeaderChunk(ParentChunk* parent);

    ChunkShapeData& ShapeData() { return *data_; }

    template <class IO>
    void Fields(IO& io) {
        ShapeHeaderChunk::Extents extents =
            IO::kReading ? ShapeHeaderChunk::Extents{} : ShapeHeaderChunk::Extents::From(*data_);
        io.I32(flags);
        io.I32(subShapeIndex);
        io.I32(extents.pointCount);
        io.I32(extents.polygonCount);
        io.F32(extents.radius);
        io.I32(extents.maximum.x);
        io.I32(extents.minimum.x);
        io.I32(extents.maximum.y);
        io.I32(extents.minimum.y);
        io.I32(extents.maximum.z);
        io.I32(extents.minimum.z);
        if constexpr (IO::kReading) staged_ = extents;
    }
    PayloadStatus AfterRead();

    int32_t flags = 0;
    int32_t subShapeIndex = -1;  // -1: numbered at the next save

private:
    ChunkShapeData* data_;
    std::unique_ptr<ChunkShapeData> ownData_;  // only for a header outside a sub-shape
    ShapeHeaderChunk::Extents staged_;
};

// "SHPFNAME": the sub-shape's file name.
class ShapeFileNameChunk final : public FieldChunk<ShapeFileNameChunk> {
public:
    static constexpr ChunkId kIdentifier{"SHPFNAME"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.PaddedString(name);
    }

    std::string name;
};

// "SHPMORPH": the frame sub-shapes of a morph and its "FRMMORPH".
class ShapeMorphChunk final : public ParentChunk {
public:
    static constexpr ChunkId kIdentifier{"SHPMORPH"};

    explicit ShapeMorphChunk(ParentChunk* parent);

    // Sub-shapes without an index get the next ones above the highest of the morph (from 1 up), in child
    // order; then the children prepare theirs.
    void PrepareForOutput() override;

    // The shape (or sub-shape) that owns the morph: the one an index of -1 names. Only a shape can be.
    ShapeChunk* owningShape = nullptr;
    SubShapeChunk* owningSubShape = nullptr;

    // The last "FRMMORPH" child, or null.
    ShapeMorphFramesChunk* FindFrames() const;
    // The first "SUBSHAPE" child with a header whose index is `index`, or null.
    SubShapeChunk* FindSubShapeByIndex(int32_t index) const;

protected:
    // A sub-shape that leaves the morph takes the steps that name it with it.
    void ChildUnlinked(Chunk* child) override;
};

// One morph step: each end is a sub-shape of the morph, or the shape that owns it.
struct ChunkMorphFrame {
    SubShapeChunk* startSubShape = nullptr;
    ShapeChunk* startShape = nullptr;
    SubShapeChunk* endSubShape = nullptr;
    ShapeChunk* endShape = nullptr;
    int32_t value = 0;

    friend bool operator==(const ChunkMorphFrame&, const ChunkMorphFrame&) = default;
};

// A "FRMMORPH" entry as stored.
struct ChunkMorphEntry {
    int32_t start = -1;
    int32_t end = -1;
    int32_t value = 0;

    friend bool operator==(const ChunkMorphEntry&, const ChunkMorphEntry&) = default;

    template <class IO>
    void Fields(IO& io) {
        io.I32(start);
        io.I32(end);
        io.I32(value);
    }
};

// "FRMMORPH": the morph controller's first flags and speed, and the steps.
class ShapeMorphFramesChunk final : public FieldChunk<ShapeMorphFramesChunk> {
public:
    static constexpr ChunkId kIdentifier{"FRMMORPH"};
    // Morph flags.
    static constexpr int32_t kPlaying = 1;
    static constexpr int32_t kBackwards = 2;
    static constexpr int32_t kStopAtEnd = 4;

    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.I32(morphFlags);
        io.I32(morphSpeed);
        io.CountedItems(entries, 12, [](auto& field, ChunkMorphEntry& e) { e.Fields(field); });
    }

    // The steps from the entries: an entry whose ends do not both resolve is left out.
    void PostInputProcessing() override;
    // The entries from the steps (the left-out ones are dropped).
    void PrepareForOutput() override;

    // Steps that name the sub-shape are dropped.
    void ForgetSubShape(const Chunk* subShape);

    int32_t morphFlags = 0;
    int32_t morphSpeed = 0;  // 16.16 morph steps a second
    // What the level loader builds the morph from.
    shell::List<ChunkMorphFrame> steps;
    // The file form, rebuilt from the steps at every save once the steps exist.
    std::vector<ChunkMorphEntry> entries;

private:
    bool stepsResolved_ = false;
};

void RegisterSubShapeChunkClasses();

}  // namespace kov::chunks
