// One table of file behaviour that both backends must pass: the memory tree and the real one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/headless/memory_files.h"
#include "platform/posix/posix_files.h"
#include "tests/support/test_platform.h"

namespace kov::platform {
namespace {

// Lays out a tree with exact spellings and reads back what is stored, bypassing the resolution.
struct MemoryBackend {
    MemoryFileSystem fs;

    // A failed ASSERT leaves only this helper, not the test that called it, so the test carries on
    // with the file missing.
    void Seed(const std::string& path, const std::string& contents) {
        ASSERT_TRUE(fs.AddFile(path, contents));
    }
    void SeedFolder(const std::string& path) { ASSERT_TRUE(fs.AddDirectory(path)); }
    void MakeReadOnly(const std::string& path) { ASSERT_TRUE(fs.SetReadOnly(path)); }
    std::vector<std::string> StoredFiles() { return fs.AllFiles(); }
    // Only builds a name. The memory tree needs no folder to be made before OpenHost writes there.
    std::string HostPath(const std::string& name) { return "/host/" + name; }
};

struct PosixBackend {
    // Must stay above fs, which is built from this folder's path; members are constructed in the
    // order they are declared.
    test::TempFolder root;
    test::TempFolder host;
    PosixFileSystem fs{root.Path()};

    void Seed(const std::string& path, const std::string& contents) { root.WriteFile(path, contents); }
    void SeedFolder(const std::string& path) { root.MakeFolder(path); }
    // Mode 0444 takes away write permission for everyone. The path goes to the host as it stands,
    // so it has to be spelled exactly as it was seeded.
    void MakeReadOnly(const std::string& path) { ASSERT_EQ(::chmod(root.Join(path).c_str(), 0444), 0); }
    // Walks the real folder instead of asking the file system under test, so the spellings
    // returned are those on disk. Folders themselves are left out, which means an empty folder
    // doesn't show up in the result.
    std::vector<std::string> StoredFiles() {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root.Path())) {
            if (entry.is_regular_file()) {
                files.push_back(std::filesystem::relative(entry.path(), root.Path()).generic_string());
            }
        }
        // Directory iteration has no fixed order, so the names are sorted to let tests compare the
        // whole list with a literal.
        std::sort(files.begin(), files.end());
        return files;
    }
    // Lies in a second temporary folder, so host files can't turn up in StoredFiles or under the
    // game root.
    std::string HostPath(const std::string& name) { return host.Join(name); }
};

// A failed read comes back as the error text in angle brackets, for example "<...>", so a failing
// comparison prints the reason. An empty file gives an empty string and can't be mistaken for a
// failure.
std::string ReadAll(FileSystem& fs, std::string_view path) {
    std::vector<uint8_t> bytes;
    FileError error = FileError::None;
    if (!ReadWholeFile(fs, path, bytes, &error)) return std::string("<") + FileErrorText(error) + ">";
    return std::string(bytes.begin(), bytes.end());
}

// Opens, writes once and closes on return, when the unique_ptr goes. Callers can therefore read
// the file back straight away through another handle.
void WriteText(FileSystem& fs, std::string_view path, OpenMode mode, const std::string& text) {
    // Starts as an error, so the check for None proves that a successful Open sets it.
    FileError error = FileError::Io;
    std::unique_ptr<File> file = fs.Open(path, mode, &error);
    ASSERT_TRUE(file) << path << ": " << FileErrorText(error);
    EXPECT_EQ(error, FileError::None);
    EXPECT_EQ(file->Write(text.data(), text.size()), text.size());
    EXPECT_FALSE(file->Failed());
}

// The test framework builds a new fixture for each test, so each begins with an empty tree of its
// own. The tests are templates, which is why they reach these members through this->.
template <typename Backend>
class FileBackendTest : public ::testing::Test {
protected:
    Backend backend;
    // Hands out the common interface, so a test body can't depend on either backend's own
    // functions.
    FileSystem& fs() { return backend.fs; }
};

using Backends = ::testing::Types<MemoryBackend, PosixBackend>;
class BackendNames {
public:
    template <typename T>
    static std::string GetName(int) {
        // Any type other than MemoryBackend is called Posix, so adding a third backend to the list
        // needs a new case here.
        return std::is_same_v<T, MemoryBackend> ? "Memory" : "Posix";
    }
};
// Each TYPED_TEST below is built and run once for each type in Backends.
TYPED_TEST_SUITE(FileBackendTest, Backends, BackendNames);

// Last-write times: known for files only, never older for a later write, carried along by a rename.
TYPED_TEST(FileBackendTest, LastWriteTimesFollowTheWritesAndRenames) {
    WriteText(this->fs(), "first.txt", OpenMode::Write, "one");
    WriteText(this->fs(), "second.txt", OpenMode::Write, "two");
    this->backend.SeedFolder("Folder");
    // The -1 makes it visible that a failed query writes 0 to its output instead of leaving it
    // alone.
    int64_t first = 0, second = 0, any = -1;
    ASSERT_TRUE(this->fs().LastWriteTime("FIRST.TXT", first));
    ASSERT_TRUE(this->fs().LastWriteTime("second.txt", second));
    // Equal times are allowed, since two writes close together can fall within one step of the
    // clock.
    EXPECT_GE(second, first);
    // Within a day of now for the real files; the memory files' own clock starts in 2026.
    EXPECT_GT(first, int64_t{1577836800000});  // 2020-01-01
    EXPECT_FALSE(this->fs().LastWriteTime("missing.txt", any));
    EXPECT_EQ(any, 0);
    EXPECT_FALSE(this->fs().LastWriteTime("Folder", any));
    EXPECT_FALSE(this->fs().LastWriteTime("..\\outside.txt", any));
    ASSERT_EQ(this->fs().Replace("first.txt", "renamed.txt"), FileError::None);
    int64_t renamed = 0;
    ASSERT_TRUE(this->fs().LastWriteTime("renamed.txt", renamed));
    EXPECT_EQ(renamed, first);
}

TYPED_TEST(FileBackendTest, ReadsWritesSeeksAndSizes) {
    WriteText(this->fs(), "data.bin", OpenMode::Write, "hello world");
    std::unique_ptr<File> file = this->fs().Open("data.bin", OpenMode::Read);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Size(), 11);
    char buffer[16] = {};
    EXPECT_EQ(file->Read(buffer, 5), 5u);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(file->Tell(), 5);
    // Five back from the end of 11 bytes is offset 6, the "w". The read then asks for 16 bytes and
    // gets the 5 that are left.
    EXPECT_TRUE(file->Seek(-5, SeekOrigin::End));
    EXPECT_EQ(file->Read(buffer, sizeof buffer), 5u);
    EXPECT_EQ(std::string(buffer, 5), "world");
    // The read ended at 11, so three back is 8.
    EXPECT_TRUE(file->Seek(-3, SeekOrigin::Current));
    EXPECT_EQ(file->Tell(), 8);
    // A seek to before the start is refused and must leave the position where it was, at 8.
    EXPECT_FALSE(file->Seek(-1, SeekOrigin::Begin));
    EXPECT_EQ(file->Tell(), 8);
    // The end of the file is a short count, not a failure.
    EXPECT_TRUE(file->Seek(0, SeekOrigin::End));
    EXPECT_EQ(file->Read(buffer, 4), 0u);
    EXPECT_FALSE(file->Failed());
    EXPECT_EQ(file->LastError(), FileError::None);
}

TYPED_TEST(FileBackendTest, WriteTruncatesAppendExtendsReadWriteEditsInPlace) {
    WriteText(this->fs(), "log.txt", OpenMode::Write, "first version");
    // Shorter than the first text on purpose: if Write did not truncate, the tail of "first
    // version" would still be there.
    WriteText(this->fs(), "log.txt", OpenMode::Write, "abc");
    EXPECT_EQ(ReadAll(this->fs(), "log.txt"), "abc");
    // The other spelling has to reach the existing log.txt. Append also creates a file that is
    // missing, as fresh.txt shows.
    WriteText(this->fs(), "LOG.TXT", OpenMode::Append, "def");
    WriteText(this->fs(), "fresh.txt", OpenMode::Append, "made");
    EXPECT_EQ(ReadAll(this->fs(), "log.txt"), "abcdef");
    EXPECT_EQ(ReadAll(this->fs(), "fresh.txt"), "made");

    std::unique_ptr<File> file = this->fs().Open("log.txt", OpenMode::ReadWrite);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Seek(2, SeekOrigin::Begin));
    EXPECT_EQ(file->Write("XY", 2), 2u);
    // The write left the position at 4, so without this seek the read would return only "ef".
    ASSERT_TRUE(file->Seek(0, SeekOrigin::Begin));
    char buffer[8] = {};
    EXPECT_EQ(file->Read(buffer, 8), 6u);
    EXPECT_EQ(std::string(buffer, 6), "abXYef");
    // Writing past the end leaves a gap of zeros.
    ASSERT_TRUE(file->Seek(8, SeekOrigin::Begin));
    // The file has 6 bytes and the position is 8, so bytes 6 and 7 become zeros and the length
    // becomes 9.
    EXPECT_EQ(file->Write("!", 1), 1u);
    EXPECT_TRUE(file->Flush());
    file.reset();
    // The explicit length of 9 is needed because the literal contains zeros, at which a plain C
    // string would end.
    EXPECT_EQ(ReadAll(this->fs(), "log.txt"), std::string("abXYef\0\0!", 9));

    FileError error = FileError::None;
    // ReadWrite edits what exists and does not create a file, unlike Write and Append.
    EXPECT_FALSE(this->fs().Open("missing.txt", OpenMode::ReadWrite, &error));
    EXPECT_EQ(error, FileError::NotFound);
    EXPECT_FALSE(this->fs().Open("missing.txt", OpenMode::Read, &error));
    EXPECT_EQ(error, FileError::NotFound);
}

TYPED_TEST(FileBackendTest, HandlesRefuseTheDirectionTheyWereNotOpenedFor) {
    this->backend.Seed("a.txt", "abc");
    std::unique_ptr<File> reader = this->fs().Open("a.txt", OpenMode::Read);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->Write("x", 1), 0u);
    EXPECT_TRUE(reader->Failed());
    // Only some error is required here; the test doesn't fix which one.
    EXPECT_NE(reader->LastError(), FileError::None);

    std::unique_ptr<File> writer = this->fs().Open("b.txt", OpenMode::Write);
    ASSERT_TRUE(writer);
    char c;
    EXPECT_EQ(writer->Read(&c, 1), 0u);
    EXPECT_TRUE(writer->Failed());
    reader.reset();
    EXPECT_EQ(ReadAll(this->fs(), "a.txt"), "abc");
}

TYPED_TEST(FileBackendTest, ResolvesEveryComponentIgnoringCase) {
    this->backend.Seed("kov_rifs/level.rif", "level data");
    EXPECT_EQ(ReadAll(this->fs(), "KOV_RIFS\\Level.RIF"), "level data");
    // A leading "./" and a doubled slash add no component, and both kinds of slash separate names.
    EXPECT_EQ(ReadAll(this->fs(), "./Kov_Rifs//LEVEL.rif"), "level data");
    EXPECT_TRUE(this->fs().Exists("kov_RIFS\\level.RIF"));
    EXPECT_TRUE(this->fs().IsDirectory("KOV_RIFS"));
    EXPECT_FALSE(this->fs().IsDirectory("KOV_RIFS\\LEVEL.RIF"));
    EXPECT_FALSE(this->fs().Exists("KOV_RIFS\\other.rif"));
    EXPECT_TRUE(this->fs().Exists("."));
    EXPECT_TRUE(this->fs().IsDirectory("."));
}

TYPED_TEST(FileBackendTest, NewFilesJoinTheFolderThatIsAlreadyThere) {
    this->backend.SeedFolder("kov_rifs/Backup");
    // Open creates the file but no folders, so this succeeds only if both folder names are matched
    // to the ones already stored.
    WriteText(this->fs(), "KOV_RIFS\\BACKUP\\Level1.Dec", OpenMode::Write, "decals");
    ASSERT_EQ(this->fs().MakeDirectory("Kov_Rifs\\NewFolder"), FileError::None);
    WriteText(this->fs(), "KOV_RIFS\\newfolder\\X.txt", OpenMode::Write, "x");
    // The existing folders keep their spelling; the new names keep the one the game gave.
    EXPECT_EQ(this->backend.StoredFiles(),
              (std::vector<std::string>{"kov_rifs/Backup/Level1.Dec", "kov_rifs/NewFolder/X.txt"}));
}

TYPED_TEST(FileBackendTest, NamesThatDifferOnlyInCasePickExactElseFirstSorted) {
    // These are three separate folders, so the real backend needs a host file system that tells
    // upper from lower case.
    this->backend.Seed("data/x.txt", "lower");
    this->backend.Seed("Data/x.txt", "capital");
    this->backend.Seed("DATA/x.txt", "upper");
    EXPECT_EQ(ReadAll(this->fs(), "data\\x.txt"), "lower");
    EXPECT_EQ(ReadAll(this->fs(), "Data\\x.txt"), "capital");
    // The choice is made for each component: DATA matches exactly, then X.TXT finds x.txt by
    // ignoring case.
    EXPECT_EQ(ReadAll(this->fs(), "DATA\\X.TXT"), "upper");
    // No exact spelling: "DATA" < "Data" < "data" in byte order.
    EXPECT_EQ(ReadAll(this->fs(), "daTa\\x.txt"), "upper");
}

TYPED_TEST(FileBackendTest, MissingFoldersOnTheWayAreNotFound) {
    this->backend.Seed("file.txt", "x");
    FileError error = FileError::None;
    EXPECT_FALSE(this->fs().Open("nothere\\a.txt", OpenMode::Write, &error));
    EXPECT_EQ(error, FileError::NotFound);
    // Using a file as if it were a folder also counts as not found.
    EXPECT_FALSE(this->fs().Open("file.txt\\a.txt", OpenMode::Write, &error));
    EXPECT_EQ(error, FileError::NotFound);
    EXPECT_EQ(this->fs().MakeDirectory("nothere\\sub"), FileError::NotFound);
    EXPECT_EQ(this->fs().Remove("nothere\\a.txt"), FileError::NotFound);
    EXPECT_EQ(this->fs().Replace("file.txt", "nothere\\a.txt"), FileError::NotFound);
    EXPECT_FALSE(this->fs().Exists("nothere\\a.txt"));
    // The failed calls must leave nothing behind, neither a folder made on the way nor a moved
    // file.
    EXPECT_EQ(this->backend.StoredFiles(), std::vector<std::string>{"file.txt"});
}

TYPED_TEST(FileBackendTest, EveryOperationRefusesPathsOutsideTheRoot) {
    this->backend.Seed("inside.txt", "x");
    // The second path starts inside the root but climbs two levels after going down one. The last
    // names an existing file with a colon suffix, which is refused as well. Folder "a" doesn't
    // exist, yet the answer is OutsideRoot and not NotFound, so the refusal takes precedence over
    // the lookup.
    const char* refused[] = {"..\\escape.txt", "a\\..\\..\\escape.txt", "\\escape.txt",
                             "/escape.txt",    "C:\\escape.txt",        "inside.txt:stream"};
    for (const char* path : refused) {
        SCOPED_TRACE(path);
        for (OpenMode mode : {OpenMode::Read, OpenMode::Write, OpenMode::ReadWrite, OpenMode::Append}) {
            FileError error = FileError::None;
            EXPECT_FALSE(this->fs().Open(path, mode, &error));
            EXPECT_EQ(error, FileError::OutsideRoot);
        }
        EXPECT_FALSE(this->fs().Exists(path));
        EXPECT_FALSE(this->fs().IsDirectory(path));
        EXPECT_FALSE(this->fs().IsReadOnly(path));
        EXPECT_EQ(this->fs().Remove(path), FileError::OutsideRoot);
        EXPECT_EQ(this->fs().MakeDirectory(path), FileError::OutsideRoot);
        // Both ends of a rename are checked, so a file can be neither moved out of the root nor
        // brought in from outside.
        EXPECT_EQ(this->fs().Replace("inside.txt", path), FileError::OutsideRoot);
        EXPECT_EQ(this->fs().Replace(path, "inside.txt"), FileError::OutsideRoot);
        EXPECT_TRUE(this->fs().List(path).empty());
        EXPECT_EQ(WriteFileAtomically(this->fs(), path, "x", 1), FileError::OutsideRoot);
    }
    EXPECT_EQ(this->backend.StoredFiles(), std::vector<std::string>{"inside.txt"});
}

TYPED_TEST(FileBackendTest, ListsOneFolderByWildcardSorted) {
    for (const char* name : {"kov_rifs/b.rif", "kov_rifs/A.RIF", "kov_rifs/c.txt", "kov_rifs/readme"}) {
        this->backend.Seed(name, "x");
    }
    this->backend.SeedFolder("kov_rifs/Sub");
    using Names = std::vector<std::string>;
    EXPECT_EQ(this->fs().List("KOV_RIFS\\*.rif"), (Names{"A.RIF", "b.rif"}));
    // "?" stands for exactly one character and the dot must be present, so Sub and readme drop
    // out.
    EXPECT_EQ(this->fs().List("kov_rifs\\?.*"), (Names{"A.RIF", "b.rif", "c.txt"}));
    // Folders are listed with the files, and the order is by byte, which puts capitals first:
    // "Sub" comes before "b.rif".
    EXPECT_EQ(this->fs().List("kov_rifs\\*"), (Names{"A.RIF", "Sub", "b.rif", "c.txt", "readme"}));
    // "*.*" matches every name, even those without a dot such as readme, while "?.*" above does
    // insist on the dot.
    EXPECT_EQ(this->fs().List("kov_rifs/*.*"), (Names{"A.RIF", "Sub", "b.rif", "c.txt", "readme"}));
    // Only the one level is listed, without the contents of kov_rifs.
    EXPECT_EQ(this->fs().List("*"), (Names{"kov_rifs"}));
    EXPECT_EQ(this->fs().List("kov_rifs\\sub\\*"), Names{});
    EXPECT_EQ(this->fs().List("missing\\*"), Names{});
    EXPECT_EQ(this->fs().List("kov_rifs\\*.wav"), Names{});
    // An empty pattern lists nothing; it doesn't stand for the root folder.
    EXPECT_EQ(this->fs().List(""), Names{});
}

TYPED_TEST(FileBackendTest, RemovesFilesAndEmptyFoldersOnly) {
    this->backend.Seed("full/a.txt", "x");
    this->backend.SeedFolder("empty");
    // A folder that still holds something is refused with its contents untouched. The same folder
    // can be removed at the end, once a.txt has gone.
    EXPECT_EQ(this->fs().Remove("FULL"), FileError::AccessDenied);
    EXPECT_EQ(this->fs().Remove("Full\\A.TXT"), FileError::None);
    EXPECT_FALSE(this->fs().Exists("full\\a.txt"));
    EXPECT_EQ(this->fs().Remove("full\\a.txt"), FileError::NotFound);
    EXPECT_EQ(this->fs().Remove("EMPTY"), FileError::None);
    EXPECT_EQ(this->fs().Remove("full"), FileError::None);
    EXPECT_FALSE(this->fs().Exists("full"));
}

TYPED_TEST(FileBackendTest, ReplaceRenamesOverTheTargetKeepingItsSpelling) {
    this->backend.Seed("Saves/new.tmp", "new");
    this->backend.Seed("Saves/Slot1.sav", "old");
    // The content comes from new.tmp, but the name stays Slot1.sav as stored, not slot1.SAV as
    // passed in.
    EXPECT_EQ(this->fs().Replace("saves\\NEW.TMP", "SAVES\\slot1.SAV"), FileError::None);
    EXPECT_EQ(this->backend.StoredFiles(), std::vector<std::string>{"Saves/Slot1.sav"});
    EXPECT_EQ(ReadAll(this->fs(), "saves\\slot1.sav"), "new");
    // A missing target takes the spelling given.
    EXPECT_EQ(this->fs().Replace("saves\\slot1.sav", "saves\\Slot2.SAV"), FileError::None);
    EXPECT_EQ(this->backend.StoredFiles(), std::vector<std::string>{"Saves/Slot2.SAV"});
    EXPECT_EQ(this->fs().Replace("saves\\gone.tmp", "saves\\slot2.sav"), FileError::NotFound);
    this->backend.SeedFolder("Saves/Folder");
    // The target folder is empty, and a file still may not replace it; only a folder may take the
    // place of an empty folder.
    EXPECT_EQ(this->fs().Replace("saves\\slot2.sav", "saves\\folder"), FileError::AccessDenied);
    EXPECT_EQ(ReadAll(this->fs(), "saves\\slot2.sav"), "new");
}

TYPED_TEST(FileBackendTest, FoldersMoveWholeButNeverIntoThemselvesOrOverFiles) {
    this->backend.Seed("a/b/c.txt", "x");
    this->backend.Seed("file.txt", "f");
    this->backend.SeedFolder("empty");
    // The target lies inside the folder being moved, and the differing case must not hide that.
    EXPECT_EQ(this->fs().Replace("a", "A\\b\\a"), FileError::InvalidPath);
    EXPECT_EQ(this->fs().Replace("a", "file.txt"), FileError::AccessDenied);
    EXPECT_EQ(this->fs().Replace("file.txt", "a"), FileError::AccessDenied);
    EXPECT_EQ(this->fs().Replace("empty", "a"), FileError::AccessDenied);  // a holds files
    EXPECT_EQ(this->fs().Replace("a", "A"), FileError::None);              // the same folder
    EXPECT_EQ(this->fs().Replace("A", "moved"), FileError::None);
    // The file's path goes from a/b/c.txt to moved/b/c.txt and then to empty/b/c.txt, since the
    // existing target keeps its lower-case name.
    EXPECT_EQ(this->fs().Replace("moved", "EMPTY"), FileError::None);  // over an empty folder
    EXPECT_EQ(this->backend.StoredFiles(), (std::vector<std::string>{"empty/b/c.txt", "file.txt"}));
}

TYPED_TEST(FileBackendTest, TheGameFolderItselfCannotBeRemovedOrMoved) {
    this->backend.Seed("file.txt", "f");
    EXPECT_EQ(this->fs().Remove("."), FileError::AccessDenied);
    EXPECT_EQ(this->fs().Replace(".", "elsewhere"), FileError::AccessDenied);
    EXPECT_EQ(this->fs().Replace("file.txt", "."), FileError::AccessDenied);
    // A trailing separator after the dot still names the root, so it gets the same refusal.
    EXPECT_EQ(this->fs().Replace("file.txt", ".\\"), FileError::AccessDenied);
    EXPECT_EQ(this->backend.StoredFiles(), std::vector<std::string>{"file.txt"});
    EXPECT_TRUE(this->fs().IsDirectory("."));
}

TYPED_TEST(FileBackendTest, MakesFoldersOnce) {
    this->backend.SeedFolder("kov_rifs");
    EXPECT_EQ(this->fs().MakeDirectory("Screenshots"), FileError::None);
    EXPECT_TRUE(this->fs().IsDirectory("SCREENSHOTS"));
    EXPECT_EQ(this->fs().MakeDirectory("screenshots"), FileError::AlreadyExists);
    EXPECT_EQ(this->fs().MakeDirectory("KOV_RIFS"), FileError::AlreadyExists);
    // The root always exists, so "." is reported as a duplicate, while an empty path is not taken
    // for the root and is invalid.
    EXPECT_EQ(this->fs().MakeDirectory("."), FileError::AlreadyExists);
    EXPECT_EQ(this->fs().MakeDirectory(""), FileError::InvalidPath);
}

TYPED_TEST(FileBackendTest, ReadOnlyFilesRefuseEveryChange) {
    this->backend.Seed("cfg/locked.cfg", "kept");
    this->backend.Seed("cfg/other.cfg", "other");
    this->backend.MakeReadOnly("cfg/locked.cfg");
    EXPECT_TRUE(this->fs().IsReadOnly("CFG\\LOCKED.CFG"));
    EXPECT_FALSE(this->fs().IsReadOnly("cfg\\other.cfg"));
    // A missing file is not read-only, so false here doesn't prove that the file exists.
    EXPECT_FALSE(this->fs().IsReadOnly("cfg\\missing.cfg"));

    for (OpenMode mode : {OpenMode::Write, OpenMode::ReadWrite, OpenMode::Append}) {
        FileError error = FileError::None;
        EXPECT_FALSE(this->fs().Open("cfg\\locked.cfg", mode, &error)) << OpenModeName(mode);
        EXPECT_EQ(error, FileError::AccessDenied);
    }
    // POSIX decides removal and renaming by the permissions of the folder, not of the file. The
    // real backend therefore has to look at the file's own mode to refuse these calls.
    EXPECT_EQ(this->fs().Remove("cfg\\locked.cfg"), FileError::AccessDenied);
    EXPECT_EQ(this->fs().Replace("cfg\\other.cfg", "cfg\\locked.cfg"), FileError::AccessDenied);
    EXPECT_EQ(WriteFileAtomically(this->fs(), "cfg\\locked.cfg", "new", 3), FileError::AccessDenied);
    EXPECT_EQ(ReadAll(this->fs(), "cfg\\locked.cfg"), "kept");
    // Also shows that the refused atomic write left no temporary file beside the target.
    EXPECT_EQ(this->backend.StoredFiles(), (std::vector<std::string>{"cfg/locked.cfg", "cfg/other.cfg"}));
}

TYPED_TEST(FileBackendTest, FoldersCannotBeOpenedAsFiles) {
    this->backend.SeedFolder("kov_rifs");
    for (OpenMode mode : {OpenMode::Read, OpenMode::Write, OpenMode::ReadWrite, OpenMode::Append}) {
        FileError error = FileError::None;
        // Reading is refused too, with the same error as the writing modes.
        EXPECT_FALSE(this->fs().Open("KOV_RIFS", mode, &error));
        EXPECT_EQ(error, FileError::AccessDenied);
    }
    FileError error = FileError::None;
    EXPECT_FALSE(this->fs().Open(".", OpenMode::Read, &error));
    EXPECT_EQ(error, FileError::AccessDenied);
}

TYPED_TEST(FileBackendTest, AtomicWritesLeaveOnlyTheTarget) {
    this->backend.SeedFolder("saves");
    const std::string first = "first save";
    ASSERT_EQ(WriteFileAtomically(this->fs(), "SAVES\\Slot1.sav", first.data(), first.size()),
              FileError::None);
    EXPECT_EQ(ReadAll(this->fs(), "saves\\slot1.sav"), first);
    ASSERT_EQ(WriteFileAtomically(this->fs(), "saves\\SLOT1.SAV", "2nd", 3), FileError::None);
    EXPECT_EQ(ReadAll(this->fs(), "saves\\slot1.sav"), "2nd");
    // A null pointer is accepted when the size is zero, and the result is an empty file, not a
    // missing one.
    ASSERT_EQ(WriteFileAtomically(this->fs(), "saves\\empty.sav", nullptr, 0), FileError::None);
    EXPECT_EQ(ReadAll(this->fs(), "saves\\empty.sav"), "");
    // No temporary files remain, and the second save kept the spelling Slot1.sav from the first.
    EXPECT_EQ(this->backend.StoredFiles(), (std::vector<std::string>{"saves/Slot1.sav", "saves/empty.sav"}));
    EXPECT_EQ(WriteFileAtomically(this->fs(), "missing\\x.sav", "x", 1), FileError::NotFound);
    // The root gives InvalidPath here, whereas Open, Remove and Replace answer AccessDenied for
    // it.
    EXPECT_EQ(WriteFileAtomically(this->fs(), ".", "x", 1), FileError::InvalidPath);
}

TYPED_TEST(FileBackendTest, ReadWholeFileReportsWhyItFailed) {
    // Filled beforehand so that the check for empty shows a failed read clears old contents.
    std::vector<uint8_t> bytes{1, 2, 3};
    FileError error = FileError::None;
    EXPECT_FALSE(ReadWholeFile(this->fs(), "missing.bin", bytes, &error));
    EXPECT_EQ(error, FileError::NotFound);
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(ReadWholeFile(this->fs(), "..\\x", bytes, &error));
    EXPECT_EQ(error, FileError::OutsideRoot);

    std::string big(200000, '\0');
    // Since 7 is odd, the pattern runs through all 256 byte values before it repeats, zeros
    // included, so a read that stops at or alters certain bytes is noticed.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    this->backend.Seed("big.bin", big);
    ASSERT_TRUE(ReadWholeFile(this->fs(), "BIG.BIN", bytes, &error));
    EXPECT_EQ(error, FileError::None);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), big);
}

TYPED_TEST(FileBackendTest, HostPathsAreApartFromGamePaths) {
    const std::string hostPath = this->backend.HostPath("ConsoleLog.txt");
    FileError error = FileError::Io;
    std::unique_ptr<File> file = this->fs().OpenHost(hostPath, OpenMode::Write, &error);
    ASSERT_TRUE(file);
    EXPECT_EQ(error, FileError::None);
    EXPECT_EQ(file->Write("line\n", 5), 5u);
    // Closes the first handle, so its text is complete before the append opens the file again.
    file.reset();
    file = this->fs().OpenHost(hostPath, OpenMode::Append);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Write("more\n", 5), 5u);
    // The right side runs first, so the file is opened for reading while the append handle still
    // exists. The assignment then closes that handle before the read below.
    file = this->fs().OpenHost(hostPath, OpenMode::Read);
    ASSERT_TRUE(file);
    char buffer[16] = {};
    EXPECT_EQ(file->Read(buffer, sizeof buffer), 10u);
    EXPECT_EQ(std::string(buffer, 10), "line\nmore\n");
    // The bare name must not be found under the game root: OpenHost writes outside the tree that
    // the other calls resolve.
    EXPECT_FALSE(this->fs().Exists("ConsoleLog.txt"));

    EXPECT_FALSE(this->fs().OpenHost(this->backend.HostPath("missing.txt"), OpenMode::Read, &error));
    EXPECT_EQ(error, FileError::NotFound);
    EXPECT_FALSE(this->fs().OpenHost("", OpenMode::Read, &error));
    EXPECT_EQ(error, FileError::InvalidPath);
}

TYPED_TEST(FileBackendTest, ReportsFreeSpace) {
    // Here an empty path is accepted and gives a real figure, although MakeDirectory and OpenHost
    // refuse one.
    uint64_t free = this->fs().FreeSpace("");
    EXPECT_GT(free, 0u);
    EXPECT_NE(free, kUnknownFreeSpace);
    // The file need not exist as long as its folder does, so a caller can ask before the first
    // save. With missing folders, as in the next check, the answer is the unknown value.
    EXPECT_NE(this->fs().FreeSpace("new.sav"), kUnknownFreeSpace);
    EXPECT_EQ(this->fs().FreeSpace("not\\yet\\made.sav"), kUnknownFreeSpace);
    EXPECT_EQ(this->fs().FreeSpace("..\\x"), kUnknownFreeSpace);
}

}  // namespace
}  // namespace kov::platform
