/*
 * Checks how a language file becomes a table of texts looked up by id. Plain or Huffman-compressed
 * bytes go through LoadLanguageTextsFromBytes, GetTextString then reads the table, and the player
 * namespace offers the same texts as reference-counted strings. LoadLanguageTexts does this from a
 * file and ends the program on failure, so those cases run in death-test children. The table and
 * the objects outlive a single test, so the fixture resets them before and after. The
 * LanguageSource tests need no fixture: they parse the numbered source format and write a language
 * file from a list of texts.
 */
#include "shell/core/language.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "player/language_texts.h"
#include "shell/core/core_test_seam.h"
#include "shell/core/dx_log.h"
#include "shell/core/huffman.h"
#include "shell/core/refstring.h"
#include "tests/support/test_platform.h"

namespace kov::shell {
namespace {

// Takes a view so that a std::string keeps its full length, zero bytes included; a bare literal
// ends at its first zero byte.
std::vector<uint8_t> Bytes(std::string_view text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A complete file of 1416 texts "text <id>", each line numbered as the game's files are.
std::string FullFile() {
    // The heading must hold no quote, or the pairs would shift and "text 1" would no longer be
    // text 1.
    std::string file = "Language file of the tests\r\n";
    for (int id = 1; id <= kLanguageTextCount; ++id)
        file += std::to_string(id) + " \"text " + std::to_string(id) + "\"\r\n";
    return file;
}

std::vector<uint8_t> Compressed(const std::string& plain) {
    std::optional<std::vector<uint8_t>> block =
        HuffmanCompress(reinterpret_cast<const uint8_t*>(plain.data()), plain.size());
    // EXPECT, not ASSERT, because ASSERT returns without a value and cannot be used in a function
    // that returns one. After a failure the caller gets an empty block.
    EXPECT_TRUE(block.has_value());
    return block.value_or(std::vector<uint8_t>{});
}

class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Texts and text objects are reset separately, since they are kept in different modules.
        // The log is reset as well because some tests check that a message is absent or appears
        // just once.
        ResetLanguageTexts();
        player::ResetLanguageTextObjects();
        ResetDxLog();
    }
    void TearDown() override {
        ResetLanguageTexts();
        player::ResetLanguageTextObjects();
    }

    // A log that was never written reads as empty, so checks that a message is absent also hold
    // when there is no log file.
    std::string DebugLog() { return tp.files.Contents(kDxLogFileName).value_or(""); }

    // As a member it exists before SetUp and until after TearDown, so both resets run while the
    // headless platform is in place.
    test::ScopedHeadlessPlatform tp;
};

struct ScanCase {
    const char* what;
    std::string file;
    std::vector<std::string> texts;  // ids 1.. in order; later ids must be empty
};

TEST_F(LanguageTest, TextsAreTheContentsOfQuotePairs) {
    // Ids come from the order of the pairs, not from the numbers in the file. In the "any value"
    // case the length 9 counts the eight written bytes and the literal's own terminator. Its
    // second text is a single zero byte, which counts as a text but reads as empty through a C
    // string.
    const ScanCase cases[] = {
        {"numbers and comments between pairs are ignored",
         "1 \"One\" the first\n2 \"Two\" # second\n",
         {"One", "Two"}},
        {"an empty pair is an empty text with its own id", "\"\"\"after\"", {"", "after"}},
        {"a text may span lines",
         "1 \"first line\r\nsecond line\"\n2 \"x\"",
         {"first line\r\nsecond line", "x"}},
        {"nothing outside quotes at all", "\"a\"\"b\"\"c\"", {"a", "b", "c"}},
        {"an unclosed last quote is no text", "\"a\" \"b", {"a"}},
        {"a quote as the last byte", "\"a\"\"", {"a"}},
        {"a text at the very end", "x\"end\"", {"end"}},
        {"bytes of any value", std::string("\"\x01\xff\" \"\0\"", 9), {"\x01\xff", std::string()}},
        {"no quotes", "just words", {}},
        {"empty file", "", {}},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A file without a single pair still loads and returns 0, which differs from the nullopt
        // of a refused file.
        ASSERT_EQ(LoadLanguageTextsFromBytes(Bytes(c.file)), static_cast<int>(c.texts.size()));
        EXPECT_EQ(CountLoadedLanguageTexts(), static_cast<int>(c.texts.size()));
        for (size_t i = 0; i < c.texts.size(); ++i) {
            EXPECT_EQ(std::string(GetTextString(static_cast<int>(i) + 1)), c.texts[i]) << "id " << i + 1;
        }
        // Loading one case must also clear what the case before it left behind, so the ids past
        // the last text are checked up to the end of the table. ASSERT stops at the first wrong id
        // instead of reporting over a thousand.
        for (int id = static_cast<int>(c.texts.size()) + 1; id <= kLanguageTextCount; ++id) {
            ASSERT_STREQ(GetTextString(id), "") << "id " << id;
        }
        EXPECT_STREQ(GetTextString(0), "");
    }
}

TEST_F(LanguageTest, OnlyTheFirst1416PairsAreTexts) {
    std::string file = FullFile() + "1417 \"one too many\"";
    ASSERT_EQ(LoadLanguageTextsFromBytes(Bytes(file)), kLanguageTextCount);
    EXPECT_STREQ(GetTextString(1), "text 1");
    EXPECT_STREQ(GetTextString(1416), "text 1416");
    EXPECT_STREQ(GetTextString(1417), "");
    // The surplus pair is dropped without the message for short files, because all 1416 ids did
    // get a text.
    EXPECT_EQ(DebugLog().find("texts; the others are empty"), std::string::npos);
}

TEST_F(LanguageTest, FewerTextsGiveEmptyTextsReportedOnce) {
    // The second argument is the name that the log message gives to the file.
    ASSERT_EQ(LoadLanguageTextsFromBytes(Bytes("\"a\" \"b\" \"c\""), "Dravost\\language.txt"), 3);
    EXPECT_STREQ(GetTextString(3), "c");
    EXPECT_STREQ(GetTextString(4), "");
    EXPECT_STREQ(GetTextString(1416), "");
    const std::string log = DebugLog();
    const std::string line = "Dravost\\language.txt holds 3 of 1416 texts; the others are empty";
    const size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log;
    // Searching again from one past the first hit finds a second copy of the line, if there is
    // one.
    EXPECT_EQ(log.find(line, at + 1), std::string::npos);
}

TEST_F(LanguageTest, CompressedFileGivesTheSameTable) {
    const std::string plain = FullFile();
    ASSERT_EQ(LoadLanguageTextsFromBytes(Bytes(plain)), kLanguageTextCount);
    std::vector<std::string> expected;
    // The texts are copied into strings because the next load replaces the table they are read
    // from. The loop starts at 0, so the slot without a text is compared too.
    for (int id = 0; id < kLanguageTableSize; ++id) expected.emplace_back(GetTextString(id));
    ASSERT_EQ(LoadLanguageTextsFromBytes(Compressed(plain)), kLanguageTextCount);
    for (int id = 0; id < kLanguageTableSize; ++id)
        ASSERT_EQ(expected[static_cast<size_t>(id)], GetTextString(id)) << id;
}

TEST_F(LanguageTest, DamagedCompressedFileIsRefused) {
    std::vector<uint8_t> block = Compressed(FullFile());
    // Half a block still begins like a compressed file but lacks the rest of its data. The load
    // must then leave no texts at all rather than those decoded so far.
    block.resize(block.size() / 2);
    EXPECT_EQ(LoadLanguageTextsFromBytes(block), std::nullopt);
    EXPECT_EQ(CountLoadedLanguageTexts(), 0);
    EXPECT_STREQ(GetTextString(1), "");
}

TEST_F(LanguageTest, IdsOutsideTheTableGiveTheEmptyText) {
    ASSERT_EQ(LoadLanguageTextsFromBytes(Bytes(FullFile())), kLanguageTextCount);
    // The list takes both neighbours of the table, 0 to 1416, and the extremes of int, where
    // careless index arithmetic would overflow. Since -1 comes first, it is the id named in the
    // log.
    for (int id : {-1, 1417, 100000, INT_MIN, INT_MAX}) EXPECT_STREQ(GetTextString(id), "") << id;
    EXPECT_NE(DebugLog().find("GetTextString: no text has id -1"), std::string::npos);
    EXPECT_EQ(DebugLog().find("no text has id 1417"), std::string::npos);  // reported once, for the first
}

TEST_F(LanguageTest, TextsLiveInTheBlockAndMayBePatchedInPlace) {
    ASSERT_EQ(LoadLanguageTextsFromBytes(Bytes("\"Protocol      \" \"next\"")), 2);
    char* text = GetTextString(1);
    // The text has 14 characters, so the write covers offsets 9 to 13 and leaves the space at
    // offset 8. The length stays the same and the terminator is untouched, which keeps "next"
    // intact.
    std::memcpy(text + std::strlen(text) - 5, "4    ", 5);
    EXPECT_STREQ(GetTextString(1), "Protocol 4    ");
    EXPECT_STREQ(GetTextString(2), "next");
}

TEST_F(LanguageTest, EveryMissingTextIsItsOwnSoAWriteChangesNoOther) {
    for (const bool loaded : {false, true}) {
        SCOPED_TRACE(loaded ? "after a short file" : "before any load");
        if (loaded) {
            ASSERT_EQ(LoadLanguageTextsFromBytes(Bytes("\"only\"")), 1);
        }
        // A caller filling in a text it found empty, as one would patch a text in place.
        GetTextString(2)[0] = 'x';
        GetTextString(0)[0] = 'z';
        EXPECT_STREQ(GetTextString(2), "x");
        EXPECT_STREQ(GetTextString(0), "z");
        for (int id : {3, 1416}) EXPECT_STREQ(GetTextString(id), "") << id;
        if (loaded) {
            EXPECT_STREQ(GetTextString(1), "only");
        }
        // Ids outside the table get an empty text on every call, whatever was written before.
        GetTextString(-1)[0] = 'y';
        EXPECT_STREQ(GetTextString(-1), "");
        EXPECT_STREQ(GetTextString(kLanguageTableSize), "");
        EXPECT_STREQ(GetTextString(4), "");
        // The next load starts every missing text empty again.
        ResetLanguageTexts();
        EXPECT_STREQ(GetTextString(2), "");
        EXPECT_STREQ(GetTextString(0), "");
    }
}

TEST_F(LanguageTest, LoaderReadsTheEditionFolderAndMakesTextObjects) {
    // The name is stored in capitals while the loader's message spells it in small letters, so the
    // lookup must not depend on case.
    ASSERT_TRUE(tp.files.AddFile("Dravost\\LANGUAGE.TXT", Compressed(FullFile())));
    LoadLanguageTexts();
    EXPECT_EQ(CountLoadedLanguageTexts(), kLanguageTextCount);
    EXPECT_STREQ(GetTextString(1407), "text 1407");
    // The count includes id 0, which has an object although no text in the file can fill it.
    ASSERT_EQ(player::CountLanguageTextObjects(), kLanguageTableSize);
    for (int id : {0, 1, 1121, 1416}) {
        RefCountedString* object = player::GetLanguageTextObject(id);
        ASSERT_NE(object, nullptr);
        EXPECT_STREQ(object->GetText(), GetTextString(id));
        // GetLanguageTextObject hands out a reference that the caller must release; without the
        // release below, the count would stay one too high.
        EXPECT_EQ(object->GetRefCount(), 2);  // the table's and ours
        object->R_Release();
    }
    // Ids without an object still give a string the caller can release.
    RefCountedString* none = player::GetLanguageTextObject(kLanguageTableSize);
    ASSERT_NE(none, nullptr);
    EXPECT_STREQ(none->GetText(), "");
    EXPECT_EQ(none->GetRefCount(), 1);
    none->R_Release();
}

TEST_F(LanguageTest, ShortFileStillGivesAnObjectForEveryId) {
    // Loading from bytes is enough to create the objects; LoadLanguageTexts is not needed for
    // that.
    ASSERT_EQ(LoadLanguageTextsFromBytes(Bytes("\"only\"")), 1);
    ASSERT_EQ(player::CountLanguageTextObjects(), kLanguageTableSize);
    RefCountedString* last = player::GetLanguageTextObject(1416);
    EXPECT_STREQ(last->GetText(), "");
    last->R_Release();
    RefCountedString* first = player::GetLanguageTextObject(1);
    EXPECT_STREQ(first->GetText(), "only");
    first->R_Release();
}

TEST_F(LanguageTest, MissingOrDamagedFileEndsTheProgramWithItsMessage) {
    // This is a regular expression: four backslashes in the literal match one in the output, and
    // the escaped dots and question mark match themselves.
    const char* message =
        "Failed to load texts file Dravost\\\\language\\.txt\\. Is working directory set to Kov directory\\?";
    // No file has been added yet, so this is the missing case. The exit happens in a child
    // process, which lets the test go on to the damaged and the empty file.
    EXPECT_EXIT(LoadLanguageTexts(), testing::ExitedWithCode(1), message);
    std::vector<uint8_t> damaged = Compressed(FullFile());
    damaged.resize(400);
    ASSERT_TRUE(tp.files.AddFile("Dravost\\language.txt", damaged));
    EXPECT_EXIT(LoadLanguageTexts(), testing::ExitedWithCode(1), message);
    // An empty file cannot be loaded either.
    ASSERT_TRUE(tp.files.AddFile("Dravost\\language.txt", std::string()));
    EXPECT_EXIT(LoadLanguageTexts(), testing::ExitedWithCode(1), message);
}

// The child's debug log, printed when it exits: the exit happens inside the loader.
test::ScopedHeadlessPlatform* childPlatform = nullptr;
// An exit handler takes no arguments, so it reaches the fixture's platform through childPlatform.
// It prints to stderr because that is the output EXPECT_EXIT examines.
void PrintChildLogAtExit() {
    if (!childPlatform) return;
    const auto log = childPlatform->files.Contents(kDxLogFileName);
    std::fprintf(stderr, "LOG[%s]\n", log ? log->c_str() : "<none>");
}

TEST_F(LanguageTest, TheMissingFileMessageIsShownOnceOnItsOwnLineAndLoggedWithThePath) {
    const std::string message =
        "Failed to load texts file Dravost\\language.txt. Is working directory set to Kov directory?";
    // The handler must be registered before the load, which does not return. The fixture's
    // platform is still alive when the handler runs, as exit does not unwind the stack.
    EXPECT_EXIT(
        {
            childPlatform = &tp;
            std::atexit(PrintChildLogAtExit);
            LoadLanguageTexts();
        },
        testing::ExitedWithCode(1), testing::Truly([&](const std::string& out) {
            // "Kov Error: " is the 11 characters just before the message. The second hit must lie
            // behind "LOG[", so the box showed it once; npos would pass that comparison too, hence
            // the separate search from the log on. A remaining "%s" would mean that the path was
            // not filled in.
            const size_t first = out.find(message);
            const size_t log = out.find("LOG[");
            // Once before the log's copy (the box, echoed), ending its line; once in the log.
            return first != std::string::npos && log != std::string::npos && first < log &&
                   out.compare(first - 11, 11, "Kov Error: ") == 0 && out[first + message.size()] == '\n' &&
                   out.find(message, first + 1) > log && out.find(message, log) != std::string::npos &&
                   out.find("%s") == std::string::npos;
        }));
}

TEST_F(LanguageTest, MissingFileShowsTheBoxBeforeTheExit) {
    // The box is shown in the process that ends, so it is checked there.
    EXPECT_EXIT(
        {
            tp.messageBoxes.SetEcho(true);
            LoadLanguageTexts();
        },
        testing::ExitedWithCode(1), "Kov Error");
}

TEST_F(LanguageTest, TestTextsAndResetAreIndependentOfTheFile) {
    SetTextStringForTesting(1407, "Version %s build %d");
    // Id 0 takes no test text, although a caller can write into its slot through GetTextString.
    SetTextStringForTesting(0, "never");
    SetTextStringForTesting(1417, "never");
    EXPECT_STREQ(GetTextString(1407), "Version %s build %d");
    EXPECT_STREQ(GetTextString(0), "");
    ResetLanguageTexts();
    EXPECT_STREQ(GetTextString(1407), "");
}

// Lines count from 1, which leaves 0 free to mean that the source parses.
struct SourceCase {
    const char* what;
    std::string source;
    std::vector<std::string> texts;  // expected when error line is 0
    int errorLine;
};

TEST(LanguageSource, ParsesNumberedTextsAndRefusesMistakes) {
    const SourceCase cases[] = {
        {"texts, comments and blank lines",
         "# head\n\n1 \"One\"\n  2\t\"Two\"  # trailing\r\n3 \"\"\n",
         {"One", "Two", ""},
         0},
        {"escapes", "1 \"a\\nb\\\\c\"\n", {"a\nb\\c"}, 0},
        {"no final line break", "1 \"x\"", {"x"}, 0},
        {"empty source", "", {}, 0},
        {"an id out of order", "1 \"a\"\n3 \"c\"\n", {}, 2},
        {"a repeated id", "1 \"a\"\n1 \"a\"\n", {}, 2},
        {"ids start at 1", "0 \"a\"\n", {}, 1},
        {"no id", "\"a\"\n", {}, 1},
        {"no quote", "1 a\n", {}, 1},
        {"unclosed text", "1 \"a\n2 \"b\"\n", {}, 1},
        {"a quote inside", "1 \"a\"b\"\n", {}, 1},
        {"unknown escape", "1 \"a\\tb\"\n", {}, 1},
        {"a backslash at the end", "1 \"a\\", {}, 1},
        {"an id too long", "1234567 \"a\"\n", {}, 1},
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.what);
        LanguageSourceError error;
        const std::optional<std::vector<std::string>> texts = ParseLanguageTextSource(c.source, &error);
        if (c.errorLine == 0) {
            // ASSERT guards the dereference below, which is invalid when parsing failed.
            ASSERT_TRUE(texts.has_value()) << error.message;
            EXPECT_EQ(*texts, c.texts);
        } else {
            EXPECT_FALSE(texts.has_value());
            EXPECT_EQ(error.line, c.errorLine);
            EXPECT_FALSE(error.message.empty());
        }
    }
}

TEST(LanguageSource, WrittenFileReadsBackTextForText) {
    const std::vector<std::string> texts = {"One", "", "two\nlines", "back\\slash", "%1 joined"};
    const std::optional<std::string> file = WriteLanguageFile(texts);
    ASSERT_TRUE(file.has_value());
    // Only what follows the first line break is compared, so the wording of the heading is left
    // open. Line breaks and backslashes are written as they are, without the escapes of the source
    // format.
    EXPECT_EQ(file->substr(file->find('\n') + 1),
              "1 \"One\"\n2 \"\"\n3 \"two\nlines\"\n4 \"back\\slash\"\n5 \"%1 joined\"\n");
    // The scan takes a writable buffer, so it works on a copy. The starts are compared as C
    // strings, which requires each text to end in a zero byte.
    std::string block = *file;
    char* starts[8];
    ASSERT_EQ(ScanLanguageTexts(block.data(), block.size(), starts, 8), 5);
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], starts[i]);
    // A quote inside a text would end it early when read back, and the file format has no escape
    // for it, so the writer refuses the whole list.
    EXPECT_EQ(WriteLanguageFile(std::vector<std::string>{"say \"hi\""}), std::nullopt);
}

}  // namespace
}  // namespace kov::shell
