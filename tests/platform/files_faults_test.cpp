// Failures: injected into the memory tree, and provoked on the real one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/headless/memory_files.h"
#include "platform/posix/posix_files.h"
#include "tests/support/test_platform.h"

namespace kov::platform {
namespace {

// Drives the file layer into errors and checks what each one leaves behind. The tests on
// MemoryFileSystem arm a fault, make the call that meets it, then look at the returned error, the
// stored contents and the call log. The tests on PosixFileSystem work in a temporary folder, where
// missing folders, permissions, pipes and overlong names raise the errors. WriteFileAtomically
// runs through both halves: when it fails, the old file must keep its bytes and no temporary may
// stay. ReadAll turns a read error into text in angle brackets, so a failed comparison shows the
// reason.
std::string ReadAll(FileSystem& fs, std::string_view path) {
    std::vector<uint8_t> bytes;
    FileError error = FileError::None;
    if (!ReadWholeFile(fs, path, bytes, &error)) return std::string("<") + FileErrorText(error) + ">";
    return std::string(bytes.begin(), bytes.end());
}

// The step of the atomic write that is made to fail. WriteNothing and WritePart arm the same write
// fault and differ in how many bytes are accepted first.
enum class Fault { WriteNothing, WritePart, Flush, Replace };

// The error is both what gets injected and what WriteFileAtomically must return, so a case also
// proves that the cause is passed on unchanged. The name becomes part of the test's name, which
// GoogleTest limits to letters, digits and underscores, without duplicates.
struct AtomicFaultCase {
    const char* name;
    Fault fault;
    FileError error;
};

class AtomicWriteFaultTest : public ::testing::TestWithParam<AtomicFaultCase> {};

TEST_P(AtomicWriteFaultTest, OldFileStaysWholeAndNoTemporaryRemains) {
    const AtomicFaultCase& c = GetParam();
    MemoryFileSystem fs;
    // Stored in lower case with a forward slash, while the write below asks for
    // "Saves\\Slot1.sav": both spellings must reach this one file.
    ASSERT_TRUE(fs.AddFile("saves/slot1.sav", "the old save"));
    switch (c.fault) {
        case Fault::WriteNothing:
            fs.FailNextWrite(c.error);
            break;
        case Fault::WritePart:
            // Three bytes, "a n", are accepted before the error, so a partly filled temporary has
            // to be cleaned up.
            fs.FailNextWrite(c.error, 3);
            break;
        case Fault::Flush:
            fs.FailNextFlush(c.error);
            break;
        case Fault::Replace:
            fs.FailNextReplace(c.error);
            break;
    }
    // Differs from the old text in its first byte, so even three bytes written in place would show
    // up in the comparison with "the old save".
    const std::string data = "a new save, longer than the old one";
    EXPECT_EQ(WriteFileAtomically(fs, "Saves\\Slot1.sav", data.data(), data.size()), c.error);
    EXPECT_EQ(fs.Contents("saves/slot1.sav"), "the old save");
    // The listing covers the whole tree: a leftover temporary would be a second entry, whatever
    // its name.
    EXPECT_EQ(fs.AllFiles(), std::vector<std::string>{"saves/slot1.sav"});
    // The fault was used up: the next attempt goes through.
    EXPECT_EQ(WriteFileAtomically(fs, "Saves\\Slot1.sav", data.data(), data.size()), FileError::None);
    EXPECT_EQ(fs.Contents("saves/slot1.sav"), data);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, AtomicWriteFaultTest,
    ::testing::Values(AtomicFaultCase{"DiskFull", Fault::WriteNothing, FileError::NoSpace},
                      AtomicFaultCase{"ShortWrite", Fault::WritePart, FileError::Io},
                      AtomicFaultCase{"Flush", Fault::Flush, FileError::Io},
                      AtomicFaultCase{"Rename", Fault::Replace, FileError::AccessDenied}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MemoryFilesTest, AtomicWriteAsksForATemporaryBesideTheTarget) {
    MemoryFileSystem fs;
    ASSERT_TRUE(fs.AddDirectory("saves"));
    ASSERT_EQ(WriteFileAtomically(fs, "SAVES\\slot1.sav", "x", 1), FileError::None);
    std::vector<FileCall> calls = fs.Calls();
    // Setting up the folder and writing through the handle are not logged, which leaves three
    // calls: a look for a free name, the open and the rename.
    ASSERT_EQ(calls.size(), 3u);
    const std::string temporary = calls[0].path;
    // rfind with position 0 is a starts-with test. The temporary shares the target's folder and
    // keeps the case asked for, but with a forward slash.
    EXPECT_EQ(temporary.rfind("SAVES/slot1.sav.", 0), 0u) << temporary;
    EXPECT_EQ(temporary.substr(temporary.size() - 4), ".tmp");
    EXPECT_EQ(calls[0].operation, "Exists");
    // NotFound is the answer wanted here: the temporary's name is free.
    EXPECT_EQ(calls[0].result, FileError::NotFound);
    EXPECT_EQ(calls[1].operation, "Open");
    EXPECT_EQ(calls[1].path, temporary);
    EXPECT_EQ(calls[1].detail, "Write");
    EXPECT_EQ(calls[2].operation, "Replace");
    EXPECT_EQ(calls[2].path, temporary);
    // Replace logs its source as the path and its target as the detail, the latter spelt just as
    // the caller gave it.
    EXPECT_EQ(calls[2].detail, "SAVES\\slot1.sav");
    EXPECT_EQ(calls[2].result, FileError::None);

    // After a failed rename the temporary is removed again.
    fs.ClearCalls();
    fs.FailNextReplace(FileError::Io);
    EXPECT_EQ(WriteFileAtomically(fs, "saves\\slot1.sav", "y", 1), FileError::Io);
    calls = fs.Calls();
    // The same three calls, the rename now failing, and then the removal of the file that was
    // opened.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[3].operation, "Remove");
    EXPECT_EQ(calls[3].path, calls[1].path);
    EXPECT_EQ(calls[3].result, FileError::None);
    // ClearCalls reset the count, so the earlier successful rename is not in it. One call means
    // the failed rename is not tried again.
    EXPECT_EQ(fs.CountCalls("Replace"), 1u);
}

TEST(MemoryFilesTest, AtomicWriteSkipsTemporariesLeftBehind) {
    MemoryFileSystem fs;
    // Whatever counter value comes next, a stray file with that name must not be written over.
    ASSERT_EQ(WriteFileAtomically(fs, "probe.sav", "p", 1), FileError::None);
    // The first logged call is the check for a free name, so its path holds the counter value just
    // used.
    const std::string used = fs.Calls()[0].path;
    // stoull stops at the dot after the digits: "probe.sav.7.tmp" loses its ten-character prefix,
    // "7.tmp" gives 7, and next is 8. The counter is shared between targets, so another atomic
    // write placed before the one to slot.sav would spoil this prediction.
    const uint64_t next = std::stoull(used.substr(std::string("probe.sav.").size())) + 1;
    ASSERT_TRUE(fs.AddFile("slot.sav." + std::to_string(next) + ".tmp", "stray"));
    ASSERT_EQ(WriteFileAtomically(fs, "slot.sav", "new", 3), FileError::None);
    EXPECT_EQ(fs.Contents("slot.sav." + std::to_string(next) + ".tmp"), "stray");
    EXPECT_EQ(fs.Contents("slot.sav"), "new");
}

TEST(MemoryFilesTest, OpenFaultHitsItsPathOnceWhateverTheCase) {
    MemoryFileSystem fs;
    ASSERT_TRUE(fs.AddFile("kov_rifs/level.rif", "data"));
    // Armed for one path, so the open of other.rif must neither fail nor use the fault up.
    fs.FailNextOpen("KOV_RIFS\\LEVEL.RIF", FileError::AccessDenied);
    FileError error = FileError::None;
    EXPECT_TRUE(fs.Open("kov_rifs\\other.rif", OpenMode::Write, &error));
    EXPECT_FALSE(fs.Open("kov_rifs/Level.rif", OpenMode::Read, &error));
    EXPECT_EQ(error, FileError::AccessDenied);
    EXPECT_TRUE(fs.Open("kov_rifs/Level.rif", OpenMode::Read, &error));
    // A successful open writes None over the AccessDenied left by the call before.
    EXPECT_EQ(error, FileError::None);

    // The same call also arms faults for host paths, which OpenHost takes.
    fs.FailNextOpen("/tmp/log.txt", FileError::NoSpace);
    EXPECT_FALSE(fs.OpenHost("/tmp/log.txt", OpenMode::Write, &error));
    EXPECT_EQ(error, FileError::NoSpace);
    EXPECT_TRUE(fs.OpenHost("/tmp/log.txt", OpenMode::Write, &error));
}

TEST(MemoryFilesTest, ReadFaultReachesReadWholeFile) {
    MemoryFileSystem fs;
    ASSERT_TRUE(fs.AddFile("a.bin", "abc"));
    fs.FailNextRead(FileError::Io);
    std::vector<uint8_t> bytes;
    FileError error = FileError::None;
    EXPECT_FALSE(ReadWholeFile(fs, "a.bin", bytes, &error));
    EXPECT_EQ(error, FileError::Io);
    EXPECT_TRUE(bytes.empty());
    // The fault was spent on the first read. Were it still armed, this would return the error in
    // angle brackets.
    EXPECT_EQ(ReadAll(fs, "a.bin"), "abc");
}

TEST(MemoryFilesTest, PartialWriteKeepsWhatWasAccepted) {
    MemoryFileSystem fs;
    std::unique_ptr<File> file = fs.Open("out.txt", OpenMode::Write);
    ASSERT_TRUE(file);
    fs.FailNextWrite(FileError::NoSpace, 4);
    // A short count and a failed state come together: the four bytes accepted are reported, not
    // taken back.
    EXPECT_EQ(file->Write("abcdefgh", 8), 4u);
    EXPECT_TRUE(file->Failed());
    EXPECT_EQ(file->LastError(), FileError::NoSpace);
    file.reset();
    EXPECT_EQ(fs.Contents("out.txt"), "abcd");
}

// A file that takes at most `step` bytes a write and, once it holds `limit`, takes nothing more.
class TricklingFile final : public File {
public:
    TricklingFile(size_t step, size_t limit) : step_(step), limit_(limit) {}
    size_t Read(void*, size_t) override { return 0; }
    size_t Write(const void* buffer, size_t bytes) override {
        // Cannot wrap below zero: a write takes no more than the room left, so held_ never grows
        // past limit_.
        const size_t room = limit_ - held_.size();
        // With step 5 and limit 12, a long write is taken as 5, 5 and 2 bytes, then 0.
        const size_t taken = std::min({bytes, step_, room});
        held_.append(static_cast<const char*>(buffer), taken);
        return taken;
    }
    bool Seek(int64_t, SeekOrigin) override { return false; }
    int64_t Tell() const override { return static_cast<int64_t>(held_.size()); }
    int64_t Size() const override { return static_cast<int64_t>(held_.size()); }
    bool Flush() override { return true; }
    // Stays false even when the file is full, so WriteAll has only the returned count of 0 to tell
    // it to stop.
    bool Failed() const override { return false; }
    const std::string& Held() const { return held_; }

private:
    size_t step_;
    size_t limit_;
    std::string held_;
};

TEST(WriteAllTest, GoesOnAfterShortWritesAndStopsWhenAWriteTakesNothing) {
    const std::string data = "twenty-six letters, a to z";
    struct Row {
        size_t step;
        size_t limit;
        bool whole;
    };
    // The text is 26 bytes. Step 3 needs nine writes, the last of 2 bytes; limit 12 stops it after
    // 12, and limit 0 before the first byte.
    const Row rows[] = {{1000, 1000, true}, {3, 1000, true}, {1, 1000, true}, {5, 12, false}, {5, 0, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "step " << row.step << " limit " << row.limit);
        TricklingFile file(row.step, row.limit);
        EXPECT_EQ(WriteAll(file, data.data(), data.size()), row.whole);
        // Comparing the bytes, not just their number, catches a loop that sends the start again or
        // skips a part after a short write.
        EXPECT_EQ(file.Held(), data.substr(0, std::min(data.size(), row.limit)));
    }
    TricklingFile empty(1, 0);
    // Nothing to write is a success, even with a null buffer and a file that takes nothing.
    EXPECT_TRUE(WriteAll(empty, nullptr, 0));

    // A failure the file reports ends the write, though bytes were taken.
    MemoryFileSystem fs;
    std::unique_ptr<File> file = fs.Open("out.txt", OpenMode::Write);
    ASSERT_TRUE(file);
    fs.FailNextWrite(FileError::NoSpace, 4);
    EXPECT_FALSE(WriteAll(*file, data.data(), data.size()));
    file.reset();
    // The fault hits one write only, so a second attempt would have stored the rest. Just "twen"
    // shows that none was made.
    EXPECT_EQ(fs.Contents("out.txt"), "twen");
}

TEST(MemoryFilesTest, FilesRefuseToGrowPastTheirLimit) {
    MemoryFileSystem fs;
    std::unique_ptr<File> file = fs.Open("huge.bin", OpenMode::Write);
    ASSERT_TRUE(file);
    // Seeking to the limit itself is allowed. The byte written there would make the file one
    // longer than the limit.
    ASSERT_TRUE(file->Seek(MemoryFileSystem::kMaxFileSize, SeekOrigin::Begin));
    EXPECT_EQ(file->Write("x", 1), 0u);
    EXPECT_EQ(file->LastError(), FileError::NoSpace);
    // Neither the seek nor the refused write has filled the gap: the file is still empty.
    EXPECT_EQ(file->Size(), 0);
    // Together the two moves pass INT64_MAX from any starting position, so at least one must be
    // refused. Either may be.
    EXPECT_FALSE(file->Seek(INT64_MAX, SeekOrigin::Current) && file->Seek(1, SeekOrigin::Current));
}

TEST(MemoryFilesTest, OpenHandlesOutliveRemovalAndTheFileSystem) {
    // Declared outside the block so that the handle is still open after the file system is
    // destroyed.
    std::unique_ptr<File> file;
    {
        MemoryFileSystem fs;
        ASSERT_TRUE(fs.AddFile("a.txt", "still here"));
        file = fs.Open("a.txt", OpenMode::Read);
        ASSERT_TRUE(file);
        EXPECT_EQ(fs.Remove("a.txt"), FileError::None);
        EXPECT_FALSE(fs.Exists("a.txt"));
    }
    char buffer[16] = {};
    // Asks for 16 bytes and gets the 10 there are. The handle has to keep the contents alive by
    // itself, with both the name and the tree gone.
    EXPECT_EQ(file->Read(buffer, sizeof buffer), 10u);
    EXPECT_EQ(std::string(buffer, 10), "still here");
}

TEST(MemoryFilesTest, FreeSpaceAndReadOnlyAreSetByTheTest) {
    MemoryFileSystem fs;
    fs.SetFreeSpace(39'999'999);
    EXPECT_EQ(fs.FreeSpace(""), 39'999'999u);
    EXPECT_EQ(fs.CountCalls("FreeSpace"), 1u);
    ASSERT_TRUE(fs.AddFile("a.txt", "x"));
    EXPECT_TRUE(fs.SetReadOnly("A.TXT"));
    EXPECT_TRUE(fs.IsReadOnly("a.txt"));
    EXPECT_TRUE(fs.SetReadOnly("a.txt", false));
    EXPECT_FALSE(fs.IsReadOnly("a.txt"));
    EXPECT_FALSE(fs.SetReadOnly("missing.txt"));
    // a.txt is a file, so nothing can be placed beneath it.
    EXPECT_FALSE(fs.AddFile("a.txt/b.txt", "file in the way"));
}

// The real tree: faults the system itself raises.
TEST(PosixFilesTest, AtomicWriteIntoAVanishedFolderFailsCleanly) {
    test::TempFolder root;
    root.WriteFile("saves/slot1.sav", "old");
    PosixFileSystem fs(root.Path());
    // Removed after the file system was built, so the folder must be looked up at the time of the
    // write.
    std::filesystem::remove_all(root.Join("saves"));
    EXPECT_EQ(WriteFileAtomically(fs, "saves\\slot1.sav", "new", 3), FileError::NotFound);
    // An empty root shows that the folder was not made again and that no temporary landed
    // elsewhere.
    EXPECT_TRUE(std::filesystem::is_empty(root.Path()));
}

TEST(PosixFilesTest, AtomicWriteOverAFolderLeavesItAndNoTemporary) {
    test::TempFolder root;
    root.WriteFile("target/inside.txt", "kept");
    PosixFileSystem fs(root.Path());
    EXPECT_EQ(WriteFileAtomically(fs, "TARGET", "new", 3), FileError::AccessDenied);
    EXPECT_EQ(root.ReadFile("target/inside.txt"), "kept");
    // A temporary would lie beside the target, here in the root, and so would be listed.
    EXPECT_EQ(fs.List("*"), std::vector<std::string>{"target"});
}

TEST(PosixFilesTest, AtomicWriteIntoAReadOnlyFolderKeepsTheOldFile) {
    // Permission bits do not hold root back, so the write would succeed and the test would fail.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    test::TempFolder root;
    root.WriteFile("locked/a.txt", "old");
    // Without write permission on the folder no temporary can be created in it, so the attempt
    // ends before the old file is touched.
    ASSERT_EQ(::chmod(root.Join("locked").c_str(), 0555), 0);
    PosixFileSystem fs(root.Path());
    EXPECT_EQ(WriteFileAtomically(fs, "locked\\a.txt", "new", 3), FileError::AccessDenied);
    EXPECT_EQ(root.ReadFile("locked/a.txt"), "old");
}

TEST(PosixFilesTest, OffsetsReachBeyondFourGigabytes) {
    test::TempFolder root;
    PosixFileSystem fs(root.Path());
    // 5368709127, above 2^32. Cut to 32 bits it would be 1073741831, so a narrow offset anywhere
    // shows. The shift is done on an int64_t because 5 << 30 overflows a 32-bit int.
    const int64_t far = (int64_t{5} << 30) + 7;
    std::unique_ptr<File> file = fs.Open("sparse.bin", OpenMode::Write);
    ASSERT_TRUE(file);
    // Only one byte is written after the seek; where the disk supports sparse files, the gap
    // before it takes up no real space.
    ASSERT_TRUE(file->Seek(far, SeekOrigin::Begin));
    EXPECT_EQ(file->Tell(), far);
    ASSERT_EQ(file->Write("z", 1), 1u);
    EXPECT_EQ(file->Size(), far + 1);
    // The new handle is opened before the assignment closes the old one, so for a moment the file
    // is open twice.
    file = fs.Open("SPARSE.BIN", OpenMode::Read);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Seek(-1, SeekOrigin::End));
    EXPECT_EQ(file->Tell(), far);
    char c = 0;
    EXPECT_EQ(file->Read(&c, 1), 1u);
    EXPECT_EQ(c, 'z');
}

TEST(PosixFilesTest, PipesInTheTreeAreRefusedWithoutBlocking) {
    test::TempFolder root;
    // A plain open of a pipe for reading waits for a writer. None ever comes here, so a blocking
    // open would hang the test.
    ASSERT_EQ(::mkfifo(root.Join("pipe").c_str(), 0666), 0);
    PosixFileSystem fs(root.Path());
    FileError error = FileError::None;
    EXPECT_FALSE(fs.Open("PIPE", OpenMode::Read, &error));
    EXPECT_EQ(error, FileError::AccessDenied);
}

TEST(PosixFilesTest, ResolveNamesTheHostPath) {
    test::TempFolder root;
    root.WriteFile("Kov_Rifs/Level.rif", "x");
    // The extra slashes must not turn up in the resolved paths compared below.
    PosixFileSystem fs(root.Path() + "//");
    std::string host;
    bool exists = false;
    ASSERT_EQ(fs.Resolve("KOV_RIFS\\LEVEL.RIF", host, &exists), FileError::None);
    EXPECT_TRUE(exists);
    EXPECT_EQ(host, root.Join("Kov_Rifs/Level.rif"));
    // A missing last name is no error: it keeps the spelling asked for, behind the folder's
    // spelling on disk. Only a missing folder gives NotFound.
    ASSERT_EQ(fs.Resolve("kov_rifs\\New.rif", host, &exists), FileError::None);
    EXPECT_FALSE(exists);
    EXPECT_EQ(host, root.Join("Kov_Rifs/New.rif"));
    EXPECT_EQ(fs.Resolve("nope\\New.rif", host, &exists), FileError::NotFound);
}

TEST(PosixFilesTest, APathIsSpeltForMessagesAsTheFolderHasIt) {
    test::TempFolder root;
    root.WriteFile("kov_rifs/demo.rif", "x");
    for (const std::string& folder : {root.Path(), root.Path() + "/"}) {
        PosixFileSystem fs(folder);
        EXPECT_EQ(fs.SpellingOnDisk("KOV_RIFS\\demo.RIF"), "kov_rifs/demo.rif");
        // A file that is not there keeps the spelling asked for, a folder that is not there all of it.
        EXPECT_EQ(fs.SpellingOnDisk("KOV_RIFS\\gone.RIF"), "kov_rifs/gone.RIF");
        EXPECT_EQ(fs.SpellingOnDisk("NOPE\\gone.RIF"), "NOPE/gone.RIF");
    }
}

TEST(PosixFilesTest, ErrnoValuesMapToFileErrors) {
    // Several causes share one result. ENOTDIR counts as NotFound because a path leading through a
    // plain file names nothing.
    const std::pair<int, FileError> table[] = {
        {0, FileError::None},
        {ENOENT, FileError::NotFound},
        {ENOTDIR, FileError::NotFound},
        {EACCES, FileError::AccessDenied},
        {EPERM, FileError::AccessDenied},
        {EROFS, FileError::AccessDenied},
        {EISDIR, FileError::AccessDenied},
        {ENOTEMPTY, FileError::AccessDenied},
        {EEXIST, FileError::AlreadyExists},
        {ENOSPC, FileError::NoSpace},
        {EDQUOT, FileError::NoSpace},
        {EFBIG, FileError::NoSpace},
        {ENAMETOOLONG, FileError::InvalidPath},
        {EIO, FileError::Io},
        {EMFILE, FileError::Io},
    };
    for (const auto& [error, expected] : table) EXPECT_EQ(FileErrorFromErrno(error), expected) << error;
}

TEST(PosixFilesTest, OverlongNamesAreInvalid) {
    test::TempFolder root;
    PosixFileSystem fs(root.Path());
    FileError error = FileError::None;
    // 300 characters exceed the 255 bytes that common file systems allow for one name.
    EXPECT_FALSE(fs.Open(std::string(300, 'a'), OpenMode::Write, &error));
    EXPECT_EQ(error, FileError::InvalidPath);
}

}  // namespace
}  // namespace kov::platform
