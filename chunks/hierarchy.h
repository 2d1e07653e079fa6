// Hierarchical models in model files, and models placed in levels as scenery.
//
// Each "OBJCHIER" is one section of a model: its data ("OBJHIERD", naming the object whose shape it
// shows), the hierarchy's name in the top section ("OBHIERNM"), child sections, a bounding box
// ("HIERBBOX") and its animation sequences (chunks/object_anim.h). Beside the hierarchies a model file
// carries alternate shape sets ("OBHALTSH"), collections of them ("HSETCOLL") and level-of-detail
// distances ("HIDEGDIS"). A level places a model with "PLACHIER" under its special objects: data
// ("PLACHIDT"), sequences ("PLHISEQU"), numbered sounds ("INDSOUND") and strategy data ("KOVSTRAT").
// All classes accept any parent; names are padded strings (an absent name is one zero word).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chunks/chunk.h"
#include "chunks/data_types.h"
#include "chunks/object.h"
#include "shell/core/list.h"

namespace kov::chunks {

class ObjectHierarchyDataChunk;
class ObjectHierarchyNameChunk;

// "OBJCHIER": one section.
class ObjectHierarchyChunk final : public ParentChunk {
public:
    static constexpr ChunkId kIdentifier{"OBJCHIER"};
    explicit ObjectHierarchyChunk(ParentChunk* parent) : ParentChunk(parent, kIdentifier) {}

    // The last "OBJHIERD" / "OBHIERNM" child, or null.
    ObjectHierarchyDataChunk* FindHierarchyData() const;
    ObjectHierarchyNameChunk* FindHierarchyName() const;
};

// Empties the list, then appends the chunk's "OBJCHIER" children in file order.
void ListObjectHierarchyChunks(const ParentChunk& chunk, shell::List<ObjectHierarchyChunk*>& list);

// "OBJHIERD": a section's values (kept) and the name of the object whose shape it shows, linked to
// that object after reading.
class ObjectHierarchyDataChunk final : public FieldChunk<ObjectHierarchyDataChunk> {
public:
    static constexpr ChunkId kIdentifier{"OBJHIERD"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.CountedItems(values, 4, [](auto& field, int32_t& v) { field.I32(v); });
        io.PaddedString(objectName);
    }

    // Links the section to the first object chunk at the top of the tree with exactly its object name.
    void PostInputProcessing() override;
    // The linked object, or null (no name, no such object, or the object is gone).
    ObjectChunk* LinkedObject() const { return object_.Get(); }

    std::vector<int32_t> values;
    std::string objectName;  // empty: the section shows no shape

private:
    ObjectChunkLink object_{ObjectChunkLink::WithinTree{}};
};

// "OBHIERNM": the hierarchy's name.
class ObjectHierarchyNameChunk final : public FieldChunk<ObjectHierarchyNameChunk> {
public:
    static constexpr ChunkId kIdentifier{"OBHIERNM"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.PaddedString(name);
    }

    std::string name;
};

// A section that shows another shape in an alternate set.
struct AlternateShapePair {
    std::string sectionName;
    std::string shapeName;
};

// "OBHALTSH": one alternate shape set.
class HierarchyAlternateShapeSetChunk final : public FieldChunk<HierarchyAlternateShapeSetChunk> {
public:
    static constexpr ChunkId kIdentifier{"OBHALTSH"};
    static constexpr int32_t kPassedOnFlag = 0x1;  // handed to the collections that use the set
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.I32(setId);
        io.PaddedString(setName);
        io.CountedItems(pairs, 8, [](auto& field, AlternateShapePair& pair) {
            field.PaddedString(pair.sectionName);
            field.PaddedString(pair.shapeName);
        });
        io.I32(setFlags);
        for (int32_t& v : values) io.I32(v);
    }

    int32_t setId = 0;
    std::string setName;
    shell::List<AlternateShapePair> pairs;
    int32_t setFlags = 0;
    int32_t values[3] = {};  // kept
};

// "HSETCOLL": one collection of alternate shape sets.
class HierarchyShapeSetCollectionChunk final : public FieldChunk<HierarchyShapeSetCollectionChunk> {
public:
    static constexpr ChunkId kIdentifier{"HSETCOLL"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.I32(collectionIndex);
        io.PaddedString(collectionName);
        io.CountedItems(setIds, 4, [](auto& field, int32_t& id) { field.I32(id); });
        io.I32(collectionValue);
        io.I32(lastValue);
    }

    int32_t collectionIndex = 0;
    std::string collectionName;
    shell::List<int32_t> setIds;  // "OBHALTSH" ids of the same file
    int32_t collectionValue = 0;
    int32_t lastValue = 0;  // kept
};

// "HIDEGDIS": the switch distances of the model's levels of detail.
class HierarchyDegradationDistancesChunk final : public FieldChunk<HierarchyDegradationDistancesChunk> {
public:
    static constexpr ChunkId kIdentifier{"HIDEGDIS"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.CountedItems(distances, 4, [](auto& field, int32_t& d) { field.I32(d); });
    }

    std::vector<int32_t> distances;
};

// "HIERBBOX": the hierarchy's bounding box; nothing reads it.
class HierarchyBoundingBoxChunk final : public FieldChunk<HierarchyBoundingBoxChunk> {
public:
    static constexpr ChunkId kIdentifier{"HIERBBOX"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        for (int32_t& v : values) io.I32(v);
    }

    int32_t values[6] = {};
};

// "PLACHIER": a model placed in a level.
class PlacedHierarchyChunk final : public ParentChunk {
public:
    static constexpr ChunkId kIdentifier{"PLACHIER"};
    explicit PlacedHierarchyChunk(ParentChunk* parent) : ParentChunk(parent, kIdentifier) {}
};

// "PLACHIDT": which built-in model (0 to 2; others place nothing), where, and its block name.
class PlacedHierarchyDataChunk final : public FieldChunk<PlacedHierarchyDataChunk> {
public:
    static constexpr ChunkId kIdentifier{"PLACHIDT"};
    static constexpr int32_t kModelCount = 3;
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.PaddedString(name);
        io.I32(modelNumber);
        position.Fields(io);
        orientation.Fields(io);
        sbName.Fields(io);
        io.CountedItems(values, 4, [](auto& field, int32_t& v) { field.I32(v); });
    }

    bool PlacesAModel() const { return modelNumber >= 0 && modelNumber < kModelCount; }

    std::string name;  // kept
    int32_t modelNumber = 0;
    ChunkIntVector position;      // file units
    ChunkQuaternion orientation;  // as object orientations
    SBName sbName;
    std::vector<int32_t> values;  // kept
};

// A sound played at a point of a placed model's sequence.
struct PlacedSequenceSoundCue {
    int32_t soundNumber = 0;  // an "INDSOUND" of the same placed model
    int32_t values[2] = {};
};

// "PLHISEQU": one sequence of a placed model.
class PlacedHierarchySequenceChunk final : public FieldChunk<PlacedHierarchySequenceChunk> {
public:
    static constexpr ChunkId kIdentifier{"PLHISEQU"};
    static constexpr int32_t kFlagHandedToSequence = 0x1;
    static constexpr int32_t kFlagStartsWith = 0x2;
    static constexpr int32_t kFlagHandedToSetUp = 0x4;
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.I32(sequenceNumber);
        io.I32(sequenceType);
        io.I32(subSequence);
        io.I32(duration);
        io.I32(sequenceFlags);
        io.CountedItems(soundCues, 12, [](auto& field, PlacedSequenceSoundCue& cue) {
            field.I32(cue.soundNumber);
            field.I32(cue.values[0]);
            field.I32(cue.values[1]);
        });
        io.CountedItems(values, 4, [](auto& field, int32_t& v) { field.I32(v); });
    }

    // The duration as 16.16 seconds.
    int32_t DurationFixed() const;

    int32_t sequenceNumber = 0;  // its place in the placed model's sequence table
    int32_t sequenceType = 0;
    int32_t subSequence = 0;
    int32_t duration = 0;  // milliseconds
    int32_t sequenceFlags = 0;
    std::vector<PlacedSequenceSoundCue> soundCues;
    std::vector<int32_t> values;  // kept
};

// Registers the classes above (any parent).
void RegisterHierarchyChunkClasses();

}  // namespace kov::chunks
