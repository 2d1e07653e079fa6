// The online-play service's launcher: started from a checked install folder, else the web page opens.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "net/online_launcher.h"
#include "platform/headless/recording_programs.h"
#include "platform/programs.h"
#include "tests/support/test_platform.h"

namespace kov::net {
namespace {

// Checks how the online-play launcher is chosen: the install folder is read from the settings, a
// launcher found below it is run, and otherwise a web page is opened. The fixture puts a recording
// program service in place of the installed one, so a test sets the folder, adds programs, makes
// the launch and compares the recorded calls. The address check at the end needs none of this and
// runs without the fixture.
class OnlineLauncherTest : public ::testing::Test {
protected:
    OnlineLauncherTest() { previous_ = platform::InstallPrograms(&programs_); }
    // The destructor body runs before the members are destroyed, so programs_ is no longer
    // installed when it goes.
    ~OnlineLauncherTest() override { platform::InstallPrograms(previous_); }

    test::ScopedHeadlessPlatform platform_;
    platform::RecordingPrograms programs_;

private:
    platform::Programs* previous_ = nullptr;
};

const std::string kOpenPage = std::string("Open ") + kOnlinePlayServiceAddress;

TEST_F(OnlineLauncherTest, InstalledLauncherRunsWithTheSessionFile) {
    // The folder ends in a slash here, yet the expected path has just one before bin.
    platform_.settings.SetString(kOnlinePlayServiceKey, "/opt/linkup/");
    programs_.AddProgram("/opt/linkup/bin/linkup-launcher");
    EXPECT_EQ(LaunchOnlinePlayService(), 1);
    EXPECT_EQ(programs_.Calls(), (std::vector<std::string>{"Run /opt/linkup/bin/linkup-launcher kov.linkup"}));
}

TEST_F(OnlineLauncherTest, WithoutAUsableLauncherTheWebPageOpens) {
    // With the slash this is size - 1 characters, which still fits with its terminator; no room is
    // left for the launcher path.
    const std::string longFolder = "/" + std::string(kOnlinePlayPathSize - 2, 'a');
    // This leaves 19 bytes, terminator included, too few for the launcher path.
    const std::string nearlyFull = "/" + std::string(kOnlinePlayPathSize - 20, 'b');
    struct Row {
        const char* what;
        std::optional<std::string> folder;
        std::string installed;
    };
    const Row rows[] = {
        {"no key", std::nullopt, ""},
        {"launcher missing", "/opt/linkup", ""},
        {"relative folder", "opt/linkup", "opt/linkup/bin/linkup-launcher"},
        {"climbs out", "/opt/linkup/../../usr", "/opt/linkup/../../usr/bin/linkup-launcher"},
        {"control character", "/opt/link\nup", "/opt/link\nup/bin/linkup-launcher"},
        {"folder too long", longFolder, longFolder + kOnlinePlayLauncherPath},
        {"path too long", nearlyFull, nearlyFull + kOnlinePlayLauncherPath},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The "no key" row needs the key absent, not empty.
        platform_.settings.Remove(kOnlinePlayServiceKey);
        if (row.folder) platform_.settings.SetString(kOnlinePlayServiceKey, *row.folder);
        // The program exists at the very path the folder would give, so these rows fail on the
        // path itself and not on a missing file.
        if (!row.installed.empty()) programs_.AddProgram(row.installed);
        programs_.ClearCalls();
        EXPECT_EQ(LaunchOnlinePlayService(), 0);
        // Comparing the whole list also shows that no launcher was run first.
        EXPECT_EQ(programs_.Calls(), (std::vector<std::string>{kOpenPage}));
    }
}

TEST_F(OnlineLauncherTest, FolderTextIsBoundedAndTerminated) {
    char folder[kOnlinePlayPathSize];
    // Filling the buffer with non-zero bytes means any terminator found later was written by the
    // call.
    std::memset(folder, 'x', sizeof folder);
    platform_.settings.SetString(kOnlinePlayServiceKey, "/" + std::string(kOnlinePlayPathSize, 'c'));
    EXPECT_EQ(ReadOnlinePlayServiceFolder(folder), 0);
    EXPECT_EQ(folder[0], 0);
    const std::string fits = "/" + std::string(kOnlinePlayPathSize - 2, 'c');
    platform_.settings.SetString(kOnlinePlayServiceKey, fits);
    EXPECT_EQ(ReadOnlinePlayServiceFolder(folder), 1);
    EXPECT_EQ(std::string(folder), fits);
}

TEST(WebAddressTest, OnlyPlainWebAddressesAreOpened) {
    EXPECT_TRUE(platform::IsWebAddress("https://linkup-play.example/"));
    EXPECT_TRUE(platform::IsWebAddress("http://a.example/x?y=1"));
    // A good address further along the text, as in the "-n" case, is not enough.
    for (const char* bad : {"file:///etc/passwd", "https://", "https://a b", "https://a\"b", "-n https://a", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(platform::IsWebAddress(bad));
    }
}

}  // namespace
}  // namespace kov::net
