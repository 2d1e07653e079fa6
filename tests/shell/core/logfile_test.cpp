/*
 * Tests the log file and the debug log built on it against an in-memory platform. The fixture
 * replaces the function that opens log files with one that records each attempt, refuses chosen
 * paths or a number of opens, and otherwise forwards to the memory files. With that the tests
 * follow a log through creation, fallback to a temporary folder, queueing while the file is
 * locked, and the retries in its destructor. A write reopens the file, so locking a path between
 * two writes is enough to make the second one fail.
 */
#include "shell/core/logfile.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "shell/core/dx_log.h"
#include "tests/support/test_platform.h"

namespace kov::shell {
namespace {

// The open step over the memory files, with paths that refuse to open (locked files, unwritable folders)
// and a record of every attempt.
class LogFileTest : public ::testing::Test {
protected:
    struct Attempt {
        // The path as the log passed it, with host true for an open outside the platform's own
        // file area, as used for the temporary folder.
        std::string path;
        bool host;
        platform::OpenMode mode;
    };

    void SetUp() override {
        // The lambda captures this fixture, so the previous opener is kept and must be put back
        // before the fixture is destroyed.
        previous_ = SetLogFileOpener([this](const std::string& path, bool host, platform::OpenMode mode) {
            // Recorded before the refusals below, so failed attempts count too.
            attempts_.push_back({path, host, mode});
            if (locked_.count(path)) return std::unique_ptr<platform::File>();
            // A path in locked_ is refused without using up this counter, which therefore counts
            // just the failures that come from it.
            if (lockedAttemptsLeft_ > 0) {
                --lockedAttemptsLeft_;
                return std::unique_ptr<platform::File>();
            }
            return host ? platform_.files.OpenHost(path, mode) : platform_.files.Open(path, mode);
        });
    }
    void TearDown() override { SetLogFileOpener(previous_); }

    std::string Contents(const std::string& path) {
        // The marker keeps a file that was never created apart from one that is empty.
        return platform_.files.Contents(path).value_or("<missing>");
    }

    test::ScopedHeadlessPlatform platform_;
    LogFileOpener previous_;
    std::set<std::string> locked_;
    int lockedAttemptsLeft_ = 0;  // the next opens of any path fail
    std::vector<Attempt> attempts_;
};

TEST_F(LogFileTest, CreatesTheFileEmptyInTheCurrentFolderAndAppendsEachWrite) {
    // Old contents are present so that the empty file checked below proves that creation
    // truncates.
    ASSERT_TRUE(platform_.files.AddFile("game.log", "left from the last run"));
    LogFile log("game.log");
    EXPECT_FALSE(log.Disabled());
    EXPECT_FALSE(log.InTemporaryFolder());
    EXPECT_EQ(log.Path(), "game.log");
    EXPECT_EQ(Contents("game.log"), "");
    ASSERT_EQ(attempts_.size(), 1u);
    EXPECT_EQ(attempts_[0].mode, platform::OpenMode::Write);

    EXPECT_EQ(log.WriteString("one\n"), 4);
    EXPECT_EQ(log.Printf("%s %d\n", "two", 2), 6);
    EXPECT_EQ(log.WriteString(""), 0);
    LogTarget& target = log;
    EXPECT_EQ(target.Printf("%c", '3'), 1);
    EXPECT_EQ(Contents("game.log"), "one\ntwo 2\n3");
    // Every write opened the file for appending and let it go again.
    for (size_t i = 1; i < attempts_.size(); ++i) EXPECT_EQ(attempts_[i].mode, platform::OpenMode::Append);
    // One open to create the file and one for each of the four writes; the empty string opens it
    // as well.
    EXPECT_EQ(attempts_.size(), 5u);
}

TEST_F(LogFileTest, AFileThatCannotBeCreatedHereGoesToTempThenTmp) {
    struct Row {
        const char* name;
        const char* temp;
        const char* tmp;
        // When false, the path under TEMP is locked too, so both possible places refuse the file.
        bool tempFolderOpens;
        const char* hostPath;  // null: disabled
    };
    // TMP is used when TEMP is unset or empty. In the last row TEMP is set but its file cannot be
    // opened, and the log is disabled without trying TMP. A trailing slash is not doubled, and a
    // backslash in the name becomes a slash in the host path.
    const Row rows[] = {
        {"game.log", "/var/t1", "/var/t2", true, "/var/t1/game.log"},
        {"game.log", nullptr, "/var/t2", true, "/var/t2/game.log"},
        {"game.log", "", "/var/t2", true, "/var/t2/game.log"},
        {"game.log", "/var/t1/", nullptr, true, "/var/t1/game.log"},
        {"logs\\game.log", "/var/t1", nullptr, true, "/var/t1/logs/game.log"},
        {"game.log", nullptr, nullptr, true, nullptr},
        {"game.log", "/var/t1", "/var/t2", false, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.temp ? row.temp : "<unset>") + " " + (row.tmp ? row.tmp : "<unset>"));
        platform_.host.SetEnvironment("TEMP", row.temp);
        platform_.host.SetEnvironment("TMP", row.tmp);
        // Locks the name in the current folder, which forces the fallback in every row.
        locked_ = {row.name};
        if (!row.tempFolderOpens && row.temp) locked_.insert(std::string(row.temp) + "/" + row.name);
        attempts_.clear();
        LogFile log(row.name);
        if (!row.hostPath) {
            EXPECT_TRUE(log.Disabled());
            EXPECT_EQ(log.WriteString("lost"), -1);
            EXPECT_EQ(log.Printf("%s", "lost"), -1);
            EXPECT_EQ(LogFilePrintf(&log, "%d", 1), -1);
            continue;
        }
        EXPECT_TRUE(log.InTemporaryFolder());
        EXPECT_EQ(log.Path(), row.hostPath);
        // Exactly two opens: the refused one in the current folder and the host one in the
        // temporary folder.
        ASSERT_EQ(attempts_.size(), 2u);
        EXPECT_FALSE(attempts_[0].host);
        EXPECT_TRUE(attempts_[1].host);
        EXPECT_EQ(log.WriteString("kept\n"), 5);
        EXPECT_EQ(platform_.files.HostContents(row.hostPath).value_or("<missing>"), "kept\n");
    }
}

TEST_F(LogFileTest, LinesWrittenWhileLockedGoOutInOrderBeforeTheNextText) {
    LogFile log("console.log");
    // This successful write matters: a log queues text while locked only after its first write has
    // gone through.
    EXPECT_EQ(log.WriteString("first\n"), 6);
    locked_ = {"console.log"};
    // A queued string returns 0, which tells it apart from the -1 of lost text.
    EXPECT_EQ(log.WriteString("second\n"), 0);
    EXPECT_EQ(log.Printf("%s\n", "third"), 6);  // the formatter's count, though queued
    EXPECT_EQ(LogFileWriteString(&log, "fourth\n"), 0);
    EXPECT_EQ(log.PendingLines(), 3);
    EXPECT_EQ(Contents("console.log"), "first\n");
    locked_.clear();
    // The open for this line first writes the three waiting ones. The result, 6, counts "fifth\n"
    // alone.
    EXPECT_EQ(LogFilePrintf(&log, "%s\n", "fifth"), 6);
    EXPECT_EQ(log.PendingLines(), 0);
    EXPECT_EQ(Contents("console.log"), "first\nsecond\nthird\nfourth\nfifth\n");
}

TEST_F(LogFileTest, LinesBeforeTheFirstWriteAreLostWhileLocked) {
    LogFile log("console.log");
    locked_ = {"console.log"};
    // The file was created, but no write has succeeded yet, so the text is dropped with -1 and
    // nothing is queued.
    EXPECT_EQ(log.WriteString("dropped\n"), -1);
    EXPECT_EQ(log.Printf("%s", "dropped too"), -1);
    EXPECT_EQ(log.PendingLines(), 0);
    locked_.clear();
    EXPECT_EQ(log.WriteString("kept\n"), 5);
    EXPECT_EQ(Contents("console.log"), "kept\n");
}

TEST_F(LogFileTest, QueuedFormattedLinesAreCutToTheBuffer) {
    LogFile log("big.log");
    // An empty write counts as the first successful one, so the long line below is queued and not
    // lost.
    log.WriteString("");
    locked_ = {"big.log"};
    const std::string longText(5000, 'x');
    // The return value is the full formatted length, although the queued copy is shorter.
    EXPECT_EQ(log.Printf("%s", longText.c_str()), 5000);
    locked_.clear();
    log.WriteString("|");
    EXPECT_EQ(Contents("big.log"), std::string(LogFile::kPendingLineSize - 1, 'x') + "|");
    // Unlocked, nothing is cut.
    EXPECT_EQ(log.Printf("%s", longText.c_str()), 5000);
    EXPECT_EQ(Contents("big.log").size(), LogFile::kPendingLineSize - 1 + 1 + 5000);
}

TEST_F(LogFileTest, DestructionWritesPendingLinesRetryingAboutOneSecond) {
    struct Row {
        int lockedOpens;  // opens that fail at destruction
        bool written;
        size_t sleeps;
    };
    // With 3 refused opens there are 3 sleeps and the fourth open writes. With 11, the first open
    // and all ten retries fail, so there are still 10 sleeps and the lines are lost.
    const Row rows[] = {
        {0, true, 0},      {3, true, 3},
        {10, true, 10},    {11, false, 10},  // still locked after the last retry: the lines are given up
        {1000, false, 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.lockedOpens);
        platform_.clock.ClearSleeps();
        const std::string name = "close" + std::to_string(row.lockedOpens) + ".log";
        {
            LogFile log(name.c_str());
            log.WriteString("a\n");
            // The path lock gets b and c queued. It is then lifted, so the counter alone decides
            // which opens fail in the destructor.
            locked_ = {name};
            log.WriteString("b\n");
            log.WriteString("c\n");
            locked_.clear();
            lockedAttemptsLeft_ = row.lockedOpens;
            // Leaves just the destructor's own opens to be counted.
            attempts_.clear();
        }
        // Of 1000 refusals the destructor uses 11, and the remaining ones must not affect later
        // opens.
        lockedAttemptsLeft_ = 0;
        EXPECT_EQ(Contents(name), row.written ? "a\nb\nc\n" : "a\n");
        EXPECT_EQ(platform_.clock.SleepCount(), row.sleeps);
        for (uint32_t ms : platform_.clock.Sleeps()) EXPECT_EQ(ms, LogFile::kCloseRetryDelayMs);
        // Both waiting lines go out in a single open, so the count is the failures plus one,
        // capped at the first try plus the retries.
        EXPECT_EQ(attempts_.size(), std::min<size_t>(row.lockedOpens + 1, LogFile::kCloseRetries + 1));
    }
}

TEST_F(LogFileTest, DestructionWithNothingPendingOpensNothing) {
    {
        LogFile log("quiet.log");
        log.WriteString("x");
        attempts_.clear();
    }
    EXPECT_TRUE(attempts_.empty());
    EXPECT_EQ(platform_.clock.SleepCount(), 0u);
}

TEST_F(LogFileTest, NewLogFileAndTheNonVirtualFormsOfANullLog) {
    std::unique_ptr<LogFile> log = NewLogFile("new.log");
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(LogFileWriteString(log.get(), "abc"), 3);
    EXPECT_EQ(Contents("new.log"), "abc");
    // The free functions accept a null log and report -1, so a caller without a log need not test
    // for it.
    EXPECT_EQ(LogFileWriteString(nullptr, "abc"), -1);
    EXPECT_EQ(LogFilePrintf(nullptr, "%d", 1), -1);
    EXPECT_EQ(log->WriteString(nullptr), -1);
}

TEST_F(LogFileTest, AFailingWriteReportsMinusOne) {
    LogFile log("full.log");
    // Here the file opens and the write itself fails, which the caller sees as -1.
    platform_.files.FailNextWrite(platform::FileError::NoSpace, 2);
    EXPECT_EQ(log.WriteString("abcdef"), -1);
}

// ---- The debug log built on it ----

class DxLogTest : public ::testing::Test {
protected:
    // The debug log keeps its state outside the fixture, so it is reset on both sides of a test.
    // The second reset runs while platform_ still exists.
    void SetUp() override { ResetDxLog(); }
    void TearDown() override { ResetDxLog(); }
    std::string Log() { return platform_.files.Contents(kDxLogFileName).value_or("<missing>"); }

    test::ScopedHeadlessPlatform platform_;
};

TEST_F(DxLogTest, EntriesCarryTheirLineAndSource) {
    LogDxErrorString("Surface lost", 120, "display.cpp");
    LogDxError(0, 7, "ok.cpp");  // success writes nothing
    LogDxError(static_cast<int32_t>(0x887601c2u), 42, "d3d.cpp");
    LogDxFileLine(99, "collide.cpp");
    // The entry adds two newlines after the text, so this text with its own newline ends in three.
    LogDxFormatted("POLY NO OF VERTICES %d\n", 5);
    LogDxFormatted("%s", "");
    // Leaves no trace in the expected log.
    LogProgress("After KillHUD");
    EXPECT_EQ(Log(),
              "Line 120 of display.cpp:\nSurface lost\n\n"
              "Line 42 of d3d.cpp:\nAccess to this surface is being refused because the surface memory is gone. The "
              "DirectDrawSurface object representing this surface should have Restore called on it.\n\n"
              "Line 99 of collide.cpp:\nPOLY NO OF VERTICES 5\n\n\n"
              "Line 99 of collide.cpp:\n\n\n");
}

TEST_F(DxLogTest, TheLogIsCreatedAfreshByTheFirstEntry) {
    ASSERT_TRUE(platform_.files.AddFile(kDxLogFileName, "old run\n"));
    // A null message is written as (null) and a null source as a question mark. The old contents
    // are gone after this first entry.
    LogDxErrorString(nullptr, 1, nullptr);
    EXPECT_EQ(Log(), "Line 1 of ?:\n(null)\n\n");
}

}  // namespace
}  // namespace kov::shell
