// Start positions, recharge points, game settings, decals, particle generators and "Q4GENDAT": layouts,
// the upgrades made on reading, malformed payloads, and what the loader and set-up take from them.
#include "chunks/start_position.h"

#include <gtest/gtest.h>

#include <functional>

#include "chunks/environment.h"
#include "chunks/object.h"
#include "chunks/sound.h"
#include "tests/chunks/chunk_test_support.h"

namespace kov::chunks::test {
namespace {

using Build = std::function<void(ChunkBuilder&)>;
using StartPositionTest = ChunkFixture;

// Returns a complete file image holding whatever chunks the callback begins and ends.
Bytes FileOf(const Build& build) {
    ChunkBuilder b;
    build(b);
    return b.FileImage();
}

// Packs the words with no chunk or file header around them, for use as a bare payload on the input
// side or the expected side.
Bytes Words(std::initializer_list<int32_t> words) {
    ChunkBuilder b;
    b.I32s(words);
    return b.Contents();
}

// Takes one file through reading, field checks and writing. Distinct numbers in neighbouring
// fields make a shifted or swapped field visible, and the last line requires the whole file back
// byte for byte.
TEST_F(StartPositionTest, LayoutsComeBackUnchanged) {
    const Bytes image = FileOf([](ChunkBuilder& b) {
        b.Begin("KOVSTART").I32s({1, 2, 3}).I32s({0, 65536, 0, -65536, 0, 0, 0, 0, 65536}).I32(8).I32(9).End();
        // The 12 fixed words are followed by a zero-terminated name padded to a multiple of 4.
        // "cable" needs 6 bytes and takes 8, while an empty name still takes 4.
        b.Begin("KOVCABLE").I32s({4, 5, 6}).I32s({0x10, 0x20}).I32s({30, 40, 50}).I32(0).I32s({7, 8, 9}).Padded("cable").End();
        // The stored recharge values are zero and flag bit 0 is set. The defaults are given out by
        // RechargeValues alone; the stored zeros must survive, or the file would not come back
        // unchanged.
        b.Begin("KOVCABLE").I32s({0, 0, 0}).I32s({0, 0}).I32s({0, 0, 0}).I32(1).I32s({0, 0, 0}).Padded("").End();
        // The leading word is the block's own size in bytes, itself included: 7 words make 28.
        // This is longer than the 24-byte form and has to keep its extra word.
        b.Begin("KOVENVIR").I32(28).I32s({1, 2, 3, 4, 5, 6}).End();
        b.Begin("KOVDECAL").I32(1).I32(60).I32s({3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}).End();
        b.Begin("PARGENER");
        // Four 16-bit values sit at payload offsets 8, 10, 12 and 14: -25, -50, -1 and the
        // unsigned 4. With everything after them the fixed part comes to 68 bytes, and the padded
        // name follows.
        b.Begin("PARGENDA").I32(1).I32(0).I16(-25).I16(-50).I16(-1).U16(4).I32(1).I32(2).I32s({3, 4}).I32(5).I32(6);
        b.I32s({7, 8, 9}).F32(0.5f).F32(0).F32(0).F32(1).Padded("sparks").End();
        b.End();
        b.Begin("Q4GENDAT").I32(1).I32(2).I32(3).I32s({4, 5, 6}).End();
    });
    std::unique_ptr<RifFileChunk> file = Read(image);
    ASSERT_EQ(file->ErrorCode(), 0);
    auto* start = file->FindChild<StartPositionChunk>();
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->position, (ChunkIntVector{1, 2, 3}));
    EXPECT_EQ(start->orientation[3], -65536);
    EXPECT_EQ(start->values[1], 9);
    // Three position words, nine matrix words and two values make 56 bytes, plus the 12-byte chunk
    // header.
    EXPECT_EQ(start->ComputeSize(), 68);

    // FindFirstChild picks the cable with explicit values. FindChild, used for the second one,
    // returns the last match, so swapping the two calls would swap the cables.
    auto* cable = file->FindFirstChild<CableChunk>();
    ASSERT_NE(cable, nullptr);
    EXPECT_EQ(cable->sbName, SBName::FromHalves(0x10, 0x20));
    EXPECT_EQ(cable->RechargeValues(), (std::array<int32_t, 3>{30, 40, 50}));
    EXPECT_EQ(cable->name, "cable");
    EXPECT_EQ(cable->ComputeSize(), 64 + 4);
    // Flag bit 0: the defaults 90.0, 90.0 and 1.0.
    auto* defaulted = file->FindChild<CableChunk>();
    EXPECT_EQ(defaulted->RechargeValues(), (std::array<int32_t, 3>{5898240, 5898240, 65536}));
    EXPECT_EQ(defaulted->ComputeSize(), 64);

    auto* environment = file->FindChild<GameEnvironmentChunk>();
    ASSERT_NE(environment, nullptr);
    EXPECT_EQ(environment->Word(6), 6);

    auto* particles = file->FindChild<ParticleGeneratorChunk>();
    ASSERT_NE(particles, nullptr);
    const ParticleGeneratorDataChunk* data = particles->FindData();
    ASSERT_NE(data, nullptr);
    // The three small values are signed as stored fields, so -1 stays -1 here, although Settings
    // later treats value12 as unsigned.
    EXPECT_EQ(data->rateValue, -25);
    EXPECT_EQ(data->value12, -1);
    EXPECT_EQ(data->period, 4);
    EXPECT_EQ(data->sbName, SBName::FromHalves(3, 4));
    EXPECT_EQ(data->handed[1], 6);
    EXPECT_EQ(data->position, (ChunkIntVector{7, 8, 9}));
    EXPECT_EQ(data->orientation[0], 0.5f);
    EXPECT_EQ(data->name, "sparks");
    auto* ints = file->FindChild<GeneratorIntArrayChunk>();
    ASSERT_NE(ints, nullptr);
    EXPECT_EQ(ints->array, (std::vector<int32_t>{4, 5, 6}));
    // The chunk header and three fixed words take 24 bytes, and the three array values take 12.
    EXPECT_EQ(ints->ComputeSize(), 24 + 12);
    EXPECT_EQ(file->MakeDataBlock(), image);
}

// Reading brings a short "KOVENVIR" block up to the 24-byte form, so code that uses the settings
// can rely on words 1 to 5 being present.
TEST_F(StartPositionTest, GameSettingsBlocksAreUpgraded) {
    struct Row {
        const char* name;
        Bytes payload;
        Bytes expected;
    };
    // A 16-byte block keeps its three colour words and gains the default flags 0x17 and amount 30.
    // A 12-byte block has too few colours, so its 1 and 2 are dropped and all the defaults are
    // used; empty and two-byte payloads end the same way. Longer blocks are kept whole, and a size
    // word of 100 over 24 real bytes is corrected to 24.
    const Row rows[] = {
        {"size_16", Words({16, 1, 2, 3}), Words({24, 1, 2, 3, 0x17, 30})},
        {"size_12", Words({12, 1, 2}), Words({24, 200, 200, 200, 0x17, 30})},
        {"size_24", Words({24, 1, 2, 3, 4, 5}), Words({24, 1, 2, 3, 4, 5})},
        {"longer", Words({32, 1, 2, 3, 4, 5, 6, 7}), Words({32, 1, 2, 3, 4, 5, 6, 7})},
        {"size_word_larger_than_the_block", Words({100, 1, 2, 3, 4, 5}), Words({24, 1, 2, 3, 4, 5})},
        {"empty", {}, Words({24, 200, 200, 200, 0x17, 30})},
        {"two_bytes", Bytes{1, 0}, Words({24, 200, 200, 200, 0x17, 30})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<RifFileChunk> file = Read(FileOf([&](ChunkBuilder& b) { b.Begin("KOVENVIR").Bytes(row.payload).End(); }));
        auto* chunk = file->FindChild<GameEnvironmentChunk>();
        ASSERT_NE(chunk, nullptr);
        EXPECT_EQ(PayloadOf(*chunk), row.expected);
    }
    // A 16-byte block is written back as 36 bytes in all.
    std::unique_ptr<RifFileChunk> file = Read(FileOf([](ChunkBuilder& b) { b.Begin("KOVENVIR").Bytes(Words({16, 1, 2, 3})).End(); }));
    // The chunk header takes 12 bytes and the upgraded block 24, although just 16 were read.
    EXPECT_EQ(file->FindChild<GameEnvironmentChunk>()->ComputeSize(), 36);
}

TEST_F(StartPositionTest, ApplyingTheGameSettings) {
    // A level without "KOVENVIR" gets one with the defaults; asking again gives the same chunk.
    std::unique_ptr<RifFileChunk> file = Read(FileOf([](ChunkBuilder& b) { b.Begin("TSLENVDT").End(); }));
    auto* environment = FindEnvironmentData(*file);
    ASSERT_NE(environment, nullptr);
    GameEnvironmentChunk& made = FindOrCreateGameEnvironmentChunk(*environment);
    // The addresses are compared, not the contents, since a second chunk with equal defaults would
    // otherwise pass. The child count of 1 confirms that nothing was added twice.
    EXPECT_EQ(&FindOrCreateGameEnvironmentChunk(*environment), &made);
    EXPECT_EQ(environment->ChildCount(), 1);
    EXPECT_EQ(PayloadOf(made), Words({24, 200, 200, 200, 0x17, 30}));
    const GameEnvironmentSettings defaults = GetGameEnvironmentSettings(made);
    EXPECT_EQ(defaults.skyRed, 200);
    EXPECT_EQ(defaults.skyBlue, 200);
    EXPECT_FALSE(defaults.skyStars);
    // Flags 0x17 (bits 0, 1, 2, 4): start-kit bits 1, 2, 3 and 4.
    EXPECT_EQ(defaults.startKitFlags, 0x1E);
    EXPECT_EQ(defaults.startingAmount, 30);

    struct Row {
        int32_t flags;
        int32_t kit;
        bool stars;
    };
    // The flag bits are not copied straight across: bit 5 goes to kit bit 0, bit 0 to 1, bit 3 to
    // 5, and bit 4 stays at 4. Bit 6 controls the stars and adds nothing to the kit, so 0x7F gives
    // the six kit bits 0x3F and stars.
    const Row rows[] = {{1 << 5, 1 << 0, false}, {1 << 0, 1 << 1, false}, {1 << 3, 1 << 5, false},
                        {1 << 4, 1 << 4, false}, {1 << 6, 0, true},       {0x7F, 0x3F, true}};
    for (const Row& row : rows) {
        // Word 0 is the size word, so the flags are word 4. The same chunk is changed on each
        // pass, and the settings are taken again because the earlier structure is a separate
        // result.
        made.SetWord(4, row.flags);
        const GameEnvironmentSettings settings = GetGameEnvironmentSettings(made);
        EXPECT_EQ(settings.startKitFlags, row.kit) << row.flags;
        EXPECT_EQ(settings.skyStars, row.stars) << row.flags;
    }
}

TEST_F(StartPositionTest, Decals) {
    // Records of 48 bytes are held in 60-byte slots, the last 12 bytes zero.
    std::unique_ptr<RifFileChunk> file = Read(FileOf([](ChunkBuilder& b) {
        b.Begin("KOVDECAL").I32(2).I32(48);
        for (int d = 0; d < 2; ++d) b.I32s({d + 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
        b.End();
    }));
    auto* decals = file->FindChild<DecalChunk>();
    ASSERT_NE(decals, nullptr);
    // The size follows from the widened slots: 12 for the chunk header, 8 for the count and record
    // size, and 2 * 60 for the records, not 2 * 48.
    EXPECT_EQ(decals->ComputeSize(), 20 + 120);
    const Bytes payload = PayloadOf(*decals);
    // The record size word must be raised along with the slots. If it still said 48, the second
    // record would be looked for 12 bytes too early.
    EXPECT_EQ(GetI32(payload, 4), 60);
    EXPECT_EQ(Bytes(payload.begin() + 8 + 48, payload.begin() + 8 + 60), Bytes(12, 0));
    const std::vector<DecalRecord> records = decals->Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].kind, 2);
    EXPECT_EQ(records[1].corners[0], (ChunkIntVector{1, 2, 3}));
    // The corners fill words 1 to 12 of a record, but a 48-byte record ends at word 11. The last
    // coordinate therefore comes from the zeroed part, as does the module object index in word 14.
    EXPECT_EQ(records[1].corners[3], (ChunkIntVector{10, 11, 0}));
    EXPECT_EQ(records[1].moduleObjectIndex, 0);

    // Records longer than 60 bytes are kept but not offered.
    const Bytes longer = FileOf([](ChunkBuilder& b) { b.Begin("KOVDECAL").I32(1).I32(64).Zeros(64).End(); });
    file = Read(longer);
    ASSERT_NE(file->FindChild<DecalChunk>(), nullptr);
    // An empty list here means that the layout is not offered, not that the chunk is empty: its
    // count is 1 and its bytes are still saved.
    EXPECT_TRUE(file->FindChild<DecalChunk>()->Records().empty());
    EXPECT_EQ(file->MakeDataBlock(), longer);

    // Counts and sizes the payload cannot hold stay raw.
    const Build bad[] = {
        [](ChunkBuilder& b) { b.Begin("KOVDECAL").I32(2).I32(60).Zeros(100).End(); },
        [](ChunkBuilder& b) { b.Begin("KOVDECAL").I32(-1).I32(60).End(); },
        [](ChunkBuilder& b) { b.Begin("KOVDECAL").I32(1).I32(-60).Zeros(60).End(); },
        [](ChunkBuilder& b) { b.Begin("KOVDECAL").I32(0x7FFFFFFF).I32(0).End(); },  // no bytes, yet slots of 60
        [](ChunkBuilder& b) { b.Begin("KOVDECAL").I32(0x10000).I32(0x10000).End(); },
        [](ChunkBuilder& b) { b.Begin("KOVDECAL").I32(1).End(); },
    };
    // The first block needs 2 * 60 = 120 bytes and has 100. A record size of 0 makes any count fit
    // the payload, yet widening to 60-byte slots would need a huge block. In the fifth, 0x10000 *
    // 0x10000 wraps to 0 in 32 bits. The last one lacks the record size word altogether.
    for (size_t i = 0; i < std::size(bad); ++i) {
        SCOPED_TRACE(i);
        const Bytes image = FileOf(bad[i]);
        file = Read(image);
        EXPECT_TRUE(file->FirstChild()->IsRawChunk());
        EXPECT_EQ(file->MakeDataBlock(), image);
    }

    // A decal chunk made for saving: zeroed 60-byte records, filled one by one.
    ParentChunk special(nullptr, "SPECLOBJ");
    auto* saved = new DecalChunk(&special, 2);
    EXPECT_EQ(saved->ComputeSize(), 20 + 120);
    DecalRecord record;
    record.kind = 5;
    record.corners[2] = {7, 8, 9};
    record.value = 11;
    record.moduleObjectIndex = 12;
    saved->SetRecord(1, record);
    // Valid indexes are 0 and 1. An index equal to the count is ignored, so the chunk does not
    // grow and record 0 stays zero.
    saved->SetRecord(2, record);  // outside: nothing
    const std::vector<DecalRecord> back = saved->Records();
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].kind, 0);
    EXPECT_EQ(back[0].moduleObjectIndex, 0);
    EXPECT_EQ(back[1].kind, 5);
    EXPECT_EQ(back[1].corners[2], (ChunkIntVector{7, 8, 9}));
    EXPECT_EQ(back[1].value, 11);
    EXPECT_EQ(back[1].moduleObjectIndex, 12);
    // Checks the position in the saved bytes: 8 for the two leading words, 60 to skip record 0,
    // and 56 for word 14 of record 1.
    EXPECT_EQ(GetI32(PayloadOf(*saved), 8 + 60 + 56), 12);
}

// Covers which child is chosen when a generator has several of one kind, and then the conversion
// of the stored numbers into settings.
TEST_F(StartPositionTest, ParticleGenerators) {
    std::unique_ptr<RifFileChunk> file = Read(FileOf([](ChunkBuilder& b) {
        b.Begin("PARGENER");
        b.Begin("INDSOUND").I32(1).Padded("").I32s({0, 0, 0, 0, 0, 0}).End();
        b.Begin("PARGENDA").Zeros(68).Padded("first").End();
        b.Begin("ALTLOCAT").I32(0).I32(0).I32(0).End();
        b.Begin("PARGENDA").Zeros(68).Padded("second").End();
        b.Begin("INDSOUND").I32(2).Padded("").I32s({0, 0, 0, 0, 0, 0}).End();
        b.End();
    }));
    auto* generator = file->FindChild<ParticleGeneratorChunk>();
    ASSERT_NE(generator, nullptr);
    ASSERT_NE(generator->FindData(), nullptr);
    // Of the two "PARGENDA" chunks the later one is used, and the sound below follows the same
    // rule. The two names and positions make the choice visible.
    EXPECT_EQ(generator->FindData()->name, "second");
    EXPECT_EQ(generator->FindAlternateLocations(), generator->FirstChild()->NextSibling()->NextSibling());
    EXPECT_EQ(generator->FindSound(), generator->LastChild());

    struct Row {
        const char* name;
        int32_t mode;
        int16_t rate;
        uint16_t period;
        int32_t expected;
    };
    // In modes 1 and 2 the rate is 65536 / period, with a period of 0 taken as 1, so 4 gives
    // 16384. In mode 0 it is the signed rate value in tenths, so 25 gives 25 * 65536 / 10 =
    // 163840. The period plays no part there, as the 9 in the last row shows.
    const Row rows[] = {
        {"mode_1_period_0", 1, 0, 0, 65536},
        {"mode_1_period_4", 1, 0, 4, 16384},
        {"mode_2_period_65535", 2, 0, 65535, 1},
        {"mode_0_rate_25", 0, 25, 0, 163840},
        {"mode_0_rate_minus_3", 0, -3, 9, -19660},  // -3 x 65536 / 10, toward zero
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ParticleGeneratorDataChunk data(nullptr);
        data.mode = row.mode;
        data.rateValue = row.rate;
        data.period = row.period;
        EXPECT_EQ(data.Settings().rate, row.expected);
    }
    ParticleGeneratorDataChunk data(nullptr);
    data.value10 = -50;
    data.value12 = -1;
    data.flags = 0;
    ParticleGeneratorSettings settings = data.Settings();
    // The value counts hundredths: -50 * 65536 / 100 = -32768, or -0.5 in 16.16 form.
    EXPECT_EQ(settings.fixedValue, -32768);
    // Here -1 is taken as the unsigned 16-bit number 65535 and multiplied by 10. A signed reading
    // would give -10.
    EXPECT_EQ(settings.scaledValue, 655350);
    // The flags are not passed through as stored: 0 comes out as 1, and 3 comes out as 0.
    EXPECT_EQ(settings.flags, 1);
    data.flags = 3;
    EXPECT_EQ(data.Settings().flags, 0);
}

TEST_F(StartPositionTest, MalformedPayloadsStayRaw) {
    // "KOVSTART" has 52 of its 56 bytes, the cable name has four letters and no terminating zero,
    // and "PARGENDA" ends where its name should begin. The "Q4GENDAT" rows claim two values with
    // one present, and a negative count.
    const Build rows[] = {
        [](ChunkBuilder& b) { b.Begin("KOVSTART").Zeros(52).End(); },
        [](ChunkBuilder& b) { b.Begin("KOVCABLE").Zeros(48).Bytes(Bytes{'a', 'b', 'c', 'd'}).End(); },
        [](ChunkBuilder& b) { b.Begin("PARGENDA").Zeros(68).End(); },
        [](ChunkBuilder& b) { b.Begin("Q4GENDAT").I32(0).I32(0).I32(2).I32(1).End(); },
        [](ChunkBuilder& b) { b.Begin("Q4GENDAT").I32(0).I32(0).I32(-2).End(); },
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const Bytes image = FileOf(rows[i]);
        std::unique_ptr<RifFileChunk> file = Read(image);
        EXPECT_TRUE(file->FirstChild()->IsRawChunk());
        EXPECT_EQ(file->MakeDataBlock(), image);
    }
}

TEST_F(StartPositionTest, ThePlayersStart) {
    // Matrix entries are 16.16 numbers, so 65536 stands for 1.0.
    const shell::Matrix3 identity{65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
    // Without "KOVSTART", or without environment data: the origin, facing along the identity.
    std::unique_ptr<RifFileChunk> file = Read(FileOf([](ChunkBuilder& b) { b.Begin("TSLENVDT").Begin("SPECLOBJ").End().End(); }));
    PlayerStart start = GetPlayerStart(FindEnvironmentData(*file), 2.0);
    EXPECT_EQ(start.position, (ChunkIntVector{0, 0, 0}));
    EXPECT_EQ(start.orientation, identity);
    // A null environment is accepted and gives the same default start, so callers may pass on the
    // result of a failed lookup.
    EXPECT_EQ(GetPlayerStart(nullptr, 1.0).orientation, identity);

    // The first "KOVSTART", its position scaled and its matrix unchanged.
    file = Read(FileOf([](ChunkBuilder& b) {
        b.Begin("TSLENVDT").Begin("SPECLOBJ");
        b.Begin("KOVSTART").I32s({10, -3, 7}).I32s({0, 0, 65536, 0, 65536, 0, -65536, 0, 0}).I32(0).I32(0).End();
        // A second start with other values shows that the first one is taken, the opposite of
        // FindChild, which returns the last match.
        b.Begin("KOVSTART").I32s({99, 99, 99}).I32s({65536, 0, 0, 0, 65536, 0, 0, 0, 65536}).I32(0).I32(0).End();
        b.End().End();
    }));
    start = GetPlayerStart(FindEnvironmentData(*file), 0.5);
    // Scaling by 0.5 gives 5, -1.5 and 3.5, and the fractions are dropped toward zero, so -3
    // becomes -1 and not -2.
    EXPECT_EQ(start.position, (ChunkIntVector{5, -1, 3}));
    EXPECT_EQ(start.orientation, (shell::Matrix3{0, 0, 65536, 0, 65536, 0, -65536, 0, 0}));
}

}  // namespace
}  // namespace kov::chunks::test
