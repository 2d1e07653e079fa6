// Word wrap against a font whose every character is 10 pixels wide.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/fonts.h"

namespace kov::test {
namespace {

using player::IndexedFont;
using shell::StringExtent;

// Makes widths countable by hand: a limit of 30 holds three characters, so "ab " just fits and
// "cd" goes to the next line.
class FixedFont final : public IndexedFont {
public:
    // Outside the slot table, so no string is re-measured for it.
    FixedFont() : IndexedFont(-1) {}
    StringExtent GetStringExtentLimited(const char* text, int count) const override {
        // The count is tested before the character, so nothing past the count is read, and a count
        // beyond the end stops at the terminator.
        int n = 0;
        while (n < count && text[n]) ++n;
        return {n * 10, 12};
    }
    bool CanRenderChar(char) const override { return true; }
    int32_t GetMaxCharWidth() const override { return 10; }
    int32_t GetCharWidth(char) const override { return 10; }
    int32_t GetLineHeight() const override { return 12; }
};

std::vector<std::string> Wrap(const char* text, int32_t first, int32_t other) {
    FixedFont font;
    shell::RefList<shell::RefCountedString> lines = player::WrapTextToLines(text, font, first, other);
    std::vector<std::string> out;
    // The text is copied into std::string, so the result outlives the list, which goes when the
    // function returns.
    for (shell::RefCountedString* line : lines) out.emplace_back(line->GetText());
    return out;
}

// The first width applies to the first line only and the other to the lines after it. With 30 and
// 60, "aa " takes 30, "bb cc " takes 60 and "dd" is left over.
struct WrapCase {
    const char* name;
    const char* text;
    int32_t first, other;
    std::vector<std::string> lines;
};

TEST(WordWrap, Cases) {
    const WrapCase cases[] = {
        {"breaks after the space", "ab cd", 30, 30, {"ab ", "cd"}},
        {"fits whole", "ab cd", 50, 50, {"ab cd"}},
        {"empty text", "", 30, 30, {""}},
        {"trailing newline", "ab\n", 100, 100, {"ab\n", ""}},
        {"newline inside", "ab\ncd", 100, 100, {"ab\n", "cd"}},
        {"leading spaces dropped after a break", "ab   cd", 30, 30, {"ab ", "cd"}},
        {"leading spaces of the text dropped", "  ab", 100, 100, {"ab"}},
        {"spaces inside kept", "a b c", 100, 100, {"a b c"}},
        {"a long word is never broken", "abcdefgh ij", 30, 30, {"abcdefgh ", "ij"}},
        {"other width after the first line", "aa bb cc dd", 30, 60, {"aa ", "bb cc ", "dd"}},
    };
    for (const WrapCase& c : cases) EXPECT_EQ(Wrap(c.text, c.first, c.other), c.lines) << c.name;
}

TEST(WordWrap, NullTextIsOneEmptyLine) {
    // Null gives the same single empty line as empty text does, so a caller gets at least one line
    // in both cases.
    EXPECT_EQ(Wrap(nullptr, 30, 30), std::vector<std::string>{""});
}

}  // namespace
}  // namespace kov::test
