// Scripted input for the headless backend: what the window and the input devices deliver, pump by pump.
//
// A script is a list of entries, each for one frame. Frame n is the n-th call of Window::BeginPump
// (counting from 1); frame 0 entries apply as soon as the script is installed. At the start of pump n
// the headless window queues frame n's window events and hands its device entries to the input devices,
// so that every read after the pump sees them.
//
// Text form, one entry a line: "<frame> <what> <arguments>", fields separated by spaces or tabs.
// Blank lines and lines starting with '#' are ignored; frames never go backwards. Numbers are decimal
// or 0x-prefixed hexadecimal; the writer uses hexadecimal for key codes.
//
//   <f> activate 0|1                         the application lost (0) or gained (1) the focus
//   <f> keydown <vk> <scan> [extended] [system]
//   <f> keyup <vk> <scan> [extended] [system] a key message: virtual key and set-1 scan code 0..255
//   <f> char <code>                          a typed character 0..255
//   <f> wheel <delta>                        mouse wheel message, +120 a notch forwards
//   <f> moved <l> <t> <r> <b> [<l> <t> <r> <b>]  the window moved to this rectangle (then the client's)
//   <f> quit
//   <f> music <track>                        the music backend's track finished
//   <f> press <index> | release <index>      keyboard state: scan code, +0x80 for extended keys
//   <f> mouse x|y|wheel <value>              a buffered mouse event
//   <f> mouse button <0..3> down|up
//   <f> joystick <x> <y> <z> <r> <u> <v> <pov> <buttons>   joystick 0's state from now on: axes
//                                            0..65535, pov 0..35999 or 65535 (centred), buttons 0..0xffff
//   <f> keyboard|mouse lost|notacquired|failed   the device's next read gives that result
//   <f> keyboard|mouse acquirefail|openfail  its next acquire or open fails
//   <f> joystick present|absent|failed       joystick 0 is plugged in, pulled out, or its next read fails
//   <f> screen <width> <height>              the headless screen size (1..65535)
//   <f> layout <scan> <char>                 the character the layout gives for a scan code 0..255
//   <f> autoactivate 0|1                     whether Window::Create activates the window (default 1)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input.h"
#include "platform/window.h"

namespace kov::platform {

enum class ScriptKind : uint8_t {
    Event,  // event (and rect, client for Moved)
    Press,  // key: keyboard state index
    Release,
    Mouse,         // mouse
    Joystick,      // joystick
    Device,        // device, fault
    Screen,        // width, height
    Layout,        // key: scan code; character
    AutoActivate,  // flag
};

enum class ScriptDevice : uint8_t { Keyboard, Mouse, Joystick };

enum class DeviceFault : uint8_t {
    Lost,         // the next read reports the device lost (and it is no longer acquired)
    NotAcquired,  // the next read reports it not acquired
    Failed,       // the next read fails
    AcquireFail,  // the next acquire fails
    OpenFail,     // the next open fails
    Present,      // joystick only: plugged in
    Absent,       // joystick only: pulled out
};

struct ScriptEntry {
    uint32_t frame = 0;
    ScriptKind kind = ScriptKind::Event;
    WindowEvent event;
    Rect rect;    // Moved: the window rectangle
    Rect client;  // Moved: the client rectangle, when hasClient
    bool hasClient = false;
    uint8_t key = 0;
    uint8_t character = 0;
    MouseEvent mouse;
    JoystickState joystick;
    ScriptDevice device = ScriptDevice::Keyboard;
    DeviceFault fault = DeviceFault::Lost;
    int32_t width = 0;
    int32_t height = 0;
    bool flag = false;
    bool operator==(const ScriptEntry&) const = default;
};

class InputScript {
public:
    // Keeps the entries in frame order; entries of one frame stay in the order they were added.
    void Add(const ScriptEntry& entry);
    const std::vector<ScriptEntry>& Entries() const { return entries_; }
    bool Empty() const { return entries_.empty(); }
    uint32_t LastFrame() const { return entries_.empty() ? 0 : entries_.back().frame; }
    void Clear() { entries_.clear(); }

    // Builders for tests and tools.
    void Event(uint32_t frame, const WindowEvent& event);
    void Activate(uint32_t frame, bool active);
    // A key as a real keyboard gives it: the key message and the keyboard state together.
    // index is the keyboard state index (scan code, +0x80 for extended keys).
    void Key(uint32_t frame, uint32_t virtualKey, uint8_t index, bool down, bool system = false);
    void Character(uint32_t frame, uint32_t character);
    void Wheel(uint32_t frame, int32_t delta);
    void Moved(uint32_t frame, const Rect& window);
    void Quit(uint32_t frame);
    void MusicFinished(uint32_t frame, int32_t track);
    void KeyState(uint32_t frame, uint8_t index, bool down);
    void Mouse(uint32_t frame, const MouseEvent& event);
    void MouseMove(uint32_t frame, int32_t dx, int32_t dy);  // an X and a Y event, each when not 0
    void MouseButton(uint32_t frame, uint8_t button, bool down);
    void MouseWheel(uint32_t frame, int32_t delta);
    void Joystick(uint32_t frame, const JoystickState& state);
    void Fault(uint32_t frame, ScriptDevice device, DeviceFault fault);
    void Screen(uint32_t frame, int32_t width, int32_t height);
    void Layout(uint32_t frame, uint8_t scanCode, uint8_t character);
    void AutoActivate(uint32_t frame, bool on);

private:
    std::vector<ScriptEntry> entries_;
};

// Largest script text accepted, and longest line.
inline constexpr size_t kMaxInputScriptBytes = 64u << 20;
inline constexpr size_t kMaxInputScriptLine = 512;

// Reads the text form. On a bad line returns false with "line N: what is wrong" in error and leaves
// script unchanged.
bool ParseInputScript(std::string_view text, InputScript& script, std::string& error);

// One entry as a line, without the line break.
std::string FormatScriptEntry(const ScriptEntry& entry);
// The whole script with a short header comment; ParseInputScript reads it back to the same entries.
std::string FormatInputScript(const InputScript& script);

// Host files. Errors name the path.
bool LoadInputScriptFile(const std::string& hostPath, InputScript& script, std::string& error);
bool SaveInputScriptFile(const std::string& hostPath, const InputScript& script, std::string& error);

}  // namespace kov::platform
