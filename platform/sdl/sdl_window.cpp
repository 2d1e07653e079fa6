/*
 * Owns the SDL window and turns SDL's events into the game's. BeginPump first takes over events
 * posted from other threads, then dispatches what SDL has waiting: window messages go into a
 * bounded queue that PollEvent empties, device input goes to the SdlInput object. Some events go
 * both ways, such as keys, the wheel and focus changes. A presenter that uses OpenGL is told when
 * the window comes and goes and does the drawing; otherwise the window's surface is painted black.
 * Only the posted list has a lock, so the pump and PollEvent belong on one thread.
 */
#include "platform/sdl/sdl_window.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/keyboard_layout.h"
#include "platform/sdl/sdl_keymap.h"

namespace kov::platform {

SdlWindow::~SdlWindow() {
    Destroy();
}

bool SdlWindow::Create(const WindowSettings& settings) {
    // Re-creating (a switch between windowed and full screen) replaces the old window.
    Destroy();
    Uint32 flags = SDL_WINDOW_SHOWN;
    int width = std::max(1, settings.width);
    int height = std::max(1, settings.height);
    if (settings.fullScreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        // Destroy has already run, so the size is that of display 0; a failed query answers 0 and
        // is raised to 1.
        width = std::max(1, ScreenWidth());
        height = std::max(1, ScreenHeight());
    }
    openGL_ = presenter_ && presenter_->UsesOpenGL();
    window_ = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                               height, flags | (openGL_ ? SDL_WINDOW_OPENGL : 0));
    if (!window_ && openGL_) {
        // Without OpenGL the window still opens; the display then draws nothing into it.
        openGL_ = false;
        window_ = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                   height, flags);
    }
    if (!window_) {
        std::fprintf(stderr, "kov: cannot create the window: %s\n", SDL_GetError());
        return false;
    }
    SDL_DisplayMode mode;
    // When the display mode cannot be read, the pacer gets the period for a rate of 0.
    pacer_.SetPeriod(
        FramePacer::PeriodOfRate(SDL_GetWindowDisplayMode(window_, &mode) == 0 ? mode.refresh_rate : 0));
    SDL_RaiseWindow(window_);
    SDL_StartTextInput();
    // Passes on the focus the window has right now, since AcquireMouse refuses until it is told. A
    // later focus event that says the same does no harm.
    input_.OnFocus((SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0);
    // Has to come before ClearToBlack, which in OpenGL mode asks the presenter to redraw.
    if (openGL_ && presenter_) presenter_->WindowCreated(window_);
    ClearToBlack();
    return true;
}

void SdlWindow::Destroy() {
    if (!window_) return;
    SDL_StopTextInput();
    // The presenter hears of it while the window still exists, so that it can let go of what is
    // tied to it.
    if (openGL_ && presenter_) presenter_->WindowDestroying(window_);
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    // Without a window there is no focus: keys are cleared and a held mouse reads as Lost, so
    // after a switch to full screen it must be acquired again.
    input_.OnFocus(false);
}

void SdlWindow::ClearToBlack() {
    // SDL does not allow the window surface to be mixed with OpenGL on the same window, so the two
    // paths stay apart.
    if (openGL_) {
        if (presenter_) presenter_->Redraw();
        return;
    }
    // Fetched anew each time, because a resize makes the former surface invalid.
    if (SDL_Surface* surface = SDL_GetWindowSurface(window_)) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        SDL_UpdateWindowSurface(window_);
    }
}

void SdlWindow::Queue(const WindowEvent& event) {
    // A full queue drops the new event and keeps the older ones in order.
    if (queue_.size() < kMaxQueuedEvents) queue_.push_back(event);
}

void SdlWindow::BeginPump() {
    {
        // The lock covers just the hand-over, not the dispatch. Posted events come ahead of SDL's
        // in this pump; one posted after this block waits for the next BeginPump.
        std::lock_guard lock(postedMutex_);
        for (const WindowEvent& event : posted_) Queue(event);
        posted_.clear();
    }
    SDL_Event event;
    while (SDL_PollEvent(&event)) Dispatch(event);
}

bool SdlWindow::PollEvent(WindowEvent& event) {
    // False means the queue is empty, not that SDL has nothing more: new events come in through
    // BeginPump.
    if (queue_.empty()) return false;
    event = queue_.front();
    queue_.pop_front();
    return true;
}

void SdlWindow::PostEvent(const WindowEvent& event) {
    std::lock_guard lock(postedMutex_);
    // Bounded as well, so that posting cannot grow memory without end while no pump runs.
    if (posted_.size() < kMaxQueuedEvents) posted_.push_back(event);
}

void SdlWindow::Dispatch(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT: {
            WindowEvent quit;
            quit.type = WindowEventType::Quit;
            Queue(quit);
            break;
        }
        case SDL_WINDOWEVENT:
            DispatchWindowEvent(event.window);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            DispatchKey(event.key);
            break;
        case SDL_TEXTINPUT: {
            std::vector<uint32_t> characters;
            AppendTextCharacters(event.text.text, characters);
            // One SDL text event may carry several characters, each of which becomes an event of
            // its own.
            for (uint32_t c : characters) {
                WindowEvent typed;
                typed.type = WindowEventType::Character;
                typed.character = c;
                Queue(typed);
            }
            break;
        }
        case SDL_MOUSEMOTION:
            // Each axis is an event of its own and zero motion is skipped, so a move of (3, 0)
            // takes one place in the mouse buffer rather than two.
            if (event.motion.xrel != 0) input_.OnMouse(MouseEvent{MouseAxis::X, event.motion.xrel, 0, false});
            if (event.motion.yrel != 0) input_.OnMouse(MouseEvent{MouseAxis::Y, event.motion.yrel, 0, false});
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const int button = MouseButtonIndex(event.button.button);
            if (button >= 0) {
                input_.OnMouse(MouseEvent{MouseAxis::Button, 0, static_cast<uint8_t>(button),
                                          event.type == SDL_MOUSEBUTTONDOWN});
            }
            break;
        }
        case SDL_MOUSEWHEEL: {
            const int32_t delta = WheelDelta(event.wheel.y, event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED);
            // Purely horizontal scrolling has y at 0 and is ignored.
            if (delta == 0) break;
            // The window hears the wheel message and the mouse device buffers the same motion.
            WindowEvent wheel;
            wheel.type = WindowEventType::MouseWheel;
            wheel.wheelDelta = delta;
            Queue(wheel);
            input_.OnMouse(MouseEvent{MouseAxis::Wheel, delta, 0, false});
            break;
        }
        case SDL_JOYDEVICEREMOVED:
            input_.OnJoystickRemoved(event.jdevice.which);
            break;
        default:
            break;
    }
}

void SdlWindow::DispatchKey(const SDL_KeyboardEvent& key) {
    const bool down = key.type == SDL_KEYDOWN;
    const SdlKeyCodes codes =
        SdlKeyToCodes(key.keysym.scancode, key.keysym.sym, (key.keysym.mod & KMOD_NUM) != 0);
    // A key without a table entry changes neither the keyboard state nor the queue.
    if (codes.index == 0) return;
    // Auto-repeat comes as more key-down messages, as the system sends them; the state is already down.
    if (!key.repeat || !down) input_.OnKey(codes.index, down);
    WindowEvent event;
    event.type = down ? WindowEventType::KeyDown : WindowEventType::KeyUp;
    event.virtualKey = codes.virtualKey;
    // Right Ctrl has index 0x9D and gives scan code 0x1D, the same as left Ctrl; the extended flag
    // tells them apart.
    event.scanCode = codes.index & 0x7Fu;
    event.extended = (codes.index & kExtendedKey) != 0;
    // When Alt itself is let go, SDL's modifiers may no longer contain it; the test of the virtual
    // key keeps that key-up a system one.
    const bool alt = (key.keysym.mod & KMOD_ALT) != 0 || codes.virtualKey == VirtualKey::Menu;
    event.system = IsSystemKey(codes.virtualKey, alt, (key.keysym.mod & KMOD_CTRL) != 0);
    Queue(event);
    // The system types these on key-down (unless the key went to the system); SDL's text input does not.
    if (const uint32_t control = ControlCharacterOfKey(codes.virtualKey);
        down && !event.system && control != 0) {
        // Queued after its KeyDown, so Return arrives as KeyDown and then character 13.
        // Auto-repeat passes through here too and types again.
        WindowEvent typed;
        typed.type = WindowEventType::Character;
        typed.character = control;
        Queue(typed);
    }
}

void SdlWindow::DispatchWindowEvent(const SDL_WindowEvent& event) {
    switch (event.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST: {
            const bool gained = event.event == SDL_WINDOWEVENT_FOCUS_GAINED;
            // The devices change before Activate is queued, so a game that reacts to it by
            // acquiring the mouse already finds the focus set.
            input_.OnFocus(gained);
            WindowEvent activate;
            activate.type = WindowEventType::Activate;
            activate.active = gained;
            Queue(activate);
            break;
        }
        case SDL_WINDOWEVENT_MOVED:
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            WindowEvent moved;
            moved.type = WindowEventType::Moved;
            Queue(moved);
            // Events of a window that is gone can still be waiting in SDL, and ClearToBlack needs
            // a live one.
            if (window_) ClearToBlack();
            break;
        }
        case SDL_WINDOWEVENT_EXPOSED:
            if (window_) ClearToBlack();
            break;
        default:
            break;
    }
}

Rect SdlWindow::ClientRectOnScreen() const {
    if (!window_) return Rect{};
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    SDL_GetWindowSize(window_, &w, &h);
    // Right and bottom lie just outside: a 640 by 480 window at (100, 50) gives {100, 50, 740,
    // 530}.
    return Rect{x, y, x + w, y + h};
}

Rect SdlWindow::WindowRect() const {
    Rect r = ClientRectOnScreen();
    if (!window_) return r;
    int top = 0, left = 0, bottom = 0, right = 0;
    // Without a window manager there are no borders, and the call says so.
    if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0) {
        // Borders of 30 at the top and 1 on the other sides turn {100, 50, 740, 530} into {99, 20,
        // 741, 531}.
        r.left -= left;
        r.top -= top;
        r.right += right;
        r.bottom += bottom;
    }
    return r;
}

int SdlWindow::ScreenWidth() const {
    SDL_DisplayMode mode;
    // SDL answers a negative index on failure, which the max turns into the first display.
    const int display = window_ ? std::max(0, SDL_GetWindowDisplayIndex(window_)) : 0;
    return SDL_GetDesktopDisplayMode(display, &mode) == 0 ? mode.w : 0;
}

int SdlWindow::ScreenHeight() const {
    SDL_DisplayMode mode;
    const int display = window_ ? std::max(0, SDL_GetWindowDisplayIndex(window_)) : 0;
    return SDL_GetDesktopDisplayMode(display, &mode) == 0 ? mode.h : 0;
}

uint8_t SdlWindow::KeyCharacter(uint32_t virtualKey, uint32_t scanCode) const {
    if (const uint8_t fixed = FixedKeyCharacter(virtualKey)) return fixed;
    // The check comes before the narrowing below: a scan code of 0x11E would otherwise be cut to
    // 0x1E and pass for another key.
    if (!IsLayoutKey(virtualKey) || scanCode >= 0x80) return 0;
    const int scancode = SdlScancodeForIndex(static_cast<uint8_t>(scanCode));
    if (scancode == 0) return 0;
    // Goes from scan code to SDL position to the current layout: 0x10 is SDL_SCANCODE_Q, which
    // gives 'a' on a French keyboard.
    return CharacterOfKeycode(SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode)));
}

void SdlWindow::Present() {
    // The display has shown the picture already; here only the pace of the refresh is kept.
    pacer_.Wait();
}

void SdlWindow::SetCursorVisible(bool visible) {
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void SdlWindow::YieldProcessor() {
    // A millisecond rather than a bare yield: a frozen full-screen game waiting for the focus must not
    // keep a processor busy for nothing.
    SDL_Delay(1);
}

}  // namespace kov::platform
