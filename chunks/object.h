// The object chunks: one "TSOBJECT" per placed thing of a level (a module of level geometry or a placed
// object), with its header ("OBJHEAD1": placement and names), free notes ("OBJNOTES"), internal data
// ("OBINTDT"), project data ("OBJPRJDT": map block, strategy name, strategy data), alternate start
// locations ("ALTLOCAT"), a movement track ("OBJTRAK2") and its sounds ("TRAKSOUN"). All classes accept
// any parent.
//
// An object shows the shape whose header carries the object's shape index; the file chunk links the two
// after reading, and the link is undone from both sides whenever either end is destroyed. An object's
// strategy-block name is the digest of the level name followed by the object name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chunks/chunk.h"
#include "chunks/data_types.h"
#include "chunks/rif_file.h"
#include "shell/core/list.h"
#include "shell/core/maths.h"

namespace kov::chunks {

class ObjectChunk;
class ObjectHeaderChunk;
class ShapeChunk;
class MapBlockChunk;
class StrategyChunk;
class ObjectStrategyChunk;

// A unit quaternion as stored in level files: four floats x, y, z, w.
struct ChunkQuaternion {
    float x = 0;
    float y = 0;
    float z = 0;
    float w = 1;

    friend bool operator==(const ChunkQuaternion&, const ChunkQuaternion&) = default;

    template <class IO>
    void Fields(IO& io) {
        io.F32(x);
        io.F32(y);
        io.F32(z);
        io.F32(w);
    }
};

// The engine's 16.16 quaternion (w, -x, -y, -z) x 65536. Components come from the file, so each is
// held within the 32-bit range (NaN gives 0) rather than converted out of range.
shell::Quaternion ToEngineQuaternion(const ChunkQuaternion& q);

// A reference to an object chunk (a hierarchy section's object, an AI module's master). It empties
// itself when the object chunk is destroyed, so such a link never dangles.
class ObjectChunkLink {
public:
    // A link held outside the object's tree: emptied at once when that tree goes, even when the tree
    // itself is destroyed later on another thread (ReleaseOutsideObjectLinks).
    ObjectChunkLink() = default;
    // A link held by a chunk of the object's own tree, which goes with it.
    struct WithinTree {};
    explicit ObjectChunkLink(WithinTree) : withinTree_(true) {}
    ~ObjectChunkLink() { Set(nullptr); }
    ObjectChunkLink(const ObjectChunkLink&) = delete;
    ObjectChunkLink& operator=(const ObjectChunkLink&) = delete;

    ObjectChunk* Get() const { return object_; }
    void Set(ObjectChunk* object);

private:
    friend class ObjectChunk;
    // Empties the link as its object goes.
    void Forget();

    ObjectChunk* object_ = nullptr;
    bool withinTree_ = false;
};

// Empties every link held outside a tree that refers to an object of the tree under `root`: the tree
// is about to go. Main thread only, like the links themselves.
void ReleaseOutsideObjectLinks(const Chunk& root);

// The in-memory record of one object, owned by its object chunk and filled by the object's header.
struct ChunkObjectData {
    // The name field holds 51 characters and a NUL.
    static constexpr size_t kMaxNameLength = 51;

    ChunkIntVector position;      // file units
    ChunkQuaternion orientation;  // as stored
    std::string name;             // also the name of the object's strategy block
    int32_t index = 0;            // the object's index in the level file
    SBName sbName;                // null until computed, or when the file has no level name
    int32_t engineIndex = -1;     // the module number or engine shape number the loader made of it
};

// Header flag bits.
inline constexpr uint32_t kObjectFlagPlacedObject = 0x400;  // clear: the object is a module
inline constexpr uint32_t kObjectFlagMarine = 0x800;
inline constexpr uint32_t kObjectFlagVrask = 0x1000;
inline constexpr uint32_t kObjectFlagZharkrin = 0x2000;
inline constexpr uint32_t kObjectFlagSetUp = 0x8000;
inline constexpr uint32_t kObjectFlagNotDifficulty0 = 0x100000;
inline constexpr uint32_t kObjectFlagNotDifficulty1 = 0x200000;
inline constexpr uint32_t kObjectFlagNotDifficulty23 = 0x400000;

// "TSOBJECT".
class ObjectChunk final : public HeaderedParentChunk, public ObjectChunkHooks {
public:
    static constexpr ChunkId kIdentifier{"TSOBJECT"};
    static constexpr ChunkId kHeaderIdentifier{"OBJHEAD1"};

    explicit ObjectChunk(ParentChunk* parent);
    // Leaves its shape's list of users and empties every link that refers to it.
    ~ObjectChunk() override;

    ChunkObjectData& ObjectData() { return data_; }
    const ChunkObjectData& ObjectData() const { return data_; }

    // Reads the children, and finds the header while they are at hand.
    PayloadStatus ReadPayload(std::span<const uint8_t> payload) override;

    // The last "OBJHEAD1" child, or null.
    ObjectHeaderChunk* FindHeader() const;
    // The shape linked to the header, or null.
    ShapeChunk* GetShapeChunk() const;
    // Links the header to the shape (leaving any shape linked before) and enters the object in the
    // shape header's list of users. False without either header, or for a shape of another tree.
    bool LinkToShape(ShapeChunk* shape);
    // Leaves the shape's list of users and clears the header's link when it is to that shape. False
    // when the shape has no header.
    bool UnlinkFromShape(ShapeChunk* shape);

    // MakeLevelSBName of the first "RIFFNAME" of the parent's first "TSLENVDT" and the object name,
    // stored in the data record; a null name without them.
    SBName ComputeUniqueName();

    // ComputeUniqueName, then the children's.
    void PostInputProcessing() override;
    // The name is the object's own, and the level name it is made with is no chunk's processing to
    // change; the children may reach further.
    bool PostInputStaysWithin() const override { return ChildrenNeedingPostInput() == 0; }
    // Whether the chunk at the file's position has exactly one header carrying this object's name.
    bool MatchesFileCopy(platform::File& file) override;
    // The header's short name, or null without a header.
    const char* GetName() override;
    // At most 16 characters into the header's short name; nothing without a header.
    void SetName(std::string_view name) override;

    // The project data's children the loader looks up.
    MapBlockChunk* FindMapBlock() const;
    StrategyChunk* FindStrategyName() const;
    ObjectStrategyChunk* FindStrategyData() const;

    // The file chunk's hooks.
    ObjectChunkHooks* ObjectHooks() override { return this; }
    ObjectChunk* AsObjectChunk() override { return this; }
    bool GetObjectIndex(int32_t& index) const override;
    bool GetShapeIndex(int32_t& index) const override;
    bool LinkToShapeChunk(ShapeChunkHooks& shape) override;
    bool LinkReadToShapeChunk(ShapeChunkHooks& shape) override;
    void PrepareUniqueName() override;

private:
    // The level name ComputeUniqueName joins to the object's, or null without one.
    const std::string* LevelNameForUniqueName() const;
    // MakeLevelSBName of the level name and the object's, made again only when the text differs from
    // the last one's: the set-up asks for the name again for each record it makes of the object.
    SBName UniqueNameOf(std::string_view levelName);

    // LinkToShape; `listedNowhere` when the object is known to be in no shape's list of users, so a
    // header without a link enters the list without searching it.
    bool LinkToShape(ShapeChunk* shape, bool listedNowhere);
    friend class ObjectChunkLink;
    // The shape's side of a link being undone (chunks/shape_links.h).
    friend void ForgetObjectShape(ObjectChunk& object, ShapeChunk& shape);

    // Clears every header link to the shape, leaving the shape's list of users alone.
    void ForgetShape(const ShapeChunk* shape);

    ChunkObjectData data_;
    struct UniqueNameMemo {
        std::string text;
        SBName name;
        bool made = false;
    } uniqueName_;
    std::vector<ObjectChunkLink*> links_;
    CachedChild<ObjectHeaderChunk> header_;
};

// "OBJHEAD1": flags, short name, placement, index, version, shape index and the object name. The
// placement, index and name live in the object's data record; a header under anything but an object
// chunk keeps them in a record of its own so that it still writes back what it read. A name longer than
// the record holds leaves the header raw.
class ObjectHeaderChunk final : public FieldChunk<ObjectHeaderChunk> {
public:
    static constexpr ChunkId kIdentifier{"OBJHEAD1"};
    static constexpr size_t kShortNameLength = 16;
    // Where the object name starts, counted from the start of the chunk.
    static constexpr int32_t kNameOffsetInChunk = 72;

    explicit ObjectHeaderChunk(ParentChunk* parent);
    // Leaves the linked shape's list of users.
    ~ObjectHeaderChunk() override;

    bool WriteToFile(platform::File& file) override { return WritePlain(file); }
    // Every save counts in the version.
    void PrepareForOutput() override { version = NextVersion(version); }
    PayloadStatus AfterRead();

    // The record the placement and name are read into and written from.
    ChunkObjectData& Record() { return *record_; }
    const ChunkObjectData& Record() const { return *record_; }
    // The object chunk this header belongs to, or null.
    ObjectChunk* Owner() const { return owner_; }
    ShapeChunk* LinkedShape() const { return shape_; }

    template <class IO>
    void Fields(IO& io) {
        ChunkObjectData& record = *record_;
        io.U32(flags);
        io.FixedText(shortName, kShortNameLength);
        record.position.Fields(io);
        record.orientation.Fields(io);
        io.I32(record.index);
        io.I32(version);
        io.I32(shapeIndex);
        io.PaddedString(record.name);
    }

    uint32_t flags = 0;
    std::string shortName;  // at most 16 characters
    int32_t version = 0;
    // The shape the object shows; before each output the linked shape's header writes its own here.
    int32_t shapeIndex = -1;

private:
    friend class ObjectChunk;

    ObjectChunk* owner_ = nullptr;
    ChunkObjectData ownRecord_;
    ChunkObjectData* record_ = &ownRecord_;
    ShapeChunk* shape_ = nullptr;
};

// "OBINTDT": children kept and written back; nothing reads them.
class ObjectInternalDataChunk final : public ParentChunk {
public:
    static constexpr ChunkId kIdentifier{"OBINTDT"};
    explicit ObjectInternalDataChunk(ParentChunk* parent) : ParentChunk(parent, kIdentifier) {}
};

// "OBJNOTES": free bytes, written back with zeros up to a multiple of 4.
class ObjectNotesChunk final : public FieldChunk<ObjectNotesChunk> {
public:
    static constexpr ChunkId kIdentifier{"OBJNOTES"};
    using FieldChunk::FieldChunk;

    bool WriteToFile(platform::File& file) override { return WritePlain(file); }

    template <class IO>
    void Fields(IO& io) {
        io.Rest(bytes);
        if constexpr (!IO::kReading) io.PadFrom(0);
    }

    std::vector<uint8_t> bytes;
};

// "OBJPRJDT": the object's game description ("MAPBLOCK", "STRATEGY", "KOVSTRAT").
class ObjectProjectDataChunk final : public ParentChunk {
public:
    static constexpr ChunkId kIdentifier{"OBJPRJDT"};
    explicit ObjectProjectDataChunk(ParentChunk* parent) : ParentChunk(parent, kIdentifier) {}
};

// "MAPBLOCK": two names and 21 values, of which the loader takes the map-block type (value 0), the
// first flag word (value 2) and the field after the view set-up (value 9).
class MapBlockChunk final : public FieldChunk<MapBlockChunk> {
public:
    static constexpr ChunkId kIdentifier{"MAPBLOCK"};
    static constexpr int kValueCount = 21;
    static constexpr int kTypeValue = 0;
    static constexpr int kFlagsValue = 2;
    static constexpr int kViewValue = 9;
    using FieldChunk::FieldChunk;

    bool WriteToFile(platform::File& file) override { return WritePlain(file); }

    template <class IO>
    void Fields(IO& io) {
        io.FixedText(firstName, 20);
        io.FixedText(secondName, 100);
        io.I32s(values);
    }

    std::string firstName;   // at most 20 characters
    std::string secondName;  // at most 100 characters
    int32_t values[kValueCount] = {};
};

// "STRATEGY": a strategy's names and one value; nothing reads them.
class StrategyChunk final : public FieldChunk<StrategyChunk> {
public:
    static constexpr ChunkId kIdentifier{"STRATEGY"};
    using FieldChunk::FieldChunk;

    bool WriteToFile(platform::File& file) override { return WritePlain(file); }

    template <class IO>
    void Fields(IO& io) {
        io.FixedText(firstName, 20);
        io.FixedText(secondName, 100);
        io.I32(value);
    }

    std::string firstName;
    std::string secondName;
    int32_t value = 0;
};

// One place an object may appear at instead of its own.
struct AlternateLocation {
    ChunkIntVector position;
    ChunkQuaternion orientation;
    int32_t reserved[2] = {};

    template <class IO>
    void Fields(IO& io) {
        position.Fields(io);
        orientation.Fields(io);
        io.I32(reserved[0]);
        io.I32(reserved[1]);
    }
};

// "ALTLOCAT": the places an object (or generator) may appear at; set-up uses them from two on.
class AlternateLocationsChunk final : public FieldChunk<AlternateLocationsChunk> {
public:
    static constexpr ChunkId kIdentifier{"ALTLOCAT"};
    static constexpr size_t kLocationBytes = 36;
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.I32(selection);
        io.I32(reserved);
        io.CountedItems(locations, kLocationBytes,
                        [](auto& field, AlternateLocation& l) { l.Fields(field); });
    }

    int32_t selection = 0;  // handed to the object's set-up record
    int32_t reserved = 0;
    std::vector<AlternateLocation> locations;
};

// One section of a track, from its start to its end.
struct TrackPoint {
    ChunkQuaternion startOrientation;
    ChunkQuaternion endOrientation;
    ChunkIntVector startPosition;
    ChunkIntVector endPosition;
    ChunkIntVector thirdPoint;  // handed to the track section
    int32_t duration = 0;       // 16.16 time units
    int32_t reserved = 0;

    template <class IO>
    void Fields(IO& io) {
        startOrientation.Fields(io);
        endOrientation.Fields(io);
        startPosition.Fields(io);
        endPosition.Fields(io);
        thirdPoint.Fields(io);
        io.I32(duration);
        io.I32(reserved);
    }
};

// Track flag bits.
inline constexpr uint32_t kTrackFlagLoop = 0x1;
inline constexpr uint32_t kTrackFlagPlaying = 0x2;
inline constexpr uint32_t kTrackFlagBackAndForth = 0x4;
inline constexpr uint32_t kTrackFlagSmooth = 0x8;
// The orientations are in the current component order; without it they are upgraded while reading.
inline constexpr uint32_t kTrackFlagCurrentOrder = 0x80000000u;

// "OBJTRAK2": an object's keyframed movement track. Always written in the current component order.
class ObjectTrackChunk final : public FieldChunk<ObjectTrackChunk> {
public:
    static constexpr ChunkId kIdentifier{"OBJTRAK2"};
    static constexpr size_t kPointBytes = 76;
    using FieldChunk::FieldChunk;

    PayloadStatus AfterRead();

    template <class IO>
    void Fields(IO& io) {
        io.CountedItems(points, kPointBytes, [](auto& field, TrackPoint& p) { p.Fields(field); });
        io.U32(flags);
        io.I32(initialTime);
    }

    std::vector<TrackPoint> points;
    uint32_t flags = kTrackFlagCurrentOrder;
    int32_t initialTime = 0;  // 16.16 time units
};

// The slots of a track sound.
inline constexpr int32_t kTrackSoundMoving = 0;
inline constexpr int32_t kTrackSoundStart = 1;
inline constexpr int32_t kTrackSoundEnd = 2;

// "TRAKSOUN": one sound of a track or moving object.
class TrackSoundChunk final : public FieldChunk<TrackSoundChunk> {
public:
    static constexpr ChunkId kIdentifier{"TRAKSOUN"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.I32(innerRange);
        io.I32(outerRange);
        io.I32(volume);
        io.I32(pitch);
        io.I32(flags);
        io.I32(slot);
        io.PaddedString(soundName);
    }

    int32_t innerRange = 0;  // file units, scaled
    int32_t outerRange = 0;  // file units, scaled
    int32_t volume = 0;
    int32_t pitch = 0;
    int32_t flags = 0;  // bit 0: the sound loops
    int32_t slot = kTrackSoundMoving;
    std::string soundName;
};

// The first "TRAKSOUN" of a slot under an object chunk, or null.
TrackSoundChunk* FindTrackSound(const ObjectChunk& object, int32_t slot);

// Registers every class of the object families: objects (here), strategy data (chunks/strategy.h),
// module data (chunks/module.h), hierarchies (chunks/hierarchy.h), object animation sequences
// (chunks/object_anim.h) and sounds (chunks/sound.h).
void RegisterObjectFamilyChunkClasses();
// The classes of this header alone (any parent).
void RegisterObjectChunkClasses();

}  // namespace kov::chunks
