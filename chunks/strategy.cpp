/*
 * Turns strategy blocks into typed objects and back. MakeStrategyData looks up the block's leading
 * type in kClasses, makes that object and calls Read, which fills the header, passes the remaining
 * bytes to the virtual Values, keeps any surplus and upgrades last. For plain types, Values walks
 * the runs found in kLayouts, and the same walk reads, writes and sizes, so the three cannot drift
 * apart. A plain type therefore needs an entry in both tables: kClasses to be chosen, kLayouts to
 * be constructed. Writing never sees an older form of an object that came through Read.
 */
#include "chunks/strategy.h"

#include "chunks/registry.h"
#include "shell/core/fail.h"

namespace kov::chunks {

// ---- The field table of the plain layouts ----

enum class StrategyFieldKind : uint8_t { I32, U8, U16 };

// A run of fields of one kind.
struct StrategyFieldRun {
    StrategyFieldKind kind;
    int count;
};

// Stands outside the unnamed namespace because the header declares it and PlainStrategyData holds
// a pointer to it.
struct StrategyLayout {
    int32_t type;
    // Only a view: the run arrays must be static, as the ones below are, to outlive the table.
    std::span<const StrategyFieldRun> runs;
    // Null when the type has no older form to raise; otherwise it runs at the end of every
    // successful Read, so it must leave current data unchanged.
    void (*upgrade)(PlainStrategyData&);
};

namespace {

constexpr StrategyFieldRun Ints(int count) {
    return {StrategyFieldKind::I32, count};
}
constexpr StrategyFieldRun Bytes(int count) {
    return {StrategyFieldKind::U8, count};
}
constexpr StrategyFieldRun Words(int count) {
    return {StrategyFieldKind::U16, count};
}

// One 32-bit value, two bytes and one 16-bit value: 4 fields in 4 + 2 + 2 = 8 bytes.
constexpr StrategyFieldRun kDoorFields[] = {Ints(1), Bytes(2), Words(1)};
constexpr StrategyFieldRun kInts3[] = {Ints(3)};
constexpr StrategyFieldRun kInts4[] = {Ints(4)};
constexpr StrategyFieldRun kInts5[] = {Ints(5)};
// Shared by types 54, 1002, 2001 and 2004, so a change here alters all four; a type that starts to
// differ needs an array of its own.
constexpr StrategyFieldRun kInts6[] = {Ints(6)};
constexpr StrategyFieldRun kInts8[] = {Ints(8)};
constexpr StrategyFieldRun kInts9[] = {Ints(9)};
constexpr StrategyFieldRun kInts12[] = {Ints(12)};
constexpr StrategyFieldRun kInts13[] = {Ints(13)};
constexpr StrategyFieldRun kInts16[] = {Ints(16)};
// Packed without padding: the 16-bit value starts 17 bytes after the header, and the ten fields
// take 16 + 1 + 2 + 1 + 12 = 32 bytes.
constexpr StrategyFieldRun k1001Fields[] = {Ints(4), Bytes(1), Words(1), Bytes(1), Ints(3)};
constexpr StrategyFieldRun k2000Fields[] = {Ints(2), Bytes(4), Ints(8)};
constexpr StrategyFieldRun k2005Fields[] = {Bytes(4), Ints(4)};

// The marker is the sign bit of the stored value, so the test is done unsigned; a value in the
// current form is negative when seen as int32_t.
bool IsCurrentForm(int32_t flags) {
    return (static_cast<uint32_t>(flags) & kStrategyCurrentFormBit) != 0;
}

// Sets only the marker and keeps the other bits: 5 becomes 0x80000005, which is stored as
// -2147483643.
int32_t WithCurrentForm(int32_t flags) {
    return static_cast<int32_t>(static_cast<uint32_t>(flags) | kStrategyCurrentFormBit);
}

// Types 62 and 1003: E0 to E3 came later than the flag word.
void UpgradeInanimateObject(PlainStrategyData& data) {
    using F = InanimateObjectStrategyData;
    // Without this return, a block already in the current form would lose its E0 to E3 on each
    // read.
    if (IsCurrentForm(data.Value(F::kFlagWord))) return;
    data.SetValue(F::kFlagWord, WithCurrentForm(data.Value(F::kFlagWord)));
    // Clears values 4 to 7. In type 1003 the values from 8 on stay as read.
    for (int field = F::kE0; field <= F::kE3; ++field) data.SetValue(field, 0);
}

void Upgrade1000(PlainStrategyData& data) {
    if (IsCurrentForm(data.Value(5))) return;
    data.SetValue(0, 0);
    data.SetValue(5, WithCurrentForm(data.Value(5)));
}

// The type itself tells the older form, so no marker bit is needed: after Become the object is
// type 2007 and does not come here again. Its block grows from 12 + 24 to 12 + 48 bytes, before
// any trailing bytes.
void Upgrade2004(PlainStrategyData& data) {
    data.Become(StrategyData2007::kType);
}

// Constexpr so that the assertions below can walk it at compile time. Types whose fields are
// written by hand, such as 51 or 66, have no entry here.
constexpr StrategyLayout kLayouts[] = {
    {DoorStrategyData::kType, kDoorFields, nullptr},
    {PlatformLiftStrategyData::kType, kInts6, nullptr},
    {SwitchDoorStrategyData::kType, kInts4, nullptr},
    {InanimateObjectStrategyData::kType, kInts8, UpgradeInanimateObject},
    {StrategyData63::kType, kInts3, nullptr},
    {LightFxStrategyData::kType, kInts9, nullptr},
    {StrategyData67::kType, kInts5, nullptr},
    {NPCStrategyData::kType, kInts8, nullptr},
    {MessageHookStrategyData::kType, kInts3, nullptr},
    {FanStrategyData::kType, kInts4, nullptr},
    {DamageVolumeStrategyData::kType, kInts9, nullptr},
    {DestructTimerStrategyData::kType, kInts5, nullptr},
    {GeneratorStrategyData::kType, kInts8, nullptr},
    {StrategyData1000::kType, kInts9, Upgrade1000},
    {StrategyData1001::kType, k1001Fields, nullptr},
    {StrategyData1002::kType, kInts6, nullptr},
    {StrategyData1003::kType, kInts16, UpgradeInanimateObject},
    {StrategyData2000::kType, k2000Fields, nullptr},
    {StrategyData2001::kType, kInts6, nullptr},
    {StrategyData2003::kType, kInts12, nullptr},
    {StrategyData2007::kOlderType, kInts6, Upgrade2004},
    {StrategyData2005::kType, k2005Fields, nullptr},
    {StrategyData2006::kType, kInts13, nullptr},
    {StrategyData2007::kType, kInts12, nullptr},
};

constexpr const StrategyLayout* FindLayout(int32_t type) {
    for (const StrategyLayout& layout : kLayouts)
        if (layout.type == type) return &layout;
    return nullptr;
}

// The type must be in the table, since the lookup result is used unchecked. Callers at run time
// test FindLayout first; in a static_assert a missing type stops the build.
constexpr int FieldCountOf(int32_t type) {
    int count = 0;
    for (const StrategyFieldRun& run : FindLayout(type)->runs) count += run.count;
    return count;
}

// The names the classes give their fields cover their layouts exactly.
template <class T>
constexpr bool NamesMatchLayout() {
    // Compares counts only: a field added on one side is caught, but a run changed from bytes to
    // 32-bit values is not.
    return FieldCountOf(T::kType) == T::kFieldCount;
}
static_assert(NamesMatchLayout<DoorStrategyData>());
static_assert(NamesMatchLayout<PlatformLiftStrategyData>());
static_assert(NamesMatchLayout<SwitchDoorStrategyData>());
static_assert(NamesMatchLayout<InanimateObjectStrategyData>());
static_assert(NamesMatchLayout<StrategyData63>());
static_assert(NamesMatchLayout<LightFxStrategyData>());
static_assert(NamesMatchLayout<StrategyData67>());
static_assert(NamesMatchLayout<NPCStrategyData>());
static_assert(NamesMatchLayout<MessageHookStrategyData>());
static_assert(NamesMatchLayout<FanStrategyData>());
static_assert(NamesMatchLayout<DamageVolumeStrategyData>());
static_assert(NamesMatchLayout<DestructTimerStrategyData>());
static_assert(NamesMatchLayout<GeneratorStrategyData>());
static_assert(NamesMatchLayout<StrategyData1000>());
static_assert(NamesMatchLayout<StrategyData1001>());
static_assert(NamesMatchLayout<StrategyData1002>());
static_assert(NamesMatchLayout<StrategyData1003>());
static_assert(NamesMatchLayout<StrategyData2000>());
static_assert(NamesMatchLayout<StrategyData2001>());
static_assert(NamesMatchLayout<StrategyData2003>());
static_assert(NamesMatchLayout<StrategyData2005>());
static_assert(NamesMatchLayout<StrategyData2006>());
static_assert(NamesMatchLayout<StrategyData2007>());
// The template looks only at kType, so the older layout of this class is checked on its own.
static_assert(FieldCountOf(StrategyData2007::kOlderType) == 6);

// ---- The classes by type ----

struct StrategyClass {
    int32_t type;
    std::unique_ptr<StrategyData> (*make)();
    // When false, MakeStrategyData falls back to GenericStrategyData for the Extra set.
    bool inExtraSet;  // "KOVEXSTR" makes only these
};

template <class T>
std::unique_ptr<StrategyData> Make() {
    return std::make_unique<T>();
}

// Make would construct the class with its default type and twelve values, and a 2004 block holds
// only six. Passing the older type selects the six-value layout for the read; the upgrade then
// extends it.
std::unique_ptr<StrategyData> MakeOlder2007() {
    return std::make_unique<StrategyData2007>(StrategyData2007::kOlderType);
}

const StrategyClass kClasses[] = {
    {DoorStrategyData::kType, Make<DoorStrategyData>, true},
    {LiftStrategyData::kType, Make<LiftStrategyData>, true},
    {BinarySwitchStrategyData::kType, Make<BinarySwitchStrategyData>, true},
    {53, Make<StrategyData>, true},
    {PlatformLiftStrategyData::kType, Make<PlatformLiftStrategyData>, true},
    {SwitchDoorStrategyData::kType, Make<SwitchDoorStrategyData>, false},
    {LinkSwitchStrategyData::kType, Make<LinkSwitchStrategyData>, false},
    {InanimateObjectStrategyData::kType, Make<InanimateObjectStrategyData>, false},
    {StrategyData63::kType, Make<StrategyData63>, false},
    {LightFxStrategyData::kType, Make<LightFxStrategyData>, false},
    {MultiSwitchStrategyData::kType, Make<MultiSwitchStrategyData>, false},
    {StrategyData67::kType, Make<StrategyData67>, false},
    {VolumeSwitchStrategyData::kType, Make<VolumeSwitchStrategyData>, false},
    {NPCStrategyData::kType, Make<NPCStrategyData>, false},
    {ObjectiveStrategyData::kType, Make<ObjectiveStrategyData>, false},
    {TrackObjectStrategyData::kType, Make<TrackObjectStrategyData>, false},
    {MessageHookStrategyData::kType, Make<MessageHookStrategyData>, false},
    {FanStrategyData::kType, Make<FanStrategyData>, false},
    {PlacedHierarchyStrategyData::kType, Make<PlacedHierarchyStrategyData>, false},
    {DamageVolumeStrategyData::kType, Make<DamageVolumeStrategyData>, false},
    {DestructTimerStrategyData::kType, Make<DestructTimerStrategyData>, false},
    {GeneratorStrategyData::kType, Make<GeneratorStrategyData>, false},
    {TrackObjectStrategyData2::kType, Make<TrackObjectStrategyData2>, false},
    {StrategyData1000::kType, Make<StrategyData1000>, false},
    {StrategyData1001::kType, Make<StrategyData1001>, false},
    {StrategyData1002::kType, Make<StrategyData1002>, false},
    {StrategyData1003::kType, Make<StrategyData1003>, false},
    {StrategyData2000::kType, Make<StrategyData2000>, false},
    {StrategyData2001::kType, Make<StrategyData2001>, false},
    {2002, Make<StrategyData>, false},
    {StrategyData2003::kType, Make<StrategyData2003>, false},
    {StrategyData2007::kOlderType, MakeOlder2007, false},
    {StrategyData2005::kType, Make<StrategyData2005>, false},
    {StrategyData2006::kType, Make<StrategyData2006>, false},
    {StrategyData2007::kType, Make<StrategyData2007>, false},
};

}  // namespace

// ---- StrategyData ----

bool StrategyData::Read(std::span<const uint8_t> block) {
    // The layout was fixed when the object was made and does not follow the type read here, so the
    // object must already suit the block's type.
    FieldReader io(block);
    io.I32(strategyType);
    io.I32(valueA);
    io.I32(valueB);
    Values(io);
    if (!io.Ok()) return false;
    // Taken before the upgrade, from where the layout ended in the block as read. Bytes behind a
    // 2004 block thus end up behind the longer 2007 layout.
    trailing_.assign(block.begin() + static_cast<std::ptrdiff_t>(io.Position()), block.end());
    Upgrade();
    return true;
}

size_t StrategyData::GetSize() {
    FieldSizer io;
    Values(io);
    // Values does not cover the header, so it is added here. A door without trailing bytes gives
    // 12 + 8 + 0 = 20.
    return kHeaderBytes + io.Size() + trailing_.size();
}

// Must keep the order of Read and needs GetSize() bytes of room in the writer.
void StrategyData::Write(BlockWriter& out) {
    FieldWriter io(out);
    io.I32(strategyType);
    io.I32(valueA);
    io.I32(valueB);
    Values(io);
    out.Bytes(trailing_.data(), trailing_.size());
}

std::vector<uint8_t> StrategyData::WriteBlock() {
    std::vector<uint8_t> block(GetSize());
    BlockWriter out(block);
    Write(out);
    return block;
}

// ---- PlainStrategyData ----

PlainStrategyData::PlainStrategyData(int32_t type) : StrategyData(type), layout_(FindLayout(type)) {
    // Has to come before FieldCountOf, which would dereference the null layout.
    if (!layout_) shell::FatalError("No strategy layout for type %d\n", static_cast<int>(type));
    values_.assign(static_cast<size_t>(FieldCountOf(type)), 0);
}

// Layout, type and values change together, because Describe indexes values_ by the layout's runs.
// Existing leading values stay in place: from 2004 to 2007, values 0 to 5 are kept and 6 to 11 are
// added as 0.
void PlainStrategyData::Become(int32_t type) {
    const StrategyLayout* layout = FindLayout(type);
    if (!layout) shell::FatalError("No strategy layout for type %d\n", static_cast<int>(type));
    layout_ = layout;
    strategyType = type;
    values_.resize(static_cast<size_t>(FieldCountOf(type)), 0);
}

void PlainStrategyData::Upgrade() {
    if (layout_->upgrade) layout_->upgrade(*this);
}

template <class IO>
void PlainStrategyData::Describe(IO& io) {
    // Counts across all runs, while i restarts with each run.
    size_t field = 0;
    for (const StrategyFieldRun& run : layout_->runs) {
        for (int i = 0; i < run.count; ++i, ++field) {
            int32_t& value = values_[field];
            switch (run.kind) {
                case StrategyFieldKind::I32:
                    io.I32(value);
                    break;
                case StrategyFieldKind::U8: {
                    // The narrow copy gives the field its width in the block. A stored 300 is
                    // written as 44, its low eight bits.
                    uint8_t byte = static_cast<uint8_t>(value);
                    io.U8(byte);
                    // Copied back only when reading, so writing or sizing leaves the stored value
                    // as it was. The byte is unsigned: 0xC8 becomes 200, not -56.
                    if constexpr (IO::kReading) value = byte;
                    break;
                }
                case StrategyFieldKind::U16: {
                    uint16_t word = static_cast<uint16_t>(value);
                    io.U16(word);
                    if constexpr (IO::kReading) value = word;
                    break;
                }
            }
        }
    }
}

// ---- Rules of the hand-written layouts ----

void MultiSwitchValues::Upgrade() {
    // Also keeps a second call harmless: with the count already 0, every request would become 1.
    if (flagWord & kStrategyCurrentFormBit) return;
    // Uses the old count, so it must run before the reset. With three targets and a count of 2 the
    // requests become 0, 0, 1; a count of zero or less gives 1 to all. The signed 64-bit
    // comparison keeps a negative count from turning into a huge one.
    for (size_t i = 0; i < targets.size(); ++i)
        targets[i].request = static_cast<int64_t>(i) >= switchCount ? 1 : 0;
    switchCount = 0;
    flagWord |= kStrategyCurrentFormBit;
}

// The pointer leads into the object itself: edits change what is written, and it is valid only as
// long as the object lives. Null data gives null.
MultiSwitchValues* GetMultiSwitchValues(StrategyData* data) {
    if (auto* multi = dynamic_cast<MultiSwitchStrategyData*>(data)) return &multi->switches;
    if (auto* volume = dynamic_cast<VolumeSwitchStrategyData*>(data)) return &volume->switches;
    return nullptr;
}

// The result is a copy, so editing it does not change the data.
std::optional<TrackSequenceValues> ReadStrategySequences(StrategyData& data) {
    if (auto* track = dynamic_cast<TrackObjectStrategyData*>(&data)) return track->track;
    if (auto* placed = dynamic_cast<PlacedHierarchyStrategyData*>(&data)) return placed->track;
    if (auto* track2 = dynamic_cast<TrackObjectStrategyData2*>(&data)) return track2->track;
    // Written out again, so an upgraded object is seen in its current form, and its trailing bytes
    // can supply part of the sequence layout. Bytes left over after that layout are ignored.
    const std::vector<uint8_t> block = data.WriteBlock();
    FieldReader io(std::span<const uint8_t>(block).subspan(StrategyData::kHeaderBytes));
    TrackSequenceValues values;
    values.Fields(io);
    if (!io.Ok()) return std::nullopt;
    return values;
}

std::unique_ptr<StrategyData> MakeStrategyData(std::span<const uint8_t> block, StrategyClassSet set) {
    // Ensures that the type can be read and that a header is present before any class is chosen.
    if (block.size() < StrategyData::kHeaderBytes) return nullptr;
    const int32_t type = shell::ByteReader(block).I32();
    std::unique_ptr<StrategyData> data;
    for (const StrategyClass& entry : kClasses) {
        if (entry.type != type) continue;
        if (set == StrategyClassSet::All || entry.inExtraSet) data = entry.make();
        // The first match ends the search even when the set excludes it, leaving data null for the
        // generic class. A type 62 block in the Extra set thus keeps its bytes and is not
        // upgraded.
        break;
    }
    // Made with type 0; Read then stores the block's real type.
    if (!data) data = std::make_unique<GenericStrategyData>();
    if (!data->Read(block)) return nullptr;
    return data;
}

// Only chunks are registered; the data classes inside them are found through kClasses.
void RegisterStrategyChunkClasses() {
    RegisterChunkClass<ObjectStrategyChunk>();
    RegisterChunkClass<ExtraStrategyChunk>();
    RegisterChunkClass<VirtualObjectChunk>();
    RegisterChunkClass<VirtualObjectPropertiesChunk>();
}

}  // namespace kov::chunks
