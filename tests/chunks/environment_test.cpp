// The environment data chunks: their layouts and sizes, and what the loader takes from them.
#include "chunks/environment.h"

#include <gtest/gtest.h>

#include <functional>

#include "chunks/data_types.h"
#include "tests/chunks/chunk_test_support.h"

namespace kov::chunks::test {
namespace {

using EnvironmentTest = ChunkFixture;

// Wraps the given children in one TSLENVDT chunk and reads the file. The callback must close what
// it opens, since the End after it is meant for the TSLENVDT.
std::unique_ptr<RifFileChunk> ReadEnvironment(const std::function<void(ChunkBuilder&)>& children) {
    ChunkBuilder b;
    b.Begin("TSLENVDT");
    children(b);
    b.End();
    return Read(b.FileImage());
}

TEST_F(EnvironmentTest, SizesOfTheLeaves) {
    struct Row {
        const char* name;
        std::function<Chunk*(ParentChunk*)> make;
        int32_t size;
    };
    // Behind the 12-byte chunk header, the scale is one 8-byte double (20) and the acoustics are
    // three words (24). The folder names show the padding with the NUL counted: 3 characters need
    // 4 bytes, while 4 and 5 characters both need 8.
    const Row rows[] = {
        {"header", [](ParentChunk* p) { return new EnvironmentDataHeaderChunk(p); }, 36},
        {"scale", [](ParentChunk* p) { return new EnvironmentScaleChunk(p); }, 20},
        {"acoustics", [](ParentChunk* p) { return new EnvironmentAcousticsChunk(p); }, 24},
        {"sound_folder_of_3", [](ParentChunk* p) { auto* c = new SoundDirectoryChunk(p); c->directory = "abc"; return c; }, 16},
        {"sound_folder_of_4", [](ParentChunk* p) { auto* c = new SoundDirectoryChunk(p); c->directory = "abcd"; return c; }, 20},
        {"sound_folder_of_5", [](ParentChunk* p) { auto* c = new SoundDirectoryChunk(p); c->directory = "abcde"; return c; }, 20},
        {"texture_ids_unnamed_3",
         [](ParentChunk* p) {
             // 12 for the header, 4 for the empty name, 4 for the count, 12 for the three ids and
             // 8 for the two words after them make 40.
             auto* c = new RandomTextureIdChunk(p);
             for (int id : {1, 2, 3}) c->ids.AddEntry(id);
             return c;
         },
         40},
        {"texture_ids_named",
         [](ParentChunk* p) {
             // The 24 in the expected size is the header, the count and the two closing words;
             // then come 4 bytes for the one id and 12 for the name, whose 10 characters and NUL
             // are padded up from 11.
             auto* c = new RandomTextureIdChunk(p);
             c->modelName = "hnpcmarine";  // 10 characters: 12 bytes
             c->ids.AddEntry(9);
             return c;
         },
         24 + 4 + 12},
        {"empty_special_objects", [](ParentChunk* p) { return new SpecialObjectsChunk(p); }, 12},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ParentChunk root(nullptr, "ROOT");
        Chunk* chunk = row.make(&root);
        EXPECT_EQ(chunk->ComputeSize(), row.size);
        EXPECT_EQ(chunk->MakeDataBlock().size(), static_cast<size_t>(row.size));
    }
}

// The values within a chunk differ from one another, so two fields swapped in a layout would be
// noticed.
TEST_F(EnvironmentTest, FieldsAreReadAndWrittenAsLaidOut) {
    std::unique_ptr<RifFileChunk> file = ReadEnvironment([](ChunkBuilder& b) {
        b.Begin("ENDTHEAD").I32(0x11).Fixed("environment", 16).I32(7).End();
        b.Begin("ENVSDSCL").F64(2.0).End();
        b.Begin("ENVACOUS").I32(4).F32(0.25f).I32(-9).End();
        b.Begin("SOUNDDIR").Padded("sound\\lvl").End();
        // The id count of 3 stands between the name and the ids, and the two words after the ids
        // are value1 and value2. Were the count taken wrongly, 5 and 6 would end up in the wrong
        // place.
        b.Begin("RANTEXID").Padded("").I32(3).I32s({10, 20, 30}).I32(5).I32(6).End();
        b.Begin("SPECLOBJ").Begin("KOVSTART").Zeros(56).End().End();
    });
    ASSERT_EQ(file->ErrorCode(), 0);
    EnvironmentDataChunk* environment = FindEnvironmentData(*file);
    ASSERT_NE(environment, nullptr);
    ASSERT_NE(environment->FindHeader(), nullptr);
    EXPECT_EQ(environment->FindHeader()->flags, 0x11);
    EXPECT_EQ(environment->FindHeader()->name, "environment");
    EXPECT_EQ(environment->FindHeader()->version, 7);
    // The parent stores no name here; GetName gives the one from its ENDTHEAD child.
    EXPECT_STREQ(environment->GetName(), "environment");
    EXPECT_EQ(environment->FindChild<EnvironmentScaleChunk>()->scale, 2.0);
    const auto* acoustics = environment->FindChild<EnvironmentAcousticsChunk>();
    EXPECT_EQ(acoustics->kind, 4);
    EXPECT_EQ(acoustics->level, 0.25f);
    EXPECT_EQ(acoustics->value, -9);
    EXPECT_EQ(environment->FindChild<SoundDirectoryChunk>()->directory, "sound\\lvl");
    const auto* ids = environment->FindChild<RandomTextureIdChunk>();
    EXPECT_EQ(ids->modelName, "");
    EXPECT_EQ(std::vector<int32_t>(ids->ids.begin(), ids->ids.end()), (std::vector<int32_t>{10, 20, 30}));
    EXPECT_EQ(ids->value1, 5);
    EXPECT_EQ(ids->value2, 6);
    auto* special = environment->FindChild<SpecialObjectsChunk>();
    ASSERT_NE(special, nullptr);
    EXPECT_EQ(ChildIds(*special), "KOVSTART");

    // An unnamed texture id list writes an empty name: one zero word.
    const Bytes payload = PayloadOf(*environment->FindChild<RandomTextureIdChunk>());
    // The payload leaves out the chunk header: 4 for the empty name, 4 for the count, 12 for the
    // ids and 8 for the closing words. An empty name still takes a word, so the count sits at
    // offset 4 and not at 0.
    EXPECT_EQ(payload.size(), 28u);
    EXPECT_EQ(GetI32(payload, 0), 0);
    EXPECT_EQ(GetI32(payload, 4), 3);
}

// A missing scale chunk and missing environment data both give 1.0, the factor that changes
// nothing, so a caller can multiply without asking first.
TEST_F(EnvironmentTest, TheLevelScale) {
    std::unique_ptr<RifFileChunk> without = ReadEnvironment([](ChunkBuilder&) {});
    EXPECT_EQ(EnvironmentScaleFactor(FindEnvironmentData(*without)), 1.0);
    EXPECT_EQ(EnvironmentScaleFactor(nullptr), 1.0);

    std::unique_ptr<RifFileChunk> doubled = ReadEnvironment([](ChunkBuilder& b) { b.Begin("ENVSDSCL").F64(2.0).End(); });
    const double scale = EnvironmentScaleFactor(FindEnvironmentData(*doubled));
    EXPECT_EQ(scale, 2.0);
    EXPECT_EQ(ScaleChunkIntVector({3, -7, 1000}, scale), (ChunkIntVector{6, -14, 2000}));
    // Halves are cut towards zero: 1.5 gives 1, -3.5 gives -3 and 0.5 gives 0.
    EXPECT_EQ(ScaleChunkIntVector({3, -7, 1}, 0.5), (ChunkIntVector{1, -3, 0}));
}

// A level of -1 stands for no level. It is the result when the chunk is absent, and also when the
// stored level is above 1, in which case the kind is still taken over: kind 2 with level 1.5 gives
// {2, -1}. The limit itself is allowed, so 1.0 stays 1.0.
TEST_F(EnvironmentTest, DefaultModuleAcoustics) {
    struct Row {
        const char* name;
        bool present;
        int32_t kind;
        float level;
        ModuleAcousticDefaults expected;
    };
    const Row rows[] = {
        {"absent", false, 0, 0, {0, -1.0f}},
        {"level_above_one", true, 2, 1.5f, {2, -1.0f}},
        {"level_half", true, 3, 0.5f, {3, 0.5f}},
        {"level_exactly_one", true, 1, 1.0f, {1, 1.0f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<RifFileChunk> file = ReadEnvironment([&](ChunkBuilder& b) {
            // For the absent row nothing is written, so the environment chunk exists but has no
            // acoustics child. The null environment is tried in the last test.
            if (row.present) b.Begin("ENVACOUS").I32(row.kind).F32(row.level).I32(0).End();
        });
        const ModuleAcousticDefaults got = DefaultModuleAcoustics(FindEnvironmentData(*file));
        EXPECT_EQ(got.kind, row.expected.kind);
        // Exact comparison is fine here, as 0.5, 1.0, 1.5 and -1.0 have exact float values.
        EXPECT_EQ(got.level, row.expected.level);
    }
}

// The first and third pools carry the same name once case is ignored, so the search has to settle
// on one of them. It takes the earlier, with two ids, and does not merge in the id 4 of the later.
TEST_F(EnvironmentTest, TexturePoolsAreFoundByModelNameIgnoringCase) {
    std::unique_ptr<RifFileChunk> file = ReadEnvironment([](ChunkBuilder& b) {
        b.Begin("RANTEXID").Padded("hnpcmarine").I32(2).I32s({1, 2}).I32(0).I32(0).End();
        b.Begin("RANTEXID").Padded("HNPC_Civvie").I32(1).I32s({3}).I32(0).I32(0).End();
        b.Begin("RANTEXID").Padded("hnpcMarine").I32(1).I32s({4}).I32(0).I32(0).End();
    });
    const EnvironmentDataChunk* environment = FindEnvironmentData(*file);
    const shell::List<int32_t>* marine = FindRandomTextureIds(environment, "HNPCMARINE");
    const shell::List<int32_t>* civvie = FindRandomTextureIds(environment, "hnpc_civvie");
    ASSERT_TRUE(marine && civvie);
    EXPECT_EQ(marine->Count(), 2);  // the first in file order
    EXPECT_EQ(civvie->GetFirstEntry(), 3);
    // The whole name has to match: "hnpc" is the beginning of all three names and still finds
    // nothing.
    EXPECT_EQ(FindRandomTextureIds(environment, "hnpc"), nullptr);
    EXPECT_EQ(FindRandomTextureIds(nullptr, "hnpcmarine"), nullptr);
}

// A file may hold no environment data at all. The finder then returns null, and the functions that
// take its result accept that null, so the two can be chained without a check in between.
TEST_F(EnvironmentTest, AFileWithoutEnvironmentData) {
    ChunkBuilder b;
    b.Begin("RIFVERIN").I32(1).End();
    std::unique_ptr<RifFileChunk> file = Read(b.FileImage());
    EXPECT_EQ(FindEnvironmentData(*file), nullptr);
    EXPECT_EQ(DefaultModuleAcoustics(nullptr).level, -1.0f);
}

}  // namespace
}  // namespace kov::chunks::test
