/*
 * Checks the archive format on images built in memory, then the index text, then the process-wide
 * ff functions over an in-memory file tree. Sound images come from WriteFastFile; RawArchive and
 * Entry assemble the damaged ones byte by byte. At the FastFile level damage comes back as an
 * error code, while the same damage met by ffFindSubfile ends the program, so those tests run in a
 * child process. The ff functions share one index, one set of loaded archives and one list of open
 * handles, so the fixture resets them around each test and each test calls ffInit before its first
 * lookup. An archive is opened by the first lookup below its prefix, not by ffInit.
 */
#include "shell/core/fastfile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/path_rules.h"
#include "shell/core/bytes.h"
#include "shell/core/dx_log.h"
#include "shell/core/fastfile_writer.h"
#include "shell/core/memory.h"
#include "tests/support/test_platform.h"

namespace kov::shell {
namespace {

// A literal passed here becomes a string_view measured up to its first NUL, so Bytes("RFFL\0\0\0")
// gives four bytes, not seven.
std::vector<uint8_t> Bytes(std::string_view text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::string AsText(const uint8_t* data, size_t length) {
    return std::string(reinterpret_cast<const char*>(data), length);
}

// A header followed by raw directory and data bytes, for archives the writer would never make.
std::vector<uint8_t> RawArchive(uint32_t count, const std::vector<uint8_t>& directory,
                                const std::vector<uint8_t>& data, uint32_t version = 0,
                                const char* magic = "RFFL") {
    // Both size fields are taken from the vectors, so they agree with the bytes that follow the
    // 20-byte header. What a caller can falsify is the magic, the version, the entry count and the
    // content of the directory.
    ByteWriter w;
    w.Bytes(magic, 4);
    w.U32(version);
    w.U32(count);
    w.U32(static_cast<uint32_t>(directory.size()));
    w.U32(static_cast<uint32_t>(data.size()));
    w.Bytes(directory.data(), directory.size());
    w.Bytes(data.data(), data.size());
    return w.Take();
}

// Builds one directory entry: offset and length, 4 bytes each, then the name. With terminate false
// the name gets neither NUL nor padding, so Entry(0, 1, "abcd", false) is 12 bytes whose name runs
// to the very end.
std::vector<uint8_t> Entry(uint32_t offset, uint32_t length, std::string_view name, bool terminate = true) {
    ByteWriter w;
    w.U32(offset);
    w.U32(length);
    if (terminate) {
        w.PaddedString(name, 4);
    } else {
        w.Bytes(name.data(), name.size());
    }
    return w.Take();
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(FastFileFormat, WriterLaysOutHeaderDirectoryAndDataExactly) {
    const std::vector<FastFileSubfile> subfiles = {{"ab", Bytes("xyz")}, {"c\\defg", Bytes("12")}};
    // An entry is 8 bytes of offset and length plus the name with its NUL, rounded up to a
    // multiple of 4. "ab" needs 3 bytes and takes 4, the six characters of the second name need 7
    // and take 8. The data is not padded: the second subfile starts at offset 3, right behind
    // "xyz".
    const std::vector<uint8_t> expected = {
        'R', 'F', 'F', 'L', 0, 0, 0, 0, 2,   0,    0,   0,  //
        28,  0,   0,   0,                                   // directory: 12 + 16 bytes
        5,   0,   0,   0,                                   // data size
        0,   0,   0,   0,   3, 0, 0, 0, 'a', 'b',  0,   0,  // "ab" at 0, 3 bytes, padded to 4
        3,   0,   0,   0,   2, 0, 0, 0, 'c', '\\', 'd', 'e', 'f', 'g', 0, 0, 'x', 'y', 'z', '1', '2'};
    EXPECT_EQ(WriteFastFile(subfiles), expected);
}

TEST(FastFileFormat, EveryNameLengthReadsBackThroughThePadding) {
    // Names of lengths 1..9 cover every padding of the directory entries, and an empty subfile sits among
    // them.
    std::vector<FastFileSubfile> subfiles;
    for (int n = 1; n <= 9; ++n) {
        subfiles.push_back(
            {std::string(static_cast<size_t>(n), static_cast<char>('a' + n)),
             std::vector<uint8_t>(static_cast<size_t>(n == 4 ? 0 : n * 3), static_cast<uint8_t>(n))});
    }
    const std::vector<uint8_t> image = WriteFastFile(subfiles);
    FastFile archive;
    ASSERT_EQ(archive.LoadFromImage(image), FastFileError::None);
    EXPECT_EQ(archive.EntryCount(), 9);
    for (const FastFileSubfile& s : subfiles) {
        // The 99 shows whether the lookup writes the length at all. For the empty subfile (n = 4)
        // the result must be a non-null pointer with length 0, because null means that the name is
        // missing.
        size_t length = 99;
        const uint8_t* data = archive.FindSubfile(s.name.c_str(), &length);
        ASSERT_NE(data, nullptr) << s.name;
        EXPECT_EQ(std::vector<uint8_t>(data, data + length), s.bytes) << s.name;
    }
    EXPECT_EQ(archive.FindSubfile("missing"), nullptr);
}

TEST(FastFileFormat, LookupIgnoresCaseAndSeparatorKind) {
    const std::vector<FastFileSubfile> subfiles = {{"Graphics\\Menus\\Title.BMP", Bytes("title")}};
    FastFile archive;
    ASSERT_EQ(archive.LoadFromImage(WriteFastFile(subfiles)), FastFileError::None);
    for (const char* name :
         {"Graphics\\Menus\\Title.BMP", "graphics\\menus\\title.bmp", "GRAPHICS/MENUS/TITLE.bmp"}) {
        size_t length = 0;
        const uint8_t* data = archive.FindSubfile(name, &length);
        ASSERT_NE(data, nullptr) << name;
        EXPECT_EQ(AsText(data, length), "title");
    }
    // One character short of a stored name is a miss: names are compared to their end, not as
    // prefixes.
    EXPECT_EQ(archive.FindSubfile("Graphics\\Menus\\Title.BM"), nullptr);
}

// "abc" sums to 65 + 66 + 67 = 198 and needs no wrap, while "zzz" gives 3 * 90 = 270, which wraps
// to 14. Lookup ignores case and the kind of separator, so names that differ just in those must
// hash alike, or a lookup through the hash would miss them.
TEST(FastFileFormat, HashIsTheUpperCaseSumModulo256) {
    EXPECT_EQ(HashFastFileName(""), 0u);
    EXPECT_EQ(HashFastFileName("abc"), static_cast<uint32_t>('A' + 'B' + 'C'));
    EXPECT_EQ(HashFastFileName("ABC"), HashFastFileName("abc"));
    EXPECT_EQ(HashFastFileName("zzz"), static_cast<uint32_t>(('Z' * 3) % 256));
    EXPECT_EQ(HashFastFileName("a/b"), HashFastFileName("A\\B"));
    // Bytes above 127 count as unsigned.
    EXPECT_EQ(HashFastFileName("\xe9"), 0xe9u);
}

struct DamagedArchive {
    const char* what;
    std::vector<uint8_t> image;
    FastFileError error;
};

TEST(FastFileFormat, DamagedArchivesAreRefusedWhole) {
    const std::vector<uint8_t> data = Bytes("0123456789");
    const std::vector<uint8_t> good = Entry(0, 4, "good");
    // The data is 10 bytes, so an entry may end at 10 at most: 8 + 3 = 11 is too far, and offset
    // 11 is refused even with length 0. 0xFFFFFFFF + 2 is 1 in 32-bit arithmetic and would pass a
    // check on the wrapped sum. The sound archive in the list has entries 0 to 4 and 4 to 10, the
    // second ending exactly at the limit.
    const DamagedArchive cases[] = {
        {"empty file", {}, FastFileError::ShortRead},
        {"header cut short", std::vector<uint8_t>(19, 0), FastFileError::ShortRead},
        {"another magic", RawArchive(0, {}, {}, 0, "RIFF"), FastFileError::BadMagic},
        {"version 1", RawArchive(0, {}, {}, 1), FastFileError::BadVersion},
        {"length past the data", RawArchive(1, Entry(8, 3, "a"), data), FastFileError::BadDirectory},
        {"offset past the data", RawArchive(1, Entry(11, 0, "a"), data), FastFileError::BadDirectory},
        {"offset plus length wraps 32 bits", RawArchive(1, Entry(0xFFFFFFFFu, 2, "a"), data),
         FastFileError::BadDirectory},
        {"name runs to the end of the directory", RawArchive(1, Entry(0, 1, "abcd", false), data),
         FastFileError::BadDirectory},
        {"more entries than the directory holds", RawArchive(2, good, data), FastFileError::BadDirectory},
        {"second entry cut inside its header",
         RawArchive(2, Concat({Entry(0, 1, "a-longer-name"), {1, 0, 0, 0}}), data),
         FastFileError::BadDirectory},
        {"two complete entries", RawArchive(2, Concat({good, Entry(4, 6, "x")}), data), FastFileError::None},
        {"huge entry count", RawArchive(0xFFFFFFFFu, good, data), FastFileError::BadDirectory},
        {"damage after good entries", RawArchive(2, Concat({good, Entry(9, 2, "bad")}), data),
         FastFileError::BadDirectory},
    };
    for (const DamagedArchive& c : cases) {
        SCOPED_TRACE(c.what);
        FastFile archive;
        EXPECT_EQ(archive.LoadFromImage(c.image), c.error);
        // A refused image leaves nothing behind, not even the sound entries read before the
        // damaged one, such as "good" in the last case.
        if (c.error != FastFileError::None) {
            EXPECT_EQ(archive.EntryCount(), 0);
            EXPECT_EQ(archive.FindSubfile("good"), nullptr);
        }
    }
}

TEST(FastFileFormat, SizesBeyondTheFileAreShortReads) {
    std::vector<uint8_t> image = WriteFastFile(std::vector<FastFileSubfile>{{"a", Bytes("abc")}});
    // The header still states 3 data bytes and 2 are left. This is reported as a short read and
    // not as a bad directory, since the entry itself fits the stated data size.
    image.pop_back();
    FastFile archive;
    EXPECT_EQ(archive.LoadFromImage(image), FastFileError::ShortRead);
}

TEST(FastFileFormat, LastEntryMayEndExactlyAtTheDirectoryEnd) {
    // The last entry's NUL may be the directory's last byte, with no padding after it, whatever its name's
    // length: 9 to 11 bytes for names of 0 to 2 characters, "abc" filling a multiple of 4, "abcd" unpadded.
    // Alone and after a padded entry, so both the first and a later entry end the directory.
    for (const char* name : {"", "a", "ab", "abc", "abcd"}) {
        for (const bool afterAnother : {false, true}) {
            SCOPED_TRACE(std::string("name \"") + name + (afterAnother ? "\" after another" : "\" alone"));
            ByteWriter dir;
            // Both temporaries live until the end of the full statement, so the pointer stays
            // valid during the call. This first entry covers the "!" at offset 2; the entry under
            // test covers the "hi" before it.
            if (afterAnother) dir.Bytes(Entry(2, 1, "first").data(), Entry(2, 1, "first").size());
            dir.U32(0);
            dir.U32(2);
            dir.TerminatedString(name);
            const uint32_t count = afterAnother ? 2 : 1;
            const std::vector<uint8_t> directory = dir.Take();
            // Guards the test's own input: the entry is 8 + length + 1 bytes, which is a multiple
            // of 4 just when the length leaves 3 on division by 4. "abc" gives 12, "abcd" gives 13
            // and so really ends without padding.
            ASSERT_EQ(directory.size() % 4 == 0, std::strlen(name) % 4 == 3) << directory.size();
            std::vector<FastFileDirectoryEntry> entries;
            ASSERT_EQ(ParseFastFileDirectory(directory, count, 3, entries), FastFileError::None);
            ASSERT_EQ(entries.size(), count);
            EXPECT_EQ(entries.back(), (FastFileDirectoryEntry{name, 0, 2}));

            FastFile archive;
            ASSERT_EQ(archive.LoadFromImage(RawArchive(count, directory, Bytes("hi!"))), FastFileError::None);
            size_t length = 0;
            // An archive with an empty name can be read and searched, although the writer refuses
            // to make one.
            const uint8_t* data = archive.FindSubfile(name, &length);
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(AsText(data, length), "hi");
            // One byte less cuts the name's NUL off: damaged.
            EXPECT_EQ(archive.LoadFromImage(RawArchive(
                          count, std::vector<uint8_t>(directory.begin(), directory.end() - 1), Bytes("hi!"))),
                      FastFileError::BadDirectory);
        }
    }
}

TEST(FastFileFormat, DirectoryParserReportsEntriesInOrder) {
    // Entries may overlap and need not be sorted by offset: "three" covers bytes 2 to 10 and
    // shares 2 and 3 with "one". Its end at 10 is also what makes a data size of 9 fail below.
    const std::vector<uint8_t> dir = Concat({Entry(0, 4, "one"), Entry(4, 0, "two"), Entry(2, 8, "three")});
    std::vector<FastFileDirectoryEntry> entries;
    ASSERT_EQ(ParseFastFileDirectory(dir, 3, 10, entries), FastFileError::None);
    const std::vector<FastFileDirectoryEntry> expected = {{"one", 0, 4}, {"two", 4, 0}, {"three", 2, 8}};
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(ParseFastFileDirectory(dir, 3, 9, entries), FastFileError::BadDirectory);
    // The vector still held three entries from the successful parse, so this shows that a failed
    // parse clears its output.
    EXPECT_TRUE(entries.empty());
}

// An empty result is how the writer reports a refusal. It can't be confused with an archive of no
// subfiles, which still has its header. The name with an embedded NUL needs the explicit length 3,
// or the literal would end at "a".
TEST(FastFileFormat, WriterRefusesWhatCannotBeReadBack) {
    EXPECT_TRUE(WriteFastFile(std::vector<FastFileSubfile>{{"", Bytes("x")}}).empty());
    EXPECT_TRUE(WriteFastFile(std::vector<FastFileSubfile>{{std::string("a\0b", 3), Bytes("x")}}).empty());
    const std::vector<uint8_t> empty = WriteFastFile(std::vector<FastFileSubfile>{});
    FastFile archive;
    EXPECT_EQ(archive.LoadFromImage(empty), FastFileError::None);
    EXPECT_EQ(empty.size(), kFastFileHeaderSize);
}

struct IndexCase {
    const char* what;
    std::string text;
    std::vector<FastFileIndexLine> lines;
    int ignored;
};

TEST(FastFileIndexText, DescribingLinesAreFoundAndTheRestIgnored) {
    const std::string field255(kFastFileIndexFieldLimit, 'p');
    const std::string name255(kFastFileIndexFieldLimit, 'n');
    // 255 + 1 + 255 = 511 characters, the longest line the parser takes.
    const std::string line511 = field255 + ";" + name255;  // both fields at their limit fill a line exactly
    // The ignored count covers lines dropped for their length, not comments, blank lines or others
    // that don't start with a letter. Each field has its own limit as well: a prefix of 256
    // characters with ";x" makes a line of 258, far below 511, and is still dropped. The case with
    // a NUL passes its size of 17 because the text continues behind the NUL: "junk" is lost, but
    // the line break after it still starts a new line.
    const IndexCase cases[] = {
        {"plain lines",
         "Graphics\\;graphics.ffl\nsound\\;sound.ffl\n",
         {{"Graphics\\", "graphics.ffl"}, {"sound\\", "sound.ffl"}},
         0},
        {"CR LF lines",
         "Graphics\\;graphics.ffl\r\nsound\\;sound.ffl\r\n",
         {{"Graphics\\", "graphics.ffl"}, {"sound\\", "sound.ffl"}},
         0},
        {"last line without a break", "a;b.ffl", {{"a", "b.ffl"}}, 0},
        {"lines not starting with a letter",
         "; comment\n# note\n1;x.ffl\n \tb;y.ffl\n\n\r\n_c;z.ffl\nok;o.ffl\n",
         {{"ok", "o.ffl"}},
         0},
        {"no semicolon gives an empty file name", "Textures\\\r\n", {{"Textures\\", ""}}, 0},
        {"only the first semicolon splits", "a;b;c\n", {{"a", "b;c"}}, 0},
        {"a NUL ends the line's text",
         std::string("a;b.ffl\0junk\nc;d\n", 17),
         {{"a", "b.ffl"}, {"c", "d"}},
         0},
        {"511 characters are accepted", line511 + "\n", {{field255, name255}}, 0},
        {"longer lines are ignored whole", line511 + "x\nb;c\n", {{"b", "c"}}, 1},
        {"a CR does not count towards the limit", line511 + "\r\n", {{field255, name255}}, 0},
        {"a prefix of 256 characters", field255 + "p;x\n", {}, 1},
        {"a file name of 256 characters", "a;" + field255 + "n\n", {}, 1},
        {"empty text", "", {}, 0},
    };
    for (const IndexCase& c : cases) {
        SCOPED_TRACE(c.what);
        const FastFileIndex index = ParseFastFileIndex(c.text);
        EXPECT_EQ(index.lines, c.lines);
        EXPECT_EQ(index.ignoredLongLines, c.ignored);
    }
}

TEST(FastFileIndexText, WriterOutputReadsBack) {
    const std::vector<FastFileIndexLine> lines = {{"Common\\", "common.ffl"}, {"graphics\\", "g.ffl"}};
    const std::string text = WriteFastFileIndex(lines, "made by the tests");
    EXPECT_EQ(text, "; made by the tests\r\nCommon\\;common.ffl\r\ngraphics\\;g.ffl\r\n");
    EXPECT_EQ(ParseFastFileIndex(text).lines, lines);
    // The writer returns empty text for a line the parser would not give back as it was. A prefix
    // that is empty or starts with a digit would be skipped, a semicolon in the prefix would split
    // it too early, a line break would end the line, and 256 characters are over the field limit.
    for (const FastFileIndexLine& bad : std::vector<FastFileIndexLine>{{"", "x"},
                                                                       {"1abc", "x"},
                                                                       {"a;b", "x"},
                                                                       {"a\nb", "x"},
                                                                       {"a", "x\ry"},
                                                                       {std::string(256, 'a'), "x"}}) {
        EXPECT_EQ(WriteFastFileIndex(std::vector<FastFileIndexLine>{bad}), "") << bad.prefix;
    }
}

// The game's tree in memory: an index, three archives and the debug log.
class FastFileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The index, the loaded archives and the debug log outlive a test, so they are cleared
        // before the new tree is filled in.
        ResetFastFiles();
        ResetDxLog();
        AddArchive("fastfile\\common.ffl",
                   {{"Sound\\hit.wav", Bytes("HIT!")}, {"sfx\\boom.wav", Bytes("BOOM")}});
        AddArchive("fastfile\\graphics.ffl", {{"graphics\\wall.bmp", Bytes("0123456789")}});
        AddArchive("fastfile\\Menus.ffl", {{"Menus\\title.bmp", Bytes("TITLE")}});
        // Two lines name the same archive in different case, to show that it is recognised as one.
        // The first letters matter too: ffUnloadAlmostAll treats archives of upper-case prefixes
        // (Sound, Menus) differently from those of lower-case ones (graphics).
        tp.files.AddFile(
            kFastFileIndexPath,
            "; the demo index\r\nSound\\;common.ffl\r\nsfx\\;COMMON.FFL\r\ngraphics\\;graphics.ffl\r\n"
            "Menus\\;Menus.ffl\r\n");
    }
    void TearDown() override { ResetFastFiles(); }

    void AddArchive(const std::string& path, const std::vector<FastFileSubfile>& subfiles) {
        tp.files.AddFile(path, WriteFastFile(subfiles));
    }

    // How often the game opened a file of that name (any case).
    size_t Opens(const std::string& name) {
        size_t n = 0;
        for (const platform::FileCall& call : tp.files.Calls()) {
            if (call.operation == "Open" && platform::EqualsIgnoreCase(call.path, name)) ++n;
        }
        return n;
    }

    std::string DebugLog() { return tp.files.Contents(kDxLogFileName).value_or(""); }

    test::ScopedHeadlessPlatform tp;
};

TEST_F(FastFileSystemTest, IndexIsReadOnceLinePerArchiveFolder) {
    ASSERT_EQ(ffInit(kFastFileIndexPath, kFastFileFolder), 1);
    ASSERT_EQ(CountFastFileIndexEntries(), 4);
    const FastFileInfo* second = GetFastFileIndexEntry(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->prefix, "sfx\\");
    EXPECT_EQ(second->prefixLength, 4u);
    // The path is the folder joined with the file name as the index line spells it, so the case of
    // the index is kept here.
    EXPECT_EQ(second->path, "fastfile\\COMMON.FFL");
    EXPECT_EQ(GetFastFileIndexEntry(4), nullptr);
    // Reading again replaces the index rather than adding to it, and an archive loaded before stays the
    // one copy.
    ASSERT_NE(ffFindSubfile("Sound\\hit.wav"), nullptr);
    ASSERT_EQ(ffInit(kFastFileIndexPath, kFastFileFolder), 1);
    EXPECT_EQ(CountFastFileIndexEntries(), 4);
    // This lookup goes through the line that spells the archive in capitals. The archive was
    // loaded before the index was read again, so the lookup must find that copy and not open the
    // file a second time.
    EXPECT_EQ(ffFindSubfile("sfx\\missing.wav"), nullptr);
    EXPECT_EQ(Opens("fastfile\\common.ffl"), 1u);
    EXPECT_EQ(LoadedFastFilePaths().size(), 1u);
}

TEST_F(FastFileSystemTest, MissingIndexLeavesEveryLookupToPlainFiles) {
    ASSERT_EQ(ffInit(kFastFileIndexPath, kFastFileFolder), 1);
    // A failed read also discards the index that was there before. Otherwise the lookup below
    // would still find its prefix and load common.ffl.
    EXPECT_EQ(ffInit("fastfile\\none.txt", kFastFileFolder), 0);
    EXPECT_EQ(CountFastFileIndexEntries(), 0);
    EXPECT_EQ(ffFindSubfile("Sound\\hit.wav"), nullptr);
    EXPECT_TRUE(LoadedFastFilePaths().empty());
}

TEST_F(FastFileSystemTest, ArchiveLoadsOnTheFirstLookupBelowItsPrefixAndOnlyOnce) {
    ASSERT_EQ(ffInit(kFastFileIndexPath, kFastFileFolder), 1);
    EXPECT_TRUE(LoadedFastFilePaths().empty());
    size_t length = 0;
    const uint8_t* hit = ffFindSubfile("SOUND\\HIT.WAV", &length);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(AsText(hit, length), "HIT!");
    // The second line names the same archive under another prefix: it is found without loading again.
    const uint8_t* boom = ffFindSubfile("sfx\\boom.wav", &length);
    ASSERT_NE(boom, nullptr);
    EXPECT_EQ(AsText(boom, length), "BOOM");
    // The loaded archive is listed under the spelling of the line that loaded it, not of the
    // second line that found it again.
    EXPECT_EQ(LoadedFastFilePaths(), std::vector<std::string>{"fastfile\\common.ffl"});
    EXPECT_EQ(Opens("fastfile\\common.ffl"), 1u);
    // A miss below a loaded prefix does not load anything again either.
    EXPECT_EQ(ffFindSubfile("sfx\\missing.wav"), nullptr);
    EXPECT_EQ(Opens("fastfile\\common.ffl"), 1u);
    EXPECT_NE(DebugLog().find("Loaded FastFile: fastfile\\common.ffl\n(for directory: Sound\\)\n"),
              std::string::npos);
}

TEST_F(FastFileSystemTest, PathBelowNoPrefixLoadsNothing) {
    ASSERT_EQ(ffInit(kFastFileIndexPath, kFastFileFolder), 1);
    EXPECT_EQ(ffFindSubfile("textures\\stone.bmp"), nullptr);
    // "Soun" is shorter than the prefix "Sound\\", so comparing just the characters it has would
    // wrongly match and load an archive.
    EXPECT_EQ(ffFindSubfile("Soun"), nullptr);
    EXPECT_TRUE(LoadedFastFilePaths().empty());
    EXPECT_EQ(ffFindSubfile(nullptr), nullptr);
}

TEST_F(FastFileSystemTest, PartialReleaseKeepsArchivesOfUpperCasePrefixes) {
    ASSERT_EQ(ffInit(kFastFileIndexPath, kFastFileFolder), 1);
    ASSERT_NE(ffFindSubfile("Menus\\title.bmp"), nullptr);
    ASSERT_NE(ffFindSubfile("graphics\\wall.bmp"), nullptr);
    ASSERT_NE(ffFindSubfile("Sound\\hit.wav"), nullptr);
    SubfileHandle* open = ffopen("graphics\\wall.bmp", "rb");
    ASSERT_NE(open, nullptr);

    // The result is the number of subfiles that were still open, and the call closes them. The
    // handle opened above is gone from here on and must not be passed to ffclose.
    EXPECT_EQ(ffUnloadAlmostAll(), 1);
    EXPECT_EQ(CountOpenSubfiles(), 0);
    // The kept archives stay in the order they were loaded in. common.ffl was loaded through
    // "Sound\\" and is kept, although the lower-case "sfx\\" names it as well.
    EXPECT_EQ(LoadedFastFilePaths(),
              (std::vector<std::string>{"fastfile\\Menus.ffl", "fastfile\\common.ffl"}));
    EXPECT_NE(DebugLog().find("Unloading almost all fastfiles: 1 subfile(s) still open"), std::string::npos);
    EXPECT_NE(DebugLog().find("Keeping 2 fastfile(s)"), std::string::npos);

    // The kept ones answer without a new load; the released one loads again on demand.
    ASSERT_NE(ffFindSubfile("Menus\\title.bmp"), nullptr);
    EXPECT_EQ(Opens("fastfile\\Menus.ffl"), 1u);
    ASSERT_NE(ffFindSubfile("graphics\\wall.bmp"), nullptr);
    EXPECT_EQ(Opens("fastfile\\graphics.ffl"), 2u);

    EXPECT_EQ(ffUnloadAll(), 0);
    EXPECT_TRUE(LoadedFastFilePaths().empty());
    EXPECT_NE(DebugLog().find("Unloading all fastfiles: 0 subfile(s) still open"), std::string::npos);
    ASSERT_NE(ffFindSubfile("Menus\\title.bmp"), nullptr);
    EXPECT_EQ(Opens("fastfile\\Menus.ffl"), 2u);
}

TEST_F(FastFileSystemTest, OpenAcceptsOnlyBinaryReadModes) {
    ASSERT_EQ(ffInit(kFastFileIndexPath, kFastFileFolder), 1);
    // The letters must come in the order "rb", so "br" is refused, while "rb+" below shows that
    // more may follow them.
    for (const char* refused : {"r", "", "br", "wb", "rt"})
        EXPECT_EQ(ffopen("graphics\\wall.bmp", refused), nullptr) << refused;
    EXPECT_EQ(ffopen("graphics\\wall.bmp", nullptr), nullptr);
    SubfileHandle* handle = ffopen("graphics\\wall.bmp", "rb+");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->size, 10u);
    EXPECT_EQ(handle->remaining, 10u);
    EXPECT_EQ(handle->position, 0u);
    EXPECT_EQ(handle->flags, 0u);
    EXPECT_EQ(CountOpenSubfiles(), 1);
    ffclose(handle);
    EXPECT_EQ(CountOpenSubfiles(), 0);

    // errno is cleared first so that a value left by an earlier call can't make the check pass.
    errno = 0;
    EXPECT_EQ(ffopen("graphics\\none.bmp", "rb"), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(FastFileSystemTest, ReadsStopAtTheEndAndSetEndOfFile) {
    ASSERT_EQ(ffInit(kFastFileIndexPath, kFastFileFolder), 1);
    SubfileHandle* handle = ffopen("graphics\\wall.bmp", "rb");
    ASSERT_NE(handle, nullptr);
    char buffer[100] = {};
    EXPECT_EQ(ffread(buffer, 6, handle), 6u);
    EXPECT_EQ(std::string(buffer, 6), "012345");
    EXPECT_EQ(handle->flags & kSubfileEndOfFile, 0u);
    EXPECT_EQ(ffread(buffer, 4, handle), 4u);  // exactly what remains: no end of file yet
    EXPECT_EQ(handle->flags & kSubfileEndOfFile, 0u);
    ASSERT_EQ(ffseek(handle, 6, 0), 0);
    // The end-of-file flag is set by asking for more than is left, not by reaching the end: 6 + 4
    // bytes read everything without setting it. From position 6 a request for 100 bytes copies the
    // last 4 and does set it.
    EXPECT_EQ(ffread(buffer, 100, handle), 4u);
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_EQ(handle->flags & kSubfileEndOfFile, kSubfileEndOfFile);
    EXPECT_EQ(handle->position, 10u);
    EXPECT_EQ(handle->remaining, 0u);
    EXPECT_EQ(ffread(buffer, 0, handle), 0u);
    ffclose(handle);
}

struct SeekCase {
    long start;
    long offset;
    int whence;
    int result;
    size_t position;  // after the seek
    int error;        // errno on failure
};

TEST_F(FastFileSystemTest, SeekChecksTheTargetAndTheOrigin) {
    ASSERT_EQ(ffInit(kFastFileIndexPath, kFastFileFolder), 1);
    // The subfile has 10 bytes and whence 0, 1 and 2 count from the start, the position and the
    // end. A target of 10 is allowed, 11 and -1 are not. An unknown whence gives EINVAL, a target
    // out of range EDOM. The LONG_MAX and LONG_MIN rows need a range check that doesn't first add
    // the offset to the position, since 4 + LONG_MAX overflows.
    const SeekCase cases[] = {
        {0, 0, 0, 0, 0, 0},           {0, 10, 0, 0, 10, 0},     {0, 11, 0, 1, 0, EDOM},
        {0, -1, 0, 1, 0, EDOM},       {4, 3, 1, 0, 7, 0},       {4, -4, 1, 0, 0, 0},
        {4, -5, 1, 1, 4, EDOM},       {4, 7, 1, 1, 4, EDOM},    {4, 0, 2, 0, 10, 0},
        {4, -10, 2, 0, 0, 0},         {4, -11, 2, 1, 4, EDOM},  {4, 1, 2, 1, 4, EDOM},
        {4, 0, 3, 1, 4, EINVAL},      {4, 0, -1, 1, 4, EINVAL}, {4, LONG_MAX, 1, 1, 4, EDOM},
        {4, LONG_MIN, 2, 1, 4, EDOM},
    };
    for (const SeekCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "from " << c.start << " by " << c.offset << " whence " << c.whence);
        SubfileHandle* handle = ffopen("graphics\\wall.bmp", "rb");
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(ffseek(handle, c.start, 0), 0);
        char rest[16];
        ffread(rest, sizeof rest, handle);  // sets end of file, which a good seek clears
        ASSERT_EQ(ffseek(handle, c.start, 0), 0);
        // The seek just above cleared the flag that the read had set, so it is put back by hand.
        // The tested seek then starts with it set: a good seek must clear the flags, a failed one
        // must keep this flag and add the error flag.
        handle->flags |= kSubfileEndOfFile;
        errno = 0;
        EXPECT_EQ(ffseek(handle, c.offset, c.whence), c.result);
        EXPECT_EQ(handle->position, c.position);
        // Position, remaining and cursor describe one place and have to move together. A failed
        // seek leaves all three where they were.
        EXPECT_EQ(handle->remaining, 10 - c.position);
        EXPECT_EQ(handle->cursor, handle->data + c.position);
        if (c.result == 0) {
            EXPECT_EQ(handle->flags, 0u);
        } else {
            EXPECT_EQ(handle->flags, kSubfileEndOfFile | kSubfileError);
            EXPECT_EQ(errno, c.error);
        }
        ffclose(handle);
    }
}

TEST_F(FastFileSystemTest, ReleaseClosesOpenHandlesAndFreesTheDataTheyOwn) {
    ASSERT_EQ(ffInit(kFastFileIndexPath, kFastFileFolder), 1);
    // Taken before any archive is loaded. Coming back to this count therefore means that
    // ffUnloadAll freed the archive as well as both handles and the copy.
    const int64_t before = OutstandingAllocations();
    SubfileHandle* plain = ffopen("Sound\\hit.wav", "rb");
    SubfileHandle* owning = ffopen("sfx\\boom.wav", "rb");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(owning, nullptr);
    // A handle may carry a copy of its own, which goes with it.
    auto* copy = static_cast<uint8_t*>(AllocateMem(4));
    std::memcpy(copy, owning->data, 4);
    // The cursor has to move along with the data pointer, or it would still point into the
    // archive. The flag set next is what makes the release free the copy.
    owning->data = owning->cursor = copy;
    owning->flags |= kSubfileOwnsData;
    EXPECT_EQ(ffUnloadAll(), 2);
    EXPECT_EQ(CountOpenSubfiles(), 0);
    EXPECT_EQ(OutstandingAllocations(), before);
}

TEST_F(FastFileSystemTest, ClosingAHandleThatIsNotOpenIsFatal) {
    ASSERT_EQ(ffInit(kFastFileIndexPath, kFastFileFolder), 1);
    // This handle was not made by ffopen and so is not in the list of open subfiles. Failing to
    // find it there ends the program.
    SubfileHandle stray;
    EXPECT_EXIT(ffclose(&stray), testing::ExitedWithCode(1), "\\?: Tried to delete a nonexistent List entry");
}

struct BrokenArchive {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
};

TEST_F(FastFileSystemTest, BrokenListedArchiveEndsTheProgram) {
    std::vector<uint8_t> truncated =
        WriteFastFile(std::vector<FastFileSubfile>{{"graphics\\wall.bmp", Bytes("0123456789")}});
    truncated.resize(truncated.size() - 1);
    // The first entry claims bytes 5 to 11 of 10. A cut in the header and a cut in the data share
    // one message, as both are short reads.
    const BrokenArchive cases[] = {
        {"damaged directory", RawArchive(1, Entry(5, 6, "graphics\\wall.bmp"), Bytes("0123456789")),
         "Damaged fast file directory"},
        {"data cut short", truncated, "Could not write the correct number of bytes"},
        {"header cut short", Bytes("RFFL\0\0\0"), "Could not write the correct number of bytes"},
        {"another file type", RawArchive(0, {}, {}, 0, "RIFF"), "Incorrect file type"},
        {"another version", RawArchive(0, {}, {}, 2), "Version not supported"},
    };
    for (const BrokenArchive& c : cases) {
        SCOPED_TRACE(c.what);
        // This replaces the archive that SetUp put there. ffInit still succeeds because it doesn't
        // open the archives. The fatal lookup runs in a child, so in this process the archive
        // stays unloaded for the next case.
        tp.files.AddFile("fastfile\\graphics.ffl", c.bytes);
        ASSERT_EQ(ffInit(kFastFileIndexPath, kFastFileFolder), 1);
        EXPECT_EXIT(ffFindSubfile("graphics\\wall.bmp"), testing::ExitedWithCode(1),
                    std::string("fastfile\\\\graphics\\.ffl\n\n") + c.message);
    }
}

TEST_F(FastFileSystemTest, MissingListedArchiveEndsTheProgram) {
    ASSERT_EQ(tp.files.Remove("fastfile\\graphics.ffl"), platform::FileError::None);
    // A missing archive is fatal once the index lists it, whereas a missing index just makes
    // ffInit return 0.
    ASSERT_EQ(ffInit(kFastFileIndexPath, kFastFileFolder), 1);
    EXPECT_EXIT(ffFindSubfile("graphics\\wall.bmp"), testing::ExitedWithCode(1),
                "fastfile\\\\graphics\\.ffl");
}

}  // namespace
}  // namespace kov::shell
