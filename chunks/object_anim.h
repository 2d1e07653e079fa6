// The keyframe sequences of a hierarchy section ("OBJCHIER", chunks/hierarchy.h), in either of two
// forms: the older one, "OBANSEQS" with one "OBANSEQC" per sequence (header "OBASEQHD", keyframes
// "OBASEQFR", time "OBASEQTM", and "OBASEQSP" and "OBASEQFL", which are only written back); or the
// compact one, "OBANALLS" with every sequence of the section. The hierarchy library prefers the compact
// form when both are present. All classes accept any parent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chunks/chunk.h"
#include "chunks/data_types.h"
#include "chunks/object.h"
#include "shell/core/list.h"

namespace kov::chunks {

class ObjectAnimSequenceChunk;
class ObjectAnimSequenceHeaderChunk;
class ObjectAnimSequenceFrameChunk;

// Milliseconds as 16.16 seconds (time x 65536 / 1000), in 64 bits and held within the 32-bit range.
int32_t MillisecondsToFixed(int32_t milliseconds);

// A sequence's id from its type and subtype: type + subtype x 65536, wrapping at 32 bits.
int32_t ObjectAnimSequenceId(int32_t type, int32_t subtype);

// What a keyframe's flag word carries.
inline constexpr uint32_t kKeyframeBaseFlag = 0x80000000u;  // orientations and offsets are relative to it
inline constexpr int kKeyframeSoundShift = 24;              // bits 24-30: an "INDSOUND" number, 0 none
inline constexpr uint32_t kKeyframeSoundMask = 0x7f;
inline constexpr uint32_t kKeyframeValueMask = 0xffffff;  // bits 0-23: a value, 0 none

inline bool IsBaseKeyframe(uint32_t flags) {
    return (flags & kKeyframeBaseFlag) != 0;
}
inline int32_t KeyframeSoundNumber(uint32_t flags) {
    return static_cast<int32_t>((flags >> kKeyframeSoundShift) & kKeyframeSoundMask);
}
inline int32_t KeyframeValue(uint32_t flags) {
    return static_cast<int32_t>(flags & kKeyframeValueMask);
}

// "OBANSEQS": the sequences of a section in the older form.
class ObjectAnimSequenceListChunk final : public ParentChunk {
public:
    static constexpr ChunkId kIdentifier{"OBANSEQS"};
    explicit ObjectAnimSequenceListChunk(ParentChunk* parent) : ParentChunk(parent, kIdentifier) {}

    // Appends every "OBANSEQC" child in child order (the list is not emptied first).
    void ListSequences(shell::List<ObjectAnimSequenceChunk*>& list) const;
};

// "OBANSEQC": one sequence in the older form.
class ObjectAnimSequenceChunk final : public ParentChunk {
public:
    static constexpr ChunkId kIdentifier{"OBANSEQC"};
    explicit ObjectAnimSequenceChunk(ParentChunk* parent) : ParentChunk(parent, kIdentifier) {}

    // The last "OBASEQHD" child, or null.
    ObjectAnimSequenceHeaderChunk* FindHeader() const;
    // Appends every "OBASEQFR" child in child order (the list is not emptied first).
    void ListFrames(shell::List<ObjectAnimSequenceFrameChunk*>& list) const;
    // The last "OBASEQTM" child's time in milliseconds, or 0.
    int32_t GetTime() const;

    // The keyframes placed by their frame numbers, frame 0 first. False, with the table empty, when a
    // number is outside 0 .. frame count - 1 or taken twice, as no sequence can be built from that.
    bool ListFramesInOrder(std::vector<ObjectAnimSequenceFrameChunk*>& frames) const;
};

// "OBASEQHD": the sequence's type, subtype and name.
class ObjectAnimSequenceHeaderChunk final : public FieldChunk<ObjectAnimSequenceHeaderChunk> {
public:
    static constexpr ChunkId kIdentifier{"OBASEQHD"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.I32(word0);
        io.I32(sequenceType);
        io.I32(sequenceSubtype);
        io.CountedItems(words, 4, [](auto& field, int32_t& w) { field.I32(w); });
        io.PaddedString(name);
    }

    int32_t SequenceId() const { return ObjectAnimSequenceId(sequenceType, sequenceSubtype); }

    int32_t word0 = 0;  // kept
    int32_t sequenceType = 0;
    int32_t sequenceSubtype = 0;
    std::vector<int32_t> words;  // kept
    std::string name;            // empty when the sequence has none
};

// "OBASEQFR": one keyframe.
class ObjectAnimSequenceFrameChunk final : public FieldChunk<ObjectAnimSequenceFrameChunk> {
public:
    static constexpr ChunkId kIdentifier{"OBASEQFR"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        orientation.Fields(io);
        offset.Fields(io);
        io.I32(time);
        io.I32(frameNumber);
        io.U32(flags);
        io.CountedItems(extraWords, 4, [](auto& field, int32_t& w) { field.I32(w); });
    }

    ChunkQuaternion orientation;      // the engine takes (-x, -y, -z, w)
    ChunkIntVector offset;            // file units
    int32_t time = 0;                 // 0-65535 of 65536: where the keyframe starts in the sequence
    int32_t frameNumber = 0;          // its place in the sequence
    uint32_t flags = 0;               // base mark, sound number and value
    std::vector<int32_t> extraWords;  // kept
};

// "OBASEQTM": the sequence time in milliseconds.
class ObjectAnimSequenceTimeChunk final : public FieldChunk<ObjectAnimSequenceTimeChunk> {
public:
    static constexpr ChunkId kIdentifier{"OBASEQTM"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.I32(time);
    }

    int32_t time = 0;
};

// "OBASEQSP": three values, only written back.
class ObjectAnimSequenceSpChunk final : public FieldChunk<ObjectAnimSequenceSpChunk> {
public:
    static constexpr ChunkId kIdentifier{"OBASEQSP"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        for (int32_t& v : values) io.I32(v);
    }

    int32_t values[3] = {};
};

// "OBASEQFL": flags, only written back.
class ObjectAnimSequenceFlagsChunk final : public FieldChunk<ObjectAnimSequenceFlagsChunk> {
public:
    static constexpr ChunkId kIdentifier{"OBASEQFL"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.I32(flags);
    }

    int32_t flags = 0;
};

// A keyframe of the compact form: an "OBASEQFR" without frame number and extra words.
struct ObjectAnimKeyframe {
    static constexpr size_t kBytes = 36;

    ChunkQuaternion orientation;
    ChunkIntVector offset;
    int32_t time = 0;
    uint32_t flags = 0;

    template <class IO>
    void Fields(IO& io) {
        orientation.Fields(io);
        offset.Fields(io);
        io.I32(time);
        io.U32(flags);
    }
};

// One sequence of the compact form; its keyframes are in sequence order.
struct ObjectAnimSequenceEntry {
    int32_t sequenceType = 0;
    int32_t sequenceSubtype = 0;
    int32_t time = 0;  // milliseconds
    std::vector<ObjectAnimKeyframe> keyframes;

    int32_t SequenceId() const { return ObjectAnimSequenceId(sequenceType, sequenceSubtype); }
};

// "OBANALLS": every sequence of a section.
class ObjectAnimAllSequencesChunk final : public FieldChunk<ObjectAnimAllSequencesChunk> {
public:
    static constexpr ChunkId kIdentifier{"OBANALLS"};
    static constexpr size_t kSequenceBytes = 16;
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.CountedItems(sequences, kSequenceBytes, [](auto& field, ObjectAnimSequenceEntry& s) {
            int32_t frameCount = FieldWriter::CountOf(s.keyframes);
            field.I32(frameCount);
            field.I32(s.sequenceType);
            field.I32(s.sequenceSubtype);
            field.I32(s.time);
            field.Items(s.keyframes, frameCount, ObjectAnimKeyframe::kBytes,
                        [](auto& f, ObjectAnimKeyframe& k) { k.Fields(f); });
        });
    }

    std::vector<ObjectAnimSequenceEntry> sequences;
};

// Registers the classes above (any parent).
void RegisterObjectAnimChunkClasses();

}  // namespace kov::chunks
