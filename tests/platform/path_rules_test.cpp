// Game-path splitting, wildcard matching and the case-insensitive name pick.
#include "platform/path_rules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/files.h"

namespace kov::platform {
namespace {

// Pins down how game paths are split and joined, how wildcards match, and how a name is chosen
// from a folder listing regardless of case. Split rows feed a parameterised test, so each one runs
// and is reported separately, while the wildcard rows share a loop in a single test. The remaining
// tests call the functions directly with literals. Everything works on strings in memory, so no
// folder or installed service is needed.
struct SplitCase {
    std::string path;
    FileError error;
    std::vector<std::string> components;
};

// Control bytes are spelled out so that test names stay printable.
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << '"';
    // Unsigned, because a plain char may be negative for bytes from 0x80 up; those would pass the
    // control-byte test and index before the digit string.
    for (unsigned char ch : c.path) {
        // A NUL has both hex digits 0, so the row holding one prints as "a\x00b".
        if (ch < 0x20) {
            *os << "\\x"
                << "0123456789abcdef"[ch >> 4] << "0123456789abcdef"[ch & 15];
        } else {
            *os << ch;
        }
    }
    *os << '"';
}

// Empty on purpose: TEST_P needs a fixture that carries the parameter type.
class SplitGamePathTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitGamePathTest, SplitsOrRefuses) {
    const SplitCase& c = GetParam();
    // Starts with an old entry, so a split that appends, or that returns an error without
    // clearing, is caught.
    std::vector<std::string> components{"stale"};
    EXPECT_EQ(SplitGamePath(c.path, components), c.error);
    // A refused path leaves nothing a careless caller could still use.
    EXPECT_EQ(components, c.components);
}

// Repeated or trailing separators and "." components vanish, so "." alone succeeds with no
// components. ".." is refused wherever it stands, even in "a/b/.." which would stay inside the
// root, while "..." and "..x" are ordinary names. A leading separator or a colon anywhere is
// refused too. The last row gives its length, since the string would otherwise end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitGamePathTest,
    ::testing::Values(
        SplitCase{"kov_rifs\\Level.RIF", FileError::None, {"kov_rifs", "Level.RIF"}},
        SplitCase{"kov_rifs/Level.RIF", FileError::None, {"kov_rifs", "Level.RIF"}},
        SplitCase{"a\\b/c", FileError::None, {"a", "b", "c"}}, SplitCase{"a//b", FileError::None, {"a", "b"}},
        SplitCase{"a\\\\b\\", FileError::None, {"a", "b"}}, SplitCase{"./a", FileError::None, {"a"}},
        SplitCase{"a\\.\\b\\.", FileError::None, {"a", "b"}}, SplitCase{".", FileError::None, {}},
        SplitCase{"...", FileError::None, {"..."}}, SplitCase{"..x\\x..", FileError::None, {"..x", "x.."}},
        SplitCase{"name with spaces.txt", FileError::None, {"name with spaces.txt"}},
        SplitCase{"..", FileError::OutsideRoot, {}}, SplitCase{"..\\x", FileError::OutsideRoot, {}},
        SplitCase{"a\\..\\b", FileError::OutsideRoot, {}}, SplitCase{"a/b/..", FileError::OutsideRoot, {}},
        SplitCase{"a/../../etc/passwd", FileError::OutsideRoot, {}},
        SplitCase{"\\abs", FileError::OutsideRoot, {}}, SplitCase{"/abs", FileError::OutsideRoot, {}},
        SplitCase{"//server/share", FileError::OutsideRoot, {}},
        SplitCase{"C:\\x", FileError::OutsideRoot, {}}, SplitCase{"c:x", FileError::OutsideRoot, {}},
        SplitCase{"a\\b:stream", FileError::OutsideRoot, {}}, SplitCase{"", FileError::InvalidPath, {}},
        SplitCase{std::string("a\0b", 3), FileError::InvalidPath, {}}));

struct WildcardCase {
    const char* pattern;
    const char* name;
    bool match;
};

// "*" may take nothing and "?" takes exactly one character. So "*a*a*a*" fits "aaa" with every
// star empty, but "aa" leaves the third a unmatched. The trailing ".*" rule still needs the rest
// to fit: "readme.*" refuses "readmes", and "x*.*" refuses "y".
TEST(WildcardMatchTest, Table) {
    const WildcardCase cases[] = {
        {"*", "anything", true},
        {"*", "", true},
        {"", "", true},
        {"", "a", false},
        {"*.rif", "level.rif", true},
        {"*.rif", "LEVEL.RIF", true},
        {"*.RIF", "level.rif", true},
        {"*.rif", "level.rif.bak", false},
        {"*.rif", "rif", false},
        {"level?.rif", "level1.rif", true},
        {"level?.rif", "level.rif", false},
        {"level?.rif", "level12.rif", false},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "abc", true},
        {"a*b*c", "acb", false},
        {"*a*a*a*", "aaa", true},
        {"*a*a*a*", "aa", false},
        {"??", "ab", true},
        {"??", "a", false},
        {"*?", "", false},
        {"save*.sav", "SAVE003.SAV", true},
        // A trailing ".*" also takes names without an extension, so "*.*" lists everything.
        {"*.*", "readme", true},
        {"*.*", "level.rif", true},
        {"readme.*", "README", true},
        {"readme.*", "readme.txt", true},
        {"readme.*", "readmes", false},
        {"x*.*", "y", false},
    };
    for (const WildcardCase& c : cases) {
        EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
    }
}

// The result is an index into the list as given, or -1. Upper-case letters have lower byte values,
// so among names differing only in case the pick does not depend on the order in which a folder
// was listed.
TEST(PickNameTest, ExactFirstThenFirstInByteOrder) {
    const std::vector<std::string> names{"level.rif", "LEVEL.RIF", "Level.rif", "other"};
    EXPECT_EQ(PickName(names, "Level.rif"), 2);  // exact wins
    EXPECT_EQ(PickName(names, "level.rif"), 0);
    EXPECT_EQ(PickName(names, "LeVeL.RiF"), 1);  // "LEVEL.RIF" sorts first
    EXPECT_EQ(PickName(names, "OTHER"), 3);
    EXPECT_EQ(PickName(names, "missing"), -1);
    EXPECT_EQ(PickName({}, "x"), -1);
    // Only ASCII folds: other bytes must match exactly.
    EXPECT_EQ(PickName({"\xC3\xA9t\xC3\xA9"}, "\xC3\x89T\xC3\x89"), -1);
}

TEST(PickNameTest, CaseBlindCompareAndOrder) {
    EXPECT_TRUE(EqualsIgnoreCase("Software\\Wyr", "SOFTWARE\\wyr"));
    EXPECT_FALSE(EqualsIgnoreCase("abc", "abd"));
    EXPECT_FALSE(EqualsIgnoreCase("abc", "ab"));
    // Plain byte order would put "Banana" first, because 'B' is lower than 'a'.
    EXPECT_TRUE(LessIgnoreCase("apple", "Banana"));
    EXPECT_FALSE(LessIgnoreCase("Banana", "apple"));
    // Neither spelling is less than the other, so an ordered container using this comparison
    // treats them as one key.
    EXPECT_FALSE(LessIgnoreCase("ABC", "abc"));
    EXPECT_FALSE(LessIgnoreCase("abc", "ABC"));
    // With equal beginnings the shorter string comes first.
    EXPECT_TRUE(LessIgnoreCase("ab", "ABC"));
    EXPECT_EQ(JoinGamePath({"a", "b", "c.txt"}), "a/b/c.txt");
    EXPECT_EQ(JoinGamePath({}), "");
}

// The set drops duplicates, so two errors sharing a text leave it smaller than the list. A new
// FileError value has to be added to both the list and the count.
TEST(FileErrorTextTest, EveryErrorHasItsOwnText) {
    std::set<std::string> texts;
    for (FileError e :
         {FileError::None, FileError::NotFound, FileError::OutsideRoot, FileError::InvalidPath,
          FileError::AccessDenied, FileError::AlreadyExists, FileError::NoSpace, FileError::Io}) {
        std::string text = FileErrorText(e);
        EXPECT_FALSE(text.empty());
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), 8u);
}

}  // namespace
}  // namespace kov::platform
