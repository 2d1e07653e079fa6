// The one place the game finds its operating-system services.
#pragma once

#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/messagebox.h"
#include "platform/settings.h"

namespace kov::platform {

enum class Backend { Headless, Sdl };

// KOV_BACKEND=headless|sdl forces one; otherwise sdl where a display is present.
Backend ChooseBackend();
const char* BackendName(Backend backend);

// The services in force. Start() installs the chosen backend's; tests install their own. Before
// Start() and after Stop() they are process-lifetime defaults: an accessor never returns a released one.
FileSystem& Files();
Settings& GetSettings();
Clock& GetClock();
MessageBoxes& GetMessageBoxes();

struct Services {
    FileSystem* files = nullptr;
    Settings* settings = nullptr;
    Clock* clock = nullptr;
    MessageBoxes* messageBoxes = nullptr;
};

// Replaces the non-null members and returns what was in force before (never null: defaults
// included), so that installing the result restores exactly; for tests.
Services Install(const Services& services);

struct StartOptions {
    std::string gameFolder = ".";  // root of game paths
    std::string settingsPath;      // empty: ConfigFolder() + "/settings.txt"; headless: in memory
};

// Starts the process-wide services of a backend; Stop() releases them.
void Start(Backend backend, const StartOptions& options = {});
void Stop();

// The user's config folder: $KOV_CONFIG_DIR, else $XDG_CONFIG_HOME/kov, else ~/.config/kov.
std::string ConfigFolder();

}  // namespace kov::platform
