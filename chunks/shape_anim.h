// Shape animation sequences: a shape (or sub-shape) animated by replacing its points frame by frame.
//
// Each "ANIMSEQU" is one sequence: a description "ANISEQDT" and one "ANIMFRAM" per frame, each frame with
// its description "ANIFRADT", its own points "SHPRAWVT" and polygon normals "SHPPNORM" (the array chunks
// of chunks/shape.h keeping arrays of their own). Beside the sequences a shape may carry "PNOTINBB" (the
// polygons whose points do not count for the animated extents), "ANSHCEN2" (the animated shape's centre)
// and "ASALTTEX" (alternate texturings, as sub-shapes). Once its payload is read, a sequence gathers its
// frames into a ChunkAnimSequence (chunks/data_types.h); a sequence with a missing or misnumbered part
// is kept as a raw chunk, written back as it was read and never seen by the loader as a sequence. After
// the file is read the normals and extents are computed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "chunks/chunk.h"
#include "chunks/data_types.h"
#include "chunks/shape.h"
#include "shell/core/list.h"

namespace kov::chunks {

// The layout "ANISEQDT" and "ANIFRADT" share: five words, then the name with its NUL and padding to
// (name length + 38) rounded down to a multiple of 4 in all (one word more than a padded string when
// the name's length leaves 2 or 3 over a multiple of 4).
template <class Derived>
class ShapeAnimDescriptionChunk : public FieldChunk<Derived> {
public:
    using FieldChunk<Derived>::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        for (int32_t& word : words) io.I32(word);
        io.TerminatedString(name);
        io.TailPadding(NameBytes(name.size()) - name.size() - 1);
    }

    // The bytes the name takes, its NUL and padding included.
    static size_t NameBytes(size_t length) { return (length + 6) & ~size_t{3}; }

    int32_t words[5] = {};
    std::string name;
};

// "ANISEQDT": word 0 the sequence number (its slot in the shape's animation table); words 1-4 kept.
class ShapeAnimSequenceDataChunk final : public ShapeAnimDescriptionChunk<ShapeAnimSequenceDataChunk> {
public:
    static constexpr ChunkId kIdentifier{"ANISEQDT"};
    using ShapeAnimDescriptionChunk::ShapeAnimDescriptionChunk;
};

// "ANIFRADT": word 0 the frame number within the sequence, word 1 the frame flags; words 2-4 kept.
class ShapeAnimFrameDataChunk final : public ShapeAnimDescriptionChunk<ShapeAnimFrameDataChunk> {
public:
    static constexpr ChunkId kIdentifier{"ANIFRADT"};
    using ShapeAnimDescriptionChunk::ShapeAnimDescriptionChunk;
};

// "ANIMFRAM": one frame.
class ShapeAnimFrameChunk final : public ParentChunk {
public:
    static constexpr ChunkId kIdentifier{"ANIMFRAM"};
    explicit ShapeAnimFrameChunk(ParentChunk* parent) : ParentChunk(parent, kIdentifier) {}
};

// "ANIMSEQU": one sequence and the record built from it.
class ShapeAnimSequenceChunk final : public ParentChunk {
public:
    static constexpr ChunkId kIdentifier{"ANIMSEQU"};

    explicit ShapeAnimSequenceChunk(ParentChunk* parent) : ParentChunk(parent, kIdentifier) {}

    // Reads the children, then builds the frames; a sequence that cannot be built is unreadable.
    PayloadStatus ReadPayload(std::span<const uint8_t> payload) override;
    // The frames from the children: unreadable when there is no "ANISEQDT", a frame lacks its
    // description, points or polygon normals, or a frame number is out of range or taken twice.
    PayloadStatus BuildFrames();
    // Normals and extents over the owning shape's record (with its first "PNOTINBB"), then the
    // children's processing.
    void PostInputProcessing() override;
    // Drops the frames flagged for removal from the record, when the sequence belongs to a shape or
    // sub-shape. Their chunks stay in the tree and are written back.
    void RemoveFlaggedFrames();

    // Whether every frame holds a point for each point number the owning shape's polygons use and a
    // polygon normal for each of its polygons; the loader builds only sequences that fit. True when
    // the sequence has no owning shape.
    bool FramesFitShape() const { return framesFitShape_; }

    ChunkAnimSequence& Sequence() { return sequence_; }
    const ChunkAnimSequence& Sequence() const { return sequence_; }

private:
    ChunkAnimSequence sequence_;
    bool framesFitShape_ = true;
};

// "ASALTTEX": alternate texturings of the animated shape, as sub-shapes.
class ShapeAlternateTexturesChunk final : public ParentChunk {
public:
    static constexpr ChunkId kIdentifier{"ASALTTEX"};
    explicit ShapeAlternateTexturesChunk(ParentChunk* parent) : ParentChunk(parent, kIdentifier) {}
};

// "PNOTINBB": the polygons whose points do not count for the animated extents, then two words kept.
class PointsNotInBoundingBoxChunk final : public FieldChunk<PointsNotInBoundingBoxChunk> {
public:
    static constexpr ChunkId kIdentifier{"PNOTINBB"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        const int64_t count = std::max<int64_t>(WholeEntriesLeft(io, 4) - 2, 0);
        io.Items(polygons, count, 4, [](auto& field, int32_t& p) { field.I32(p); });
        io.I32(value1);
        io.I32(value2);
    }

    int32_t PolygonCount() const { return polygons.Count(); }

    shell::List<int32_t> polygons;
    int32_t value1 = 0;
    int32_t value2 = 0;
};

// "ANSHCEN2": the animated shape's centre (frame points and extents are made relative to it), then two
// words kept.
class ShapeAnimCentreChunk final : public FieldChunk<ShapeAnimCentreChunk> {
public:
    static constexpr ChunkId kIdentifier{"ANSHCEN2"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        centre.Fields(io);
        io.I32(value1);
        io.I32(value2);
    }

    ChunkIntVector centre;
    int32_t value1 = 0;
    int32_t value2 = 0;
};

void RegisterShapeAnimationChunkClasses();

}  // namespace kov::chunks
