// Backend choice, the config folder, and installing, starting and stopping the services.
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/execute_device.h"
#include "platform/headless/memory_host.h"
#include "platform/headless/memory_settings.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/posix_host.h"
#include "platform/posix/posix_settings.h"
#include "tests/support/test_platform.h"

namespace kov::platform {
namespace {

// Sets or clears environment variables for one scope and puts the old values back.
class ScopedEnvironment {
public:
    // Needed because declaring the copy constructor, even as deleted, stops the compiler from
    // supplying a default one.
    ScopedEnvironment() = default;
    // A copy would put the same old values back a second time, perhaps over later changes.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    // Goes backwards so that the oldest value wins when a name was set twice: from A to B to C,
    // the saved values are A and B, and undoing B first ends on A.
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) Apply(it->first, it->second);
    }

    void Set(const std::string& name, std::optional<std::string> value) {
        const char* old = std::getenv(name.c_str());
        // Copied into a string before the change, since setenv may invalidate what getenv
        // returned. An absent variable is kept as nullopt, so it is later unset rather than left
        // empty.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        Apply(name, value);
    }

private:
    // Changes the environment of the whole process, which is why each use has to be undone.
    static void Apply(const std::string& name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

using Env = std::optional<std::string>;

// The three inputs are KOV_BACKEND, DISPLAY and WAYLAND_DISPLAY, where nullopt means unset. Warns
// is true where a message naming KOV_BACKEND must reach stderr.
struct BackendCase {
    Env forced, display, wayland;
    Backend expected;
    bool warns;
};

// An empty variable counts as unset. A known forced name wins over the displays in either letter
// case. An unknown one warns and leaves the choice to the displays: "sdl2" with no display gives
// Headless, "vulkan" with ":1" gives Sdl.
TEST(ChooseBackendTest, FollowsTheEnvironment) {
    const Env unset;
    const BackendCase cases[] = {
        {unset, unset, unset, Backend::Headless, false},
        {"", "", "", Backend::Headless, false},
        {unset, ":0", unset, Backend::Sdl, false},
        {unset, unset, "wayland-0", Backend::Sdl, false},
        {unset, "", "wayland-0", Backend::Sdl, false},
        {"headless", ":0", "wayland-0", Backend::Headless, false},
        {"HeadLess", ":0", unset, Backend::Headless, false},
        {"sdl", unset, unset, Backend::Sdl, false},
        {"SDL", unset, unset, Backend::Sdl, false},
        {"sdl2", unset, unset, Backend::Headless, true},
        {"vulkan", ":1", unset, Backend::Sdl, true},
    };
    for (const BackendCase& c : cases) {
        SCOPED_TRACE(c.forced.value_or("<unset>") + " / " + c.display.value_or("<unset>") + " / " +
                     c.wayland.value_or("<unset>"));
        // Created inside the loop, so one row's values are undone before the next row is applied.
        ScopedEnvironment env;
        env.Set("KOV_BACKEND", c.forced);
        env.Set("DISPLAY", c.display);
        env.Set("WAYLAND_DISPLAY", c.wayland);
        ::testing::internal::CaptureStderr();
        // Runs between the start and end of the stderr capture, so the warning examined belongs to
        // this call alone.
        Backend chosen = ChooseBackend();
        std::string warning = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(chosen, c.expected);
        EXPECT_EQ(warning.find("KOV_BACKEND") != std::string::npos, c.warns) << warning;
    }
    EXPECT_STREQ(BackendName(Backend::Headless), "headless");
    EXPECT_STREQ(BackendName(Backend::Sdl), "sdl");
}

struct ConfigCase {
    Env own, xdg, home;
    std::string expected;
};

// KOV_CONFIG_DIR is used as it stands, while XDG_CONFIG_HOME gets "/kov" and HOME gets
// "/.config/kov" added. Empty values are passed over, and so is a relative XDG path, which the XDG
// rules tell programs to ignore.
TEST(ConfigFolderTest, OwnVariableThenXdgThenHome) {
    const Env unset;
    const ConfigCase cases[] = {
        {"/opt/kov-config", "/xdg", "/home/u", "/opt/kov-config"},
        {"", "/xdg", "/home/u", "/xdg/kov"},
        {unset, "/xdg", "/home/u", "/xdg/kov"},
        {unset, "", "/home/u", "/home/u/.config/kov"},
        {unset, "relative/xdg", "/home/u", "/home/u/.config/kov"},
        {unset, unset, "/home/u", "/home/u/.config/kov"},
    };
    for (const ConfigCase& c : cases) {
        ScopedEnvironment env;
        env.Set("KOV_CONFIG_DIR", c.own);
        env.Set("XDG_CONFIG_HOME", c.xdg);
        env.Set("HOME", c.home);
        EXPECT_EQ(ConfigFolder(), c.expected);
    }
    ScopedEnvironment env;
    env.Set("KOV_CONFIG_DIR", std::nullopt);
    env.Set("XDG_CONFIG_HOME", std::nullopt);
    env.Set("HOME", std::nullopt);
    // Without HOME the account's own home folder is used.
    const std::string folder = ConfigFolder();
    // Longer than the suffix means that some home folder stands before it.
    EXPECT_GT(folder.size(), std::string("/.config/kov").size());
    // The suffix "/.config/kov" is 12 characters long.
    EXPECT_EQ(folder.substr(folder.size() - 12), "/.config/kov");
}

TEST(InstallTest, ReturnsWhatWasInForceSoItCanBeRestored) {
    FileSystem* files = &Files();
    Settings* settings = &GetSettings();
    Clock* clock = &GetClock();
    MessageBoxes* boxes = &GetMessageBoxes();
    MemorySettings mine;
    // Null members leave the current service in force, so only the settings change here. The
    // returned set is still complete, which lets a single Install put everything back.
    Services previous = Install(Services{nullptr, &mine, nullptr, nullptr});
    EXPECT_EQ(previous.files, files);
    EXPECT_EQ(previous.settings, settings);
    EXPECT_EQ(previous.clock, clock);
    EXPECT_EQ(previous.messageBoxes, boxes);
    EXPECT_EQ(&GetSettings(), &mine);
    EXPECT_EQ(&Files(), files);
    // Has to happen before mine goes out of scope, because the accessor returns the installed
    // object itself, not a copy.
    Install(previous);
    EXPECT_EQ(&GetSettings(), settings);
}

TEST(InstallTest, ScopedHeadlessPlatformInstallsAndRestores) {
    FileSystem* files = &Files();
    Clock* clock = &GetClock();
    {
        // Lives in its own block so that the restoring done by its destructor can be checked
        // afterwards.
        test::ScopedHeadlessPlatform headless;
        EXPECT_EQ(&Files(), &headless.files);
        EXPECT_EQ(&GetSettings(), &headless.settings);
        EXPECT_EQ(&GetClock(), &headless.clock);
        EXPECT_EQ(&GetMessageBoxes(), &headless.messageBoxes);
        {
            test::ScopedHeadlessPlatform nested;
            EXPECT_EQ(&Files(), &nested.files);
        }
        // The inner platform hands back what it found, the outer one, rather than the process
        // defaults.
        EXPECT_EQ(&Files(), &headless.files);
        // Set on the concrete clock and read through the global accessor, which shows that both
        // reach the same object.
        headless.clock.Set(1234);
        EXPECT_EQ(GetClock().Milliseconds(), 1234u);
    }
    EXPECT_EQ(&Files(), files);
    EXPECT_EQ(&GetClock(), clock);
}

TEST(HostTest, TheRealHostReadsTheProcessEnvironmentAndTheMemoryHostOnlyWhatIsSet) {
    ScopedEnvironment env;
    env.Set("KOV_HOST_TEST", "value");
    env.Set("KOV_HOST_EMPTY", "");
    env.Set("KOV_HOST_UNSET", std::nullopt);
    PosixHost real;
    // Starts with no variables of its own, so KOV_HOST_TEST is absent here although the process
    // has it.
    MemoryHost memory;
    memory.SetEnvironment("KOV_HOST_EMPTY", "");
    memory.SetEnvironment("KOV_HOST_GONE", "x");
    // A null value removes the entry, unlike the empty string set above.
    memory.SetEnvironment("KOV_HOST_GONE", nullptr);
    // An empty value is set; only an absent one is not.
    EXPECT_EQ(real.Environment("KOV_HOST_TEST"), Env("value"));
    EXPECT_EQ(real.Environment("KOV_HOST_EMPTY"), Env(""));
    EXPECT_EQ(real.Environment("KOV_HOST_UNSET"), std::nullopt);
    EXPECT_EQ(memory.Environment("KOV_HOST_TEST"), std::nullopt);
    EXPECT_EQ(memory.Environment("KOV_HOST_EMPTY"), Env(""));
    EXPECT_EQ(memory.Environment("KOV_HOST_GONE"), std::nullopt);
    // A null name is answered as an unset variable instead of being looked up.
    EXPECT_EQ(real.Environment(nullptr), std::nullopt);

#if defined(__x86_64__)
    // Compiled for x86-64 builds alone, because the real host reports the machine it runs on; the
    // memory host below gives the same answer anywhere until told otherwise.
    EXPECT_EQ(real.Processor().systemProcessorType, 8664);
#endif
    EXPECT_EQ(memory.Processor(), (ProcessorInfo{8664, true}));
    memory.SetProcessor({586, false});
    EXPECT_EQ(memory.Processor(), (ProcessorInfo{586, false}));
}

TEST(HostTest, ATestsHostIsInForceUntilTheOldOneIsPutBack) {
    Host* before = &GetHost();
    MemoryHost mine;
    // As mine is a local object, the previous host must be back in force before the test returns.
    Services previous = Install(Services{.host = &mine});
    EXPECT_EQ(previous.host, before);
    EXPECT_EQ(&GetHost(), &mine);
    Install(previous);
    EXPECT_EQ(&GetHost(), before);
}

// Start and Stop replace the services the test binary started with, so each case starts them again.
class StartTest : public ::testing::Test {
protected:
    // Runs before the folder member is destroyed, so the services are no longer rooted in that
    // folder when it goes.
    void TearDown() override { Start(Backend::Headless); }
    test::TempFolder folder;
};

TEST_F(StartTest, HeadlessReadsTheRealGameFolderAndKeepsSettingsInMemory) {
    // Stored with the folder in upper case and the file in lower case, then asked for the other
    // way round and with a backslash, so the lookup must fold case and translate the separator on
    // a real disk.
    folder.WriteFile("KOV_RIFS/level.rif", "level");
    Start(Backend::Headless, StartOptions{folder.Path(), ""});
    // The cast yields null for any other class, which makes it a check of the concrete type behind
    // the interface.
    EXPECT_NE(dynamic_cast<PosixFileSystem*>(&Files()), nullptr);
    EXPECT_TRUE(Files().Exists("kov_rifs\\LEVEL.RIF"));
    EXPECT_NE(dynamic_cast<MemorySettings*>(&GetSettings()), nullptr);
    // A headless run is a real process: the environment it reads is the system's.
    EXPECT_NE(dynamic_cast<PosixHost*>(&GetHost()), nullptr);
    // Answers Yes by itself, so a headless run never waits for a user.
    EXPECT_EQ(GetMessageBoxes().Show("Title", "text", MessageBoxKind::YesNo), MessageBoxResult::Yes);
}

// The game program starts without copies of its execute buffers; tests keep them to read back.
TEST_F(StartTest, TheHeadlessDeviceKeepsItsRunsUnlessTheStartSaysNot) {
    // Starts twice without a Stop between, so the second start must also replace the recording
    // choice of the first.
    for (const bool record : {true, false}) {
        StartOptions options{folder.Path(), ""};
        options.recordExecuteBuffers = record;
        Start(Backend::Headless, options);
        auto* device = dynamic_cast<ExecuteDevice*>(GetDisplay().Device3DService());
        // An assert rather than an expect, since the next line uses the pointer.
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->Recording(), record);
    }
}

TEST_F(StartTest, AGivenSettingsPathIsATextFileForEitherBackend) {
    for (Backend backend : {Backend::Headless, Backend::Sdl}) {
        // Named after the backend, headless.txt and then sdl.txt, so the second pass cannot
        // succeed on the file left by the first.
        const std::string path = folder.Join(std::string(BackendName(backend)) + ".txt");
        Start(backend, StartOptions{folder.Path(), path});
        ASSERT_NE(dynamic_cast<TextFileSettings*>(&GetSettings()), nullptr);
        EXPECT_TRUE(GetSettings().SetString("k", "v"));
        // The file is looked for straight after SetString, with no Stop, so a change has to be
        // written at once and not held until shutdown.
        EXPECT_TRUE(folder.ReadFile(std::string(BackendName(backend)) + ".txt").has_value());
    }
}

TEST_F(StartTest, SdlKeepsSettingsInTheConfigFolder) {
    ScopedEnvironment env;
    // Set before Start, which is given an empty settings path and so falls back to the config
    // folder.
    env.Set("KOV_CONFIG_DIR", folder.Join("config"));
    Start(Backend::Sdl, StartOptions{folder.Path(), ""});
    ASSERT_TRUE(GetSettings().SetString("Software\\Wyr Interactive\\Veltrane\\AudioCDDrive", "D"));
    // A missing file turns into an empty string, so the search fails cleanly instead of reading an
    // empty optional. The last part of the key becomes the name on its line.
    EXPECT_NE(folder.ReadFile("config/settings.txt").value_or("").find("AudioCDDrive=D\n"),
              std::string::npos);
}

TEST_F(StartTest, StopFallsBackToLiveDefaults) {
    Start(Backend::Headless, StartOptions{folder.Path(), ""});
    Stop();
    // Nothing dangles: every accessor still answers.
    EXPECT_FALSE(Files().Exists("surely\\not\\here.txt"));
    // Set, read and remove are tried in turn, so the fallback settings must really store values
    // and not merely accept them.
    EXPECT_TRUE(GetSettings().SetString("k", "v"));
    EXPECT_EQ(GetSettings().GetString("k"), "v");
    EXPECT_TRUE(GetSettings().Remove("k"));
    GetClock().Sleep(0);
    EXPECT_NE(dynamic_cast<PosixHost*>(&GetHost()), nullptr);
    EXPECT_EQ(GetMessageBoxes().Show("Stopped", "still answers", MessageBoxKind::Information),
              MessageBoxResult::Ok);
    // A second Stop with nothing started must be harmless too; TearDown then brings the headless
    // services back for the next test.
    Stop();
}

}  // namespace
}  // namespace kov::platform
