// Strategy data: every type read by its class with the size of its layout and written back unchanged,
// the upgrades of older forms, the generic class, the extra strategy chunk's narrower set, short and
// malformed blocks, and the virtual objects.
#include "chunks/strategy.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <typeinfo>

#include "tools/chunkkit/object_sample.h"
#include "tests/chunks/chunk_test_support.h"

namespace kov::chunks::test {
namespace {

using StrategyDataTest = ChunkFixture;

// A plain function per class, so that its address can be stored in a table row. It also accepts
// classes derived from T, so it proves "at least a T" and not the exact class.
template <class T>
bool Is(StrategyData& data) {
    return dynamic_cast<T*>(&data) != nullptr;
}

// The base class itself, not one of its derived classes.
bool IsBase(StrategyData& data) {
    // Is<StrategyData> would hold for any block, so the exact dynamic type is compared instead.
    // This is how types without fields of their own are told from the rest.
    return typeid(data) == typeid(StrategyData);
}

// One strategy type with the class expected to read it and the byte size of its sample block, the
// 12-byte block header included.
struct TypeRow {
    int32_t type;
    bool (*is)(StrategyData&);
    size_t size;  // of the sample block: counted tables hold the sample's one or two entries
};

// Shared by the reading test and the short-block test, and built once on first use. The sizes are
// written as fixed part plus tables: a lift is 56 + 2 stations of 8 + 1 entry of 28 = 100. Type 68
// is type 66 plus 32 bytes. Type 99 stands for the types without a class and is read as a generic
// block.
const std::vector<TypeRow>& TypeRows() {
    static const std::vector<TypeRow> rows = {
        {50, Is<DoorStrategyData>, 20},
        {51, Is<LiftStrategyData>, 56 + 8 * 2 + 28 * 1},
        {52, Is<BinarySwitchStrategyData>, 40},
        {53, IsBase, 12},
        {54, Is<PlatformLiftStrategyData>, 36},
        {59, Is<SwitchDoorStrategyData>, 28},
        {61, Is<LinkSwitchStrategyData>, 44 + 8 * 2},
        {62, Is<InanimateObjectStrategyData>, 44},
        {63, Is<StrategyData63>, 24},
        {64, Is<LightFxStrategyData>, 48},
        {66, Is<MultiSwitchStrategyData>, 44 + 12 * 2 + 8 * 1},
        {67, Is<StrategyData67>, 32},
        {68, Is<VolumeSwitchStrategyData>, 44 + 12 * 2 + 8 * 1 + 32},
        {69, Is<NPCStrategyData>, 44},
        {70, Is<ObjectiveStrategyData>, 48 + 12 * 1 + 12 * 1},
        {72, Is<TrackObjectStrategyData>, 24 + 12 * 2 + 16 * 3},
        {73, Is<MessageHookStrategyData>, 24},
        {75, Is<FanStrategyData>, 28},
        {76, Is<PlacedHierarchyStrategyData>, 24 + 12 * 2 + 16 * 3},
        {77, Is<DamageVolumeStrategyData>, 48},
        {78, Is<DestructTimerStrategyData>, 32},
        {79, Is<GeneratorStrategyData>, 44},
        {80, Is<TrackObjectStrategyData2>, 24 + 12 * 2 + 16 * 3 + 16},
        {1000, Is<StrategyData1000>, 48},
        {1001, Is<StrategyData1001>, 44},
        {1002, Is<StrategyData1002>, 36},
        {1003, Is<StrategyData1003>, 76},
        {2000, Is<StrategyData2000>, 56},
        {2001, Is<StrategyData2001>, 36},
        {2002, IsBase, 12},
        {2003, Is<StrategyData2003>, 60},
        {2005, Is<StrategyData2005>, 32},
        {2006, Is<StrategyData2006>, 64},
        {2007, Is<StrategyData2007>, 60},
        {99, Is<GenericStrategyData>, 32},
    };
    return rows;
}

// Gives the bare sample block, beginning with its type word and with no chunk header, as
// MakeStrategyData takes it.
Bytes Block(int32_t type) {
    ChunkBuilder b;
    AppendSampleStrategyBlock(b, type);
    return b.Contents();
}

// A file of one "KOVSTRAT" (leading values 11 and 22) holding `block`.
Bytes StrategyFile(const Bytes& block, const char* identifier = "KOVSTRAT") {
    ChunkBuilder b;
    b.Begin(identifier);
    // The comparison goes through std::string because comparing two char pointers would compare
    // addresses. "KOVSTRAT" has two leading values before the block, and the other identifier used
    // here, "KOVEXSTR", has five.
    if (std::string(identifier) == "KOVSTRAT") {
        b.I32(11).I32(22);
    } else {
        b.I32s({1, 2, 3, 4, 5});
    }
    b.Bytes(block).End();
    return b.FileImage();
}

Bytes WrittenBlock(StrategyData& data) {
    return data.WriteBlock();
}

// For each type this checks the class chosen, the common header fields, the sizes and both ways of
// writing. Finally it checks that the table and the sample generator know the same types.
TEST_F(StrategyDataTest, EveryTypeIsReadByItsClassWithTheSizeOfItsLayout) {
    std::set<int32_t> covered;
    for (const TypeRow& row : TypeRows()) {
        SCOPED_TRACE(row.type);
        covered.insert(row.type);
        const Bytes block = Block(row.type);
        // Fatal, because a sample of the wrong size would make the later size and byte comparisons
        // fail for a reason that has nothing to do with the reader.
        ASSERT_EQ(block.size(), row.size);  // the sample block is laid out as the type says

        std::unique_ptr<RifFileChunk> file = Read(StrategyFile(block));
        auto* chunk = file->FindChild<ObjectStrategyChunk>();
        ASSERT_NE(chunk, nullptr);
        StrategyData& data = chunk->Data();
        EXPECT_TRUE(row.is(data));
        EXPECT_EQ(data.strategyType, row.type);
        EXPECT_EQ(data.valueA, 7);
        EXPECT_EQ(data.valueB, 9);
        EXPECT_EQ(data.GetSize(), row.size);
        // The chunk adds 12 bytes of header and 8 of leading values, so a door block of 20 gives a
        // chunk of 40.
        EXPECT_EQ(chunk->ComputeSize(), static_cast<int32_t>(row.size + 20));
        EXPECT_EQ(chunk->values[0], 11);
        EXPECT_EQ(chunk->values[1], 22);
        // Writing is checked on the block alone and then on the whole file, which separates a
        // mistake in a strategy class from one in the surrounding chunk.
        EXPECT_EQ(WrittenBlock(data), block);
        EXPECT_EQ(file->MakeDataBlock(), StrategyFile(block));
    }
    const std::span<const int32_t> sampled = SampleStrategyTypes();
    // As sets, the two lists must agree in both directions: a sample type without a row fails the
    // test, and so does a row without a sample type. Order and repeats do not matter.
    EXPECT_EQ(covered, std::set<int32_t>(sampled.begin(), sampled.end()));
}

TEST_F(StrategyDataTest, FieldsAreReadWhereTheLayoutsPutThem) {
    // The lambda returns a value, so it cannot use a fatal googletest assertion, which needs a
    // void function. A null result is still caught, since dynamic_cast of null gives null and the
    // ASSERT_NE after each cast stops the test.
    auto read = [](int32_t type) {
        auto data = MakeStrategyData(Block(type));
        EXPECT_NE(data, nullptr);
        return data;
    };
    // The owning pointer has to outlive the borrowed one, so both stay in scope for as long as the
    // fields are checked.
    auto door = read(50);
    auto* d = dynamic_cast<DoorStrategyData*>(door.get());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Value(DoorStrategyData::kDoorFlags), 0x0a);
    EXPECT_EQ(d->Value(DoorStrategyData::kFirstTime), 30);
    EXPECT_EQ(d->Value(DoorStrategyData::kSecondTime), 40);
    EXPECT_EQ(d->Value(DoorStrategyData::kValue), 0x1234);

    // Bytes and 16-bit values are unsigned; the 16-bit value of type 1001 is unaligned.
    auto odd = read(1001);
    auto* o = dynamic_cast<StrategyData1001*>(odd.get());
    ASSERT_NE(o, nullptr);
    // Sign extension would turn this byte into -2, and 0xbeef on the next line into a negative
    // number as well.
    EXPECT_EQ(o->Value(4), 0xfe);
    EXPECT_EQ(o->Value(5), 0xbeef);
    EXPECT_EQ(o->Value(6), 0x7f);
    EXPECT_EQ(o->Value(9), 7);

    auto lift = read(51);
    auto* l = dynamic_cast<LiftStrategyData*>(lift.get());
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->stations.size(), 2u);
    EXPECT_EQ(l->stations[1], SBName::FromHalves(0x01020300 + 11, 0x00a0b0c0 + 11));
    // This is the last of the eight values between the station table and the entry count, so it is
    // right only if the reader stepped over both stations correctly.
    EXPECT_EQ(l->values[7], 107);
    ASSERT_EQ(l->entries.size(), 1u);
    EXPECT_EQ(l->entries[0].words[6], 206);
    // The final value lies behind both counted tables and is reached through their sizes, not at a
    // fixed offset.
    EXPECT_EQ(l->finalValue, 300);

    auto objective = read(70);
    auto* ob = dynamic_cast<ObjectiveStrategyData*>(objective.get());
    ASSERT_NE(ob, nullptr);
    EXPECT_EQ(ob->descriptionText, 10);
    EXPECT_EQ(ob->mode, ObjectiveStrategyData::kModeCompletesLevel);
    ASSERT_EQ(ob->dependents.size(), 1u);
    EXPECT_EQ(ob->dependents[0].flags, 3);
    EXPECT_EQ(ob->values[1], 8);

    auto volume = read(68);
    // The lookup gives the shared switch values for a volume switch as well as for a plain
    // multi-switch. Other types, such as the lift below, give null.
    MultiSwitchValues* switches = GetMultiSwitchValues(volume.get());
    ASSERT_NE(switches, nullptr);
    EXPECT_EQ(switches->targets.size(), 2u);
    EXPECT_EQ(switches->linkedSwitches.size(), 1u);
    EXPECT_EQ(dynamic_cast<VolumeSwitchStrategyData*>(volume.get())->oppositeCorner, (ChunkIntVector{100, 100, 100}));
    EXPECT_EQ(GetMultiSwitchValues(lift.get()), nullptr);
}

// One older block and the form it must be saved in. An empty `expected` means that the input is
// already current and has to come back as it was.
struct UpgradeRow {
    const char* name;
    std::function<void(ChunkBuilder&)> input;
    std::function<void(ChunkBuilder&)> expected;
};

// Writes a multi-switch block with one 12-byte target for each request and no linked switches. The
// request values, the switch count and the flag word are left to the caller because the upgrade
// acts on exactly these.
void MultiSwitchBlock(ChunkBuilder& b, int32_t type, std::initializer_list<int32_t> requests, int32_t switchCount,
                      uint32_t flagWord) {
    b.I32(type).I32(0).I32(0).I32(0x3).I32s({1, 2, 3}).I32(static_cast<int32_t>(requests.size()));
    int32_t i = 0;
    for (int32_t request : requests) {
        b.I32(100 + i).I32(200 + i).I32(request);
        ++i;
    }
    // The linked-switch count comes first and is zero, so the switch count and the flag word
    // follow it directly.
    b.I32(0).I32(switchCount).U32(flagWord);
    // Type 68 carries eight more words at the end, which an upgrade of the common part has to
    // leave alone.
    if (type == 68) b.I32s({-1, -2, -3, 1, 2, 3}).I32(4).I32(5);
}

TEST_F(StrategyDataTest, OlderFormsAreUpgradedOnceAndWrittenInTheCurrentForm) {
    // Bit 31 of a flag word marks the current form. Without it, type 62 gets the bit and its next
    // four values become 0; type 1003 does the same and keeps its last eight. Types 66 and 68 turn
    // the switch count into requests: with a count of 2 and five targets they become 0, 0, 1, 1,
    // 1, and the count becomes 0. A count of 7 over two targets makes both 0. Type 2004 changes
    // its number and gains six zero words, going from 36 to 60 bytes.
    const UpgradeRow rows[] = {
        {"type_62_without_bit_31",
         [](ChunkBuilder& b) { b.I32s({62, 0, 0, 9, 1, 30, 0x12, 5, 6, 7, 8}); },
         [](ChunkBuilder& b) { b.I32s({62, 0, 0, 9, 1, 30}).U32(0x80000012u).I32s({0, 0, 0, 0}); }},
        {"type_62_current_keeps_its_values",
         [](ChunkBuilder& b) { b.I32s({62, 0, 0, 9, 1, 30}).U32(0x80000012u).I32s({5, 6, 7, 8}); },
         nullptr},
        {"type_1003_as_type_62",
         [](ChunkBuilder& b) { b.I32s({1003, 1, 2, 9, 1, 30, 0x12, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17}); },
         [](ChunkBuilder& b) {
             // The words from 10 to 17 lie past the part shared with type 62 and must survive the
             // upgrade.
             b.I32s({1003, 1, 2, 9, 1, 30}).U32(0x80000012u).I32s({0, 0, 0, 0, 10, 11, 12, 13, 14, 15, 16, 17});
         }},
        {"type_66_requests_from_the_switch_count",
         [](ChunkBuilder& b) { MultiSwitchBlock(b, 66, {7, 7, 7, 7, 7}, 2, 0x4); },
         [](ChunkBuilder& b) { MultiSwitchBlock(b, 66, {0, 0, 1, 1, 1}, 0, 0x80000004u); }},
        {"type_68_as_type_66",
         [](ChunkBuilder& b) { MultiSwitchBlock(b, 68, {5, 5, 5}, 1, 0); },
         [](ChunkBuilder& b) { MultiSwitchBlock(b, 68, {0, 1, 1}, 0, 0x80000000u); }},
        {"type_66_switch_count_above_the_targets",
         [](ChunkBuilder& b) { MultiSwitchBlock(b, 66, {9, 9}, 7, 0); },
         [](ChunkBuilder& b) { MultiSwitchBlock(b, 66, {0, 0}, 0, 0x80000000u); }},
        {"type_66_current_keeps_its_requests",
         [](ChunkBuilder& b) { MultiSwitchBlock(b, 66, {4, 0, 9}, 2, 0x80000000u); },
         nullptr},
        {"type_1000_without_bit_31",
         [](ChunkBuilder& b) { b.I32s({1000, 0, 0, 5, 1, 2, 3, 4, 0x20, 6, 7, 8}); },
         [](ChunkBuilder& b) { b.I32s({1000, 0, 0, 0, 1, 2, 3, 4}).U32(0x80000020u).I32s({6, 7, 8}); }},
        {"type_2004_becomes_2007",
         [](ChunkBuilder& b) { b.I32s({2004, 3, 4, 1, 2, 3, 4, 5, 6}); },
         [](ChunkBuilder& b) { b.I32s({2007, 3, 4, 1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0}); }},
    };
    for (const UpgradeRow& row : rows) {
        SCOPED_TRACE(row.name);
        ChunkBuilder in;
        row.input(in);
        ChunkBuilder out;
        (row.expected ? row.expected : row.input)(out);
        const Bytes expected = StrategyFile(out.Contents());

        // The upgrade happens while reading, so reading and saving with no other call is enough to
        // get the new form.
        const ByteBlock saved = Read(StrategyFile(in.Contents()))->MakeDataBlock();
        EXPECT_EQ(saved, expected);
        // A second pass must change nothing. Without the marker bit the upgrade would run again,
        // and with the switch count now 0 it would overwrite the requests it had just set.
        EXPECT_EQ(Read(saved)->MakeDataBlock(), expected);  // read again it stays the same
    }
}

// Looks at the upgraded values in memory, since code that uses the switch sees these and not the
// saved bytes.
TEST_F(StrategyDataTest, TheUpgradedMultiSwitchHoldsItsRequests) {
    ChunkBuilder b;
    MultiSwitchBlock(b, 66, {7, 7, 7, 7, 7}, 2, 0);
    std::unique_ptr<StrategyData> data = MakeStrategyData(b.Contents());
    MultiSwitchValues* switches = GetMultiSwitchValues(data.get());
    ASSERT_NE(switches, nullptr);
    std::vector<int32_t> requests;
    for (const SwitchTarget& target : switches->targets) requests.push_back(target.request);
    EXPECT_EQ(requests, (std::vector<int32_t>{0, 0, 1, 1, 1}));
    EXPECT_EQ(switches->switchCount, 0);
    // The flag word was 0 on input, so the marker bit is all it holds afterwards.
    EXPECT_EQ(switches->flagWord, kStrategyCurrentFormBit);
}

TEST_F(StrategyDataTest, TypesWithoutAClassKeepTheirBytes) {
    // A "KOVSTRAT" of type 99 with 20 bytes after the header.
    const Bytes image = StrategyFile(Block(99));
    std::unique_ptr<RifFileChunk> file = Read(image);
    auto* chunk = file->FindChild<ObjectStrategyChunk>();
    ASSERT_NE(chunk, nullptr);
    auto* generic = chunk->DataAs<GenericStrategyData>();
    ASSERT_NE(generic, nullptr);
    // The sample is 32 bytes long and its 12-byte header is held in the common fields, which
    // leaves 20 for the generic class.
    EXPECT_EQ(generic->bytes.size(), 20u);
    EXPECT_EQ(file->MakeDataBlock(), image);

    // A type-1002 block reports 36 bytes and writes exactly its six values.
    std::unique_ptr<StrategyData> data = MakeStrategyData(Block(1002));
    EXPECT_EQ(data->GetSize(), 36u);
    EXPECT_EQ(WrittenBlock(*data), Block(1002));
}

// The same block can be read by different classes depending on the chunk it sits in. Here
// "KOVEXSTR" gives types 50 to 54 their own classes and leaves the other types tried to the
// generic class.
TEST_F(StrategyDataTest, TheExtraChunkMakesOnlyTypes50To54) {
    struct Row {
        const char* name;
        Bytes block;
        bool (*is)(StrategyData&);
    };
    // Three little-endian header words and five loose bytes. The odd length shows that a generic
    // block need not be made of whole words.
    Bytes type60 = {60, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 9, 8, 7, 6, 5};
    Bytes old62;
    {
        ChunkBuilder b;
        // The older type-62 form, with bit 31 clear. Under "KOVSTRAT" it would be upgraded, but
        // here it has to be written back exactly as it came.
        b.I32s({62, 0, 0, 9, 1, 30, 0x12, 5, 6, 7, 8});
        old62 = b.Contents();
    }
    const Row rows[] = {
        {"type_60", type60, Is<GenericStrategyData>},
        {"type_62_not_upgraded", old62, Is<GenericStrategyData>},
        {"type_2002", Block(2002), Is<GenericStrategyData>},
        {"type_50", Block(50), Is<DoorStrategyData>},
        {"type_51", Block(51), Is<LiftStrategyData>},
        {"type_52", Block(52), Is<BinarySwitchStrategyData>},
        {"type_53", Block(53), IsBase},
        {"type_54", Block(54), Is<PlatformLiftStrategyData>},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes image = StrategyFile(row.block, "KOVEXSTR");
        std::unique_ptr<RifFileChunk> file = Read(image);
        auto* chunk = file->FindChild<ExtraStrategyChunk>();
        ASSERT_NE(chunk, nullptr);
        EXPECT_TRUE(row.is(chunk->Data()));
        // The chunk header takes 12 bytes and the five leading values 20, against 12 + 8 for
        // "KOVSTRAT".
        EXPECT_EQ(chunk->ComputeSize(), static_cast<int32_t>(row.block.size() + 32));
        EXPECT_EQ(chunk->values[4], 5);
        EXPECT_EQ(file->MakeDataBlock(), image);
    }
}

// Dropping a single byte is the hardest short case, as any check that rounds down or skips the
// last field would let it through. The block must then stay raw and not be partly read.
TEST_F(StrategyDataTest, BlocksShorterThanTheirLayoutStayRaw) {
    for (const TypeRow& row : TypeRows()) {
        if (row.type == 99) continue;  // any length after the header is a generic block
        SCOPED_TRACE(row.type);
        Bytes block = Block(row.type);
        block.pop_back();
        const Bytes image = StrategyFile(block);
        std::unique_ptr<RifFileChunk> file = Read(image);
        ASSERT_EQ(file->ErrorCode(), 0);
        // The raw check and the null lookup below go together: no typed chunk may exist beside the
        // raw one, or callers would find a half-filled block.
        EXPECT_TRUE(file->FirstChild()->IsRawChunk());
        EXPECT_EQ(file->FindChild<ObjectStrategyChunk>(), nullptr);
        EXPECT_EQ(file->MakeDataBlock(), image);
    }
}

TEST_F(StrategyDataTest, MalformedCountsAndShortPayloadsStayRaw) {
    struct Row {
        const char* name;
        std::function<void(ChunkBuilder&)> payload;
    };
    // The counts are chosen to defeat careless arithmetic. A track count of 0x40000000 entries of
    // 16 bytes wraps to 0 in 32 bits, and the two words after it would then look like a valid
    // ending. Three lift entries need 84 bytes plus the final word, and 60 are present. The
    // objective block has exactly the 48 bytes of its fixed part, so its negative count has to be
    // refused by its sign.
    const Row rows[] = {
        {"no_leading_values", [](ChunkBuilder& b) { b.I32(1); }},
        {"no_block_header", [](ChunkBuilder& b) { b.I32(1).I32(2).I32(50).I32(0); }},
        {"lift_stations_past_the_block", [](ChunkBuilder& b) { b.I32(0).I32(0).I32s({51, 0, 0, 0x7fffffff}); }},
        {"lift_negative_stations", [](ChunkBuilder& b) { b.I32(0).I32(0).I32s({51, 0, 0, -1}).Zeros(80); }},
        {"lift_entries_past_the_block",
         [](ChunkBuilder& b) { b.I32(0).I32(0).I32s({51, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 3}).Zeros(28 * 2 + 4); }},
        {"track_keyframes_past_the_block",
         [](ChunkBuilder& b) { b.I32(0).I32(0).I32s({72, 0, 0, 1, 0, 0, 0x40000000}).I32(0).I32(0); }},
        {"objective_dependents_negative", [](ChunkBuilder& b) { b.I32(0).I32(0).I32s({70, 0, 0, 1, 2, 3, 4, 5, -5, 0, 0, 0}); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ChunkBuilder b;
        b.Begin("KOVSTRAT");
        row.payload(b);
        b.End();
        // The chunk itself is closed with its correct length, so the error code stays 0 and just
        // the contents are refused.
        const Bytes image = b.FileImage();
        std::unique_ptr<RifFileChunk> file = Read(image);
        ASSERT_EQ(file->ErrorCode(), 0);
        EXPECT_TRUE(file->FirstChild()->IsRawChunk());
        EXPECT_EQ(file->MakeDataBlock(), image);
    }
}

TEST_F(StrategyDataTest, SequencesAreReadFromAnyTypeThatHoldsThem) {
    // The class's own for a track object.
    std::unique_ptr<StrategyData> track = MakeStrategyData(Block(72));
    // The result is optional, because most types hold no sequences. For a track object it comes
    // from the fields already read.
    std::optional<TrackSequenceValues> own = ReadStrategySequences(*track);
    ASSERT_TRUE(own.has_value());
    ASSERT_EQ(own->sequences.size(), 2u);
    EXPECT_EQ(own->sequences[1].number, 31);
    ASSERT_EQ(own->sequences[1].entries.size(), 2u);
    // The last number of the last entry, after sequences of different lengths, is right only if
    // each entry count was applied to its own sequence.
    EXPECT_EQ(own->sequences[1].entries[1].values[3], 12);
    EXPECT_EQ(own->values[1], 71);

    // A block of another type whose values are laid out as sequences.
    ChunkBuilder b;
    // After the header come one sequence, numbered 4 with one entry of four values, and the two
    // closing values 8 and 9. These words use up the block exactly.
    b.I32(55).I32(0).I32(0).I32(1).I32(4).I32(0).I32(1).I32s({1, 2, 3, 4}).I32(8).I32(9);
    std::unique_ptr<StrategyData> other = MakeStrategyData(b.Contents());
    std::optional<TrackSequenceValues> taken = ReadStrategySequences(*other);
    ASSERT_TRUE(taken.has_value());
    ASSERT_EQ(taken->sequences.size(), 1u);
    EXPECT_EQ(taken->sequences[0].number, 4);
    EXPECT_EQ(taken->values[0], 8);

    // A door's values do not hold them.
    std::unique_ptr<StrategyData> door = MakeStrategyData(Block(50));
    // A door has 8 bytes after its header, while even an empty list of sequences needs 12: a count
    // and two closing values.
    EXPECT_FALSE(ReadStrategySequences(*door).has_value());
}

TEST_F(StrategyDataTest, ANewChunkHoldsAnEmptyBlock) {
    ParentChunk root(nullptr, "ROOT");
    auto* chunk = new ObjectStrategyChunk(&root);
    // An empty block is still its 12-byte header, so the chunk is 12 + 8 + 12 = 32 bytes and can
    // be saved at once.
    EXPECT_EQ(chunk->ComputeSize(), 32);
    chunk->SetData(MakeStrategyData(Block(1002)));
    EXPECT_EQ(chunk->ComputeSize(), 56);
    // Null is accepted and puts an empty block of type 0 back, so the chunk is never left without
    // data to return. The size before this was 12 + 8 + 36 = 56.
    chunk->SetData(nullptr);
    EXPECT_EQ(chunk->StrategyType(), 0);
    auto* extra = new ExtraStrategyChunk(&root);
    EXPECT_EQ(extra->ComputeSize(), 44);
}

TEST_F(StrategyDataTest, VirtualObjects) {
    // Built by a lambda called on the spot, so the image can be const and the builder is gone
    // before reading starts.
    const Bytes image = [] {
        ChunkBuilder b;
        b.Begin("SPECLOBJ").Begin("VIOBJECT");
        b.Begin("KOVSTRAT").I32(0).I32(0);
        AppendSampleStrategyBlock(b, 73);
        b.End();
        // Four words, the padded name, the two name halves and two trailing values. The fields
        // after the name move with its length, so reading them correctly depends on its padding.
        b.Begin("VOBJPROP").I32s({1, 2, 3, 4}).Padded("hook_a").I32(0x11).I32(0x22).I32(5).I32(6).End();
        b.End().End();
        return b.FileImage();
    }();
    std::unique_ptr<RifFileChunk> file = Read(image);
    // "SPECLOBJ" is the file's first child. The cast gives null if it was kept as something
    // without children, and the next line stops the test then.
    auto* special = dynamic_cast<ParentChunk*>(file->FirstChild());
    ASSERT_NE(special, nullptr);
    auto* object = special->FindChild<VirtualObjectChunk>();
    ASSERT_NE(object, nullptr);
    auto* properties = object->FindChild<VirtualObjectPropertiesChunk>();
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(properties->name, "hook_a");
    EXPECT_EQ(properties->sbName, SBName::FromHalves(0x11, 0x22));
    EXPECT_EQ(properties->trailingValues[1], 6);
    // The name and its terminating zero take 7 bytes, padded to 8, against 4 for an empty name.
    EXPECT_EQ(properties->ComputeSize(), 48 + 4);  // a name of 6 characters: 4 more than none
    // A strategy chunk inside a virtual object is read by the same class as one directly under the
    // file.
    EXPECT_NE(object->FindChild<ObjectStrategyChunk>()->DataAs<MessageHookStrategyData>(), nullptr);
    EXPECT_EQ(file->MakeDataBlock(), image);
}

}  // namespace
}  // namespace kov::chunks::test
