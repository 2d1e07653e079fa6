// The one window: created windowed or full screen, pumped once a frame through an event queue.
#pragma once

#include <cstdint>
#include <string>

namespace kov::platform {

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const Rect&) const = default;
};

enum class WindowEventType : uint8_t {
    Activate,  // active: the application gained (true) or lost (false) the focus
    KeyDown,   // virtualKey, scanCode, extended, system (Alt held: the key went to the system)
    KeyUp,
    Character,      // character: a typed character after the layout and modifiers
    MouseWheel,     // wheelDelta: +120 a notch forwards
    Moved,          // the window moved or changed size; read WindowRect again
    Quit,           // the user closed the window or the system asked the program to end
    MusicFinished,  // the music backend's track came to its end (musicTrack)
};

struct WindowEvent {
    WindowEventType type = WindowEventType::Quit;
    bool active = false;
    uint32_t virtualKey = 0;  // the game's virtual-key numbering (VirtualKey below)
    uint32_t scanCode = 0;    // set-1 scan code, without the extended bit
    bool extended = false;
    bool system = false;
    uint32_t character = 0;
    int32_t wheelDelta = 0;
    int32_t musicTrack = 0;
    bool operator==(const WindowEvent&) const = default;
};

// Virtual-key numbers the game names; the backends translate their own key codes to these.
namespace VirtualKey {
// clang-format off
inline constexpr uint32_t Back = 8, Tab = 9, Clear = 12, Return = 13, Shift = 16, Control = 17, Menu = 18,
                          Pause = 19, Capital = 20, Escape = 27, Space = 32, Prior = 33, Next = 34, End = 35, Home = 36,
                          Left = 37, Up = 38, Right = 39, Down = 40, Snapshot = 44, Insert = 45, Delete = 46,
                          Digit0 = 48,    // '0'..'9' are 48..57
                          LetterA = 65,   // 'A'..'Z' are 65..90
                          LeftWin = 91, RightWin = 92, Apps = 93,
                          Numpad0 = 96,   // 96..105
                          Multiply = 106, Add = 107, Subtract = 109, Decimal = 110, Divide = 111,
                          F1 = 112,       // F1..F24 are 112..135
                          NumLock = 144, Scroll = 145, LeftShift = 160, RightShift = 161, LeftControl = 162,
                          RightControl = 163, LeftMenu = 164, RightMenu = 165, Oem1 = 186, OemPlus = 187,
                          OemComma = 188, OemMinus = 189, OemPeriod = 190, Oem2 = 191, Oem3 = 192, Oem4 = 219,
                          Oem5 = 220, Oem6 = 221, Oem7 = 222, Oem8 = 223, Oem102 = 226;
// clang-format on
}  // namespace VirtualKey

struct WindowSettings {
    std::string title = "Kov";
    int width = 800;  // client size when windowed
    int height = 600;
    bool fullScreen = false;
};

class Window {
public:
    virtual ~Window() = default;

    virtual bool Create(const WindowSettings& settings) = 0;
    virtual void Destroy() = 0;
    virtual bool IsOpen() const = 0;

    // Starts a pump: the backend gathers what the system has for it (the headless backend moves its
    // script on to the next frame here). Then PollEvent drains the queue; events left in it when the
    // caller stops early (a quit) come out of the next pump first.
    virtual void BeginPump() = 0;
    virtual bool PollEvent(WindowEvent& event) = 0;
    // Queues an event for the next pump; safe from any thread (the music backend's finished notice).
    virtual void PostEvent(const WindowEvent& event) = 0;

    // Screen coordinates.
    virtual Rect WindowRect() const = 0;
    virtual Rect ClientRectOnScreen() const = 0;
    virtual int ScreenWidth() const = 0;
    virtual int ScreenHeight() const = 0;

    // The character a key gives with no modifier held, or 0. Keypad and control keys answer by their
    // virtual key (FixedKeyCharacter); letters, digits and punctuation by their scan code,
    // as the keyboard layout in use has them, so the same key gives the same character on any layout.
    virtual uint8_t KeyCharacter(uint32_t virtualKey, uint32_t scanCode) const = 0;

    // Shows the finished frame, once a frame. A backend whose showing does not wait for the display's
    // refresh waits here for the rest of the refresh period, so that a frame loop with nothing else to
    // bound it does not keep a processor busy. The headless window never waits.
    virtual void Present() = 0;

    virtual void SetCursorVisible(bool visible) = 0;
    // Gives the processor away while the game waits (the full-screen freeze).
    virtual void YieldProcessor() = 0;
    // Whether input may still arrive: a waiting loop that nothing can end is skipped when not (a
    // headless run whose input script is played out, or that has none).
    virtual bool InputMayArrive() const { return true; }
};

}  // namespace kov::platform
