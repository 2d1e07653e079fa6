// The zero-terminated text helpers.
#include <gtest/gtest.h>

#include <cstring>

#include "player/string_helpers.h"

namespace kov::test {
namespace {

using namespace kov::player;

// Checks the text helpers on literals and small stack buffers; no state passes from one test to
// the next. Size counts the terminator and length does not, so "SAY" gives 4 and 3, and a null
// pointer measures as 0. The copies return a pointer into the caller's buffer, which the tests
// compare along with the text.
TEST(StringHelpers, LengthAndSize) {
    EXPECT_EQ(StringLength(""), 0u);
    EXPECT_EQ(StringLength("SAY"), 3u);
    EXPECT_EQ(StringSize("SAY"), 4u);
    EXPECT_EQ(StringLength(nullptr), 0u);
}

TEST(StringHelpers, BoundedCopyAlwaysTerminates) {
    struct Case {
        size_t size;
        const char* source;
        const char* expected;
    };
    const Case cases[] = {{1, "abc", ""}, {3, "abc", "ab"}, {4, "abc", "abc"}, {10, "abc", "abc"}, {5, "", ""}};
    for (const Case& c : cases) {
        char buffer[16];
        // The fill makes stray writes visible: size 3 with "abc" gives "ab", a terminator at index
        // 2, and index 3 must still hold 'x'.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(StringCopyBounded(buffer, c.size, c.source), buffer);
        EXPECT_STREQ(buffer, c.expected) << c.size;
        // Nothing past the terminator is touched.
        EXPECT_EQ(buffer[std::strlen(c.expected) + 1], 'x') << c.size;
    }
    // Size 0 leaves no room even for a terminator, so the byte must keep its value.
    char untouched = 'x';
    StringCopyBounded(&untouched, 0, "abc");
    EXPECT_EQ(untouched, 'x');
}

TEST(StringHelpers, CopyAndConcatenate) {
    char buffer[16];
    EXPECT_EQ(StringCopy(buffer, "EXP+"), buffer);
    EXPECT_STREQ(buffer, "EXP+");
    char* end = StringConcatenate(buffer, "SAY ", "HI");
    EXPECT_STREQ(buffer, "SAY HI");
    // Concatenation returns the address of the terminator, not the start: 4 + 2 characters end at
    // buffer + 6, and two empty parts end at buffer itself.
    EXPECT_EQ(end, buffer + 6);
    EXPECT_EQ(StringConcatenate(buffer, "", ""), buffer);
    EXPECT_EQ(buffer[0], '\0');
}

TEST(StringHelpers, Comparisons) {
    EXPECT_FALSE(StringsEqual("SAY", "SAY "));
    EXPECT_FALSE(StringsEqual("SAY ", "SAY"));
    EXPECT_TRUE(StringsEqual("SAY", "SAY"));
    EXPECT_FALSE(StringsEqual("say", "SAY"));
    EXPECT_TRUE(StringsEqualIgnoreCase("listexp", "LISTEXP"));
    EXPECT_FALSE(StringsEqualIgnoreCase("listexp", "LISTEXPS"));
    EXPECT_TRUE(StringsEqual("", ""));
    EXPECT_TRUE(IsEndOfString(""));
    EXPECT_FALSE(IsEndOfString("a"));
}

}  // namespace
}  // namespace kov::test
