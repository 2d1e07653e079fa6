#include "platform/sdl/sdl_backend.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sdl/gl_display.h"
#include "platform/sdl/sdl_cursor.h"
#include "platform/sdl/sdl_input.h"
#include "platform/sdl/sdl_message_boxes.h"
#include "platform/sdl/sdl_window.h"

namespace kov::platform {

bool IsDisplayVideoDriver(const char* driver) {
    return driver && *driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0 &&
           std::strcmp(driver, "evdev") != 0;
}

std::string NoDisplayReason(const char* driver, const char* asked, const char* x11, const char* wayland) {
    const std::string name = driver ? driver : "";
    // A driver asked for by name is what it is; one SDL fell back on means the display did not answer.
    if (!(asked && *asked)) {
        if (x11 && *x11) return std::string("no display: the X server DISPLAY=\"") + x11 + "\" could not be reached";
        if (wayland && *wayland)
            return std::string("no display: the Wayland display WAYLAND_DISPLAY=\"") + wayland + "\" could not be reached";
    }
    return "no display: the video driver is \"" + name + "\"";
}

struct SdlBackend::Parts {
    // Declared in the order they are made; released in reverse.
    SdlInput input;
    SdlWindow window{input};
    SdlMessageBoxes messageBoxes{&window};
    SdlCursor cursor{input};
    // Draws into the window, so it goes before the window.
    GlDisplay display{window};
};

std::unique_ptr<SdlBackend> SdlBackend::Start(std::string& error) {
    SDL_SetHint(SDL_HINT_APP_NAME, "Veltrane");
    // A window the display cannot draw into with OpenGL is only cleared to black, through the system's
    // own framebuffer, without loading an OpenGL driver behind it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The game pumps on its own schedule; a background controller must still be read.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = SDL_GetError();
        SDL_Quit();
        return nullptr;
    }
    // When no display answers (DISPLAY naming an X server that is not there), SDL falls back on its
    // own to a driver that shows nothing: a window there would never be seen, so that is no display.
    if (const char* driver = SDL_GetCurrentVideoDriver(); !IsDisplayVideoDriver(driver)) {
        error = NoDisplayReason(driver, std::getenv("SDL_VIDEODRIVER"), std::getenv("DISPLAY"),
                                std::getenv("WAYLAND_DISPLAY"));
        SDL_Quit();
        return nullptr;
    }
    // Controllers are optional: without them the joystick is simply absent.
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    return std::unique_ptr<SdlBackend>(new SdlBackend(std::make_unique<Parts>()));
}

SdlBackend::SdlBackend(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

SdlBackend::~SdlBackend() {
    parts_.reset();
    SDL_Quit();
}

Window& SdlBackend::WindowService() {
    return parts_->window;
}

InputDevices& SdlBackend::InputService() {
    return parts_->input;
}

MessageBoxes& SdlBackend::MessageBoxService() {
    return parts_->messageBoxes;
}

Cursor& SdlBackend::CursorService() {
    return parts_->cursor;
}

Display& SdlBackend::DisplayService() {
    return parts_->display;
}

namespace {

bool Push(SDL_Event& event) {
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return false;
    event.common.timestamp = SDL_GetTicks();
    return SDL_PushEvent(&event) == 1;
}

Uint32 FocusWindowId() {
    SDL_Window* window = SDL_GetKeyboardFocus();
    return window ? SDL_GetWindowID(window) : 0;
}

}  // namespace

bool SdlInjectKey(int scancode, bool down) {
    if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES) return false;
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = FocusWindowId();
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    event.key.keysym.sym = SDL_GetKeyFromScancode(event.key.keysym.scancode);
    event.key.keysym.mod = static_cast<Uint16>(SDL_GetModState());
    return Push(event);
}

bool SdlInjectText(std::string_view utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = FocusWindowId();
    const size_t length = std::min(utf8.size(), sizeof event.text.text - 1);
    std::memcpy(event.text.text, utf8.data(), length);
    return Push(event);
}

bool SdlInjectFocus(bool gained) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    return Push(event);
}

bool SdlInjectMouseMotion(int dx, int dy) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.xrel = dx;
    event.motion.yrel = dy;
    return Push(event);
}

bool SdlInjectQuit() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    return Push(event);
}

}  // namespace kov::platform
