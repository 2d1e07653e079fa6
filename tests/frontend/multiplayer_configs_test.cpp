// Multiplayer configurations, the address book and the multiplayer level lists: the stored layout, what
// a damaged file is refused for, and the lists as the set-up pages show them.
#include "frontend/multiplayer_configs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/address_book.h"
#include "frontend/multiplayer_levels.h"
#include "frontend/multiplayer_levels_test_seam.h"
#include "shell/core/bytes.h"
#include "shell/core/language.h"
#include "tests/support/test_platform.h"

namespace kov::frontend {
namespace {

// Every text is "T<id>", so a test sees which id was picked.
void LoadNumberedTexts() {
    std::string file;
    for (int id = 1; id <= shell::kLanguageTextCount; ++id) file += "\"T" + std::to_string(id) + "\" ";
    shell::LoadLanguageTextsFromBytes(std::vector<uint8_t>(file.begin(), file.end()));
}

// The configurations, the address book, the level lists and the network settings are process-wide,
// so each test starts and ends with Reset. Files live in platform_, where a test can plant damaged
// bytes or read back what a save wrote.
class MultiplayerConfigsTest : public ::testing::Test {
protected:
    MultiplayerConfigsTest() {
        LoadNumberedTexts();
        Reset();
        // Comes after Reset, which clears the level lists. The two names follow the built-in
        // levels, so they take the indexes kMultiplayerLevelCount and kMultiplayerLevelCount + 1.
        SetCustomLevelsForTesting({"caves", "Dunes"});
    }
    ~MultiplayerConfigsTest() override {
        Reset();
        shell::ResetLanguageTexts();
    }
    static void Reset() {
        ResetMultiplayerConfigs();
        ResetAddressBook();
        ResetMultiplayerLevelLists();
        net::GetNetGameSettings() = net::NetGameSettings{};
    }

    std::vector<uint8_t> FileBytes(const std::string& path) {
        const auto contents = platform_.files.Contents(path);
        // A file that does not exist gives an empty vector, so callers check the size before
        // reading at an offset.
        if (!contents) return {};
        return std::vector<uint8_t>(contents->begin(), contents->end());
    }

    test::ScopedHeadlessPlatform platform_;
};

// Settings where every stored field holds a value of its own.
net::NetGameSettings Distinct() {
    net::NetGameSettings s;
    s.gameType = 2;
    // Level 9 is a built-in level, so a configuration saved from these settings carries an empty
    // custom level name.
    s.levelNumber = 9;
    s.scoreLimit = 5000;
    s.timeLimit = 30;
    s.invulnerableTime = 7;
    s.killValueBySpecies[0] = 11;
    s.killValueBySpecies[1] = 12;
    s.killValueBySpecies[2] = 13;
    s.baseKillValue = 14;
    s.useSkillFactor = 0;
    s.useSpeciesKillValues = 0;
    s.maxMarines = 3;
    s.maxVrask = 4;
    s.maxZharkrin = 5;
    // The limits run 0 to 7 and then 0 again for the ninth class, while the weapons below
    // alternate between 0 and 1.
    for (int i = 0; i < 9; ++i) s.marineClassLimit[i] = i % 8;
    for (int i = 0; i < 12; ++i) s.weaponAllowed[i] = i % 2;
    s.lives = 6;
    s.sharedLives = 1;
    s.pickupRespawnScore = 900;
    s.pickupRespawnTime = 33;
    s.npcKillValue[0] = 21;
    s.npcKillValue[1] = 22;
    s.npcKillValue[2] = 23;
    s.gameSpeed = 1;
    s.breakableLights = 1;
    s.noFriendlyFire = 1;
    s.fallingDamage = 0;
    s.weaponOption = 0;
    s.startKitOption = 0;
    s.storedWeaponAllowed12 = 0;
    s.storedClassLimit9 = 2;
    s.storedReservedOption = 1;
    s.taggedSession = 1;
    s.networkDecals = 1;
    // Lies within the 15 to 127 that loading allows, so a round trip brings it back unchanged.
    s.sendRate = 40;
    s.limitSendRate = 0;
    return s;
}

void ExpectStoredFieldsEqual(const net::NetGameSettings& a, const net::NetGameSettings& b) {
    // Arrays are sampled at chosen elements rather than compared whole. A new stored field needs a
    // pair here to be checked by the tests that call this.
    const std::vector<std::pair<int32_t, int32_t>> pairs = {
        {a.gameType, b.gameType}, {a.levelNumber, b.levelNumber}, {a.scoreLimit, b.scoreLimit},
        {a.timeLimit, b.timeLimit}, {a.invulnerableTime, b.invulnerableTime},
        {a.killValueBySpecies[0], b.killValueBySpecies[0]}, {a.killValueBySpecies[2], b.killValueBySpecies[2]},
        {a.baseKillValue, b.baseKillValue}, {a.useSkillFactor, b.useSkillFactor},
        {a.useSpeciesKillValues, b.useSpeciesKillValues}, {a.maxMarines, b.maxMarines}, {a.maxVrask, b.maxVrask},
        {a.maxZharkrin, b.maxZharkrin}, {a.marineClassLimit[6], b.marineClassLimit[6]},
        {a.marineClassLimit[7], b.marineClassLimit[7]}, {a.marineClassLimit[8], b.marineClassLimit[8]},
        {a.weaponAllowed[4], b.weaponAllowed[4]}, {a.weaponAllowed[9], b.weaponAllowed[9]},
        {a.weaponAllowed[11], b.weaponAllowed[11]}, {a.lives, b.lives}, {a.sharedLives, b.sharedLives},
        {a.pickupRespawnScore, b.pickupRespawnScore}, {a.pickupRespawnTime, b.pickupRespawnTime},
        {a.npcKillValue[1], b.npcKillValue[1]}, {a.gameSpeed, b.gameSpeed}, {a.breakableLights, b.breakableLights},
        {a.noFriendlyFire, b.noFriendlyFire}, {a.fallingDamage, b.fallingDamage}, {a.weaponOption, b.weaponOption},
        {a.startKitOption, b.startKitOption}, {a.storedWeaponAllowed12, b.storedWeaponAllowed12},
        {a.storedClassLimit9, b.storedClassLimit9}, {a.storedReservedOption, b.storedReservedOption},
        {a.taggedSession, b.taggedSession}, {a.networkDecals, b.networkDecals}, {a.sendRate, b.sendRate},
        {a.limitSendRate, b.limitSendRate}};
    // EXPECT lets the loop go on, so one run reports each differing pair. The printed index counts
    // from 0 in the order of the list above.
    for (size_t i = 0; i < pairs.size(); ++i) EXPECT_EQ(pairs[i].first, pairs[i].second) << "pair " << i;
}

// What SetDefaultNetGameSettings leaves.
net::NetGameSettings Defaults() {
    net::NetGameSettings s;
    // A freshly built NetGameSettings does not have this value by itself, so a test that resets
    // with a plain object is not looking at the loader's defaults.
    s.fallingDamage = 1;
    return s;
}

int32_t I32At(const std::vector<uint8_t>& b, size_t offset) {
    shell::ByteReader r(b.data(), b.size());
    r.Seek(offset);
    return r.I32();
}

TEST_F(MultiplayerConfigsTest, ARoundTripThroughSaveAndLoadKeepsEveryFieldAtItsOffset) {
    net::GetNetGameSettings() = Distinct();
    std::strcpy(SetupSessionName(), "Arena Ten!");
    // 200 characters and the NUL make the stored length of 201 that the offsets below add in.
    const std::string description(200, 'd');
    std::strcpy(SetupDescription(), description.c_str());
    ASSERT_TRUE(SaveMultiplayerConfig("Mine"));

    const std::vector<uint8_t> bytes = FileBytes("Dravost/MPConfig/Mine.cfg");
    // The fixed part is 213 bytes: 173 up to the description, 36 of settings after it and 4 for
    // the custom level name's length. The description adds 201, the empty name 1 and the closing
    // fields 28, 443 in all.
    ASSERT_EQ(bytes.size(), 213u + 201 + 1 + 28);
    EXPECT_EQ(I32At(bytes, 0), 2);
    EXPECT_EQ(I32At(bytes, 44), 3);  // maxMarines
    // The session name has a field of 13 bytes, 124 to 136, directly before lives at 137.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[124])), "Arena Ten!");
    EXPECT_EQ(I32At(bytes, 137), 6);  // lives
    EXPECT_EQ(I32At(bytes, 165), 1);  // gameSpeed
    EXPECT_EQ(I32At(bytes, 169), 201);
    // Whatever follows the description moves with its length: this field is at 173 + 201 + 8 =
    // 382.
    EXPECT_EQ(I32At(bytes, 173 + 201 + 8), 0);  // fallingDamage
    EXPECT_EQ(I32At(bytes, 209 + 201), 1);      // an empty custom level name is its NUL alone

    const net::NetGameSettings saved = net::GetNetGameSettings();
    // The live settings and the description are wiped after a copy is taken, so what is compared
    // below must come from the file.
    net::GetNetGameSettings() = net::NetGameSettings{};
    std::memset(SetupDescription(), 0, kConfigDescriptionSize);
    ASSERT_TRUE(LoadMultiplayerConfig("Mine")) << LastMultiplayerConfigError();
    ExpectStoredFieldsEqual(net::GetNetGameSettings(), saved);
    EXPECT_STREQ(SetupSessionName(), "Arena Ten!");
    EXPECT_EQ(std::string(SetupDescription()), description);
}

TEST_F(MultiplayerConfigsTest, ACustomLevelIsFoundAgainByNameOrFallsBackToTheFirstLevel) {
    net::NetGameSettings s;
    s.gameType = 0;
    // The second custom level. Its index depends on the custom levels installed, so the file also
    // stores its name for finding it again.
    s.levelNumber = kMultiplayerLevelCount + 1;  // "Dunes"
    net::GetNetGameSettings() = s;
    ASSERT_TRUE(SaveMultiplayerConfig("Custom"));
    const std::vector<uint8_t> bytes = FileBytes("Dravost/MPConfig/Custom.cfg");
    // The description is empty and takes one byte, its NUL, so the length of the level name is at
    // 209 + 1.
    EXPECT_EQ(I32At(bytes, 209 + 1), 6);  // "Dunes" and its NUL

    // Found whatever its letter case, at its index in the list of this machine.
    SetCustomLevelsForTesting({"dunes"});
    ASSERT_TRUE(LoadMultiplayerConfig("Custom"));
    // "dunes" is now the first custom level, so the number drops by one from the saved one. The
    // set-up name keeps the spelling of the file.
    EXPECT_EQ(net::GetNetGameSettings().levelNumber, kMultiplayerLevelCount);
    EXPECT_STREQ(SetupCustomLevelName(), "Dunes");

    // "dunes-two" only begins with the stored name, which shows that the whole name has to match.
    // The load still succeeds, with level 0 and no custom name.
    SetCustomLevelsForTesting({"caves", "dunes-two", "x"});
    ASSERT_TRUE(LoadMultiplayerConfig("Custom"));
    EXPECT_EQ(net::GetNetGameSettings().levelNumber, 0);
    EXPECT_STREQ(SetupCustomLevelName(), "");
}

// The stored image of a configuration, to damage.
std::vector<uint8_t> Stored(const MultiplayerConfig& c) {
    return EncodeMultiplayerConfig(c);
}

void PutI32(std::vector<uint8_t>& b, size_t offset, int32_t v) {
    // Overwrites four bytes in place and does not grow the vector, so offset + 4 must lie within
    // it.
    std::memcpy(&b[offset], &v, sizeof v);
}

TEST_F(MultiplayerConfigsTest, AFileThatDoesNotFitIsRefusedWholeAndTheDefaultsStay) {
    MultiplayerConfig config;
    config.settings = Distinct();
    config.description = "short";  // N = 6
    const std::vector<uint8_t> good = Stored(config);
    const size_t n = 6;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    std::vector<Case> cases;
    // Each case starts from a fresh copy of the good image, so it carries one kind of damage and
    // the reason reported must be for that one.
    auto with = [&](size_t offset, int32_t value) {
        std::vector<uint8_t> b = good;
        PutI32(b, offset, value);
        return b;
    };
    cases.push_back({"description longer than its buffer", with(169, 209), "description (209 bytes)"});
    // The largest 32-bit value: a check that added an offset to it in 32 bits would overflow, so
    // this shows that the length is held against the file without wrapping.
    cases.push_back({"description length past the file", with(169, 0x7FFFFFFF), "description"});
    // The length of the level name follows the 6-byte description, at 209 + 6 = 215.
    cases.push_back({"custom level name longer than its buffer", with(209 + n, 41), "custom level name (41 bytes)"});
    cases.push_back({"game type 6", with(0, 6), "game type 6"});
    cases.push_back({"game type -1", with(0, -1), "game type -1"});
    // With 14 built-in and 2 custom levels the last index is 15, so 16 is the first one refused.
    cases.push_back({"level past the list", with(4, kMultiplayerLevelCount + 2), "level 16"});
    cases.push_back({"negative level", with(4, -1), "level -1"});
    cases.push_back({"game speed 4", with(165, 4), "game speed 4"});
    // Losing 3 bytes leaves a single byte of the last four-byte value.
    cases.push_back({"cut short", std::vector<uint8_t>(good.begin(), good.end() - 3), "ends inside its last"});
    cases.push_back({"cut in its head", std::vector<uint8_t>(good.begin(), good.begin() + 100), "fixed fields"});
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    cases.push_back({"trailing byte", longer, "bytes follow"});
    std::vector<uint8_t> unterminated = good;
    // Offset 178 holds the NUL of "short", so the length still fits the file but the text no
    // longer ends within it.
    unterminated[173 + n - 1] = 'x';
    cases.push_back({"description without its NUL", unterminated, "description"});

    for (const Case& c : cases) {
        platform_.files.AddFile("Dravost/MPConfig/Bad.cfg", c.bytes);
        // Filled with non-default values before each load, so a refused file has to put the
        // defaults in place and not merely leave the settings alone.
        net::GetNetGameSettings() = Distinct();
        EXPECT_FALSE(LoadMultiplayerConfig("Bad")) << c.what;
        // The reason is looked for as a part of the message, so the wording around it may change.
        EXPECT_NE(LastMultiplayerConfigError().find(c.reason), std::string::npos)
            << c.what << ": " << LastMultiplayerConfigError();
        ExpectStoredFieldsEqual(net::GetNetGameSettings(), Defaults());
    }
}

TEST_F(MultiplayerConfigsTest, LoadedValuesAreBroughtIntoRangeAndTheSessionNameEnds) {
    MultiplayerConfig config;
    std::vector<uint8_t> bytes = Stored(config);
    std::memset(&bytes[124], 'N', kConfigSessionNameField);  // no NUL in the field
    // The closing 28 bytes are seven four-byte values; taggedSession is the fourth, at +12, and
    // sendRate the sixth, at +20.
    const size_t tail = bytes.size() - 28;
    struct Row {
        int32_t tagged, rate;
        int32_t wantTagged, wantRate;
    };
    // A taggedSession other than 0 or 1 becomes 0, as 5 and -1 do. The rate is clamped to 15 to
    // 127: 3 becomes 15, 500 becomes 127 and 60 stays.
    for (const Row& r : {Row{5, 3, 0, 15}, Row{-1, 500, 0, 127}, Row{1, 60, 1, 60}}) {
        PutI32(bytes, tail + 12, r.tagged);
        PutI32(bytes, tail + 20, r.rate);
        platform_.files.AddFile("Dravost/MPConfig/Odd.cfg", bytes);
        ASSERT_TRUE(LoadMultiplayerConfig("Odd")) << LastMultiplayerConfigError();
        EXPECT_EQ(net::GetNetGameSettings().taggedSession, r.wantTagged);
        EXPECT_EQ(net::GetNetGameSettings().sendRate, r.wantRate);
        // Twelve of the 13 bytes are kept, and the last one makes room for the NUL.
        EXPECT_EQ(std::string(SetupSessionName()), std::string(12, 'N'));
    }
}

TEST_F(MultiplayerConfigsTest, AMissingFileLeavesTheDefaults) {
    net::GetNetGameSettings() = Distinct();
    EXPECT_FALSE(LoadMultiplayerConfig("Nowhere"));
    // An empty error tells a file that is not there from one that was refused, which gives a
    // reason.
    EXPECT_EQ(LastMultiplayerConfigError(), "");
    ExpectStoredFieldsEqual(net::GetNetGameSettings(), Defaults());
}

TEST_F(MultiplayerConfigsTest, TheListShowsNumberedConfigurationsByTheirTextsAndEachKindApart) {
    for (const char* file : {"Config3.cfg", "Config8.cfg", "config3.cfg", "Config0.cfg", "two.parts.cfg",
                             "Solo.skirmish_cfg"})
        platform_.files.AddFile(std::string("Dravost/MPConfig/") + file, Stored(MultiplayerConfig{}));
    ASSERT_TRUE(ScanMultiplayerConfigs());
    std::vector<std::string> names = MultiplayerConfigNames();
    std::vector<std::string> shown = MultiplayerConfigShownNames();
    // Five of the six files end in .cfg. The skirmish file is of the other kind and stays out
    // while the skirmish setting is 0.
    ASSERT_EQ(names.size(), 5u);
    for (size_t i = 0; i < names.size(); ++i) {
        // Among these names only "Config3" is shown by a numbered text. "Config8", "Config0" and
        // the lower-case "config3" keep their own names.
        if (names[i] == "Config3") {
            EXPECT_EQ(shown[i], "T1288");
            EXPECT_STREQ(GetMultiplayerConfigDescription(static_cast<int32_t>(i)), "T1295");
        } else {
            EXPECT_EQ(shown[i], names[i]);
        }
    }
    // The name is cut at its first dot, not at the extension.
    EXPECT_NE(std::find(names.begin(), names.end(), "two"), names.end());
    EXPECT_EQ(GetMultiplayerConfigDescription(-1), nullptr);
    // Valid indexes are 0 to 4, so 5 is one past the end; both ends give null rather than an empty
    // text.
    EXPECT_EQ(GetMultiplayerConfigDescription(5), nullptr);

    net::GetNetGameSettings().skirmish = 1;
    // The kind is picked while scanning, so a change of the skirmish setting shows only after a
    // new scan.
    ASSERT_TRUE(ScanMultiplayerConfigs());
    ASSERT_EQ(MultiplayerConfigNames(), std::vector<std::string>{"Solo"});
    DeleteMultiplayerConfig(0);
    EXPECT_FALSE(platform_.files.Contents("Dravost/MPConfig/Solo.skirmish_cfg"));
    // The five .cfg files are still there, but the scan answers for the current kind alone and
    // finds none.
    EXPECT_FALSE(ScanMultiplayerConfigs());
}

TEST_F(MultiplayerConfigsTest, SavingAConfigurationForgetsTheDescriptionAskedBefore) {
    std::strcpy(SetupDescription(), "first words");
    ASSERT_TRUE(SaveMultiplayerConfig("Notes"));
    ASSERT_TRUE(ScanMultiplayerConfigs());
    EXPECT_STREQ(GetMultiplayerConfigDescription(0), "first words");
    std::strcpy(SetupDescription(), "second words");
    ASSERT_TRUE(SaveMultiplayerConfig("Notes"));
    // There is no scan between the second save and this call, so the save itself has to drop the
    // description remembered from the first.
    EXPECT_STREQ(GetMultiplayerConfigDescription(0), "second words");
}

TEST_F(MultiplayerConfigsTest, AStoredDescriptionThatDoesNotFitIsShownEmpty) {
    MultiplayerConfig config;
    config.description = "fine";
    std::vector<uint8_t> bytes = Stored(config);
    // The damaged length does not keep the file out of the list. Its description comes back as an
    // empty text, not as the null given for a bad index.
    PutI32(bytes, 169, 100000);
    platform_.files.AddFile("Dravost/MPConfig/Long.cfg", bytes);
    ASSERT_TRUE(ScanMultiplayerConfigs());
    EXPECT_STREQ(GetMultiplayerConfigDescription(0), "");
}

TEST_F(MultiplayerConfigsTest, TheLevelListsHoldTheBuiltInEntriesThenTheCustomLevels) {
    SetCustomLevelsForTesting({});
    // Game types 0 and 4 have lists of different length, so the same custom level has a different
    // index in each.
    EXPECT_EQ(MultiplayerLevelList(0).size(), 14u);
    EXPECT_EQ(MultiplayerLevelList(4).size(), 13u);
    EXPECT_EQ(MultiplayerLevelList(0)[4], "T707");
    EXPECT_EQ(MultiplayerLevelList(0)[5], "T708 (T1350)");
    EXPECT_EQ(MultiplayerLevelList(4)[12], "T729 (T1350)");

    // Drops the list set for testing, so that the build below reads the custom folder of the
    // platform.
    ResetMultiplayerLevelLists();
    platform_.files.AddFile("kov_rifs/custom/pit.rif", "x");
    platform_.files.AddFile("kov_rifs/custom/two.dots.rif", "x");
    platform_.files.AddFile("kov_rifs/custom/notes.txt", "x");
    BuildMultiplayerLevelLists();
    // 14 built-in levels and the two .rif files; notes.txt is passed over.
    ASSERT_EQ(MultiplayerLevelList(0).size(), 16u);
    EXPECT_EQ(MultiplayerLevelList(0)[14], "pit (T1351)");
    EXPECT_EQ(MultiplayerLevelList(4)[14], "two (T1351)");
    // The index counts through the whole list of the game type: 13 built-in levels of type 4 come
    // first, so "pit" is 13 there and 14 for type 0. Letter case does not matter.
    EXPECT_EQ(FindCustomLevelIndex("PIT", 4), 13);
    EXPECT_EQ(GetCustomLevelName(14, 0), "pit");
    // Index 13 is the last built-in level of type 0, and a level that is not custom has no custom
    // name.
    EXPECT_EQ(GetCustomLevelName(13, 0), "");
}

TEST_F(MultiplayerConfigsTest, TheAddressBookStoresAndReadsBackAddressesWithinTheirField) {
    EXPECT_FALSE(ScanIPAddressBook());
    EXPECT_EQ(SaveIPAddress("", "10.0.0.1"), 0);
    EXPECT_EQ(SaveIPAddress("Home", ""), 0);
    EXPECT_EQ(SaveIPAddress(nullptr, "10.0.0.1"), 0);
    EXPECT_EQ(SaveIPAddress("Home", "192.168.100.200"), 1);
    // Fifteen characters, the longest a dotted IPv4 address can be, and a NUL.
    EXPECT_EQ(FileBytes("IP_Address/Home.IP Address").size(), 16u);
    // A name that would climb out of the folder stays in it.
    EXPECT_EQ(SaveIPAddress("..\\up", "127.0.0.1"), 1);
    ASSERT_TRUE(ScanIPAddressBook());
    // The second entry counts as proof that its file went into the folder, since the scan found it
    // there.
    EXPECT_EQ(AddressBookNames().size(), 2u);

    ASSERT_TRUE(LoadIPAddress("Home"));
    EXPECT_STREQ(MenuJoinAddress(), "192.168.100.200");
    // A file longer than the field gives its first fifteen characters.
    platform_.files.AddFile("IP_Address/Long.IP Address", std::string(40, '7'));
    ASSERT_TRUE(LoadIPAddress("Long"));
    EXPECT_EQ(std::string(MenuJoinAddress()), std::string(15, '7'));
    // One that cannot be read leaves the address as it was.
    EXPECT_FALSE(LoadIPAddress("Missing"));
    EXPECT_EQ(std::string(MenuJoinAddress()), std::string(15, '7'));
}

}  // namespace
}  // namespace kov::frontend
