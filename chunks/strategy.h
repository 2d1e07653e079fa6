// Strategy data: what an active thing is (a door, a lift, a switch, a placed NPC, an objective...).
//
// A strategy data chunk ("KOVSTRAT" under an object's project data, a virtual object, a placed hierarchy
// or a generator; "KOVEXSTR", which nothing reads) holds a block: a 12-byte header (strategy type,
// values A and B) and the values whose layout the type decides. Each type has its class. The layouts
// that are plain runs of values are described once as data, a table of fields by type in strategy.cpp,
// and one class reads, writes and sizes them all (PlainStrategyData); the named classes below only give
// their fields names. Layouts with counts or rules are written by hand. A type without a class keeps
// its bytes (GenericStrategyData). Older forms are upgraded while reading and the current form is always
// written. A block shorter than its type's layout leaves its chunk raw, kept byte for byte.
//
// Virtual objects ("VIOBJECT" with "KOVSTRAT" and "VOBJPROP") carry strategies without geometry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "chunks/chunk.h"
#include "chunks/data_types.h"
#include "chunks/fields.h"

namespace kov::chunks {

struct StrategyLayout;

// The base of the family; itself the class of types 53 and 2002, which have no values after the header.
class StrategyData {
public:
    static constexpr size_t kHeaderBytes = 12;

    explicit StrategyData(int32_t type = 0) : strategyType(type) {}
    virtual ~StrategyData() = default;
    StrategyData(const StrategyData&) = delete;
    StrategyData& operator=(const StrategyData&) = delete;

    // Reads the header and the values, then upgrades an older form; false when the block is too short.
    // Bytes after the type's layout are kept and written back after it.
    bool Read(std::span<const uint8_t> block);
    // The block's size in bytes.
    size_t GetSize();
    // Writes the block.
    void Write(BlockWriter& out);
    // The block in one buffer of its size.
    std::vector<uint8_t> WriteBlock();

    // The bytes after the layout, as read.
    const std::vector<uint8_t>& TrailingBytes() const { return trailing_; }

    int32_t strategyType = 0;
    int32_t valueA = 0;  // type 53: the inanimate object's type
    int32_t valueB = 0;  // type 53: its subtype

protected:
    // The values after the header, one description for the three directions.
    virtual void Values(FieldReader&) {}
    virtual void Values(FieldWriter&) {}
    virtual void Values(FieldSizer&) {}
    // Raises a form read from an older level to the current one.
    virtual void Upgrade() {}

private:
    std::vector<uint8_t> trailing_;
};

// The three directions of Values() from one `template <class IO> void Fields(IO&)` of Derived.
template <class Derived>
class StrategyDataFields : public StrategyData {
public:
    using StrategyData::StrategyData;

protected:
    void Values(FieldReader& io) override { static_cast<Derived&>(*this).Fields(io); }
    void Values(FieldWriter& io) override { static_cast<Derived&>(*this).Fields(io); }
    void Values(FieldSizer& io) override { static_cast<Derived&>(*this).Fields(io); }
};

// Any type without a class of its own: the bytes after the header, written back unchanged.
class GenericStrategyData final : public StrategyDataFields<GenericStrategyData> {
public:
    using StrategyDataFields::StrategyDataFields;

    template <class IO>
    void Fields(IO& io) {
        io.Rest(bytes);
    }

    std::vector<uint8_t> bytes;
};

// ---- Plain layouts: described by the field table ----

// A layout that is a run of values: each field is a signed 32-bit value, an unsigned byte or an unsigned
// 16-bit value, one after another without alignment; every field is held as a 32-bit value.
class PlainStrategyData : public StrategyData {
public:
    int32_t Value(int field) const { return values_[static_cast<size_t>(field)]; }
    void SetValue(int field, int32_t value) { values_[static_cast<size_t>(field)] = value; }
    int FieldCount() const { return static_cast<int>(values_.size()); }

    // Takes the layout of another type (the upgrade of type 2004 to 2007); new fields are 0.
    void Become(int32_t type);

protected:
    // The layout of `type` in the table; unknown types are a programming error.
    explicit PlainStrategyData(int32_t type);

    void Values(FieldReader& io) override { Describe(io); }
    void Values(FieldWriter& io) override { Describe(io); }
    void Values(FieldSizer& io) override { Describe(io); }
    void Upgrade() override;

private:
    template <class IO>
    void Describe(IO& io);

    const StrategyLayout* layout_;
    std::vector<int32_t> values_;
};

// Door flag bits (type 50).
inline constexpr int32_t kDoorFlagHandedToProximityDoor = 0x1;
inline constexpr int32_t kDoorFlagMakesProximityDoor = 0x2;
inline constexpr int32_t kDoorFlagLiftDoorOpen = 0x4;
inline constexpr int32_t kDoorFlagMakesLiftDoor = 0x8;
inline constexpr int32_t kDoorFlagModuleBit27 = 0x10;

// The current form of types 62, 66, 68, 1000 and 1003 is marked by this bit of a flag value.
inline constexpr uint32_t kStrategyCurrentFormBit = 0x80000000u;

class DoorStrategyData final : public PlainStrategyData {
public:
    static constexpr int32_t kType = 50;
    // The times are tenths of a second (bytes); the last value is 16 bits, kept.
    enum Field { kDoorFlags, kFirstTime, kSecondTime, kValue, kFieldCount };
    DoorStrategyData() : PlainStrategyData(kType) {}
};

class PlatformLiftStrategyData final : public PlainStrategyData {
public:
    static constexpr int32_t kType = 54;
    enum Field { kPlatformFlags, kValue0, kFieldCount = 6 };
    PlatformLiftStrategyData() : PlainStrategyData(kType) {}
};

class SwitchDoorStrategyData final : public PlainStrategyData {
public:
    static constexpr int32_t kType = 59;
    enum Field { kValue0, kValue1, kFieldCount = 4 };
    SwitchDoorStrategyData() : PlainStrategyData(kType) {}
};

// Also the first eight values of type 1003. Upgrade: without bit 31 of the flag word, it is set and
// E0 to E3 become 0.
class InanimateObjectStrategyData final : public PlainStrategyData {
public:
    static constexpr int32_t kType = 62;
    enum Field { kObjectType, kObjectSubtype, kValueC, kFlagWord, kE0, kE1, kE2, kE3, kFieldCount };
    InanimateObjectStrategyData() : PlainStrategyData(kType) {}
};

class StrategyData63 final : public PlainStrategyData {
public:
    static constexpr int32_t kType = 63;
    enum Field { kFieldCount = 3 };
    StrategyData63() : PlainStrategyData(kType) {}
};

// The first six values are the light-effect parameters.
class LightFxStrategyData final : public PlainStrategyData {
public:
    static constexpr int32_t kType = 64;
    enum Field { kParameter0, kParameterCount = 6, kFieldCount = 9 };
    LightFxStrategyData() : PlainStrategyData(kType) {}
};

class StrategyData67 final : public PlainStrategyData {
public:
    static constexpr int32_t kType = 67;
    enum Field { kFieldCount = 5 };
    StrategyData67() : PlainStrategyData(kType) {}
};

// The path: low 16 bits the path number, high 16 bits the first point.
class NPCStrategyData final : public PlainStrategyData {
public:
    static constexpr int32_t kType = 69;
    enum Field { kMission, kValue, kNPCValue0, kNPCValue1, kPath, kFieldCount = 8 };
    NPCStrategyData() : PlainStrategyData(kType) {}
};

class MessageHookStrategyData final : public PlainStrategyData {
public:
    static constexpr int32_t kType = 73;
    enum Field { kHookValue, kHookFlags, kValue, kFieldCount };
    MessageHookStrategyData() : PlainStrategyData(kType) {}
};

// The speed is in percent, -1000 to 1000; anything outside counts as 100.
class FanStrategyData final : public PlainStrategyData {
public:
    static constexpr int32_t kType = 75;
    enum Field { kFirstRate, kSecondRate, kSpeed, kValue, kFieldCount };
    FanStrategyData() : PlainStrategyData(kType) {}
};

class DamageVolumeStrategyData final : public PlainStrategyData {
public:
    static constexpr int32_t kType = 77;
    enum Field { kCornerX, kCornerY, kCornerZ, kOppositeX, kOppositeY, kOppositeZ, kVolumeFlags, kDamage, kValue, kFieldCount };
    DamageVolumeStrategyData() : PlainStrategyData(kType) {}
};

class DestructTimerStrategyData final : public PlainStrategyData {
public:
    static constexpr int32_t kType = 78;
    enum Field { kTime, kFieldCount = 5 };  // the time in seconds
    DestructTimerStrategyData() : PlainStrategyData(kType) {}
};

// The path: low 16 bits the path number, high 16 bits the first point.
class GeneratorStrategyData final : public PlainStrategyData {
public:
    static constexpr int32_t kType = 79;
    enum Field { kMode, kPath, kFieldCount = 8 };
    GeneratorStrategyData() : PlainStrategyData(kType) {}
};

// Upgrade: without bit 31 of value 5, value 0 becomes 0 and the bit is set.
class StrategyData1000 final : public PlainStrategyData {
public:
    static constexpr int32_t kType = 1000;
    enum Field { kFieldCount = 9 };
    StrategyData1000() : PlainStrategyData(kType) {}
};

class StrategyData1001 final : public PlainStrategyData {
public:
    static constexpr int32_t kType = 1001;
    enum Field { kFieldCount = 10 };  // four values, a byte, 16 bits, a byte, three values
    StrategyData1001() : PlainStrategyData(kType) {}
};

class StrategyData1002 final : public PlainStrategyData {
public:
    static constexpr int32_t kType = 1002;
    enum Field { kFieldCount = 6 };
    StrategyData1002() : PlainStrategyData(kType) {}
};

// A type-62 layout and eight values more, upgraded as type 62.
class StrategyData1003 final : public PlainStrategyData {
public:
    static constexpr int32_t kType = 1003;
    enum Field { kFieldCount = 16 };
    StrategyData1003() : PlainStrategyData(kType) {}
};

class StrategyData2000 final : public PlainStrategyData {
public:
    static constexpr int32_t kType = 2000;
    enum Field { kFieldCount = 14 };  // two values, four bytes, eight values
    StrategyData2000() : PlainStrategyData(kType) {}
};

class StrategyData2001 final : public PlainStrategyData {
public:
    static constexpr int32_t kType = 2001;
    enum Field { kFieldCount = 6 };
    StrategyData2001() : PlainStrategyData(kType) {}
};

class StrategyData2003 final : public PlainStrategyData {
public:
    static constexpr int32_t kType = 2003;
    enum Field { kFieldCount = 12 };
    StrategyData2003() : PlainStrategyData(kType) {}
};

class StrategyData2005 final : public PlainStrategyData {
public:
    static constexpr int32_t kType = 2005;
    enum Field { kFieldCount = 8 };  // four bytes, four values
    StrategyData2005() : PlainStrategyData(kType) {}
};

class StrategyData2006 final : public PlainStrategyData {
public:
    static constexpr int32_t kType = 2006;
    enum Field { kFieldCount = 13 };
    StrategyData2006() : PlainStrategyData(kType) {}
};

// Also reads type 2004, whose block holds the first six values; it becomes type 2007.
class StrategyData2007 final : public PlainStrategyData {
public:
    static constexpr int32_t kType = 2007;
    static constexpr int32_t kOlderType = 2004;
    enum Field { kFieldCount = 12 };
    explicit StrategyData2007(int32_t readAs = kType) : PlainStrategyData(readAs) {}
};

// ---- Layouts with counts and rules ----

// The switch part of types 52 and 61.
struct BinarySwitchValues {
    int32_t switchFlags = 0;
    int32_t values[3] = {};
    SBName target;
    int32_t targetRequest = 0;

    template <class IO>
    void Fields(IO& io) {
        io.I32(switchFlags);
        for (int32_t& v : values) io.I32(v);
        target.Fields(io);
        io.I32(targetRequest);
    }
};

// A counted table of names.
template <class IO>
void SBNameTable(IO& io, std::vector<SBName>& names) {
    io.CountedItems(names, 8, [](auto& field, SBName& name) { name.Fields(field); });
}

class LiftStrategyData final : public StrategyDataFields<LiftStrategyData> {
public:
    static constexpr int32_t kType = 51;
    static constexpr size_t kEntryBytes = 28;
    LiftStrategyData() : StrategyDataFields(kType) {}

    template <class IO>
    void Fields(IO& io) {
        SBNameTable(io, stations);
        for (int32_t& v : values) io.I32(v);
        io.CountedItems(entries, kEntryBytes, [](auto& field, Entry& e) {
            for (int32_t& v : e.words) field.I32(v);
        });
        io.I32(finalValue);
    }

    struct Entry {
        int32_t words[7] = {};
    };
    std::vector<SBName> stations;  // the other stations of the lift
    int32_t values[8] = {};        // the ninth value of the layout is the entry count
    std::vector<Entry> entries;    // kept
    int32_t finalValue = 0;
};

class BinarySwitchStrategyData final : public StrategyDataFields<BinarySwitchStrategyData> {
public:
    static constexpr int32_t kType = 52;
    BinarySwitchStrategyData() : StrategyDataFields(kType) {}

    template <class IO>
    void Fields(IO& io) {
        switchValues.Fields(io);
    }

    BinarySwitchValues switchValues;
};

class LinkSwitchStrategyData final : public StrategyDataFields<LinkSwitchStrategyData> {
public:
    static constexpr int32_t kType = 61;
    LinkSwitchStrategyData() : StrategyDataFields(kType) {}

    template <class IO>
    void Fields(IO& io) {
        switchValues.Fields(io);
        SBNameTable(io, linkedSwitches);
    }

    BinarySwitchValues switchValues;
    std::vector<SBName> linkedSwitches;
};

// One target of a multi-switch: a block name and the request sent to it.
struct SwitchTarget {
    SBName name;
    int32_t request = 0;

    template <class IO>
    void Fields(IO& io) {
        name.Fields(io);
        io.I32(request);
    }
};

// The switch part of types 66 and 68. Upgrade: without bit 31 of the flag word, target i gets request
// 1 when i is at least the switch count, else 0; then the count becomes 0 and the bit is set.
struct MultiSwitchValues {
    int32_t switchFlags = 0;
    int32_t values[3] = {};
    std::vector<SwitchTarget> targets;
    std::vector<SBName> linkedSwitches;
    int32_t switchCount = 0;
    uint32_t flagWord = kStrategyCurrentFormBit;

    template <class IO>
    void Fields(IO& io) {
        io.I32(switchFlags);
        for (int32_t& v : values) io.I32(v);
        io.CountedItems(targets, 12, [](auto& field, SwitchTarget& t) { t.Fields(field); });
        SBNameTable(io, linkedSwitches);
        io.I32(switchCount);
        io.U32(flagWord);
    }
    void Upgrade();
};

class MultiSwitchStrategyData final : public StrategyDataFields<MultiSwitchStrategyData> {
public:
    static constexpr int32_t kType = 66;
    MultiSwitchStrategyData() : StrategyDataFields(kType) {}

    template <class IO>
    void Fields(IO& io) {
        switches.Fields(io);
    }

    MultiSwitchValues switches;

protected:
    void Upgrade() override { switches.Upgrade(); }
};

// A multi-switch bounded by a volume.
class VolumeSwitchStrategyData final : public StrategyDataFields<VolumeSwitchStrategyData> {
public:
    static constexpr int32_t kType = 68;
    VolumeSwitchStrategyData() : StrategyDataFields(kType) {}

    template <class IO>
    void Fields(IO& io) {
        switches.Fields(io);
        corner.Fields(io);
        oppositeCorner.Fields(io);
        io.I32(values[0]);
        io.I32(values[1]);
    }

    MultiSwitchValues switches;
    ChunkIntVector corner;          // file units
    ChunkIntVector oppositeCorner;  // file units
    int32_t values[2] = {};         // kept

protected:
    void Upgrade() override { switches.Upgrade(); }
};

// The multi-switch part of a type-66 or type-68 block, or null.
MultiSwitchValues* GetMultiSwitchValues(StrategyData* data);

class ObjectiveStrategyData final : public StrategyDataFields<ObjectiveStrategyData> {
public:
    static constexpr int32_t kType = 70;
    static constexpr int32_t kModeCompletesLevel = 1;
    ObjectiveStrategyData() : StrategyDataFields(kType) {}

    template <class IO>
    void Fields(IO& io) {
        io.I32(descriptionText);
        io.I32(completionText);
        io.I32(order);
        io.I32(objectiveFlags);
        io.I32(mode);
        io.CountedItems(dependents, 12, [](auto& field, Dependent& d) {
            d.name.Fields(field);
            field.I32(d.flags);
        });
        io.CountedItems(keptEntries, 12, [](auto& field, KeptEntry& e) {
            for (int32_t& v : e.words) field.I32(v);
        });
        io.I32(values[0]);
        io.I32(values[1]);
    }

    // A dependent objective and its dependant flags.
    struct Dependent {
        SBName name;
        int32_t flags = 0;
    };
    struct KeptEntry {
        int32_t words[3] = {};
    };
    int32_t descriptionText = 0;
    int32_t completionText = 0;
    int32_t order = 0;           // objectives are set up in ascending order
    int32_t objectiveFlags = 0;  // bits 0 and 1: the first state
    int32_t mode = 0;
    std::vector<Dependent> dependents;
    std::vector<KeptEntry> keptEntries;
    int32_t values[2] = {};
};

// One sequence of a track object or placed hierarchy: its number, a value and entries of four values.
struct TrackSequence {
    int32_t number = 0;
    int32_t value = 0;
    struct Entry {
        int32_t values[4] = {};
    };
    std::vector<Entry> entries;

    template <class IO>
    void Fields(IO& io) {
        io.I32(number);
        io.I32(value);
        io.CountedItems(entries, 16, [](auto& field, Entry& e) {
            for (int32_t& v : e.values) field.I32(v);
        });
    }
};

// The sequence layout of types 72, 76 and 80.
struct TrackSequenceValues {
    std::vector<TrackSequence> sequences;
    int32_t values[2] = {};

    template <class IO>
    void Fields(IO& io) {
        io.CountedItems(sequences, 12, [](auto& field, TrackSequence& s) { s.Fields(field); });
        io.I32(values[0]);
        io.I32(values[1]);
    }
};

class TrackObjectStrategyData final : public StrategyDataFields<TrackObjectStrategyData> {
public:
    static constexpr int32_t kType = 72;
    TrackObjectStrategyData() : StrategyDataFields(kType) {}

    template <class IO>
    void Fields(IO& io) {
        track.Fields(io);
    }

    TrackSequenceValues track;
};

class PlacedHierarchyStrategyData final : public StrategyDataFields<PlacedHierarchyStrategyData> {
public:
    static constexpr int32_t kType = 76;
    PlacedHierarchyStrategyData() : StrategyDataFields(kType) {}

    template <class IO>
    void Fields(IO& io) {
        track.Fields(io);
    }

    TrackSequenceValues track;
};

// Type 72 and four values that replace the track object's defaults 21, 0, 0, 0.
class TrackObjectStrategyData2 final : public StrategyDataFields<TrackObjectStrategyData2> {
public:
    static constexpr int32_t kType = 80;
    TrackObjectStrategyData2() : StrategyDataFields(kType) {}

    template <class IO>
    void Fields(IO& io) {
        track.Fields(io);
        for (int32_t& v : extraValues) io.I32(v);
    }

    TrackSequenceValues track;
    int32_t extraValues[4] = {};
};

// The sequences of a block read in the sequence layout whatever its type (placed hierarchies do so):
// the class's own for types 72, 76 and 80, else the values after the header taken in that layout;
// nothing when they do not hold it.
std::optional<TrackSequenceValues> ReadStrategySequences(StrategyData& data);

// Which classes a chunk may make.
enum class StrategyClassSet {
    All,    // every type of the table
    Extra,  // types 50 to 54 only ("KOVEXSTR"); every other type is generic
};

// Makes the class of the block's type and reads the block; null when the block is shorter than its
// header or its type's layout.
std::unique_ptr<StrategyData> MakeStrategyData(std::span<const uint8_t> block, StrategyClassSet set = StrategyClassSet::All);

// A strategy chunk: leading values, then a strategy data block.
template <class Derived, int LeadingValues, StrategyClassSet Classes>
class StrategyHolderChunk : public Chunk {
public:
    static constexpr size_t kDataOffset = 4 * LeadingValues;

    explicit StrategyHolderChunk(ParentChunk* parent)
        : Chunk(parent, Derived::kIdentifier), data_(std::make_unique<StrategyData>()) {}

    int32_t ComputeSize() override {
        return StoreSize(int64_t{kChunkHeaderSize} + static_cast<int64_t>(kDataOffset) +
                         static_cast<int64_t>(data_->GetSize()));
    }
    void FillDataBlock(BlockWriter& out) override {
        WriteHeader(out);
        for (int32_t v : values) out.I32(v);
        data_->Write(out);
    }
    bool WriteToFile(platform::File& file) override { return WritePlain(file); }
    PayloadStatus ReadPayload(std::span<const uint8_t> payload) override {
        FieldReader in(payload);
        for (int32_t& v : values) in.I32(v);
        if (!in.Ok()) return PayloadStatus::Because(in.Why());
        std::unique_ptr<StrategyData> data = MakeStrategyData(payload.subspan(kDataOffset), Classes);
        if (!data) return PayloadStatus::Because("its strategy block does not hold its type's layout");
        data_ = std::move(data);
        return PayloadStatus::Read;
    }

    StrategyData& Data() const { return *data_; }
    int32_t StrategyType() const { return data_->strategyType; }
    // Replaces the data (never null: a null argument gives an empty base block).
    void SetData(std::unique_ptr<StrategyData> data) {
        data_ = data ? std::move(data) : std::make_unique<StrategyData>();
    }
    // The data as its class, or null.
    template <class T>
    T* DataAs() const {
        return dynamic_cast<T*>(data_.get());
    }

    int32_t values[LeadingValues] = {};  // kept

private:
    std::unique_ptr<StrategyData> data_;
};

// "KOVSTRAT": two values, then the block.
class ObjectStrategyChunk final : public StrategyHolderChunk<ObjectStrategyChunk, 2, StrategyClassSet::All> {
public:
    static constexpr ChunkId kIdentifier{"KOVSTRAT"};
    using StrategyHolderChunk::StrategyHolderChunk;
};

// "KOVEXSTR": five values, then the block; nothing reads it.
class ExtraStrategyChunk final : public StrategyHolderChunk<ExtraStrategyChunk, 5, StrategyClassSet::Extra> {
public:
    static constexpr ChunkId kIdentifier{"KOVEXSTR"};
    using StrategyHolderChunk::StrategyHolderChunk;
};

// "VIOBJECT": an active thing without geometry; children "KOVSTRAT" and "VOBJPROP".
class VirtualObjectChunk final : public ParentChunk {
public:
    static constexpr ChunkId kIdentifier{"VIOBJECT"};
    explicit VirtualObjectChunk(ParentChunk* parent) : ParentChunk(parent, kIdentifier) {}
};

// "VOBJPROP": the virtual object's name and the name of its strategy block.
class VirtualObjectPropertiesChunk final : public FieldChunk<VirtualObjectPropertiesChunk> {
public:
    static constexpr ChunkId kIdentifier{"VOBJPROP"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        for (int32_t& v : leadingValues) io.I32(v);
        io.PaddedString(name);
        sbName.Fields(io);
        io.I32(trailingValues[0]);
        io.I32(trailingValues[1]);
    }

    int32_t leadingValues[4] = {};  // kept
    std::string name;
    SBName sbName;
    int32_t trailingValues[2] = {};  // kept
};

// Registers the classes above (any parent).
void RegisterStrategyChunkClasses();

}  // namespace kov::chunks
