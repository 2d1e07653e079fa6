/*
 * Tests the shell's reference-counted strings, which cache a pixel extent for each font slot, and
 * its plain byte strings. The fixture installs a fake measuring callback before a test builds its
 * strings, because they are measured on construction and later font changes show only after a
 * refresh. The callback and the tests share one global font table, whose call counter proves when
 * measuring did or did not happen. On the way out the fixture compares the number of live strings
 * with its starting value, so a test must release what it constructs. Misuse of the reference
 * count ends the process and is therefore checked with exit tests.
 */
#include "shell/core/refstring.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/death_test.h"
#include "tests/support/test_platform.h"

namespace kov::shell {
namespace {

using test::Exactly;
using test::Quietly;

// A stand-in font table. Slot 1: every byte 7 pixels wide plus 1 (so joining two texts gives a different
// width from measuring the joined text), 12 high, cannot draw '~'. Slot 3: width from a table indexed by the
// byte, 17 high, draws everything. The other slots are empty.
struct FakeFonts {
    std::array<int, 256> widths{};
    bool slot1Present = true;
    // Counts refused slots as well, since FakeMeasure adds to it before looking at the slot.
    int calls = 0;
};
// The measuring callback has no context argument, so its table has to be reachable as a global.
FakeFonts fonts;

// Returning false means the slot is empty. The outputs are then left unwritten, and the string is
// expected to report {0, 0} and not fitting for that slot.
bool FakeMeasure(int slot, const char* text, StringExtent* extent, bool* fits) {
    ++fonts.calls;
    const size_t length = std::strlen(text);
    if (slot == 1 && fonts.slot1Present) {
        *extent = {static_cast<int32_t>(length * 7 + 1), 12};
        *fits = std::strchr(text, '~') == nullptr;
        return true;
    }
    if (slot == 3) {
        int width = 0;
        // The cast keeps bytes from 0x80 up out of the negative indexes they would give where char
        // is signed: '\xe9' must read entry 233.
        for (size_t i = 0; i < length; ++i) width += fonts.widths[static_cast<unsigned char>(text[i])];
        *extent = {width, 17};
        *fits = true;
        return true;
    }
    return false;
}

class StringTest : public ::testing::Test {
protected:
    void SetUp() override {
        fonts = FakeFonts();
        // ASCII bytes are 2 wide and the rest 30, so one high byte is easy to spot in a sum.
        for (int c = 0; c < 256; ++c) fonts.widths[c] = c < 128 ? 2 : 30;
        SetFontSlotMeasure(FakeMeasure);
        // Strings may already be alive when a test starts, so leaks are judged by the difference
        // from this count and not against zero.
        liveBefore_ = CountLiveRefCountedStrings();
    }
    void TearDown() override {
        EXPECT_EQ(CountLiveRefCountedStrings(), liveBefore_) << "a string leaked";
        // Comes after the leak check. It also removes the fake callback: strings built afterwards
        // have no extents, as MeasuredInEveryFontSlot shows.
        ResetRefCountedStrings();
    }

    int liveBefore_ = 0;
};

// Takes over the caller's single reference. The text is copied before R_Release, which deletes the
// string, and the checks are EXPECT rather than ASSERT so that the release is still reached when
// one fails.
std::string TextOf(RefCountedString* s) {
    std::string text = s->GetText();
    EXPECT_EQ(s->GetLength(), text.size());
    EXPECT_EQ(s->GetRefCount(), 1);
    s->R_Release();
    return text;
}

TEST_F(StringTest, ConstructionTexts) {
    EXPECT_EQ(TextOf(RefCountedString::ConstructFromText("hello")), "hello");
    EXPECT_EQ(TextOf(RefCountedString::ConstructFromText("")), "");
    // A null pointer gives an empty string, and so does a negative prefix length further down.
    EXPECT_EQ(TextOf(RefCountedString::ConstructFromText(nullptr)), "");
    EXPECT_EQ(TextOf(RefCountedString::ConstructFromTextPrefix("abc", 10)), "abc");
    EXPECT_EQ(TextOf(RefCountedString::ConstructFromTextPrefix("abc", 2)), "ab");
    EXPECT_EQ(TextOf(RefCountedString::ConstructFromTextPrefix("abc", 0)), "");
    EXPECT_EQ(TextOf(RefCountedString::ConstructFromTextPrefix("abc", -4)), "");
    // The prefix is not read past n, so an unterminated buffer is fine.
    const char unterminated[3] = {'x', 'y', 'z'};
    EXPECT_EQ(TextOf(RefCountedString::ConstructFromTextPrefix(unterminated, 3)), "xyz");

    EXPECT_EQ(TextOf(RefCountedString::ConstructFromInt(-5)), "-5");
    EXPECT_EQ(TextOf(RefCountedString::ConstructFromInt(0)), "0");
    EXPECT_EQ(TextOf(RefCountedString::ConstructFromInt(INT_MAX)), "2147483647");
    EXPECT_EQ(TextOf(RefCountedString::ConstructFromInt(INT_MIN)), "-2147483648");

    EXPECT_EQ(TextOf(RefCountedString::ConstructFromFloat(0.25f)), "0.250000");
    EXPECT_EQ(TextOf(RefCountedString::ConstructFromFloat(1.5f)), "1.500000");
    EXPECT_EQ(TextOf(RefCountedString::ConstructFromFloat(-2.0f)), "-2.000000");
    EXPECT_EQ(TextOf(RefCountedString::ConstructFromFloat(1e10f)), "10000000000.000000");
    // Six decimals without an exponent: 39 digits before the point, the point and 6 after it make
    // 46 characters.
    EXPECT_EQ(TextOf(RefCountedString::ConstructFromFloat(3e38f)).size(), 46u);
}

TEST_F(StringTest, ReferenceCounting) {
    const int live = CountLiveRefCountedStrings();
    RefCountedString* s = RefCountedString::ConstructFromText("x");
    EXPECT_EQ(CountLiveRefCountedStrings(), live + 1);
    s->R_AddRef();
    s->R_AddRef();
    EXPECT_EQ(s->GetRefCount(), 3);
    s->R_Release();
    s->R_Release();
    // Three references less two leaves one, so the string must still be counted as live.
    EXPECT_EQ(CountLiveRefCountedStrings(), live + 1);
    s->R_Release();  // the last reference deletes it
    EXPECT_EQ(CountLiveRefCountedStrings(), live);
}

TEST_F(StringTest, MeasuredInEveryFontSlot) {
    RefCountedString* s = RefCountedString::ConstructFromText("ab\xe9");
    // SetUp zeroed the counter, so this is exactly one call per slot for one string, empty slots
    // included.
    EXPECT_EQ(fonts.calls, kFontSlotCount);
    // Three bytes give 3 * 7 + 1 = 22 in slot 1, and 2 + 2 + 30 = 34 in slot 3.
    EXPECT_EQ(s->GetExtent(1), (StringExtent{22, 12}));
    EXPECT_TRUE(s->GetFits(1));
    EXPECT_EQ(s->GetExtent(3), (StringExtent{34, 17}));  // the high byte is 0xe9, not a negative index
    EXPECT_TRUE(s->GetFits(3));
    // An index that names no slot, such as -1, must answer like an empty slot.
    for (int slot : {0, 2, 4, 5, -1, 6}) {
        EXPECT_EQ(s->GetExtent(slot), (StringExtent{0, 0})) << slot;
        EXPECT_FALSE(s->GetFits(slot)) << slot;
    }
    s->R_Release();

    RefCountedString* tilde = RefCountedString::ConstructFromText("a~");
    EXPECT_FALSE(tilde->GetFits(1));
    tilde->R_Release();

    // With no callback installed, construction still works and leaves the slots at {0, 0} and not
    // fitting.
    ResetRefCountedStrings();
    RefCountedString* bare = RefCountedString::ConstructFromText("ab");
    for (int slot = 0; slot < kFontSlotCount; ++slot) {
        EXPECT_EQ(bare->GetExtent(slot), (StringExtent{0, 0}));
        EXPECT_FALSE(bare->GetFits(slot));
    }
    bare->R_Release();
}

TEST_F(StringTest, ConcatenationSumsCachedWidths) {
    RefCountedString* parts[5] = {
        RefCountedString::ConstructFromText("a"),    // slot 1: 8 x 12
        RefCountedString::ConstructFromText("bc"),   // 15
        RefCountedString::ConstructFromText("~"),    // 8, does not fit
        RefCountedString::ConstructFromText(""),     // 1
        RefCountedString::ConstructFromText("def"),  // 22
    };
    // Were anything measured again, 'a' would now show 5 wide in slot 3.
    fonts.widths['a'] = 5;
    const int callsBefore = fonts.calls;
    const int live = CountLiveRefCountedStrings();

    struct Row {
        RefCountedString* joined;
        const char* text;
        int32_t width1;
        bool fits1;
    };
    // Plain aliases that hold no reference of their own; the parts stay owned by the array until
    // the end of the test.
    const RefCountedString &a = *parts[0], &b = *parts[1], &c = *parts[2], &d = *parts[3], &e = *parts[4];
    // Slot 1 shows that widths are added: "a" and "bc" give 8 + 15 = 23, where measuring "abc"
    // would give 22. An empty part still adds its 1, hence 24 in the third row. A joined text fits
    // only if its parts do, so '~' makes the result false wherever it stands.
    const Row rows[] = {
        {RefCountedString::ConstructConcat2(a, b), "abc", 23, true},
        {RefCountedString::ConstructConcat2(c, b), "~bc", 23, false},
        {RefCountedString::ConstructConcat3(a, b, d), "abc", 24, true},
        {RefCountedString::ConstructConcat3(a, b, c), "abc~", 31, false},
        {RefCountedString::ConstructConcat4(a, d, b, e), "abcdef", 46, true},
        {RefCountedString::ConstructConcat5(a, b, c, d, e), "abc~def", 54, false},
        {RefCountedString::ConstructConcat5(e, d, b, a, a), "defbcaa", 54, true},
    };
    // Nothing is measured again, and the temporaries of the longer forms are gone.
    EXPECT_EQ(fonts.calls, callsBefore);
    // One new string per row. The three-, four- and five-part forms must leave no intermediate
    // strings behind.
    EXPECT_EQ(CountLiveRefCountedStrings(), live + static_cast<int>(std::size(rows)));

    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_STREQ(row.joined->GetText(), row.text);
        EXPECT_EQ(row.joined->GetLength(), std::strlen(row.text));
        EXPECT_EQ(row.joined->GetExtent(1), (StringExtent{row.width1, 12}));
        EXPECT_EQ(row.joined->GetFits(1), row.fits1);
        // Slot 3 widths are the parts' cached 2 per byte, although 'a' would now measure 5.
        EXPECT_EQ(row.joined->GetExtent(3),
                  (StringExtent{static_cast<int32_t>(2 * std::strlen(row.text)), 17}));
        EXPECT_TRUE(row.joined->GetFits(3));
        EXPECT_EQ(row.joined->GetExtent(0), (StringExtent{0, 0}));
        EXPECT_FALSE(row.joined->GetFits(0));
        EXPECT_EQ(row.joined->GetRefCount(), 1);
    }
    for (const Row& row : rows) row.joined->R_Release();
    for (RefCountedString* part : parts) part->R_Release();
}

TEST_F(StringTest, ConcatenationHeightIsTheFirstParts) {
    fonts.widths['x'] = 4;
    RefCountedString* tall = RefCountedString::ConstructFromText("x");
    // Replaces the callback without touching strings that exist: tall keeps what FakeMeasure gave
    // it in slots 1 and 3, while other is measured by this one and has only slot 2.
    SetFontSlotMeasure([](int slot, const char*, StringExtent* extent, bool* fits) {
        if (slot != 2) return false;
        *extent = {3, 40};
        *fits = true;
        return true;
    });
    RefCountedString* other = RefCountedString::ConstructFromText("y");
    RefCountedString* joined = RefCountedString::ConstructConcat2(*other, *tall);
    EXPECT_EQ(joined->GetExtent(2), (StringExtent{3, 40}));  // tall holds {0, 0} in slot 2
    // The width is 0 + 4, but the height comes from other, the first part, so it is 0 and not the
    // larger 17.
    EXPECT_EQ(joined->GetExtent(3), (StringExtent{4, 0}));   // other holds {0, 0} in slot 3
    // One part that does not fit is enough, and tall was refused in slot 2.
    EXPECT_FALSE(joined->GetFits(2));
    joined->R_Release();
    other->R_Release();
    tall->R_Release();
}

TEST_F(StringTest, RefreshRemeasuresOneSlotOfEveryString) {
    RefCountedString* first = RefCountedString::ConstructFromText("ab");
    RefCountedString* second = RefCountedString::ConstructFromText("abc");
    RefCountedString* joined = RefCountedString::ConstructConcat2(*first, *second);
    fonts.widths['a'] = 10;
    fonts.slot1Present = false;

    // With 'a' now 10 wide, "ab" is 12 and "abc" is 14. The joined "ababc" is measured as one text
    // and also comes to 26.
    RefreshStringExtents(3);
    EXPECT_EQ(first->GetExtent(3), (StringExtent{12, 17}));
    EXPECT_EQ(second->GetExtent(3), (StringExtent{14, 17}));
    EXPECT_EQ(joined->GetExtent(3), (StringExtent{26, 17}));
    // 37 is the cached sum; measuring the five bytes afresh would give 36, so this also proves the
    // slot was left alone.
    EXPECT_EQ(joined->GetExtent(1), (StringExtent{15 + 22, 12}));  // slot 1 untouched

    RefreshStringExtents(1);  // the slot is now empty
    for (RefCountedString* s : {first, second, joined}) {
        EXPECT_EQ(s->GetExtent(1), (StringExtent{0, 0}));
        EXPECT_FALSE(s->GetFits(1));
    }
    RefreshStringExtents(7);  // outside the table: nothing to do
    RefreshStringExtents(-1);

    joined->R_Release();
    first->R_Release();
    // A released string is off the list and no longer measured.
    const int calls = fonts.calls;
    RefreshStringExtents(3);
    // Refreshing one slot costs one call per live string, so a released string still on the list
    // would make the difference too large.
    EXPECT_EQ(fonts.calls - calls, CountLiveRefCountedStrings());
    EXPECT_EQ(second->GetExtent(3), (StringExtent{14, 17}));
    second->R_Release();
}

TEST_F(StringTest, SplitIntoWords) {
    struct Row {
        const char* text;
        std::vector<std::string> words;
    };
    // Only the space separates words. Runs of spaces, leading or trailing, yield no empty words,
    // tabs stay inside a word, and quotes do not hold "say hi" together.
    const Row rows[] = {
        {"  a  bc ", {"a", "bc"}},
        {"", {}},
        {"   ", {}},
        {"one", {"one"}},
        {"bind f1 \"say hi\"", {"bind", "f1", "\"say", "hi\""}},
        {"tab\tis\tnot space", {"tab\tis\tnot", "space"}},
        {"\xe9t\xe9 x", {"\xe9t\xe9", "x"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        RefList<RefCountedString> words = SplitIntoWords(row.text);
        std::vector<std::string> got;
        for (RefCountedString* w : words) {
            got.emplace_back(w->GetText());
            // The list holds the sole reference to each word. Nothing here releases them, so the
            // leak check in TearDown relies on the list doing so.
            EXPECT_EQ(w->GetRefCount(), 1);
            EXPECT_EQ(w->GetExtent(1).width, static_cast<int32_t>(w->GetLength() * 7 + 1));  // measured
        }
        EXPECT_EQ(got, row.words);
    }
    EXPECT_EQ(SplitIntoWords(nullptr).Count(), 0);
}

// A reference-counted object that can start with any count, to reach the guarded states without
// touching a deleted object.
class Counted : public RefCountObject {
public:
    explicit Counted(int32_t count) : RefCountObject(count) {}
};

struct FatalRow {
    const char* name;
    // A plain function pointer, so the rows can use only lambdas without captures.
    void (*misuse)();
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(const FatalRow& row, std::ostream* os) {
    *os << row.name;
}

class RefCountMisuse : public ::testing::TestWithParam<FatalRow> {};

TEST_P(RefCountMisuse, IsFatalWithItsMessage) {
    // The misuse runs in a child process, so its exit with status 1 does not end the test program.
    EXPECT_EXIT(Quietly(GetParam().misuse), ::testing::ExitedWithCode(1), Exactly(GetParam().message));
}

// The message matters as well as the exit: if R_AddRef let a zero count through, the temporary
// would die holding one reference and fail in the destructor instead.
const FatalRow kFatalRows[] = {
    {"AddRefAtZero", [] { Counted(0).R_AddRef(); }, "Failure in R_AddRef()\n"},
    {"AddRefBelowZero", [] { Counted(-3).R_AddRef(); }, "Failure in R_AddRef()\n"},
    {"ReleaseAtZero", [] { Counted(0).R_Release(); }, "Failure in R_Release()\n"},
    {"ReleaseBelowZero", [] { Counted(-1).R_Release(); }, "Failure in R_Release()\n"},
    {"DestroyWithReference", [] { Counted object(1); }, "Failure in Destructor()\n"},
    {"DeleteStringWithReference", [] { delete RefCountedString::ConstructFromText("held"); },
     "Failure in Destructor()\n"},
};

// The names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(RefCountObject, RefCountMisuse, ::testing::ValuesIn(kFatalRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The counterpart of DestroyWithReference: a count of zero is the state in which destruction is
// allowed.
TEST(RefCountObject, ZeroCountObjectDestroysQuietly) {
    Counted object(0);
    EXPECT_EQ(object.GetRefCount(), 0);
}

// ---- ByteString ----

std::string Bytes(const ByteString& s) {
    // Data() is null for an empty string, so the pointer is used only when there are bytes.
    return s.Length() ? std::string(s.Data(), s.Length()) : std::string();
}

TEST(ByteString, Construction) {
    struct Row {
        ByteString made;
        std::string bytes;
    };
    const char unterminated[4] = {'n', 'a', 'm', 'e'};
    // The length is an upper limit: 100 stops at the terminator of "shape01" and 5 cuts it short.
    // With 4, the unterminated array must not be read past its end.
    Row rows[] = {
        {ByteString(), ""},
        {ByteString::ConstructFromText("shape01", 100), "shape01"},
        {ByteString::ConstructFromText("shape01", 5), "shape"},
        {ByteString::ConstructFromText("shape01", 0), ""},
        {ByteString::ConstructFromText("", 4), ""},
        {ByteString::ConstructFromText(unterminated, 4), "name"},
        {ByteString::ConstructFilled('z', 3), "zzz"},
        {ByteString::ConstructFilled('\xff', 2), "\xff\xff"},
        {ByteString::ConstructFilled('q', 0), ""},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.bytes);
        EXPECT_EQ(Bytes(row.made), row.bytes);
        EXPECT_EQ(row.made.CStr(), row.bytes);
        if (row.bytes.empty()) {
            EXPECT_EQ(row.made.Data(), nullptr);
        }
    }
}

TEST(ByteString, EmptyCStrIsSharedAndAllocatesNothing) {
    ByteString a;
    ByteString b = ByteString::ConstructFromText("", 3);
    EXPECT_STREQ(a.CStr(), "");
    EXPECT_EQ(a.CStr(), b.CStr());  // one shared "" rather than a copy per string
    EXPECT_EQ(a.Data(), nullptr);
}

TEST(ByteString, CStrKeepsItsCopyWhileTheBytesMatch) {
    ByteString s = ByteString::ConstructFromText("abc", 3);
    const char* first = s.CStr();
    EXPECT_STREQ(first, "abc");
    EXPECT_EQ(s.CStr(), first);
    s.AssignText("abc");  // same bytes: the copy still serves
    EXPECT_EQ(s.CStr(), first);
    s.AppendText("d");
    EXPECT_STREQ(s.CStr(), "abcd");
    // Both texts have 4 bytes, so comparing lengths alone would wrongly keep the old copy.
    s.AssignText("xyzw");  // same length, other bytes
    EXPECT_STREQ(s.CStr(), "xyzw");

    // Bytes holding NUL keep their copy too.
    ByteString zeros = ByteString::ConstructFilled('\0', 4);
    const char* z = zeros.CStr();
    EXPECT_EQ(zeros.CStr(), z);
    // Compares five bytes, the four zeros and the terminator after them; a string comparison would
    // stop at the first zero.
    EXPECT_EQ(std::memcmp(z, "\0\0\0\0", 5), 0);
}

TEST(ByteString, AssignAndAppend) {
    ByteString s = ByteString::ConstructFromText("ab", 2);
    // Source and destination are the same bytes here, so growing the string must not lose them
    // before they are copied: 2 bytes become 4, then 8.
    s.Append(s);
    EXPECT_EQ(Bytes(s), "abab");
    s.Append(s);
    EXPECT_EQ(Bytes(s), "abababab");
    EXPECT_EQ(s.CStr(), std::string("abababab"));

    ByteString empty;
    s.Append(empty);
    EXPECT_EQ(Bytes(s), "abababab");
    empty.Append(empty);
    EXPECT_EQ(empty.Length(), 0u);
    s.AppendText("");
    EXPECT_EQ(s.Length(), 8u);

    s.Assign(s);
    EXPECT_EQ(Bytes(s), "abababab");
    ByteString t = ByteString::ConstructFilled('x', 2);
    t.Append(s);
    EXPECT_EQ(Bytes(t), "xxabababab");
    t.Assign(empty);
    EXPECT_EQ(t.Length(), 0u);
    EXPECT_STREQ(t.CStr(), "");
    t.AppendText("tail");
    EXPECT_EQ(Bytes(t), "tail");
    // Assigning an empty text returns the string to the null Data() state of a new one.
    t.AssignText("");
    EXPECT_EQ(t.Data(), nullptr);
    t.AssignText(s.CStr());  // from its own kind of copy: another string's
    EXPECT_EQ(Bytes(t), "abababab");
    // The argument points into the copy that s itself holds, so it has to be read before that copy
    // is dropped.
    s.AssignText(s.CStr());  // and from its own
    EXPECT_EQ(Bytes(s), "abababab");
}

TEST(ByteString, CopiesAndMovesAreIndependent) {
    ByteString s = ByteString::ConstructFromText("name", 4);
    // Makes s hold a terminated copy before it is copied, so the new string must not go on serving
    // "name" after its own append.
    s.CStr();
    ByteString copy = s;
    copy.AppendText("2");
    EXPECT_EQ(Bytes(s), "name");
    EXPECT_STREQ(copy.CStr(), "name2");
    ByteString moved = std::move(copy);
    EXPECT_STREQ(moved.CStr(), "name2");
    // A moved-from string is expected to be empty and usable, and the next assignment gives it new
    // content.
    EXPECT_EQ(copy.Length(), 0u);
    EXPECT_STREQ(copy.CStr(), "");
    copy = s;
    EXPECT_STREQ(copy.CStr(), "name");
    // The target already holds "name2" and a terminated copy of it; both must give way to the
    // moved text.
    moved = std::move(copy);
    EXPECT_STREQ(moved.CStr(), "name");
}

}  // namespace
}  // namespace kov::shell
