// The SDL2 backend as the rest of the platform layer starts it: no SDL header, so that platform.cpp and
// tests reach SDL only through here.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/cursor.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/messagebox.h"
#include "platform/window.h"

namespace kov::platform {

class SdlBackend {
public:
    // Starts SDL's video, events and game controllers. Null when SDL cannot start, or starts only a
    // video driver that shows nothing (no display), with the reason in error.
    static std::unique_ptr<SdlBackend> Start(std::string& error);
    // Closes the devices and the window, then SDL.
    ~SdlBackend();
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    Window& WindowService();
    InputDevices& InputService();
    MessageBoxes& MessageBoxService();
    Cursor& CursorService();
    // SDL2 with OpenGL; its 3D device is absent where OpenGL cannot run.
    Display& DisplayService();

private:
    struct Parts;
    explicit SdlBackend(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

// Whether an SDL video driver shows its windows on a display: not the offscreen or dummy driver (nor
// its evdev twin, input only), nor none at all.
bool IsDisplayVideoDriver(const char* driver);
// Why a driver that shows nothing means no display: the X server (or Wayland display) named in the
// environment could not be reached when SDL fell back on it by itself; the driver's name when asked for.
std::string NoDisplayReason(const char* driver, const char* askedDriver, const char* x11Display,
                            const char* waylandDisplay);

// Events put on SDL's own queue, as the system would deliver them; for tests of the real backend.
// False when SDL refuses the event (SDL not started). scancode is an SDL scancode (USB usage: 4 is A).
bool SdlInjectKey(int scancode, bool down);
bool SdlInjectText(std::string_view utf8);
bool SdlInjectFocus(bool gained);
bool SdlInjectMouseMotion(int dx, int dy);
bool SdlInjectQuit();

}  // namespace kov::platform
