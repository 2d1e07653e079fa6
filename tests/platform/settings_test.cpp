// Settings: the behaviour both backends share, and the text file's format and robustness.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/memory_settings.h"
#include "platform/posix/posix_settings.h"
#include "tests/support/test_platform.h"

namespace kov::platform {
namespace {

// Checks two Settings backends, one held in memory and one kept in a text file. The typed suite
// runs one shared body against both through each wrapper's Get(). The remaining file tests work in
// a temporary folder: they either save and read back with a second object, or plant a file by hand
// and see what is understood. OddPairs feeds the whole-file round trip and the direct Escape and
// Unescape test. The last test covers the memory backend's log of writes.
constexpr const char* kDriveKey = "Software\\Wyr Interactive\\Veltrane\\AudioCDDrive";

struct MemorySettingsBackend {
    MemorySettings settings;
    Settings& Get() { return settings; }
};

// The folder must stay declared before the settings: members are built in that order and the path
// comes from folder.Join. The settings are also destroyed first, while the folder object still
// exists.
struct TextFileSettingsBackend {
    test::TempFolder folder;
    TextFileSettings settings{folder.Join("config/kov/settings.txt")};
    Settings& Get() { return settings; }
};

template <typename Backend>
class SettingsBackendTest : public ::testing::Test {
protected:
    Backend backend;
};

using SettingsBackends = ::testing::Types<MemorySettingsBackend, TextFileSettingsBackend>;
class SettingsBackendNames {
public:
    template <typename T>
    static std::string GetName(int) {
        // Picks the suffix for the test's printed name by type. A third backend would also be
        // called "TextFile" until this choice is extended.
        return std::is_same_v<T, MemorySettingsBackend> ? "Memory" : "TextFile";
    }
};
TYPED_TEST_SUITE(SettingsBackendTest, SettingsBackends, SettingsBackendNames);

TYPED_TEST(SettingsBackendTest, SetsReplacesAndRemovesIgnoringKeyCase) {
    Settings& settings = this->backend.Get();
    EXPECT_EQ(settings.GetString(kDriveKey), std::nullopt);
    // The two leading spaces must come back, so neither backend may trim values.
    EXPECT_TRUE(settings.SetString(kDriveKey, "  d"));
    EXPECT_EQ(settings.GetString(kDriveKey), "  d");
    EXPECT_EQ(settings.GetString("SOFTWARE\\wyr interactive\\VELTRANE\\audiocddrive"), "  d");
    // Writing under another spelling replaces the one entry. If it made a second one, the Remove
    // below would leave a value behind and the second Remove would not return false.
    EXPECT_TRUE(settings.SetString("software\\wyr interactive\\veltrane\\AUDIOCDDRIVE", "E"));
    EXPECT_EQ(settings.GetString(kDriveKey), "E");
    EXPECT_TRUE(settings.SetString("Software\\Wyr Interactive\\Veltrane\\1.00\\Source Path", "C:\\Kov\\"));
    EXPECT_TRUE(settings.Remove(kDriveKey));
    EXPECT_FALSE(settings.Remove(kDriveKey));
    EXPECT_EQ(settings.GetString(kDriveKey), std::nullopt);
    EXPECT_EQ(settings.GetString("Software\\Wyr Interactive\\Veltrane\\1.00\\Source Path"), "C:\\Kov\\");
    // An empty key is refused with false, and reading it gives no value, not an empty string.
    EXPECT_FALSE(settings.SetString("", "no name"));
    EXPECT_EQ(settings.GetString(""), std::nullopt);
}

struct OddPair {
    std::string key;
    std::string value;
};

const std::vector<OddPair>& OddPairs() {
    // Each pair attacks one part of the format: separators, line ends, a leading '#', text that
    // already looks like an escape ("%41%" must not return as "A%"), outer spaces and bytes above
    // 127. The strings holding a zero byte give their length, since a plain literal would stop
    // there. One literal is split before "de" because the hex escape would otherwise take those
    // letters as digits.
    static const std::vector<OddPair> pairs{
        {kDriveKey, "  d"},
        {"a=b", "c=d=e"},
        {"=leading", "=value"},
        {"line\nbreak", "two\nlines\r\n"},
        {"#not a comment", "#value"},
        {"100%", "%41%"},
        {"tab\tkey", std::string("\x01\x7f\x1b", 3)},
        {"\xC3\xBCnic\xC3\xB8"
         "de",
         "\xE5\x80\xA4"},
        {"trailing space ", " leading space"},
        {"empty value", ""},
        {std::string("nul\0key", 7), std::string("v\0v", 3)},
        {"\r", "\r"},
    };
    return pairs;
}

TEST(TextFileSettingsTest, OddKeysAndValuesSurviveTheFile) {
    test::TempFolder folder;
    const std::string path = folder.Join("settings.txt");
    {
        // This object lives in its own block, so the values checked below come from the file
        // through a second object and not from the first one's memory.
        TextFileSettings settings(path);
        for (const OddPair& pair : OddPairs())
            ASSERT_TRUE(settings.SetString(pair.key, pair.value)) << pair.key;
    }
    TextFileSettings reread(path);
    for (const OddPair& pair : OddPairs()) EXPECT_EQ(reread.GetString(pair.key), pair.value) << pair.key;
    // Every record stays on its own line.
    std::string text = folder.ReadFile("settings.txt").value_or("");
    // Twelve pairs and one header line make 13 line ends. A raw newline left in a key or value
    // would raise the count.
    EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')), OddPairs().size() + 1);
}

TEST(TextFileSettingsTest, WritesSortedEscapedLinesAfterAHeader) {
    test::TempFolder folder;
    TextFileSettings settings(folder.Join("settings.txt"));
    ASSERT_TRUE(settings.SetString("b=c", "x\ny"));
    ASSERT_TRUE(settings.SetString("A\\Key", "50% = half"));
    ASSERT_TRUE(settings.SetString("#c", "#"));
    // Order follows the key: '#' (0x23), 'A' (0x41), 'b' (0x62), whatever the order of the calls.
    // A leading '#' in a key becomes %23, or the line would read back as a comment, while '#' and
    // '=' in values stay as they are.
    EXPECT_EQ(folder.ReadFile("settings.txt"),
              "# kov settings: key=value, with %XX for '%', '=' in keys and control bytes\n"
              "%23c=#\n"
              "A\\Key=50%25 = half\n"
              "b%3Dc=x%0Ay\n");
}

TEST(TextFileSettingsTest, DamagedLinesAreSkippedAndTheRestKept) {
    test::TempFolder folder;
    folder.WriteFile("settings.txt",
                     "good=1\n"
                     "no equals sign\n"
                     "=no key\n"
                     "bad%zz=2\n"
                     "badvalue=%4\n"
                     "bad%=3\n"
                     "also good=two words\n"
                     "\n"
                     "# comment=5\n"
                     "crlf=3\r\n"
                     "twice=first\n"
                     "twice=second\n"
                     "last=no newline");
    TextFileSettings settings(folder.Join("settings.txt"));
    EXPECT_EQ(settings.GetString("good"), "1");
    EXPECT_EQ(settings.GetString("also good"), "two words");
    EXPECT_EQ(settings.GetString("crlf"), "3");
    EXPECT_EQ(settings.GetString("twice"), "second");
    EXPECT_EQ(settings.GetString("last"), "no newline");
    // The names include what a lenient reader might make of the damaged lines, such as "badzz" or
    // "bad" from a dropped '%'. A bad escape in the value also loses the line, as "badvalue"
    // shows.
    for (const char* absent :
         {"no equals sign", "", "bad%zz", "badzz", "badvalue", "bad", "bad%", "# comment"}) {
        EXPECT_EQ(settings.GetString(absent), std::nullopt) << absent;
    }
    // The next save writes back only what could be read.
    ASSERT_TRUE(settings.SetString("new", "value"));
    TextFileSettings reread(folder.Join("settings.txt"));
    EXPECT_EQ(reread.GetString("good"), "1");
    EXPECT_EQ(reread.GetString("new"), "value");
    EXPECT_EQ(reread.GetString("badvalue"), std::nullopt);
}

TEST(TextFileSettingsTest, AMissingFileHasNoValuesAndIsMadeWithItsFolders) {
    test::TempFolder folder;
    const std::string path = folder.Join("deep/config/kov/settings.txt");
    TextFileSettings settings(path);
    EXPECT_EQ(settings.GetString(kDriveKey), std::nullopt);
    EXPECT_FALSE(settings.Remove(kDriveKey));
    // Neither reading nor a Remove that finds nothing may touch the disk. The folders appear with
    // the first successful SetString.
    EXPECT_FALSE(std::filesystem::exists(folder.Join("deep")));
    ASSERT_TRUE(settings.SetString(kDriveKey, "D"));
    EXPECT_TRUE(std::filesystem::exists(path));
    // Saves leave no temporary files beside the settings.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Join("deep/config/kov"))) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"settings.txt"});
}

TEST(TextFileSettingsTest, TheFileIsReadOnFirstUseAndOnReload) {
    test::TempFolder folder;
    TextFileSettings settings(folder.Join("settings.txt"));
    // Written after the constructor has run and still seen below, so construction does not read
    // the file. The second write stays unseen until Reload because the first read is kept in
    // memory.
    folder.WriteFile("settings.txt", "k=before\n");
    EXPECT_EQ(settings.GetString("k"), "before");
    folder.WriteFile("settings.txt", "k=after\n");
    EXPECT_EQ(settings.GetString("k"), "before");
    settings.Reload();
    EXPECT_EQ(settings.GetString("k"), "after");
}

TEST(TextFileSettingsTest, AFailedSaveChangesNothing) {
    test::TempFolder folder;
    folder.WriteFile("blocker", "a file where the folder should be");
    // A plain file stands where the parent folder would go, so the save cannot succeed. The new
    // value must then be absent from memory too, or callers would see a setting that was never
    // stored.
    TextFileSettings settings(folder.Join("blocker/settings.txt"));
    EXPECT_FALSE(settings.SetString("k", "v"));
    EXPECT_EQ(settings.GetString("k"), std::nullopt);
    EXPECT_EQ(folder.ReadFile("blocker"), "a file where the folder should be");
}

TEST(TextFileSettingsTest, AnUnreadableFileIsNeverWrittenOver) {
    test::TempFolder folder;
    // Puts a folder at the settings path: something exists there but cannot be read as text. This
    // differs from a missing file, where SetString may create one; here both kinds of change must
    // be refused.
    folder.MakeFolder("settings.txt/inside");
    TextFileSettings settings(folder.Join("settings.txt"));
    EXPECT_EQ(settings.GetString("k"), std::nullopt);
    EXPECT_FALSE(settings.SetString("k", "v"));
    EXPECT_FALSE(settings.Remove("k"));
    EXPECT_TRUE(std::filesystem::is_directory(folder.Join("settings.txt/inside")));
}

TEST(TextFileSettingsTest, EscapesRoundTripAndBadEscapesAreRefused) {
    std::string out;
    for (const OddPair& pair : OddPairs()) {
        for (bool isKey : {true, false}) {
            const std::string& text = isKey ? pair.key : pair.value;
            std::string escaped = TextFileSettings::Escape(text, isKey);
            EXPECT_EQ(escaped.find('\n'), std::string::npos);
            // Only a key has '=' escaped, because the first bare '=' ends the key and later ones
            // belong to the value.
            if (isKey) {
                EXPECT_EQ(escaped.find('='), std::string::npos);
            }
            ASSERT_TRUE(TextFileSettings::Unescape(escaped, out));
            EXPECT_EQ(out, text);
        }
    }
    // The cases are no digits, one digit, a digit that is not hex, a second '%' in place of a
    // digit, and a cut escape after good text.
    for (const char* bad : {"%", "%4", "a%g0", "%%", "x%1"})
        EXPECT_FALSE(TextFileSettings::Unescape(bad, out)) << bad;
    ASSERT_TRUE(TextFileSettings::Unescape("%3d%3D", out));
    EXPECT_EQ(out, "==");
}

TEST(MemorySettingsTest, RecordsEveryChangeAskedFor) {
    MemorySettings settings;
    EXPECT_TRUE(settings.SetString("a", "1"));
    // The removal finds "a" although asked for "A", and the log keeps the caller's spelling. A
    // removal is logged with no value.
    EXPECT_TRUE(settings.Remove("A"));
    settings.FailNextWrite();
    EXPECT_FALSE(settings.SetString("b", "2"));
    EXPECT_EQ(settings.GetString("b"), std::nullopt);
    EXPECT_TRUE(settings.SetString("b", "3"));
    // The refused write of "2" is logged too: the log holds what was asked, while Values() holds
    // what took effect, here just "b".
    EXPECT_EQ(settings.Writes(),
              (std::vector<SettingsWrite>{{"a", "1"}, {"A", std::nullopt}, {"b", "2"}, {"b", "3"}}));
    EXPECT_EQ(settings.Values().size(), 1u);
    settings.Clear();
    EXPECT_TRUE(settings.Writes().empty());
    EXPECT_EQ(settings.GetString("b"), std::nullopt);
}

}  // namespace
}  // namespace kov::platform
