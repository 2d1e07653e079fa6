// The demo data set that the build makes in build/data, read with the game's own readers.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/language_texts.h"
#include "shell/core/fastfile.h"
#include "shell/core/language.h"
#include "shell/core/version.h"
#include "tests/support/test_platform.h"

namespace kov::shell {
namespace {

namespace fs = std::filesystem;

const fs::path kDataFolder = fs::path(KOV_BINARY_DIR) / "data";
const fs::path kSourceFolder = fs::path(KOV_SOURCE_DIR) / "data";

std::string ReadHostFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The generated files copied into the headless tree, so the readers run as the game runs in build/data
// without anything they log landing in the real data folder.
class DemoDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetLanguageTexts();
        player::ResetLanguageTextObjects();
        ResetFastFiles();
        for (const char* name : {"Dravost/language.txt", "Dravost/language_compressed.txt",
                                 "fastfile/ffinfo.txt", "fastfile/common.ffl"}) {
            ASSERT_TRUE(fs::exists(kDataFolder / name)) << name << " was not made by the build";
            ASSERT_TRUE(tp.files.AddFile(name, ReadHostFile(kDataFolder / name)));
        }
    }
    void TearDown() override {
        ResetLanguageTexts();
        player::ResetLanguageTextObjects();
        ResetFastFiles();
    }

    test::ScopedHeadlessPlatform tp;
};

TEST_F(DemoDataTest, LanguageFileHoldsEveryTextOfTheSource) {
    LoadLanguageTexts();
    ASSERT_EQ(CountLoadedLanguageTexts(), kLanguageTextCount);
    const std::optional<std::vector<std::string>> source =
        ParseLanguageTextSource(ReadHostFile(kSourceFolder / "texts" / "language.txt"));
    ASSERT_TRUE(source.has_value());
    ASSERT_EQ(source->size(), static_cast<size_t>(kLanguageTextCount));
    for (int id = 1; id <= kLanguageTextCount; ++id) {
        ASSERT_EQ((*source)[static_cast<size_t>(id - 1)], GetTextString(id)) << "text " << id;
    }
}

TEST_F(DemoDataTest, CompressedCopyGivesTheSameTable) {
    LoadLanguageTexts();
    std::vector<std::string> plain;
    for (int id = 0; id < kLanguageTableSize; ++id) plain.emplace_back(GetTextString(id));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::ReadWholeFile(tp.files, "Dravost\\language_compressed.txt", bytes));
    ASSERT_GE(bytes.size(), 8u);
    ASSERT_EQ(std::memcmp(bytes.data(), "TSLCRIF1", 8), 0);
    ASSERT_EQ(LoadLanguageTextsFromBytes(bytes), kLanguageTextCount);
    for (int id = 0; id < kLanguageTableSize; ++id)
        ASSERT_EQ(plain[static_cast<size_t>(id)], GetTextString(id)) << id;
}

TEST_F(DemoDataTest, TextsTheProgramFormatsOrPatchesHaveTheirShape) {
    LoadLanguageTexts();
    // The version line is text 1407 with the version text and the protocol number.
    char line[kVersionLineSize];
    MakeVersionText(line, sizeof line);
    EXPECT_STREQ(line, "Version 1.0, network protocol 4");
    // The empty ammunition name, and the text whose last five characters the menus overwrite.
    EXPECT_STREQ(GetTextString(1203), "");
    const std::string protocol = GetTextString(1392);
    ASSERT_GE(protocol.size(), 5u);
    EXPECT_EQ(protocol.substr(protocol.size() - 5), "     ");
    // Player-name placeholders of the network announcements.
    for (int id : {682}) EXPECT_NE(std::string(GetTextString(id)).find("%2"), std::string::npos) << id;
    for (int id : {682, 683, 684, 685, 686, 690, 691, 692, 693, 694, 695, 696, 701, 702, 1411}) {
        EXPECT_NE(std::string(GetTextString(id)).find("%1"), std::string::npos) << id;
    }
    // The configuration named by text 1284 becomes a file name.
    EXPECT_EQ(std::string(GetTextString(1284)).find_first_of("\\/:*?<>|. "), std::string::npos);
    // Species names, and the key names the console binds by.
    EXPECT_STREQ(GetTextString(531), "Marine");
    EXPECT_STREQ(GetTextString(532), "Zharkrin");
    EXPECT_STREQ(GetTextString(533), "Vrask");
    EXPECT_STREQ(GetTextString(37 + 1084), "Left");
    EXPECT_STREQ(GetTextString(83 + 1084), "\\");
    EXPECT_STREQ(GetTextString(102 + 1084), "F12");
    // Every text the player can be shown is present: none is empty except the empty name.
    for (int id = 1; id <= kLanguageTextCount; ++id) {
        if (id == 1203) continue;
        const std::string text = GetTextString(id);
        // Description lines may be blank; every other text says something.
        if (id >= 812 && id <= 971) continue;
        EXPECT_FALSE(text.empty()) << "text " << id;
    }
}

TEST_F(DemoDataTest, FastFileIndexAndArchiveServeTheirSources) {
    ASSERT_EQ(ffInit(kFastFileIndexPath, kFastFileFolder), 1);
    ASSERT_EQ(CountFastFileIndexEntries(), 1);
    EXPECT_EQ(GetFastFileIndexEntry(0)->prefix, "Common\\");
    EXPECT_EQ(GetFastFileIndexEntry(0)->path, "fastfile\\common.ffl");

    size_t length = 0;
    const uint8_t* readme = ffFindSubfile("common\\README.TXT", &length);
    ASSERT_NE(readme, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(readme), length),
              ReadHostFile(kSourceFolder / "fastfile" / "common" / "readme.txt"));

    SubfileHandle* palette = ffopen("Common\\ramp16.pal", "rb");
    ASSERT_NE(palette, nullptr);
    uint8_t rgb[3 * 16 + 1] = {};
    EXPECT_EQ(ffread(rgb, sizeof rgb, palette), 48u);
    EXPECT_EQ(palette->flags & kSubfileEndOfFile, kSubfileEndOfFile);
    EXPECT_EQ(rgb[0], 0x00);
    EXPECT_EQ(rgb[33], 0xff);  // entry 11 is white
    EXPECT_EQ(rgb[42], 0x5f);  // entry 14, the marine HUD green
    EXPECT_EQ(rgb[43], 0xb3);
    EXPECT_EQ(rgb[44], 0x27);
    ffclose(palette);

    ASSERT_NE(ffFindSubfile("Common\\Menus\\credits.txt"), nullptr);
    EXPECT_EQ(LoadedFastFilePaths(), std::vector<std::string>{"fastfile\\common.ffl"});
}

}  // namespace
}  // namespace kov::shell
