// The shared character tests and the saturating narrowing.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "shell/core/numeric.h"
#include "shell/core/text.h"

namespace kov::shell {
namespace {

TEST(TextHelpers, OnlyPlainAsciiIsALetterOrWhiteSpaceAndOnlyItFolds) {
    // All byte values are tried. Those from 128 up become negative where char is signed, and must
    // still be neither letter nor white space.
    for (int code = 0; code < 256; ++code) {
        const char c = static_cast<char>(code);
        SCOPED_TRACE(code);
        const bool lower = code >= 'a' && code <= 'z';
        const bool upper = code >= 'A' && code <= 'Z';
        EXPECT_EQ(IsAsciiLetter(c), lower || upper);
        // Lower case lies 32 above upper case in ASCII: 'a' is 97 and 'A' is 65.
        EXPECT_EQ(UpperCase(c), lower ? static_cast<char>(code - 32) : c);
        EXPECT_EQ(IsWhiteSpace(c), code == ' ' || (code >= 9 && code <= 13));
    }
}

// The last argument selects a case-sensitive comparison when true. An empty prefix matches any
// text here.
TEST(TextHelpers, StartsWithComparesThePrefixByTheCaseRuleAndSkippingStopsAtTheFirstOtherByte) {
    EXPECT_TRUE(StartsWith("BIND A", "bind ", false));
    EXPECT_FALSE(StartsWith("BIND A", "bind ", true));
    EXPECT_TRUE(StartsWith("Bind", "Bind", true));
    EXPECT_FALSE(StartsWith("Bin", "Bind", false));  // the text ends first
    EXPECT_TRUE(StartsWith("anything", "", true));
    EXPECT_FALSE(SameCharacter('\xE9', '\xC9', false));  // only ASCII letters fold
    EXPECT_STREQ(SkipWhiteSpace(" \t\r\n\v\fx y"), "x y");
    EXPECT_STREQ(SkipWhiteSpace(""), "");
}

TEST(NumericHelpers, Clamp32HoldsWideValuesToTheSignedRange) {
    struct Row {
        int64_t value;
        int32_t clamped;
    };
    // The values one past each limit matter most: plain narrowing would typically turn INT32_MAX +
    // 1 into INT32_MIN.
    const Row rows[] = {
        {0, 0},
        {INT32_MAX, INT32_MAX},
        {int64_t{INT32_MAX} + 1, INT32_MAX},
        {INT32_MIN, INT32_MIN},
        {int64_t{INT32_MIN} - 1, INT32_MIN},
        {INT64_MAX, INT32_MAX},
        {INT64_MIN, INT32_MIN},
        {-123456, -123456},
    };
    for (const Row& row : rows) EXPECT_EQ(Clamp32(row.value), row.clamped) << row.value;
    // Past 64 bits too.
    EXPECT_EQ(Clamp32(static_cast<__int128>(INT64_MAX) * 4), INT32_MAX);
    // The low 64 bits of this product are 0, so narrowing to 64 bits before clamping would give 0.
    EXPECT_EQ(Clamp32(static_cast<__int128>(INT64_MIN) * 4), INT32_MIN);
    EXPECT_EQ(Clamp32(static_cast<__int128>(-493824)), -493824);
}

}  // namespace
}  // namespace kov::shell
