// The one place the game finds its operating-system services.
#pragma once

#include <string>
#include <utility>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/input.h"
#include "platform/messagebox.h"
#include "platform/music.h"
#include "platform/settings.h"
#include "platform/sound.h"
#include "platform/window.h"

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
Window& GetWindow();
InputDevices& GetInput();
// The display and, through it, the 3D device.
Display& GetDisplay();
// The environment and the processor: the real ones by default and after Start(), for either backend.
Host& GetHost();
SoundDevice& GetSound();
MusicPlayer& GetMusic();

struct Services {
    FileSystem* files = nullptr;
    Settings* settings = nullptr;
    Clock* clock = nullptr;
    MessageBoxes* messageBoxes = nullptr;
    Window* window = nullptr;
    InputDevices* input = nullptr;
    Display* display = nullptr;
    Host* host = nullptr;
    SoundDevice* sound = nullptr;
    MusicPlayer* music = nullptr;
};

// Replaces the non-null members and returns what was in force before (never null: defaults
// included), so that installing the result restores exactly; for tests.
Services Install(const Services& services);

struct StartOptions {
    // A constructor rather than an aggregate, so that callers naming the first fields only stay clean.
    StartOptions(std::string folder = ".", std::string settings = {})
        : gameFolder(std::move(folder)), settingsPath(std::move(settings)) {}

    std::string gameFolder;       // root of game paths
    std::string settingsPath;     // empty: ConfigFolder() + "/settings.txt"; headless: in memory
    std::string inputScriptPath;  // headless only: the window and input devices play this input script
    std::string recordInputPath;  // what the game receives from the window and input devices is written
                                  // here as an input script, for a headless replay
    // Headless only: the 3D device keeps copies of the execute buffers it runs, for tests to read back.
    // The game program turns it off: the copies cost megabytes nobody reads.
    bool recordExecuteBuffers = true;
};

// Starts the process-wide services of a backend; Stop() releases them in reverse order. When SDL
// cannot start (no display) the window, input, cursor and message boxes fall back to headless, with a
// message on stderr; files and settings stay those of the backend asked for. A script or recording
// file that cannot be used is reported on stderr and left out. Sound and music play through OpenAL
// where SDL started; where no audio output opens they are headless (silent), with a message on stderr.
// The music player's notices become MusicFinished events of the window in force, their musicTrack the
// track's number, negated when the play failed.
void Start(Backend backend, const StartOptions& options = {});
void Stop();
// The game's first frame is about to be pumped: the input script starts playing (its frame n is the
// game's n-th frame) and the recording starts counting frames. Later calls do nothing.
void BeginGameInput();

// The backend whose window and input are in force: what Start() got after any fall-back; headless
// before Start() and after Stop().
Backend CurrentBackend();

// The user's config folder: $KOV_CONFIG_DIR, else $XDG_CONFIG_HOME/kov, else ~/.config/kov.
std::string ConfigFolder();

}  // namespace kov::platform
