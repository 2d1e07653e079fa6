// Game modes: header and child-rif layouts, the header link of a mode, the selection of a mode by name,
// which child rifs an image name searches, and the level data sample read and written back.
#include "chunks/game_mode.h"

#include <gtest/gtest.h>

#include <functional>

#include "chunks/environment.h"
#include "tools/chunkkit/game_mode_sample.h"
#include "tests/chunks/chunk_test_support.h"

namespace kov::chunks::test {
namespace {

using Build = std::function<void(ChunkBuilder&)>;
using GameModeTest = ChunkFixture;

// The callback gets a fresh builder on each call, so no open chunk and no byte carries over from
// one image to the next.
Bytes FileOf(const Build& build) {
    ChunkBuilder b;
    build(b);
    return b.FileImage();
}

// The fixed words 1, {2, 3, 4} and 5 are what the layout test expects back as valueA, values and
// valueE. Callers pass the closing empty string themselves, so a name list ends with "" wherever
// the group is to be complete.
void Header(ChunkBuilder& b, std::initializer_list<std::string_view> names) {
    b.Begin("GMODHEAD").I32(1).I32s({2, 3, 4}).I32(5).StringGroup(names).End();
}

// The base of 32 bytes is the 12-byte chunk header plus five 32-bit words. Each name adds its
// length and a zero byte. The closing + 4 covers the one-byte empty string that ends the group and
// the rounding up to a multiple of 4: "abcd", "e" and "fg" give 43 bytes with the ending, so 44.
TEST_F(GameModeTest, HeaderSizes) {
    struct Row {
        const char* name;
        std::string modeName;
        std::vector<std::string> further;
        int32_t size;
    };
    const Row rows[] = {
        {"day", "day", {}, 40},        // ((32 + 4) + 4) & ~3
        {"day_and_a", "day", {"a"}, 40},  // (32 + 4 + 2 + 4) & ~3
        {"unnamed", "", {}, 36},
        {"two_further", "abcd", {"e", "fg"}, 44},  // (32 + 5 + 2 + 3 + 4) & ~3
        {"empty_further_left_out", "day", {"", "a"}, 40},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GameModeChunk mode(nullptr);
        auto* header = new GameModeHeaderChunk(&mode);
        header->modeName = row.modeName;
        for (const std::string& name : row.further) header->furtherNames.AddEntry(name);
        EXPECT_EQ(header->ComputeSize(), row.size);
        // The size is computed apart from the writing, so the two have to agree for each row; a
        // size word that differs from the bytes written would misplace the chunks that follow it.
        EXPECT_EQ(header->MakeDataBlock().size(), static_cast<size_t>(row.size));
    }
}

// The image is checked field by field and then written back, so a field that is read wrongly but
// symmetrically still fails on its value, and a field that is dropped fails on the final
// comparison.
TEST_F(GameModeTest, HeaderAndChildRifAreReadAsLaidOut) {
    const Bytes image = FileOf([](ChunkBuilder& b) {
        b.Begin("GAMEMODE");
        // The first string becomes modeName and the next two become furtherNames. The empty one
        // only ends the group and must not show up as an entry.
        Header(b, {"Night", "n2", "n3", ""});
        // The order is three words, the rif name, one word, the second name and then the number of
        // bitmaps, here 2. Both names are padded to whole words, so the empty second name still
        // takes four bytes.
        b.Begin("RIFCHILD").I32(7).I32(8).I32(9).Padded("hnpcmarine").I32(10).Padded("").I32(2);
        // A bitmap is a flags word, a packed word and a padded file name. 0xFFF00001 splits into 1
        // in the low 20 bits and 0xFFF, or 4095, in the top 12.
        b.I32(0x40).U32(0xFFF00001u).Padded("a.bmp");
        b.I32(1).U32(0x00000002u).Padded("bb\\c.bmp");
        b.End();
        b.End();
    });
    std::unique_ptr<RifFileChunk> file = Read(image);
    ASSERT_EQ(file->ErrorCode(), 0);
    auto* mode = file->FindChild<GameModeChunk>();
    ASSERT_NE(mode, nullptr);
    ASSERT_NE(mode->Header(), nullptr);
    EXPECT_EQ(mode->Owner(), file.get());
    const GameModeHeaderChunk& header = *mode->Header();
    EXPECT_EQ(header.valueA, 1);
    EXPECT_EQ(header.values[2], 4);
    EXPECT_EQ(header.valueE, 5);
    EXPECT_EQ(header.modeName, "Night");
    EXPECT_EQ(std::vector<std::string>(header.furtherNames.begin(), header.furtherNames.end()),
              (std::vector<std::string>{"n2", "n3"}));

    const auto* child = mode->FindChild<RifChildChunk>();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->Owner(), mode);
    EXPECT_EQ(child->valueA, 7);
    EXPECT_EQ(child->valueB, 8);
    EXPECT_EQ(child->valueC, 9);
    EXPECT_EQ(child->rifName, "hnpcmarine");
    EXPECT_EQ(child->valueD, 10);
    EXPECT_EQ(child->secondName, "");
    ASSERT_EQ(child->bitmaps.Count(), 2);
    // The packed word's top 12 bits all set and 1 in its low 20 bits.
    const RifChildBitmap& first = child->bitmaps.GetFirstEntry();
    EXPECT_EQ(first.flags, 0x40);
    EXPECT_EQ(first.value20, 1u);
    // The top bits have to be taken out as an unsigned number: a sign-extending shift of the same
    // word would give -1 instead of 4095.
    EXPECT_EQ(first.value12, 4095u);
    EXPECT_EQ(first.fileName, "a.bmp");
    // The second entry is found only if the first one's name was stepped over with its padding:
    // "a.bmp" and its zero are 6 bytes but take 8.
    EXPECT_EQ(child->bitmaps.GetLastEntry().fileName, "bb\\c.bmp");
    EXPECT_EQ(file->MakeDataBlock(), image);
}

// Checks that the header link follows the children of a mode as they are read and destroyed. Each
// assignment to file destroys the former tree, so mode has to be looked up again before it is
// used.
TEST_F(GameModeTest, TheModesHeader) {
    // Without "GMODHEAD" a mode has no header and no name.
    std::unique_ptr<RifFileChunk> file = Read(FileOf([](ChunkBuilder& b) {
        // The mode gets a child of another kind, so the missing header is not just the result of
        // an empty mode.
        b.Begin("GAMEMODE").Begin("CLRLOOKP").I32(1).I32s({0, 0, 0, 0, 0, 0, 0}).Padded("").End().End();
    }));
    auto* mode = file->FindChild<GameModeChunk>();
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->Header(), nullptr);
    EXPECT_EQ(mode->ModeName(), nullptr);

    // Two headers: the later one is the mode's; destroying it hands the role back to the earlier one.
    file = Read(FileOf([](ChunkBuilder& b) {
        b.Begin("GAMEMODE");
        Header(b, {"first", ""});
        Header(b, {"second", ""});
        b.End();
    }));
    mode = file->FindChild<GameModeChunk>();
    ASSERT_NE(mode->Header(), nullptr);
    EXPECT_EQ(*mode->ModeName(), "second");
    delete mode->Header();
    ASSERT_NE(mode->Header(), nullptr);
    EXPECT_EQ(*mode->ModeName(), "first");
    // With the last header gone the link must become null; otherwise it would point to the
    // destroyed chunk.
    delete mode->Header();
    EXPECT_EQ(mode->Header(), nullptr);

    // An unreadable header stays raw and is no header.
    file = Read(FileOf([](ChunkBuilder& b) {
        // The four letters fill the payload without a zero byte, so not even the first string
        // ends. That makes the chunk unreadable, unlike a group that lacks only its closing empty
        // string.
        b.Begin("GAMEMODE").Begin("GMODHEAD").I32(1).I32s({2, 3, 4}).I32(5).Bytes(Bytes{'d', 'a', 'y', '!'}).End().End();
    }));
    mode = file->FindChild<GameModeChunk>();
    ASSERT_NE(mode->FirstChild(), nullptr);
    EXPECT_TRUE(mode->FirstChild()->IsRawChunk());
    EXPECT_EQ(mode->Header(), nullptr);
}

TEST_F(GameModeTest, AGroupWithoutItsEmptyStringEndsAtThePayload) {
    // "day" fills its word; the terminating empty string is missing. Writing adds it.
    std::unique_ptr<RifFileChunk> file = Read(FileOf([](ChunkBuilder& b) {
        b.Begin("GAMEMODE").Begin("GMODHEAD").I32(0).I32s({0, 0, 0}).I32(0).Terminated("day").End().End();
    }));
    auto* mode = file->FindChild<GameModeChunk>();
    ASSERT_NE(mode->Header(), nullptr);
    EXPECT_EQ(*mode->ModeName(), "day");
    EXPECT_EQ(mode->Header()->furtherNames.Count(), 0);
    // The header was read from 36 bytes: 12 + 20 + 4 for "day" and its zero. The added empty
    // string makes 37, which rounds up to 40.
    EXPECT_EQ(mode->Header()->ComputeSize(), 40);
}

TEST_F(GameModeTest, MalformedPayloadsStayRaw) {
    // In row order: three of the header's five words; a second name "bc" with no zero byte; a
    // bitmap count of 268435456 with no entries behind it; a count of -1; a bitmap file name
    // without a zero byte; a rif name without one.
    const Build rows[] = {
        [](ChunkBuilder& b) { b.Begin("GMODHEAD").I32(1).I32s({2, 3}).End(); },
        [](ChunkBuilder& b) { b.Begin("GMODHEAD").I32(1).I32s({2, 3, 4}).I32(5).Bytes(Bytes{'a', 0, 'b', 'c'}).End(); },
        [](ChunkBuilder& b) { b.Begin("RIFCHILD").I32(0).I32(0).I32(0).Padded("r").I32(0).Padded("").I32(0x10000000).End(); },
        [](ChunkBuilder& b) { b.Begin("RIFCHILD").I32(0).I32(0).I32(0).Padded("r").I32(0).Padded("").I32(-1).End(); },
        [](ChunkBuilder& b) {
            b.Begin("RIFCHILD").I32(0).I32(0).I32(0).Padded("r").I32(0).Padded("").I32(1).I32(0).U32(0);
            b.Bytes(Bytes{'x', 'y', 'z', 'w'}).End();
        },
        [](ChunkBuilder& b) { b.Begin("RIFCHILD").I32(0).I32(0).I32(0).Bytes(Bytes{'r', 'i', 'f', 's'}).End(); },
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const Bytes image = FileOf(rows[i]);
        std::unique_ptr<RifFileChunk> file = Read(image);
        ASSERT_EQ(file->ErrorCode(), 0);
        EXPECT_TRUE(file->FirstChild()->IsRawChunk());
        // A raw chunk keeps its payload as it was read, so even malformed data is saved back byte
        // for byte.
        EXPECT_EQ(file->MakeDataBlock(), image);
    }
}

// Builds one mode for each name, in the given order. A null pointer makes a mode without a header,
// which is not the same as a header with an empty name.
std::unique_ptr<RifFileChunk> Environment(std::initializer_list<const char*> modeNames) {
    ChunkBuilder b;
    b.Begin("TSLENVDT");
    int index = 0;
    for (const char* name : modeNames) {
        b.Begin("GAMEMODE");
        if (name) Header(b, {name, ""});
        // The running number marks the mode by its position. It also advances for a mode without a
        // header, so the first named mode after a null entry is number 1.
        b.Begin("RIFVERIN").I32(index++).End();
        b.End();
    }
    b.End();
    return Read(b.FileImage());
}

// Returns -1 both for a null mode and for one without a version chunk, so a failed lookup shows up
// as a wrong number instead of a crash.
int32_t ModeNumber(const ParentChunk* mode) {
    const auto* version = mode ? mode->FindChild<RifVersionChunk>() : nullptr;
    return version ? version->version : -1;
}

TEST_F(GameModeTest, SelectingTheModeByName) {
    std::unique_ptr<RifFileChunk> file = Environment({nullptr, "Day", "DAY", "multip"});
    EnvironmentDataChunk* environment = FindEnvironmentData(*file);
    ASSERT_NE(environment, nullptr);
    // Names that differ only in letter case: the first in file order; a mode without header never.
    EXPECT_EQ(ModeNumber(FindGameMode(*environment, "day")), 1);
    EXPECT_EQ(ModeNumber(FindGameMode(*environment, "MULTIP")), 3);
    EXPECT_EQ(FindGameMode(*environment, "night"), nullptr);
    // Mode 0 has no name at all, and an empty search name must not match it.
    EXPECT_EQ(FindGameMode(*environment, ""), nullptr);

    // The colour data's source: the mode, else the environment itself.
    EXPECT_EQ(ModeNumber(SelectGameModeChunk(environment, "dAy")), 1);
    EXPECT_EQ(SelectGameModeChunk(environment, "night"), environment);
    EXPECT_EQ(SelectGameModeChunk(environment, nullptr), environment);
    // Only a missing environment gives null; a missing or unknown name falls back to the
    // environment.
    EXPECT_EQ(SelectGameModeChunk(nullptr, "day"), nullptr);
}

TEST_F(GameModeTest, WhichChildRifsAnImageNameSearches) {
    struct Row {
        const char* name;
        std::optional<std::string_view> directory;
        const char* rifName;
        const char* secondName;
        bool searched;
    };
    // No directory searches every child rif, whereas an empty one is a real value. It matches a
    // rif whose second name is empty, or whose own name is empty as well. A directory that is not
    // empty is compared with the rif name, ignoring case.
    const Row rows[] = {
        {"no_directory", std::nullopt, "hnpc", "models", true},
        {"rif_name_ignoring_case", "HNPC", "hnpc", "models", true},
        {"other_rif", "vrask", "hnpc", "models", false},
        {"empty_directory_no_second_name", "", "hnpc", "", true},
        {"empty_directory_with_second_name", "", "hnpc", "models", false},
        {"empty_directory_empty_rif_name", "", "", "models", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RifChildChunk child(nullptr);
        child.rifName = row.rifName;
        child.secondName = row.secondName;
        EXPECT_EQ(child.IsSearchedFor(row.directory), row.searched);
    }
}

// The identifiers of the raw chunks of a tree, in tree order.
void CollectRaw(const Chunk& chunk, std::vector<std::string>& raw) {
    // A chunk is added before its children, so the list runs parent first.
    if (chunk.IsRawChunk()) raw.emplace_back(chunk.Id().Text());
    if (const auto* parent = dynamic_cast<const ParentChunk*>(&chunk))
        for (const Chunk* c = parent->FirstChild(); c; c = c->NextSibling()) CollectRaw(*c, raw);
}

// The whole sample: read, saved and read again it is the sample with every header version one higher.
TEST_F(GameModeTest, TheLevelDataSampleComesBackWithItsVersionsRaised) {
    const Bytes sample = MakeLevelDataSampleImage({.version = 4});
    std::unique_ptr<RifFileChunk> file = Read(sample);
    ASSERT_EQ(file->ErrorCode(), 0);
    // Every chunk is read by its class (the object chunk is the object family's).
    std::vector<std::string> raw;
    CollectRaw(*file, raw);
    // The one expected identifier is taken out, so if the next check fails it prints the names of
    // the other chunks that no class could read.
    std::erase(raw, "TSOBJECT");
    EXPECT_EQ(raw, std::vector<std::string>{});
    const Bytes saved = file->MakeFileImage(true);
    std::unique_ptr<RifFileChunk> again = Read(saved);
    ASSERT_EQ(again->ErrorCode(), 0);
    const Bytes expected = MakeLevelDataSampleImage({.version = 5});
    // MakeDataBlock leaves the versions alone: the tree just read holds 5 and must still write 5.
    // Only the save above raised them.
    EXPECT_EQ(again->MakeDataBlock(), expected);
    std::unique_ptr<RifFileChunk> reference = Read(expected);
    EXPECT_EQ(DescribeChunkTree(*again, false), DescribeChunkTree(*reference, false));
}

}  // namespace
}  // namespace kov::chunks::test
