// The default key tables, "default.cfg" read, written and refused, and the text source it is made from.
#include "player/key_config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frontend/user_profiles.h"
#include "shell/core/dx_log.h"
#include "shell/keys.h"
#include "tests/support/test_platform.h"
#include "world/game_options.h"
#include "world/game_state.h"

namespace kov::player {
namespace {

// Pins down the default key tables and the 96-byte file that replaces them. Each species has a
// primary table of 32 codes, and the file holds the three end to end in the order marine,
// Zharkrin, Vrask, which is also the index order of KeyConfigTables. The tables are shared state
// behind free functions: a test changes them by setter or load, reads them back through the
// fixture and resets them between cases. Loads and saves use the headless platform's files; the
// last test reads the real file of the build.
constexpr const char* kPath = "Dravost\\default.cfg";
constexpr int32_t M = world::kSpeciesMarine, Z = world::kSpeciesZharkrin, V = world::kSpeciesVrask;

class KeyConfigTest : public ::testing::Test {
protected:
    KeyConfigTest() { ResetKeyConfig(); }
    ~KeyConfigTest() override {
        ResetKeyConfig();
        shell::ResetDxLog();
    }
    // Gathers the current tables, built-in or loaded, as a copy in file order. Tests keep one as a
    // snapshot to compare after a later load, so it must not follow later changes.
    static KeyConfigTables Defaults() {
        return {DefaultPrimaryKeyTable(M), DefaultPrimaryKeyTable(Z), DefaultPrimaryKeyTable(V)};
    }
    std::string DebugLog() const {
        auto text = platform.files.Contents(shell::kDxLogFileName);
        return text ? *text : std::string();
    }
    test::ScopedHeadlessPlatform platform;
};

TEST_F(KeyConfigTest, TheBuiltInTablesAreTheDefaultBindings) {
    // The rows pin the end of each primary list: the marine's function 27 is bound and 28 holds 0,
    // the Zharkrin's 29 and 30 likewise, the Vrask's 21 and 22. The secondary rows without a key
    // expect kKeyUnbound instead.
    struct Row {
        int32_t species;
        bool secondary;
        size_t function;
        uint8_t code;
    } rows[] = {
        {M, false, 0, shell::KeyUp},           {M, false, 13, shell::KeySpace},
        {M, false, 21, shell::KeyApostrophe},  {M, false, 27, shell::KeyR},
        {M, false, 28, 0},                     {Z, false, 19, shell::KeyFullStop},
        {Z, false, 24, shell::KeyComma},       {Z, false, 29, shell::KeyTab},
        {Z, false, 30, 0},                     {V, false, 16, shell::KeySlash},
        {V, false, 21, shell::KeyTab},         {V, false, 22, 0},
        {M, true, 7, shell::KeyNumpad8},       {M, true, 12, shell::KeyMouseMiddle},
        {M, true, 16, shell::KeyWheelForwards}, {M, true, 21, kKeyUnbound},
        {Z, true, 16, kKeyUnbound},            {Z, true, 22, shell::KeyWheelBackwards},
        {V, true, 15, shell::KeyNumpadDecimal}, {V, true, 16, kKeyUnbound},
        {M, true, 0, kKeyUnbound},             {V, true, 31, kKeyUnbound},
    };
    for (const Row& row : rows) {
        const KeyBindingTable& table = row.secondary ? DefaultSecondaryKeyTable(row.species) : DefaultPrimaryKeyTable(row.species);
        EXPECT_EQ(table[row.function], row.code) << row.species << " " << row.secondary << " " << row.function;
    }
    // The common keys: digits 1..9 then 0, and Escape.
    const std::array<uint8_t, 11> common = {2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 0};
    for (size_t i = 0; i < common.size(); ++i) EXPECT_EQ(CommonKeyTable()[i], common[i]) << i;
}

TEST_F(KeyConfigTest, AFileReplacesThePrimaryDefaultsAndTheProfileTakesThem) {
    KeyConfigTables tables = Defaults();
    tables[0][kKeyForward] = shell::KeyW;
    tables[1][kKeyBack] = shell::KeyS;
    // An unbound code has to travel through the file as a value of its own: the Vrask's first
    // column takes it below, while the second still has the middle mouse button for jump.
    tables[2][kKeyJump] = kKeyUnbound;
    platform.files.AddFile(kPath, EncodeKeyConfig(tables));
    ASSERT_TRUE(LoadDefaultKeyConfig().ok());
    EXPECT_EQ(Defaults(), tables);
    // The secondary tables are never read from the file.
    EXPECT_EQ(DefaultSecondaryKeyTable(M)[kKeyLookUp], shell::KeyNumpad8);
    // A fresh profile's columns come from them (marine, Vrask, Zharkrin in the profile's order).
    frontend::SetDefaultProfileSettings(nullptr);
    const world::ProfileSettings& live = world::LiveProfileSettings();
    EXPECT_EQ(live.KeyColumns[frontend::kMarineKeys1][kKeyForward], shell::KeyW);
    EXPECT_EQ(live.KeyColumns[frontend::kZharkrinKeys1][kKeyBack], shell::KeyS);
    EXPECT_EQ(live.KeyColumns[frontend::kVraskKeys1][kKeyJump], kKeyUnbound);
    EXPECT_EQ(live.KeyColumns[frontend::kVraskKeys2][kKeyJump], shell::KeyMouseMiddle);
    // The fixture does not reset the profiles, so the test undoes its own change.
    frontend::ResetUserProfiles();
}

TEST_F(KeyConfigTest, TheTablesGoRoundTheFile) {
    KeyConfigTables tables = Defaults();
    // Every slot gets a different code, so a shifted or swapped byte shows. The highest, 31 * 3 =
    // 93, stays below 122, which the text source refuses as a key code.
    for (size_t i = 0; i < kKeyBindingTableSize; ++i) tables[2][i] = static_cast<uint8_t>(i * 3);
    SetDefaultPrimaryKeyTable(V, tables[2]);
    platform.files.AddDirectory("Dravost");
    ASSERT_TRUE(SaveDefaultKeyConfig().ok());
    const auto bytes = platform.files.Contents(kPath);
    ASSERT_TRUE(bytes.has_value());
    ASSERT_EQ(bytes->size(), kKeyConfigFileSize);
    EXPECT_EQ(static_cast<uint8_t>((*bytes)[0]), shell::KeyUp);  // the marine's first
    // Two tables of 32 bytes come first, so the Vrask's starts at offset 64; its slot 5 was set to
    // 5 * 3 = 15.
    EXPECT_EQ(static_cast<uint8_t>((*bytes)[64 + 5]), 15);        // the Vrask's sixth
    // Without this reset the comparison would pass on the tables still in memory, whatever the
    // load did.
    ResetKeyConfig();
    ASSERT_TRUE(LoadDefaultKeyConfig().ok());
    EXPECT_EQ(Defaults(), tables);
}

TEST_F(KeyConfigTest, AMissingFileLeavesTheBuiltInTables) {
    const KeyConfigTables before = Defaults();
    EXPECT_EQ(LoadDefaultKeyConfig().error, KeyConfigError::Missing);
    EXPECT_EQ(Defaults(), before);
    EXPECT_EQ(DebugLog(), "");
}

TEST_F(KeyConfigTest, AShortFileFillsWhatItHoldsALongOneIsReadToItsTablesAndACorruptOneIsRefused) {
    const KeyConfigTables before = Defaults();
    // Sizes: every byte the file holds, up to 96, becomes a binding (X here); the rest stay.
    for (size_t size : {size_t{0}, size_t{32}, size_t{95}, size_t{96}, size_t{97}, size_t{200}}) {
        // A short file leaves the slots past its end alone, so codes from the size before must be
        // cleared first.
        ResetKeyConfig();
        platform.files.AddFile(kPath, std::vector<uint8_t>(size, static_cast<uint8_t>(shell::KeyX)));
        ASSERT_TRUE(LoadDefaultKeyConfig().ok()) << size;
        const KeyConfigTables tables = Defaults();
        // Byte i belongs to table i / 32, slot i % 32: with 95 bytes, byte 94 is the Vrask's slot
        // 30 and takes X, while slot 31 keeps its built-in code. An empty file is a successful
        // load that changes nothing.
        for (size_t i = 0; i < kKeyConfigFileSize; ++i) {
            const uint8_t expected = i < size ? static_cast<uint8_t>(shell::KeyX)
                                              : before[i / kKeyBindingTableSize][i % kKeyBindingTableSize];
            ASSERT_EQ(tables[i / kKeyBindingTableSize][i % kKeyBindingTableSize], expected) << size << " " << i;
        }
    }
    // A code past the key tables is refused whole, even in a short file; one past the 96th byte is not read.
    struct Row {
        const char* what;
        size_t size, bad;
        uint8_t code;
        KeyConfigError error;
    } rows[] = {
        {"no key code", 96, 50, 200, KeyConfigError::BadKeyCode},
        {"the code never set", 96, 95, static_cast<uint8_t>(shell::KeyNeverSet), KeyConfigError::BadKeyCode},
        {"a short file with no key code", 40, 10, 150, KeyConfigError::BadKeyCode},
        {"past the tables", 100, 97, 200, KeyConfigError::None},
    };
    for (const Row& row : rows) {
        ResetKeyConfig();
        std::vector<uint8_t> bytes(row.size, static_cast<uint8_t>(shell::KeyX));
        bytes[row.bad] = row.code;
        platform.files.AddFile(kPath, bytes);
        shell::ResetDxLog();
        const KeyConfigResult result = LoadDefaultKeyConfig();
        EXPECT_EQ(result.error, row.error) << row.what;
        if (row.error == KeyConfigError::None) continue;
        EXPECT_EQ(result.offset, row.bad) << row.what;
        // In the first row 50 good codes come before the bad one, and they must not have taken
        // effect either.
        EXPECT_EQ(Defaults(), before) << row.what;
        EXPECT_NE(DebugLog().find("default.cfg: " + KeyConfigErrorText(result)), std::string::npos)
            << row.what << ": " << DebugLog();
    }
}

TEST_F(KeyConfigTest, AFailedWriteLeavesTheOldFileWhole) {
    platform.files.AddFile(kPath, EncodeKeyConfig(Defaults()));
    KeyBindingTable changed = DefaultPrimaryKeyTable(M);
    changed[0] = shell::KeyW;
    SetDefaultPrimaryKeyTable(M, changed);
    platform.files.FailNextWrite(platform::FileError::NoSpace, 10);
    EXPECT_EQ(SaveDefaultKeyConfig().error, KeyConfigError::WriteFailed);
    // The changed table is still in memory after the failed save. Resetting first makes built the
    // original tables, so a file that had taken the new first code, KeyW, would fail the
    // comparison.
    ResetKeyConfig();
    const KeyConfigTables built = Defaults();
    ASSERT_TRUE(LoadDefaultKeyConfig().ok());
    EXPECT_EQ(Defaults(), built);
}

TEST_F(KeyConfigTest, TheTextSourceGivesEachSpeciesItsTable) {
    KeyConfigTables tables;
    std::string error;
    // Comments, blank lines and a carriage return are accepted, and the species may come in any
    // order: vrask is named before zharkrin yet lands in table 2.
    ASSERT_TRUE(ParseKeyConfigSource("# keys\nmarine 0 39\n\nvrask 31 255  # unbound\r\nzharkrin 5 2\n", tables, error))
        << error;
    EXPECT_EQ(tables[0][0], 39);
    EXPECT_EQ(tables[0][1], 0);
    EXPECT_EQ(tables[1][5], 2);
    EXPECT_EQ(tables[2][31], 255);

    struct Row {
        const char* text;
        const char* error;
    } rows[] = {
        {"marine 0\n", "line 1: expected a species, a function and a key code"},
        {"marine 0 39 40\n", "line 1: expected a species, a function and a key code"},
        {"\nqueen 0 39\n", "line 2: unknown species 'queen' (marine, zharkrin or vrask)"},
        {"marine 32 39\n", "line 1: function '32' is not 0..31"},
        {"marine -1 39\n", "line 1: function '-1' is not 0..31"},
        {"marine 0 200\n", "line 1: '200' is not a key code"},
        {"marine 0 122\n", "line 1: '122' is not a key code"},
        {"marine 0 0x27\n", "line 1: '0x27' is not a key code"},
        {"marine 3 39\nmarine 3 40\n", "line 2: function 3 of marine is given twice"},
    };
    for (const Row& row : rows) {
        // Starting from the good tables shows that a failed parse leaves its output alone, even
        // when an earlier line was valid, as with the repeated function 3.
        KeyConfigTables untouched = tables;
        EXPECT_FALSE(ParseKeyConfigSource(row.text, untouched, error)) << row.text;
        EXPECT_EQ(error, row.error);
        EXPECT_EQ(untouched, tables) << row.text;
    }
}

TEST_F(KeyConfigTest, TheBuildsKeyFileHoldsTheBuiltInTables) {
    std::ifstream in(std::string(KOV_BINARY_DIR) + "/data/Dravost/default.cfg", std::ios::binary);
    ASSERT_TRUE(in) << "the data set has no Dravost/default.cfg";
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    // A change to the built-in tables has to be matched in the text source the data file is made
    // from, or this fails.
    EXPECT_EQ(bytes, EncodeKeyConfig(Defaults()));
}

}  // namespace
}  // namespace kov::player
