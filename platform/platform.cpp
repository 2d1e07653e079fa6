// Backend choice and the services in force.
#include "platform/platform.h"

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/cursor.h"
#include "platform/headless/headless_display.h"
#include "platform/headless/headless_input.h"
#include "platform/headless/headless_window.h"
#include "platform/headless/input_recorder.h"
#include "platform/headless/input_script.h"
#include "platform/headless/memory_settings.h"
#include "platform/headless/recording_message_boxes.h"
#include "platform/headless/recording_music.h"
#include "platform/headless/recording_sound.h"
#include "platform/headless/scripted_window.h"
#include "platform/openal/openal_audio.h"
#include "platform/path_rules.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/posix_host.h"
#include "platform/posix/posix_settings.h"
#include "platform/sdl/sdl_backend.h"

namespace kov::platform {

namespace {

struct PlatformState {
    std::mutex mutex;  // Start, Stop and Install; the accessors only load
    // Installed services; null means the process default.
    std::atomic<FileSystem*> files{nullptr};
    std::atomic<Settings*> settings{nullptr};
    std::atomic<Clock*> clock{nullptr};
    std::atomic<MessageBoxes*> messageBoxes{nullptr};
    std::atomic<Window*> window{nullptr};
    std::atomic<InputDevices*> input{nullptr};
    std::atomic<Display*> display{nullptr};
    std::atomic<Host*> host{nullptr};
    std::atomic<SoundDevice*> sound{nullptr};
    std::atomic<MusicPlayer*> music{nullptr};
    std::atomic<Backend> backend{Backend::Headless};
    // What Start() installed, so that Stop() takes back only its own and leaves a test's in place.
    Services started;
    Cursor* startedCursor = nullptr;
    // What Start() made, in the order it made them; Stop() releases them in reverse.
    std::unique_ptr<FileSystem> ownedFiles;
    std::unique_ptr<Settings> ownedSettings;
    std::unique_ptr<Clock> ownedClock;
    std::unique_ptr<Host> ownedHost;
    std::unique_ptr<SdlBackend> sdl;
    std::unique_ptr<HeadlessInput> headlessInput;
    std::unique_ptr<HeadlessWindow> headlessWindow;
    std::unique_ptr<MessageBoxes> ownedMessageBoxes;
    std::unique_ptr<HeadlessDisplay> headlessDisplay;
    std::unique_ptr<InputRecorder> recorder;
    // The input script's player over a real window.
    std::unique_ptr<ScriptedWindow> scriptedWindow;
    // The input script of the run, played from the first game frame on (BeginGameInput).
    std::optional<InputScript> pendingScript;
    std::unique_ptr<OpenAlAudio> openal;
    std::unique_ptr<RecordingSoundDevice> headlessSound;
    std::unique_ptr<RecordingMusicPlayer> headlessMusic;
};

// The state and the defaults are never destroyed, so code that runs during static destruction
// (a log flushed at exit) still finds live services.
PlatformState& State() {
    // A local static is set up once even when several threads arrive together, so no lock is
    // needed here.
    static PlatformState* state = new PlatformState;
    return *state;
}

// Serves calls made before Start or after Stop, with paths taken from the working directory.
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
// Returns the concrete type because DefaultWindow hands this same object to its window, so the
// default window and default input work as a pair.
HeadlessInput& DefaultInput() {
    static HeadlessInput* input = new HeadlessInput;
    return *input;
}
Display& DefaultDisplay() {
    static Display* display = new HeadlessDisplay;
    return *display;
}
Host& DefaultHost() {
    static Host* host = new PosixHost;
    return *host;
}
SoundDevice& DefaultSound() {
    static SoundDevice* sound = new RecordingSoundDevice;
    return *sound;
}
MusicPlayer& DefaultMusic() {
    static MusicPlayer* music = new RecordingMusicPlayer;
    return *music;
}
Window& DefaultWindow() {
    static Window* window = new HeadlessWindow(&DefaultInput());
    return *window;
}

// An unset variable and an empty one look the same to the callers.
std::string Environment(const char* name) {
    return PosixEnvironment(name).value_or(std::string());
}

// Empties the slot only if it still holds what Start put there. If Start stored A and Install
// later stored B, B stays; if A was put back, it is cleared. Either way the record of A is
// dropped.
template <typename T>
void Uninstall(std::atomic<T*>& installed, T*& started) {
    if (started && installed.load() == started) installed.store(nullptr);
    started = nullptr;
}

// The caller must hold the mutex. Works on a state that was never started, where every pointer is
// null and nothing happens. The accessors answer with defaults for the slots emptied here.
void StopLocked(PlatformState& state) {
    if (state.startedCursor) {
        // Back to the default, unless a test has put its own in since.
        Cursor* current = InstallCursor(nullptr);
        // InstallCursor hands back the cursor it replaced, which is how the current one is
        // learned. If it isn't the one Start installed, it is put straight back.
        if (current != state.startedCursor) InstallCursor(current);
        state.startedCursor = nullptr;
    }
    // The music thread's notices go to the window: the audio goes first.
    Uninstall(state.music, state.started.music);
    Uninstall(state.sound, state.started.sound);
    // The music thread may call GetWindow at this moment. That takes no lock, so it cannot get
    // stuck on the mutex held here.
    state.openal.reset();
    state.headlessMusic.reset();
    state.headlessSound.reset();
    Uninstall(state.display, state.started.display);
    Uninstall(state.host, state.started.host);
    Uninstall(state.input, state.started.input);
    Uninstall(state.window, state.started.window);
    Uninstall(state.messageBoxes, state.started.messageBoxes);
    Uninstall(state.clock, state.started.clock);
    Uninstall(state.settings, state.started.settings);
    Uninstall(state.files, state.started.files);
    state.backend.store(Backend::Headless);

    // Wrappers go before what they wrap: the recorder was built over the window and input in use,
    // perhaps the scripted window, and that one over the SDL window.
    state.recorder.reset();
    state.scriptedWindow.reset();
    state.pendingScript.reset();
    state.headlessDisplay.reset();
    state.ownedMessageBoxes.reset();
    // Holds a pointer to the headless input, so it goes first.
    state.headlessWindow.reset();
    state.headlessInput.reset();
    state.sdl.reset();  // the window, the devices, then SDL itself
    state.ownedHost.reset();
    state.ownedClock.reset();
    state.ownedSettings.reset();
    state.ownedFiles.reset();
}

// The window, input, message boxes and cursor of the backend, SDL's when it starts.
Backend StartDevices(PlatformState& state, Backend backend, Window*& window, InputDevices*& input,
                     MessageBoxes*& boxes, Cursor*& cursor, Display*& display) {
    if (backend == Backend::Sdl) {
        std::string error;
        state.sdl = SdlBackend::Start(error);
        if (state.sdl) {
            window = &state.sdl->WindowService();
            input = &state.sdl->InputService();
            boxes = &state.sdl->MessageBoxService();
            cursor = &state.sdl->CursorService();
            display = &state.sdl->DisplayService();
            return Backend::Sdl;
        }
        std::fprintf(stderr, "kov: cannot start SDL (%s); running headless\n", error.c_str());
    }
    state.headlessInput = std::make_unique<HeadlessInput>();
    state.headlessWindow = std::make_unique<HeadlessWindow>(state.headlessInput.get());
    state.ownedMessageBoxes = std::make_unique<RecordingMessageBoxes>();
    state.headlessDisplay = std::make_unique<HeadlessDisplay>();
    display = state.headlessDisplay.get();
    window = state.headlessWindow.get();
    input = state.headlessInput.get();
    boxes = state.ownedMessageBoxes.get();
    // The headless window is its own cursor, so one object fills both roles.
    cursor = state.headlessWindow.get();
    return Backend::Headless;
}

// May replace window and input with wrappers around them. A script or recording that cannot be
// opened is reported and left out, and the run goes on without it.
void StartScriptAndRecording(PlatformState& state, const StartOptions& options, Window*& window,
                             InputDevices*& input) {
    const std::string& scriptPath = options.inputScriptPath;
    const std::string& recordPath = options.recordInputPath;
    if (!scriptPath.empty()) {
        InputScript script;
        std::string error;
        if (LoadInputScriptFile(scriptPath, script, error)) {
            state.pendingScript = std::move(script);
            // On a real window the script stands in for the keyboard, mouse and joystick.
            if (!state.headlessWindow) {
                state.scriptedWindow = std::make_unique<ScriptedWindow>(*window);
                window = state.scriptedWindow.get();
                input = &state.scriptedWindow->Input();
            }
        } else {
            std::fprintf(stderr, "kov: input script left out: %s\n", error.c_str());
        }
    }
    if (!recordPath.empty()) {
        // Built after the scripted window, so it wraps that one and records what the script plays.
        // It moves into the state only once its file is open; otherwise it is dropped and window
        // and input stay as they were.
        auto recorder = std::make_unique<InputRecorder>(*window, *input);
        std::string error;
        if (recorder->StreamTo(recordPath, error)) {
            // What comes in while loading is stamped frame 0, as a replay's script starts with the game.
            recorder->HoldFrames(true);
            state.recorder = std::move(recorder);
            window = &state.recorder->RecordingWindow();
            input = &state.recorder->RecordingInput();
        } else {
            std::fprintf(stderr, "kov: input not recorded: %s\n", error.c_str());
        }
    }
}

// OpenAL's output where the devices are real and it opens, else the headless pair.
void StartAudio(PlatformState& state, Backend devices, SoundDevice*& sound, MusicPlayer*& music) {
    if (devices == Backend::Sdl) {
        std::string error;
        state.openal = OpenAlAudio::Start(*state.ownedFiles, error);
        if (state.openal) {
            sound = &state.openal->SoundService();
            music = &state.openal->MusicService();
        } else {
            std::fprintf(stderr, "kov: no audio output (%s); running without sound\n", error.c_str());
        }
    }
    if (!sound) {
        state.headlessSound = std::make_unique<RecordingSoundDevice>(state.ownedClock.get());
        state.headlessMusic = std::make_unique<RecordingMusicPlayer>();
        sound = state.headlessSound.get();
        music = state.headlessMusic.get();
    }
    // Passes the end of a track on as a window event. The window is looked up when the notice
    // arrives, so one installed later gets it.
    music->SetNoticeFunction([](const MusicNotice& notice) {
        WindowEvent event;
        event.type = WindowEventType::MusicFinished;
        // The sign carries the outcome: track 5 arrives as 5 when it finished and as -5 when it
        // failed.
        event.musicTrack = notice.failed ? -notice.track : notice.track;
        GetWindow().PostEvent(event);
    });
}

}  // namespace

// KOV_BACKEND decides if it names a backend, in upper or lower case. Otherwise a non-empty DISPLAY
// or WAYLAND_DISPLAY selects SDL. This only chooses; Start may still fall back to headless.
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
    // Reached only by a value outside the enum.
    return "?";
}

// Like the accessors below, a single atomic load without a lock, so it may be called from any
// thread and while Start or Stop holds the mutex. The reference to a started service ends with the
// next Start or Stop, so callers should fetch it anew instead of keeping it.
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

Window& GetWindow() {
    Window* window = State().window.load();
    return window ? *window : DefaultWindow();
}

InputDevices& GetInput() {
    InputDevices* input = State().input.load();
    return input ? *input : DefaultInput();
}

Display& GetDisplay() {
    Display* display = State().display.load();
    return display ? *display : DefaultDisplay();
}
Host& GetHost() {
    Host* host = State().host.load();
    return host ? *host : DefaultHost();
}

SoundDevice& GetSound() {
    SoundDevice* sound = State().sound.load();
    return sound ? *sound : DefaultSound();
}

MusicPlayer& GetMusic() {
    MusicPlayer* music = State().music.load();
    return music ? *music : DefaultMusic();
}

// The backend that came up, not the one asked for: Headless after a failed SDL start, and also
// before Start and after Stop.
Backend CurrentBackend() {
    return State().backend.load();
}

// Null fields leave their service alone, so a caller can replace just one. The objects stay the
// caller's and must outlive their time in the table. Passing the returned set back in undoes the
// change.
Services Install(const Services& services) {
    PlatformState& state = State();
    std::lock_guard lock(state.mutex);
    // The services in force, defaults included, so that installing them back restores exactly.
    Services previous{&Files(),     &GetSettings(), &GetClock(), &GetMessageBoxes(),
                      &GetWindow(), &GetInput(),    &GetDisplay(), &GetHost(), &GetSound(), &GetMusic()};
    if (services.files) state.files.store(services.files);
    if (services.settings) state.settings.store(services.settings);
    if (services.clock) state.clock.store(services.clock);
    if (services.messageBoxes) state.messageBoxes.store(services.messageBoxes);
    if (services.window) state.window.store(services.window);
    if (services.input) state.input.store(services.input);
    if (services.display) state.display.store(services.display);
    if (services.host) state.host.store(services.host);
    if (services.sound) state.sound.store(services.sound);
    if (services.music) state.music.store(services.music);
    return previous;
}

// Ends an earlier run first, then builds the new one in order of need: files and clock before the
// audio that uses them, devices before the script and recorder that wrap them. Its services
// replace whatever was installed before.
void Start(Backend backend, const StartOptions& options) {
    PlatformState& state = State();
    std::lock_guard lock(state.mutex);
    // Stop itself would lock the mutex a second time, which std::mutex does not allow.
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
    // A headless run is still a real process: its environment and processor are the system's.
    state.ownedHost = std::make_unique<PosixHost>();

    Window* window = nullptr;
    InputDevices* input = nullptr;
    MessageBoxes* boxes = nullptr;
    Cursor* cursor = nullptr;
    Display* display = nullptr;
    const Backend started = StartDevices(state, backend, window, input, boxes, cursor, display);
    // Exists only when the devices are headless, including after a failed SDL start.
    if (state.headlessDisplay) state.headlessDisplay->Device().SetRecording(options.recordExecuteBuffers);
    StartScriptAndRecording(state, options, window, input);
    SoundDevice* sound = nullptr;
    MusicPlayer* music = nullptr;
    StartAudio(state, started, sound, music);

    // The values are matched to the fields of Services by position, so the order here has to
    // follow the order there.
    state.started = Services{state.ownedFiles.get(),
                             state.ownedSettings.get(),
                             state.ownedClock.get(),
                             boxes,
                             window,
                             input,
                             display,
                             state.ownedHost.get(),
                             sound,
                             music};
    // Published only now, when every object is complete. The slots change one at a time, so a
    // thread reading during these lines can see a mix of old and new services.
    state.files.store(state.started.files);
    state.settings.store(state.started.settings);
    state.clock.store(state.started.clock);
    state.messageBoxes.store(state.started.messageBoxes);
    state.window.store(state.started.window);
    state.input.store(state.started.input);
    state.display.store(state.started.display);
    state.host.store(state.started.host);
    state.sound.store(state.started.sound);
    state.music.store(state.started.music);
    state.startedCursor = cursor;
    InstallCursor(cursor);
    state.backend.store(started);
}

// Starts the script with the game's first frame instead of during loading, and lets the recorder
// count frames from the same point, so that recording and replay line up.
void BeginGameInput() {
    PlatformState& state = State();
    std::lock_guard lock(state.mutex);
    if (state.pendingScript && state.headlessWindow) state.headlessWindow->SetScript(std::move(*state.pendingScript));
    if (state.pendingScript && state.scriptedWindow) state.scriptedWindow->SetScript(std::move(*state.pendingScript));
    // Drops the moved-from script, so a second call plays nothing.
    state.pendingScript.reset();
    if (state.recorder) state.recorder->HoldFrames(false);
}

// May be called without a Start or twice in a row. Services put in by Install stay in force.
void Stop() {
    PlatformState& state = State();
    std::lock_guard lock(state.mutex);
    StopLocked(state);
}

// Looks at KOV_CONFIG_DIR, then XDG_CONFIG_HOME, then the home folder. The first is used as it
// stands, while the others get a subfolder: XDG_CONFIG_HOME=/a gives /a/kov, and HOME=/b gives
// /b/.config/kov. The folder is only named here, not created.
std::string ConfigFolder() {
    std::string own = Environment("KOV_CONFIG_DIR");
    if (!own.empty()) return own;
    // The XDG rules ignore a relative XDG_CONFIG_HOME.
    std::string xdg = Environment("XDG_CONFIG_HOME");
    if (!xdg.empty() && xdg.front() == '/') return xdg + "/kov";
    std::string home = Environment("HOME");
    if (home.empty()) {
        // The user database fills in when HOME is unset or empty. Its entry sits in storage that a
        // later lookup may overwrite, so the path is copied at once.
        if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir) home = user->pw_dir;
    }
    // With no home found at all, the path becomes ./.config/kov under the working directory.
    if (home.empty()) home = std::string(".");
    return home + "/.config/kov";
}

}  // namespace kov::platform
