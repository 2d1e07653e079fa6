/*
 * Runs the fatal-error functions in the child processes of gtest's death tests and checks the exit
 * code together with what the child wrote to stderr. A child's memory is lost to the parent, so an
 * exit handler prints the debug log and the message boxes to stderr, where the matchers can find
 * them. WatchExit has to run in the child before the fatal call, since it both sets the pointer
 * the handler reads and registers the handler.
 */
#include "shell/core/fail.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/core/dx_log.h"
#include "tests/support/test_platform.h"

namespace kov::shell {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

// The child's platform, reported by an exit handler: the exit happens inside FatalError, so the debug
// log and the message boxes can only be seen from there.
test::ScopedHeadlessPlatform* childPlatform = nullptr;

void ReportAtExit() {
    if (!childPlatform) return;
    const auto log = childPlatform->files.Contents(kDxLogFileName);
    // The closing bracket marks where the log text ends, so a matcher that ends in a bracket also
    // fixes the number of trailing newlines.
    std::fprintf(stderr, "LOG[%s]\n", log ? log->c_str() : "<none>");
    const auto boxes = childPlatform->messageBoxes.Shown();
    std::fprintf(stderr, "BOXES[%zu]\n", boxes.size());
    for (const auto& box : boxes) {
        std::fprintf(stderr, "BOX[%s|%s|%s]\n", box.title.c_str(),
                     box.kind == platform::MessageBoxKind::Error ? "Error" : "other", box.text.c_str());
    }
    std::fflush(stderr);
}

class FatalErrorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDxLog();
        platform_.messageBoxes.SetEcho(false);
    }
    void TearDown() override { ResetDxLog(); }

    // Run in the child only, just before the fatal call.
    void WatchExit() {
        childPlatform = &platform_;
        std::atexit(ReportAtExit);
    }

    test::ScopedHeadlessPlatform platform_;
};

// The printed message and the box hold the expanded text, while the log keeps the format with its
// %s and %d unexpanded.
TEST_F(FatalErrorTest, LogsTheRawFormatPrintsTheMessageShowsItAndExitsWithOne) {
    EXPECT_EXIT(
        {
            WatchExit();
            FatalError("Bad %s number %d\n", "thing", 7);
        },
        ::testing::ExitedWithCode(1),
        AllOf(HasSubstr("Bad thing number 7\n"), HasSubstr("of fail.cpp:\nBad %s number %d\n\n\n]"),
              HasSubstr("LOG[Line "), HasSubstr("BOXES[1]"),
              HasSubstr("BOX[Kov Error|Error|Bad thing number 7\n]")));
}

TEST_F(FatalErrorTest, ANullFormatStillLogsAndExitsWithOne) {
    EXPECT_EXIT(
        {
            WatchExit();
            FatalError(nullptr);
        },
        ::testing::ExitedWithCode(1), AllOf(HasSubstr("of fail.cpp:\n(null)\n\n]"), HasSubstr("BOXES[0]")));
}

TEST_F(FatalErrorTest, SystemTextJoinsTheTextWithTheExtraOrTheLastError) {
    struct Row {
        const char* text;
        const char* extra;
        int lastError;
        const char* message;
    };
    // An extra text wins over errno: the first row sets ENOENT and still expects code 00000000.
    // Without an extra the code is errno in hex, ENOENT 2 as 00000002 and EACCES 13 as 0000000d,
    // followed by the system's text for it.
    const Row rows[] = {
        {"Could not open", "archive.ff", ENOENT,
         "----------ERROR:00000000-----------\n\nCould not open\n\narchive.ff\n\n"},
        {nullptr, "x", 0, "----------ERROR:00000000-----------\n\n\n\nx\n\n"},
        {"Open failed", nullptr, ENOENT,
         "----------ERROR:00000002-----------\n\nOpen failed\n\nNo such file or directory\n\n"},
        {nullptr, nullptr, EACCES, "----------ERROR:0000000d-----------\n\n\n\nPermission denied\n\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        EXPECT_EXIT(
            {
                WatchExit();
                errno = row.lastError;
                FatalErrorWithSystemText(row.text, row.extra);
            },
            ::testing::ExitedWithCode(1),
            AllOf(HasSubstr(row.message),
                  HasSubstr("of fail.cpp:\n----------ERROR:%08x-----------\n\n%s\n\n\n\n]"),
                  HasSubstr(std::string("BOX[Kov Error|Error|") + row.message + "]")));
    }
}

// A fatal error raised while the program is already leaving (here from an exit handler) must not log or
// exit again, which would re-enter exit.
void FailAgain() {
    FatalError("second failure %d\n", 2);
}

// Exit handlers run in reverse order of registration, so FailAgain runs before ReportAtExit. The
// second failure still prints its message but ends the process there, so ReportAtExit does not run
// and no "LOG[" appears.
TEST_F(FatalErrorTest, AFatalErrorWhileExitingEndsAtOnce) {
    EXPECT_EXIT(
        {
            WatchExit();
            std::atexit(FailAgain);
            FatalError("first failure\n");
        },
        ::testing::ExitedWithCode(1),
        AllOf(HasSubstr("first failure\n"), HasSubstr("second failure 2\n"), Not(HasSubstr("LOG["))));
}

}  // namespace
}  // namespace kov::shell
