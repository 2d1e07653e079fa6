/*
 * Checks how install paths and a CD drive letter are read from stored settings, how file names are
 * joined to the edition folder, and how the version is formatted, compared and shown. The registry
 * tests store a value under one of the two keys, call the reading function and compare the result.
 * The paths live in global state that outlasts a call, so the fixture resets it around the tests
 * and loops that need a fresh start reset it again. The version text tests change a shared
 * language text in the same way and restore it afterwards.
 */
#include "shell/core/registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "shell/core/core_test_seam.h"
#include "shell/core/language.h"
#include "shell/core/version.h"
#include "tests/support/test_platform.h"

namespace kov::shell {
namespace {

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { ResetRegistrySettings(); }
    void TearDown() override { ResetRegistrySettings(); }

    // A member is built before SetUp and destroyed after TearDown, so both resets run with the
    // headless platform in place.
    test::ScopedHeadlessPlatform platform_;
};

std::string OrNone(const char* text) {
    return text ? text : "<null>";
}

TEST_F(RegistryTest, PathsComeFromTheSourcePathOrTheLocalDefaults) {
    struct Row {
        std::optional<std::string> sourcePath;
        const char* source;
        const char* graphics;
        const char* sound;
    };
    // One character below the capacity leaves room for the terminator and is accepted. A value of
    // exactly the capacity is treated like a missing one, not cut short.
    const std::string longest(kSourcePathCapacity - 1, 'p');
    const std::string tooLong(kSourcePathCapacity, 'p');
    const Row rows[] = {
        {"C:\\Games\\Veltrane\\", "C:\\Games\\Veltrane\\", "C:\\Games\\Veltrane\\Graphics",
         "C:\\Games\\Veltrane\\sound\\"},
        // No separator is added: the value is expected to end in one.
        {"data", "data", "dataGraphics", "datasound\\"},
        {std::nullopt, nullptr, "Graphics", "sound\\"},
        {"", nullptr, "Graphics", "sound\\"},
        {tooLong, nullptr, "Graphics", "sound\\"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sourcePath.value_or("<none>"));
        // The roots survive a later read, so without this reset the second row would still see the
        // Graphics and sound paths of the first.
        ResetRegistrySettings();
        // A row with no source path needs the value of the row before it gone from the settings.
        platform_.settings.Clear();
        if (row.sourcePath) platform_.settings.SetString(kSourcePathKey, *row.sourcePath);
        GetPathsFromRegistry();
        EXPECT_EQ(OrNone(SourcePath()), OrNone(row.source));
        EXPECT_EQ(OrNone(GraphicsRoot()), OrNone(row.graphics));
        EXPECT_EQ(OrNone(SoundRoot()), OrNone(row.sound));
    }

    ResetRegistrySettings();
    platform_.settings.SetString(kSourcePathKey, longest);
    GetPathsFromRegistry();
    EXPECT_EQ(OrNone(SourcePath()), longest);
}

// The last component is the value name. The source path sits below the 1.00 level, the CD drive
// directly below Veltrane.
TEST_F(RegistryTest, KeysAreTheRegistryPathAndValueName) {
    EXPECT_STREQ(kSourcePathKey, "Software\\Wyr Interactive\\Veltrane\\1.00\\Source Path");
    EXPECT_STREQ(kAudioCDDriveKey, "Software\\Wyr Interactive\\Veltrane\\AudioCDDrive");
}

TEST_F(RegistryTest, ALaterReadReplacesTheSourcePathButKeepsTheRoots) {
    EXPECT_EQ(SourcePath(), nullptr);
    EXPECT_EQ(GraphicsRoot(), nullptr);
    EXPECT_EQ(SoundRoot(), nullptr);
    platform_.settings.SetString(kSourcePathKey, "first\\");
    GetPathsFromRegistry();
    // The roots were fixed by the first read, so this value reaches SourcePath() alone. Removing
    // the value further down sets SourcePath() back to null.
    platform_.settings.SetString(kSourcePathKey, "second\\");
    GetPathsFromRegistry();
    EXPECT_EQ(OrNone(SourcePath()), "second\\");
    EXPECT_EQ(OrNone(GraphicsRoot()), "first\\Graphics");
    EXPECT_EQ(OrNone(SoundRoot()), "first\\sound\\");
    platform_.settings.Remove(kSourcePathKey);
    GetPathsFromRegistry();
    EXPECT_EQ(SourcePath(), nullptr);
}

TEST_F(RegistryTest, CDDriveIsTheFirstNonBlankCharacterUpperCased) {
    struct Row {
        std::optional<std::string> value;
        char drive;
    };
    // Leading blanks are skipped, one character is taken and the rest is ignored, so "e:" gives
    // 'E'. A digit passes unchanged, and an empty, blank or missing value gives 0.
    const Row rows[] = {
        {"  d", 'D'},
        {"e:", 'E'},
        {"\t\n\v\f\rf:\\", 'F'},
        {"Z", 'Z'},
        {"1", '1'},
        {"", 0},
        {"   ", 0},
        {std::nullopt, 0},
        // Bytes above 127 are taken as they are, never as negative indices into a table.
        {"\xe9", static_cast<char>(0xe9)},
        {"\xa0x", static_cast<char>(0xa0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value.value_or("<none>"));
        platform_.settings.Clear();
        if (row.value) platform_.settings.SetString(kAudioCDDriveKey, *row.value);
        EXPECT_EQ(GetCDDriveFromRegistry(), row.drive);
    }
}

TEST_F(RegistryTest, EditionFolderPathsFitOrAreEmpty) {
    char path[64];
    EXPECT_TRUE(MakeEditionFolderPath(path, "language.txt"));
    EXPECT_STREQ(path, "Dravost\\language.txt");
    EXPECT_TRUE(MakeEditionFolderPath(path, "default.cfg"));
    EXPECT_STREQ(path, "Dravost\\default.cfg");

    // "Dravost\ab" and its terminator are 11 bytes.
    char exact[11];
    EXPECT_TRUE(MakeEditionFolderPath(exact, "ab"));
    EXPECT_STREQ(exact, "Dravost\\ab");
    char shorter[10];
    // The ten characters would fit without their terminator. On failure the buffer holds an empty
    // string, not a partial path.
    EXPECT_FALSE(MakeEditionFolderPath(shorter, "ab"));
    EXPECT_STREQ(shorter, "");
}

// ---- The version ----

TEST(VersionTest, NumbersFormatAsMajorDotMinor) {
    struct Row {
        VersionNumber version;
        const char* text;
    };
    const Row rows[] = {
        {ProgramVersion, "1.0"},
        {{7, 12}, "7.12"},
        {{4294967295u, 4294967295u}, "4294967295.4294967295"},
    };
    for (const Row& row : rows) {
        char text[kVersionNumberTextSize];
        FormatVersionNumber(row.version, text, sizeof text);
        EXPECT_STREQ(text, row.text);
    }
    // "10.5" needs five bytes; three hold "10" and the terminator, so the text is cut but still
    // terminated.
    char small[3];
    FormatVersionNumber({10, 5}, small, sizeof small);
    EXPECT_STREQ(small, "10");
}

TEST(VersionTest, CompareMajorsFirstThenMinorsAsUnsigned) {
    struct Row {
        VersionNumber a, b;
        int result;
    };
    // 0x80000000 would be negative as a signed number and sort below 1, so those rows fail if the
    // comparison is signed.
    const Row rows[] = {
        {{1, 0}, {0, 9}, 1},           {{1, 0}, {1, 2}, -1}, {{1, 0}, {1, 0}, 0},
        {{2, 0}, {1, 99}, 1},          {{1, 5}, {2, 0}, -1}, {{0x80000000u, 0}, {1, 0}, 1},
        {{1, 0x80000000u}, {1, 1}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << row.a.major << "." << row.a.minor << " vs " << row.b.major << "." << row.b.minor);
        EXPECT_EQ(CompareVersionNumbers(row.a, row.b), row.result);
        // Swapping the arguments must flip the sign, which tests the opposite order without more
        // rows.
        EXPECT_EQ(CompareVersionNumbers(row.b, row.a), -row.result);
    }
    // A save of this version is loadable, one of a newer version is not.
    EXPECT_NE(CompareVersionNumbers(ProgramVersion, {1, 0}), -1);
    EXPECT_EQ(CompareVersionNumbers(ProgramVersion, {1, 1}), -1);
}

class VersionTextTest : public ::testing::Test {
protected:
    // The text set for testing is shared, so it would otherwise reach tests that run later.
    void TearDown() override { ResetLanguageTexts(); }
};

TEST_F(VersionTextTest, Text1407IsUsedOnlyWithExactlyItsPlaceholders) {
    struct Row {
        const char* text;
        const char* line;
    };
    // A usable text has one plain %s followed by one plain %d, with %% allowed anywhere: "%s%%%d"
    // gives "1.0", "%" and "4". A width, a length modifier, a wrong order, an extra conversion or
    // a lone trailing percent sign selects the built-in line.
    const Row rows[] = {
        {"Version %s (%d)", "Version 1.0 (4)"},
        {"%s%%%d", "1.0%4"},
        {"100%% v%s.%d", "100% v1.0.4"},
        {"", "Version 1.0 build 4"},
        {"No placeholders", "Version 1.0 build 4"},
        {"%d %s", "Version 1.0 build 4"},
        {"%s", "Version 1.0 build 4"},
        {"%s %d %s", "Version 1.0 build 4"},
        {"%5s %d", "Version 1.0 build 4"},
        {"%s %ld", "Version 1.0 build 4"},
        {"%s %n", "Version 1.0 build 4"},
        {"%s %d%", "Version 1.0 build 4"},
        {"%s %d %x", "Version 1.0 build 4"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        SetTextStringForTesting(kVersionTextId, row.text);
        char line[kVersionLineSize];
        MakeVersionText(line, sizeof line);
        EXPECT_STREQ(line, row.line);
    }
}

TEST_F(VersionTextTest, VersionLineIsMadeOnceFromTheLoadedTexts) {
    SetTextStringForTesting(kVersionTextId, "Build %s-%d");
    MakeVersionLine();
    EXPECT_STREQ(VersionLine(), "Build 1.0-4");
    // Six bytes hold "Build" and the terminator, so "Build 1.0-4" is cut there.
    char tiny[6];
    MakeVersionText(tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "Build");
}

}  // namespace
}  // namespace kov::shell
