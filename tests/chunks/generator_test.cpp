// Generators and placed NPCs: layouts, the strategy-block name, the extra data and its settings block,
// the level-wide settings and their defaults, and the small rules set-up applies to them.
#include "chunks/generator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "chunks/object.h"
#include "shell/core/md5.h"
#include "tests/chunks/chunk_test_support.h"

namespace kov::chunks::test {
namespace {

using Build = std::function<void(ChunkBuilder&)>;
using GeneratorTest = ChunkFixture;

// Builds the whole image before returning, so callbacks may safely capture the caller's locals by
// reference.
Bytes FileOf(const Build& build) {
    ChunkBuilder b;
    build(b);
    return b.FileImage();
}

// Writes the fields in file order: position, facing, type, flags, four single bytes and the padded
// name. The defaults let a test state only the fields it is about.
void Generator(ChunkBuilder& b, std::string_view name, int32_t type = 0, uint32_t flags = 0,
               std::initializer_list<uint8_t> bytes = {0, 0, 0, 0}) {
    // The facing 0x1ABC has a bit above the low 12, so the stored value and the angle derived from
    // it differ and can be told apart.
    b.Begin("KOVGENER").I32s({10, -20, 30}).I32(0x1ABC).I32(type).U32(flags);
    for (uint8_t v : bytes) b.U8(v);
    b.Padded(name).End();
}

// Writes one name chunk for each entry, in order, and then whatever the callback appends.
void Extra(ChunkBuilder& b, std::initializer_list<std::string_view> names, const Build& more = {}) {
    b.Begin("KOVGENEX");
    for (std::string_view name : names) b.Begin("KOVGENNM").Padded(name).End();
    // Calling an empty std::function throws, so the default argument has to be tested first.
    if (more) more(b);
    b.End();
}

// Returns a callback for Extra that writes fixed own values, 250, -5 and 9, and a block of
// blockSize bytes. Only the weight with index 3 can be chosen; the rest of the block is zero.
Build Settings(int32_t blockSize, int32_t weight3 = 0) {
    // The values are captured by copy because the callback runs after this function has returned.
    return [=](ChunkBuilder& b) {
        b.Begin("GENEXSET").I32(250).I32(-5).U8(9).U8(1).U8(2).U8(3).I32(4).I32(5).I32(blockSize);
        // The block size counts its own word, so filling starts at offset 4 and a size of 64 gives
        // 15 more words. The weight with index 3 lies at offset 16 of the block.
        for (int32_t i = 4; i < blockSize; i += 4) b.I32(i == 16 ? weight3 : 0);
        b.End();
    };
}

// A level: environment data with a level name, and special objects.
std::unique_ptr<RifFileChunk> Level(const Build& special, bool named = true) {
    return Read(FileOf([&](ChunkBuilder& b) {
        b.Begin("TSLENVDT");
        if (named) b.Begin("RIFFNAME").Padded("level01").End();
        b.Begin("SPECLOBJ");
        special(b);
        b.End();
        b.End();
    }));
}

// Relies on the shape Level builds: the environment is the file's first child and the special
// objects are the environment's last. Any other shape gives an empty list, which is why tests
// check the count before indexing. The pointers belong to the file and end with it.
std::vector<GeneratorChunk*> Generators(RifFileChunk& file) {
    std::vector<GeneratorChunk*> generators;
    auto* environment = dynamic_cast<ParentChunk*>(file.FirstChild());
    auto* special = environment ? dynamic_cast<ParentChunk*>(environment->LastChild()) : nullptr;
    if (!special) return generators;
    for (Chunk* c = special->FirstChild(); c; c = c->NextSibling())
        if (auto* g = dynamic_cast<GeneratorChunk*>(c)) generators.push_back(g);
    return generators;
}

TEST_F(GeneratorTest, Layouts) {
    const Bytes image = FileOf([](ChunkBuilder& b) {
        Generator(b, "Gen", 7, 0x80000800u, {1, 2, 3, 4});
        Extra(b, {"Gen"}, Settings(64, 3));
        b.Begin("GLOGENDC").I32s({1, 2, 3, 4, 5, 6, 7}).End();
    });
    std::unique_ptr<RifFileChunk> file = Read(image);
    ASSERT_EQ(file->ErrorCode(), 0);
    auto* generator = file->FindChild<GeneratorChunk>();
    ASSERT_NE(generator, nullptr);
    EXPECT_EQ(generator->position, (ChunkIntVector{10, -20, 30}));
    EXPECT_EQ(generator->facing, 0x1ABC);
    // Only the low 12 bits form the angle: 0x1ABC becomes 0xABC, while the stored facing keeps the
    // extra bit for writing back.
    EXPECT_EQ(generator->FacingAngle(), 0xABC);
    EXPECT_EQ(generator->type, 7);
    EXPECT_EQ(generator->flags, 0x80000800u);
    EXPECT_EQ(generator->bytes[3], 4);
    EXPECT_EQ(generator->name, "Gen");
    // 12 bytes of chunk header, 12 of position, 4 each for facing, type, flags and the single
    // bytes, and 4 for "Gen" with its zero make 44.
    EXPECT_EQ(generator->ComputeSize(), 44);
    auto* extra = file->FindChild<GeneratorExtraChunk>();
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->FindChild<GeneratorExtraNameChunk>()->ComputeSize(), 16);
    const auto* settings = extra->FindChild<GeneratorExtraSettingsChunk>();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->ownRate, 250);
    EXPECT_EQ(settings->ownRateIncrease, -5);
    EXPECT_EQ(settings->ownLimit, 9);
    EXPECT_EQ(settings->bytes[2], 3);
    EXPECT_EQ(settings->values[1], 5);
    EXPECT_EQ(settings->BlockSize(), 64);
    EXPECT_EQ(settings->SpawnWeight(3), 3);
    EXPECT_EQ(settings->SpawnWeight(15), 0);
    EXPECT_EQ(file->FindChild<GlobalGeneratorDataChunk>()->values[6], 7);
    EXPECT_EQ(file->MakeDataBlock(), image);

    GeneratorChunk named(nullptr);
    named.name = "Gen1";
    // The fourth letter pushes the zero byte into a new word, so the name takes 8 bytes instead of
    // 4.
    EXPECT_EQ(named.ComputeSize(), 48);
}

// Follows the settings block through its size rules: short blocks grow to 64 bytes, longer ones
// keep their size, and a size that cannot be right leaves the whole chunk raw.
TEST_F(GeneratorTest, SettingsBlocksAreHeldWithAtLeast64Bytes) {
    // A 24-byte block comes back as 64 bytes with size word 64 and the last 40 zero; total 96.
    std::unique_ptr<RifFileChunk> file = Read(FileOf([](ChunkBuilder& b) {
        b.Begin("GENEXSET")
            .I32(1)
            .I32(2)
            .U8(3)
            .U8(0)
            .U8(0)
            .U8(0)
            .I32(0)
            .I32(0)
            .I32(24)
            .I32s({1, 2, 3, 4, 5})
            .End();
    }));
    auto* settings = file->FindChild<GeneratorExtraSettingsChunk>();
    ASSERT_NE(settings, nullptr);
    // 12 bytes of chunk header, 20 bytes of fixed fields before the block and the 64-byte block.
    EXPECT_EQ(settings->ComputeSize(), 96);
    const Bytes payload = PayloadOf(*settings);
    // The block starts at payload offset 20 with its size word, which now states the held 64
    // instead of the 24 that was read. Offset 36 is 16 bytes into the block and holds the fourth
    // of the five numbers.
    EXPECT_EQ(GetI32(payload, 20), 64);
    EXPECT_EQ(GetI32(payload, 36), 4);
    EXPECT_EQ(Bytes(payload.begin() + 44, payload.end()), Bytes(40, 0));

    // A size word below 4 is still held as 64 bytes; a longer block keeps its length; bytes after the
    // block (after the size word when it states less) are kept and written back after it.
    struct Row {
        const char* name;
        int32_t stated;
        size_t bytesAfter;
        int32_t heldBlock;
        size_t tail;
    };
    // In size_2 the stated size is less than the size word itself, so both following bytes count
    // as tail. In size_100 the 96 bytes complete the block and leave none. In size_64_plus_tail 60
    // of the 70 bytes belong to the block and 10 remain.
    const Row rows[] = {{"size_2", 2, 2, 64, 2},
                        {"size_0", 0, 0, 64, 0},
                        {"size_100", 100, 96, 100, 0},
                        {"size_64_plus_tail", 64, 70, 64, 10}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        file = Read(FileOf([&](ChunkBuilder& b) {
            b.Begin("GENEXSET")
                .I32(1)
                .I32(2)
                .U8(3)
                .U8(0)
                .U8(0)
                .U8(0)
                .I32(0)
                .I32(0)
                .I32(row.stated)
                .Bytes(Bytes(row.bytesAfter, 7))
                .End();
        }));
        // The former settings pointer went with the file just replaced, so it is looked up anew
        // for each row.
        settings = file->FindChild<GeneratorExtraSettingsChunk>();
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(settings->BlockSize(), row.heldBlock);
        // The tail is counted without rounding: size_2 gives 32 + 64 + 2 = 98.
        EXPECT_EQ(settings->ComputeSize(), 32 + row.heldBlock + static_cast<int32_t>(row.tail));
        const Bytes written = PayloadOf(*settings);
        // The filler value 7 differs from the zeros a short block is extended with, so this shows
        // that the tail comes after the added zeros.
        EXPECT_EQ(Bytes(written.end() - static_cast<std::ptrdiff_t>(row.tail), written.end()), Bytes(row.tail, 7));
    }

    // A block running past the payload, a negative size word, or no block at all stay raw.
    const Build bad[] = {
        [](ChunkBuilder& b) {
            // A size of 68 needs 64 bytes after its own word, and only 60 are there.
            b.Begin("GENEXSET").I32(1).I32(2).U8(3).U8(0).U8(0).U8(0).I32(0).I32(0).I32(68).Zeros(60).End();
        },
        [](ChunkBuilder& b) {
            // The same 60 bytes follow, but a negative size is refused, whereas 0 and 2 above are
            // accepted.
            b.Begin("GENEXSET").I32(1).I32(2).U8(3).U8(0).U8(0).U8(0).I32(0).I32(0).I32(-4).Zeros(60).End();
        },
        [](ChunkBuilder& b) {
            // Only two bytes are left where the four-byte size word should be.
            b.Begin("GENEXSET").I32(1).I32(2).U8(3).U8(0).U8(0).U8(0).I32(0).I32(0).U16(0).End();
        },
        [](ChunkBuilder& b) { b.Begin("GENEXSET").I32(1).I32(2).End(); },
        [](ChunkBuilder& b) {
            // The name fills its word without a zero byte, so it has no end inside the payload.
            b.Begin("KOVGENER").I32s({0, 0, 0, 0, 0, 0}).I32(0).Bytes(Bytes{'n', 'a', 'm', 'e'}).End();
        },
        [](ChunkBuilder& b) {
            // Six words are written, one short of the seven this chunk holds.
            b.Begin("GLOGENDC").I32s({0, 0, 0, 0, 0, 0}).End();
        },
    };
    for (size_t i = 0; i < std::size(bad); ++i) {
        SCOPED_TRACE(i);
        const Bytes image = FileOf(bad[i]);
        file = Read(image);
        EXPECT_TRUE(file->FirstChild()->IsRawChunk());
        EXPECT_EQ(file->MakeDataBlock(), image);
    }

    // A settings chunk made in memory holds the default block.
    GeneratorExtraSettingsChunk made(nullptr);
    EXPECT_EQ(made.ComputeSize(), 96);
    EXPECT_EQ(made.BlockSize(), 64);
}

TEST_F(GeneratorTest, TheStrategyBlockName) {
    std::unique_ptr<RifFileChunk> file = Level([](ChunkBuilder& b) {
        Generator(b, "gen");
        // "level01" has 7 characters, so these 60 letters make 67 and all count. The 120-letter
        // name further down exceeds the limit of 99 and is cut to 92.
        Generator(b, std::string(60, 'g'));
    });
    std::vector<GeneratorChunk*> generators = Generators(*file);
    ASSERT_EQ(generators.size(), 2u);
    // The level name and the generator name are joined directly, with nothing between them.
    EXPECT_EQ(generators[0]->ComputeUniqueName(), ExpectedSBName({"level01gen"}));
    EXPECT_EQ(generators[0]->ComputeUniqueName().bytes[7], 0);
    // At most 99 characters of the joined text count.
    EXPECT_EQ(generators[1]->ComputeUniqueName(),
              ExpectedSBName({"level01", std::string(60, 'g').substr(0, 92)}));

    // Without a level name both words are 0.
    file = Level([](ChunkBuilder& b) { Generator(b, "gen"); }, false);
    generators = Generators(*file);
    ASSERT_EQ(generators.size(), 1u);
    EXPECT_TRUE(generators[0]->ComputeUniqueName().IsNull());
    GeneratorChunk orphan(nullptr);
    // A chunk without a parent has no level to take a name from, so it gets the null name too.
    EXPECT_TRUE(orphan.ComputeUniqueName().IsNull());

    // A generator and an object of the same name in one level share the name, cut alike at 99.
    for (const std::string& name : {std::string("crate"), std::string(120, 'c')}) {
        file = Read(FileOf([&](ChunkBuilder& b) {
            b.Begin("TSLENVDT").Begin("RIFFNAME").Padded("level01").End().Begin("SPECLOBJ");
            Generator(b, name);
            b.End().End();
            b.Begin("TSOBJECT").Begin("OBJHEAD1").U32(0).Fixed("short", 16).I32s({0, 0, 0}).F32(0).F32(0).F32(0);
            // The object's name is stored with at most 51 characters, so the 120-letter object
            // holds a shorter name than the generator beside it.
            b.F32(1).I32(0).I32(0).I32(-1).Padded(name.substr(0, 51)).End().End();
        }));
        const auto* object = file->FindChild<ObjectChunk>();
        ASSERT_NE(object, nullptr);
        generators = Generators(*file);
        ASSERT_EQ(generators.size(), 1u);
        // Object and generator can be compared only where the object's name was not shortened,
        // which is the case for "crate".
        if (name.size() <= 51) {
            EXPECT_EQ(object->ObjectData().sbName, generators[0]->ComputeUniqueName());
        }
        EXPECT_EQ(generators[0]->ComputeUniqueName(), MakeLevelSBName("level01", name));
        EXPECT_EQ(MakeLevelSBName("level01", name), ExpectedSBName({"level01", name.substr(0, 92)}));
    }
}

// Each extra data chunk carries a version number as a tag, so the test can tell which one was
// found when several share a name.
TEST_F(GeneratorTest, FindingTheExtraData) {
    std::unique_ptr<RifFileChunk> file = Level([](ChunkBuilder& b) {
        Generator(b, "Gen", 0, GeneratorChunk::kSettingsFlag);
        Generator(b, "gen", 0, 0);
        Generator(b, "other", 0, GeneratorChunk::kSettingsFlag);
        Extra(b, {});  // no name: never matches
        Extra(b, {"gen"}, [](ChunkBuilder& e) { e.Begin("RIFVERIN").I32(1).End(); });
        Extra(b, {"Gen"}, [](ChunkBuilder& e) {
            e.Begin("RIFVERIN").I32(2).End();
            // Settings returns a callback, so it is called at once with the builder that is
            // already inside the extra data.
            Settings(64, 5)(e);
            e.Begin("ALTLOCAT").I32(0).I32(0).I32(0).End();
        });
        Extra(b, {"Gen"}, [](ChunkBuilder& e) { e.Begin("RIFVERIN").I32(3).End(); });
        Extra(b, {"x", "other"}, [](ChunkBuilder& e) { Settings(64)(e); });  // only the first name counts
    });
    std::vector<GeneratorChunk*> generators = Generators(*file);
    ASSERT_EQ(generators.size(), 3u);
    // Gives -1 when no extra data was found, a number none of the chunks carries.
    auto tag = [](const ParentChunk* extra) {
        const auto* version = extra ? extra->FindChild<RifVersionChunk>() : nullptr;
        return version ? version->version : -1;
    };
    // Letter case counts; of two naming the same generator the first wins.
    EXPECT_EQ(tag(generators[0]->FindExtraData()), 2);
    EXPECT_EQ(tag(generators[1]->FindExtraData()), 1);
    // The second name of the last extra data is "other", but its first is "x", so this generator
    // finds nothing even though its settings flag is set.
    EXPECT_EQ(generators[2]->FindExtraData(), nullptr);

    ASSERT_NE(generators[0]->FindExtraSettings(), nullptr);
    EXPECT_EQ(generators[0]->FindExtraSettings()->SpawnWeight(3), 5);
    EXPECT_EQ(generators[1]->FindExtraSettings(), nullptr);  // flag bit 27 clear
    EXPECT_EQ(generators[2]->FindExtraSettings(), nullptr);  // no extra data
    ASSERT_NE(generators[0]->FindAlternateLocations(), nullptr);
    EXPECT_EQ(generators[0]->FindAlternateLocations()->Id(), ChunkId("ALTLOCAT"));
    // This generator does have extra data, but that holds only a version chunk.
    EXPECT_EQ(generators[1]->FindAlternateLocations(), nullptr);
}

// Null gives the defaults. A chunk's values are brought into range one by one, so a bad value does
// not discard the others.
TEST_F(GeneratorTest, TheLevelWideSettings) {
    const GlobalGeneratorSettings defaults = GetGlobalGeneratorSettings(nullptr);
    EXPECT_EQ(defaults.generatedKind, kVraskNPCKind);
    EXPECT_EQ(defaults.largestAlive, 25);
    EXPECT_EQ(defaults.perMinute, 4);
    EXPECT_EQ(defaults.increasePerMinute, 2);
    // The period is held with 16 fraction bits, so 60 is stored as 60 * 65536 = 3932160.
    EXPECT_EQ(defaults.wavePeriod, 60 << 16);

    struct Row {
        std::array<int32_t, 7> values;
        GlobalGeneratorSettings expected;
    };
    // Only 1 selects marines; 0, 7 and -1 all give Vrask. The next three values are limited to 0
    // to 255, so 300 becomes 255 and -5 becomes 0. The period is limited to 0 to 32767, the
    // largest whole number that still fits a signed 32-bit word after the shift by 16.
    const Row rows[] = {
        {{1, 10, 6, 1, 90, 0, 0}, {kMarineNPCKind, 10, 6, 1, 90 << 16}},
        {{0, 300, -5, 256, 45, 0, 0}, {kVraskNPCKind, 255, 0, 255, 45 << 16}},
        {{7, 0, 0, 0, -1, 0, 0}, {kVraskNPCKind, 0, 0, 0, 0}},
        {{-1, 1, 1, 1, 100000, 0, 0}, {kVraskNPCKind, 1, 1, 1, 32767 << 16}},
    };
    for (const Row& row : rows) {
        GlobalGeneratorDataChunk chunk(nullptr);
        std::copy(row.values.begin(), row.values.end(), chunk.values);
        const GlobalGeneratorSettings got = GetGlobalGeneratorSettings(&chunk);
        EXPECT_EQ(got.generatedKind, row.expected.generatedKind) << row.values[0];
        EXPECT_EQ(got.largestAlive, row.expected.largestAlive);
        EXPECT_EQ(got.perMinute, row.expected.perMinute);
        EXPECT_EQ(got.increasePerMinute, row.expected.increasePerMinute);
        EXPECT_EQ(got.wavePeriod, row.expected.wavePeriod);
    }
}

// The four generators cover no extra data, settings with all weights zero, settings with a weight
// and own values, and extra data whose settings flag is not set.
TEST_F(GeneratorTest, AGeneratorsOwnSettings) {
    std::unique_ptr<RifFileChunk> file = Level([](ChunkBuilder& b) {
        Generator(b, "plain");
        Generator(b, "zero", 0, GeneratorChunk::kSettingsFlag | GeneratorChunk::kInactiveFlag);
        Generator(
            b, "own", 0,
            GeneratorChunk::kSettingsFlag | GeneratorChunk::kOwnRateFlag | GeneratorChunk::kOwnLimitFlag);
        Generator(b, "bits_without_settings", 0,
                  GeneratorChunk::kOwnRateFlag | GeneratorChunk::kOwnLimitFlag);
        Extra(b, {"zero"}, Settings(64));
        Extra(b, {"own"}, Settings(64, 4));
        Extra(b, {"bits_without_settings"}, Settings(64, 4));
    });
    std::vector<GeneratorChunk*> generators = Generators(*file);
    ASSERT_EQ(generators.size(), 4u);

    // All weights 0: weight 11 on a Vrask level, weight 0 on a marine level.
    GeneratorSettings plain = GetGeneratorSettings(*generators[0], kVraskNPCKind);
    EXPECT_TRUE(plain.active);
    EXPECT_EQ(plain.weights[11], 1);
    EXPECT_EQ(plain.weightSum, 1);
    // These are the values used when a generator has no settings of its own.
    EXPECT_EQ(plain.ownRate, 1);
    EXPECT_EQ(plain.ownRateIncrease, 0);
    EXPECT_EQ(plain.ownLimit, 0);
    EXPECT_EQ(plain.flags, 0);
    const GeneratorSettings zero = GetGeneratorSettings(*generators[1], kMarineNPCKind);
    EXPECT_FALSE(zero.active);
    EXPECT_EQ(zero.weights[0], 1);
    // The substitute weight depends on the level's kind: on a marine level it goes to index 0 and
    // index 11 stays empty.
    EXPECT_EQ(zero.weights[11], 0);
    EXPECT_EQ(zero.weightSum, 1);

    const GeneratorSettings own = GetGeneratorSettings(*generators[2], kVraskNPCKind);
    EXPECT_EQ(own.weights[3], 4);
    // A single weight that is not zero is enough to keep the substitute out, so the sum is just
    // that 4.
    EXPECT_EQ(own.weights[11], 0);
    EXPECT_EQ(own.weightSum, 4);
    EXPECT_EQ(own.ownRate, 250);
    EXPECT_EQ(own.ownRateIncrease, -5);
    EXPECT_EQ(own.ownLimit, 9);
    // Both low bits are set, because this generator has its own rate flag as well as its own limit
    // flag.
    EXPECT_EQ(own.flags, 3);

    // Bits 26 and 25 mean nothing without settings (bit 27).
    const GeneratorSettings without = GetGeneratorSettings(*generators[3], kVraskNPCKind);
    EXPECT_EQ(without.flags, 0);
    EXPECT_EQ(without.weights[11], 1);
}

TEST_F(GeneratorTest, PlacedNPCRules) {
    struct Row {
        int32_t type;
        uint32_t flags;
        int32_t kind;
        int32_t body;
        bool network;
    };
    // Types 1, 5 and 8 are the same kind with bodies 0, 1 and 2, and they alone are set up in a
    // network game. For type 2 the inactive flag selects the dormant kind. Types 0 and 11 lie
    // outside the known range and give kind 0 and body -1.
    const Row rows[] = {
        {0, 0, 0, -1, false},
        {1, 0, kVraskNPCKind, 0, true},
        {2, 0, kZharkrinNPCKind, -1, false},
        {2, GeneratorChunk::kInactiveFlag, kDormantZharkrinKind, -1, false},
        {3, 0, kFaceklemthKind, -1, false},
        {4, 0, kKurvanthNPCKind, -1, false},
        {5, 0, kVraskNPCKind, 1, true},
        {6, 0, kVraskQueenKind, -1, false},
        {7, 0, kMarineNPCKind, -1, false},
        {8, 0, kVraskNPCKind, 2, true},
        {9, 0, kAutoGunKind, -1, false},
        {10, 0, kSentinelBotKind, -1, false},
        {11, 0, 0, -1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        EXPECT_EQ(PlacedNPCKind(row.type, row.flags), row.kind);
        EXPECT_EQ(PlacedVraskBody(row.type), row.body);
        EXPECT_EQ(IsPlacedNPCSetUpInNetworkGame(row.type), row.network);
    }

    // The first argument counts in steps of 256: 117 * 256 + 47 = 29999. One more gives 30000,
    // which is turned into the largest 32-bit value.
    EXPECT_EQ(AutoGunRounds(117, 47), 29999);
    EXPECT_EQ(AutoGunRounds(117, 48), 2147483647);
    EXPECT_EQ(AutoGunRounds(0, 5), 5);
    // Zeros select the defaults 20 and 7. Otherwise the first value is scaled, 3 becoming 15, and
    // the second is taken as it is.
    EXPECT_EQ(KurvanthValues(0, 0), (std::array<int32_t, 2>{20, 7}));
    EXPECT_EQ(KurvanthValues(3, 2), (std::array<int32_t, 2>{15, 2}));

    struct Weapons {
        uint8_t b1;
        std::array<int32_t, 2> weapons;
    };
    // Bits 0 and 1 hold the first code and bits 3 and 4 the second: 0x1A gives 2 and 3. Equal
    // codes are told apart by changing the second. In 0x2B the second code is 1, but bit 5 turns
    // it into 0.
    const Weapons weapons[] = {
        {0x12, {2, 1}},                  // both codes 2: the second becomes 1
        {0x09, {1, 0}},                  // both 1: the second becomes 0
        {0x1A, {2, 3}}, {0x04, {0, 1}},  // bit 2: no first weapon; then both 0
        {0x2B, {3, 0}},                  // bit 5: no second weapon
    };
    // The byte is cast to int because a uint8_t would be printed as a character.
    for (const Weapons& row : weapons) EXPECT_EQ(ZharkrinWeapons(row.b1), row.weapons) << int(row.b1);

    // Bit 20 stands for difficulty 0, bit 21 for 1 and bit 22 for 2. Difficulty 3 is left out as
    // well, although bit 23 is clear, while 4 is kept.
    const uint32_t flags = (1u << 20) | (1u << 22);
    EXPECT_TRUE(IsLeftOutAtDifficulty(flags, 0));
    EXPECT_FALSE(IsLeftOutAtDifficulty(flags, 1));
    EXPECT_TRUE(IsLeftOutAtDifficulty(flags, 2));
    EXPECT_TRUE(IsLeftOutAtDifficulty(flags, 3));
    EXPECT_FALSE(IsLeftOutAtDifficulty(flags, 4));

    // All three flags are set, so a false result below comes from the number asked for and not
    // from a missing flag.
    const uint32_t start =
        GeneratorChunk::kStartPointFlag | GeneratorChunk::kMarineStartFlag | GeneratorChunk::kVraskStartFlag;
    EXPECT_TRUE(IsNetworkStartPointFor(start, 0));
    EXPECT_FALSE(IsNetworkStartPointFor(start, 1));
    EXPECT_TRUE(IsNetworkStartPointFor(start, 2));
    // The marine and Vrask flags count only together with the start point flag; without it the
    // same query fails.
    EXPECT_FALSE(IsNetworkStartPointFor(start & ~GeneratorChunk::kStartPointFlag, 0));
}

}  // namespace
}  // namespace kov::chunks::test
