// Backend choice and the services in force.
#include "platform/platform.h"

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/headless/memory_settings.h"
#include "platform/headless/recording_message_boxes.h"
#include "platform/path_rules.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/posix_settings.h"

namespace kov::platform {

namespace {

struct PlatformState {
    std::mutex mutex;  // Start, Stop and Install; the accessors only load
    // Installed services; null means the process default.
    std::atomic<FileSystem*> files{nullptr};
    std::atomic<Settings*> settings{nullptr};
    std::atomic<Clock*> clock{nullptr};
    std::atomic<MessageBoxes*> messageBoxes{nullptr};
    // What Start() made and Stop() releases.
    std::unique_ptr<FileSystem> ownedFiles;
    std::unique_ptr<Settings> ownedSettings;
    std::unique_ptr<Clock> ownedClock;
    std::unique_ptr<MessageBoxes> ownedMessageBoxes;
};

// The state and the defaults are never destroyed, so code that runs during static destruction
// (a log flushed at exit) still finds live services.
PlatformState& State() {
    static PlatformState* state = new PlatformState;
    return *state;
}

FileSystem& DefaultFiles() {
    static FileSystem* files = new PosixFileSystem(".");
    return *files;
}
Settings& DefaultSettings() {
    static Settings* settings = new MemorySettings;
    return *settings;
}
Clock& DefaultClock() {
    static Clock* clock = new SystemClock;
    return *clock;
}
MessageBoxes& DefaultMessageBoxes() {
    static MessageBoxes* boxes = new RecordingMessageBoxes;
    return *boxes;
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

template <typename T>
void Release(std::atomic<T*>& installed, std::unique_ptr<T>& owned) {
    if (installed.load() == owned.get()) installed.store(nullptr);
    owned.reset();
}

void StopLocked(PlatformState& state) {
    Release(state.files, state.ownedFiles);
    Release(state.settings, state.ownedSettings);
    Release(state.clock, state.ownedClock);
    Release(state.messageBoxes, state.ownedMessageBoxes);
}

}  // namespace

Backend ChooseBackend() {
    std::string forced = Environment("KOV_BACKEND");
    if (EqualsIgnoreCase(forced, "headless")) return Backend::Headless;
    if (EqualsIgnoreCase(forced, "sdl")) return Backend::Sdl;
    if (!forced.empty()) {
        std::fprintf(stderr,
                     "kov: unknown KOV_BACKEND \"%s\" (expected headless or sdl); choosing by display\n",
                     forced.c_str());
    }
    bool display = !Environment("DISPLAY").empty() || !Environment("WAYLAND_DISPLAY").empty();
    return display ? Backend::Sdl : Backend::Headless;
}

const char* BackendName(Backend backend) {
    switch (backend) {
        case Backend::Headless:
            return "headless";
        case Backend::Sdl:
            return "sdl";
    }
    return "?";
}

FileSystem& Files() {
    FileSystem* files = State().files.load();
    return files ? *files : DefaultFiles();
}

Settings& GetSettings() {
    Settings* settings = State().settings.load();
    return settings ? *settings : DefaultSettings();
}

Clock& GetClock() {
    Clock* clock = State().clock.load();
    return clock ? *clock : DefaultClock();
}

MessageBoxes& GetMessageBoxes() {
    MessageBoxes* boxes = State().messageBoxes.load();
    return boxes ? *boxes : DefaultMessageBoxes();
}

Services Install(const Services& services) {
    PlatformState& state = State();
    std::lock_guard lock(state.mutex);
    // The services in force, defaults included, so that installing them back restores exactly.
    Services previous{&Files(), &GetSettings(), &GetClock(), &GetMessageBoxes()};
    if (services.files) state.files.store(services.files);
    if (services.settings) state.settings.store(services.settings);
    if (services.clock) state.clock.store(services.clock);
    if (services.messageBoxes) state.messageBoxes.store(services.messageBoxes);
    return previous;
}

void Start(Backend backend, const StartOptions& options) {
    PlatformState& state = State();
    std::lock_guard lock(state.mutex);
    StopLocked(state);

    // The headless game still plays on the real data folder; only its outputs stay in memory.
    state.ownedFiles = std::make_unique<PosixFileSystem>(options.gameFolder);
    if (!options.settingsPath.empty()) {
        state.ownedSettings = std::make_unique<TextFileSettings>(options.settingsPath);
    } else if (backend == Backend::Headless) {
        state.ownedSettings = std::make_unique<MemorySettings>();
    } else {
        state.ownedSettings = std::make_unique<TextFileSettings>(ConfigFolder() + "/settings.txt");
    }
    state.ownedClock = std::make_unique<SystemClock>();
    // The window backend will bring real message boxes; until then both record and echo to stderr.
    state.ownedMessageBoxes = std::make_unique<RecordingMessageBoxes>();

    state.files.store(state.ownedFiles.get());
    state.settings.store(state.ownedSettings.get());
    state.clock.store(state.ownedClock.get());
    state.messageBoxes.store(state.ownedMessageBoxes.get());
}

void Stop() {
    PlatformState& state = State();
    std::lock_guard lock(state.mutex);
    StopLocked(state);
}

std::string ConfigFolder() {
    std::string own = Environment("KOV_CONFIG_DIR");
    if (!own.empty()) return own;
    // The XDG rules ignore a relative XDG_CONFIG_HOME.
    std::string xdg = Environment("XDG_CONFIG_HOME");
    if (!xdg.empty() && xdg.front() == '/') return xdg + "/kov";
    std::string home = Environment("HOME");
    if (home.empty()) {
        if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir) home = user->pw_dir;
    }
    if (home.empty()) home = std::string(".");
    return home + "/.config/kov";
}

}  // namespace kov::platform
