/*
 * Builds, writes and reads the text form of input scripts, a list of entries sorted by frame. The
 * builder methods fill a ScriptEntry and pass it to Add, which keeps the order. FormatInputScript
 * turns each entry into a line, and ParseInputScript reverses that by cutting a line into tokens,
 * checking them through Reader and adding the entries to a fresh script. The words written and the
 * words read are spelled out in separate functions, so a new or changed entry kind needs both
 * sides edited. The file functions wrap these two and report failures through an error text.
 */
#include "platform/headless/input_script.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>

namespace kov::platform {

// ---- Building -------------------------------------------------------------------------------------

void InputScript::Add(const ScriptEntry& entry) {
    // After every entry of the same or an earlier frame, so a frame keeps the order of its entries.
    auto at = std::upper_bound(entries_.begin(), entries_.end(), entry.frame,
                               [](uint32_t frame, const ScriptEntry& e) { return frame < e.frame; });
    // With frames 0, 1, 1, 3 a new entry for frame 1 goes to position 3, behind both others of
    // that frame.
    entries_.insert(at, entry);
}

void InputScript::Event(uint32_t frame, const WindowEvent& event) {
    ScriptEntry entry;
    entry.frame = frame;
    entry.kind = ScriptKind::Event;
    entry.event = event;
    Add(entry);
}

void InputScript::Activate(uint32_t frame, bool active) {
    WindowEvent event;
    event.type = WindowEventType::Activate;
    event.active = active;
    Event(frame, event);
}

// A key reaches the game in two ways, as a window message and as a change of the keyboard device's
// state, so both entries are added, the message first. The index is split for the message: 0x9D
// gives scan code 0x1D, with the extended flag taken from kExtendedKey.
void InputScript::Key(uint32_t frame, uint32_t virtualKey, uint8_t index, bool down, bool system) {
    WindowEvent event;
    event.type = down ? WindowEventType::KeyDown : WindowEventType::KeyUp;
    event.virtualKey = virtualKey;
    event.scanCode = index & 0x7Fu;
    event.extended = (index & kExtendedKey) != 0;
    event.system = system;
    Event(frame, event);
    KeyState(frame, index, down);
}

void InputScript::Character(uint32_t frame, uint32_t character) {
    WindowEvent event;
    event.type = WindowEventType::Character;
    event.character = character;
    Event(frame, event);
}

void InputScript::Wheel(uint32_t frame, int32_t delta) {
    WindowEvent event;
    event.type = WindowEventType::MouseWheel;
    event.wheelDelta = delta;
    Event(frame, event);
}

void InputScript::Moved(uint32_t frame, const Rect& window) {
    ScriptEntry entry;
    entry.frame = frame;
    entry.event.type = WindowEventType::Moved;
    entry.rect = window;
    Add(entry);
}

void InputScript::Quit(uint32_t frame) {
    WindowEvent event;
    event.type = WindowEventType::Quit;
    Event(frame, event);
}

void InputScript::MusicFinished(uint32_t frame, int32_t track) {
    WindowEvent event;
    event.type = WindowEventType::MusicFinished;
    event.musicTrack = track;
    Event(frame, event);
}

void InputScript::KeyState(uint32_t frame, uint8_t index, bool down) {
    ScriptEntry entry;
    entry.frame = frame;
    entry.kind = down ? ScriptKind::Press : ScriptKind::Release;
    entry.key = index;
    Add(entry);
}

void InputScript::Mouse(uint32_t frame, const MouseEvent& event) {
    ScriptEntry entry;
    entry.frame = frame;
    entry.kind = ScriptKind::Mouse;
    entry.mouse = event;
    Add(entry);
}

// Each axis is an event of its own and a zero step is left out, so a move of 0,0 adds nothing.
void InputScript::MouseMove(uint32_t frame, int32_t dx, int32_t dy) {
    if (dx != 0) Mouse(frame, MouseEvent{MouseAxis::X, dx, 0, false});
    if (dy != 0) Mouse(frame, MouseEvent{MouseAxis::Y, dy, 0, false});
}

void InputScript::MouseButton(uint32_t frame, uint8_t button, bool down) {
    Mouse(frame, MouseEvent{MouseAxis::Button, 0, button, down});
}

// The wheel as the mouse device reports it, unlike Wheel, which adds a window message.
void InputScript::MouseWheel(uint32_t frame, int32_t delta) {
    Mouse(frame, MouseEvent{MouseAxis::Wheel, delta, 0, false});
}

void InputScript::Joystick(uint32_t frame, const JoystickState& state) {
    ScriptEntry entry;
    entry.frame = frame;
    entry.kind = ScriptKind::Joystick;
    entry.joystick = state;
    Add(entry);
}

// Takes the pair as given. It must be one that FaultFits accepts, or the saved script will not
// load again.
void InputScript::Fault(uint32_t frame, ScriptDevice device, DeviceFault fault) {
    ScriptEntry entry;
    entry.frame = frame;
    entry.kind = ScriptKind::Device;
    entry.device = device;
    entry.fault = fault;
    Add(entry);
}

// No range is checked here, but the reader accepts 1 to 65535 for each side, so values have to
// stay within that to survive a save and load.
void InputScript::Screen(uint32_t frame, int32_t width, int32_t height) {
    ScriptEntry entry;
    entry.frame = frame;
    entry.kind = ScriptKind::Screen;
    entry.width = width;
    entry.height = height;
    Add(entry);
}

void InputScript::Layout(uint32_t frame, uint8_t scanCode, uint8_t character) {
    ScriptEntry entry;
    entry.frame = frame;
    entry.kind = ScriptKind::Layout;
    entry.key = scanCode;
    entry.character = character;
    Add(entry);
}

void InputScript::AutoActivate(uint32_t frame, bool on) {
    ScriptEntry entry;
    entry.frame = frame;
    entry.kind = ScriptKind::AutoActivate;
    entry.flag = on;
    Add(entry);
}

// ---- Names ----------------------------------------------------------------------------------------

namespace {

struct FaultName {
    DeviceFault fault;
    const char* name;
};
// Read in both directions, by FaultText for writing and ParseDevice for reading. A result without
// a row is written as "?", which cannot be read back.
constexpr FaultName kFaultNames[] = {
    {DeviceFault::Lost, "lost"},         {DeviceFault::NotAcquired, "notacquired"},
    {DeviceFault::Failed, "failed"},     {DeviceFault::AcquireFail, "acquirefail"},
    {DeviceFault::OpenFail, "openfail"}, {DeviceFault::Present, "present"},
    {DeviceFault::Absent, "absent"},
};

const char* FaultText(DeviceFault fault) {
    for (const FaultName& f : kFaultNames) {
        if (f.fault == fault) return f.name;
    }
    return "?";
}

// These words also open the device lines ParseLine looks for, so the two must agree.
const char* DeviceText(ScriptDevice device) {
    switch (device) {
        case ScriptDevice::Keyboard:
            return "keyboard";
        case ScriptDevice::Mouse:
            return "mouse";
        case ScriptDevice::Joystick:
            return "joystick";
    }
    return "?";
}

// Which results each device can be given.
bool FaultFits(ScriptDevice device, DeviceFault fault) {
    // "joystick lost" is refused, for example, while "joystick failed" and "mouse lost" pass.
    if (device == ScriptDevice::Joystick) {
        return fault == DeviceFault::Present || fault == DeviceFault::Absent || fault == DeviceFault::Failed;
    }
    return fault != DeviceFault::Present && fault != DeviceFault::Absent;
}

// ---- Writing --------------------------------------------------------------------------------------

std::string Hex(uint32_t value) {
    // Two digits at least, more when needed: 5 becomes 0x05 and 300 becomes 0x12c. The longest
    // result, 0xffffffff, is 10 characters and fits the buffer with its end mark.
    char text[16];
    std::snprintf(text, sizeof text, "0x%02x", value);
    return text;
}

std::string RectText(const Rect& r) {
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
           std::to_string(r.bottom);
}

std::string EventText(const ScriptEntry& entry) {
    const WindowEvent& e = entry.event;
    switch (e.type) {
        case WindowEventType::Activate:
            return std::string("activate ") + (e.active ? "1" : "0");
        case WindowEventType::KeyDown:
        case WindowEventType::KeyUp: {
            std::string text = e.type == WindowEventType::KeyDown ? "keydown " : "keyup ";
            text += Hex(e.virtualKey) + " " + Hex(e.scanCode);
            if (e.extended) text += " extended";
            if (e.system) text += " system";
            return text;
        }
        case WindowEventType::Character:
            return "char " + std::to_string(e.character);
        case WindowEventType::MouseWheel:
            return "wheel " + std::to_string(e.wheelDelta);
        case WindowEventType::Moved: {
            std::string text = "moved " + RectText(entry.rect);
            // With the client the line has 10 tokens counting frame and word, the number ParseLine
            // uses to tell the two forms apart.
            if (entry.hasClient) text += " " + RectText(entry.client);
            return text;
        }
        case WindowEventType::Quit:
            return "quit";
        case WindowEventType::MusicFinished:
            return "music " + std::to_string(e.musicTrack);
    }
    return "?";
}

std::string MouseText(const MouseEvent& m) {
    switch (m.axis) {
        case MouseAxis::X:
            return "mouse x " + std::to_string(m.value);
        case MouseAxis::Y:
            return "mouse y " + std::to_string(m.value);
        case MouseAxis::Wheel:
            return "mouse wheel " + std::to_string(m.value);
        case MouseAxis::Button:
            return "mouse button " + std::to_string(m.button) + (m.down ? " down" : " up");
    }
    return "?";
}

// ---- Reading --------------------------------------------------------------------------------------

constexpr size_t kMaxTokens = 12;

// The tokens are views into the text given to Split, so that text must outlive the line. Unused
// tokens stay empty.
struct Line {
    std::string_view tokens[kMaxTokens];
    size_t count = 0;
    bool tooMany = false;
};

Line Split(std::string_view text) {
    Line line;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (i == text.size()) break;
        size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        // Reached with a 13th token. tooMany makes Reader::Arguments refuse the line, so the rest
        // is not silently ignored. The longest valid entries, a full joystick state and a move
        // with its client, have 10.
        if (line.count == kMaxTokens) {
            line.tooMany = true;
            break;
        }
        line.tokens[line.count++] = text.substr(start, i - start);
    }
    return line;
}

// A token fit to quote in an error: short, and only printable characters.
std::string Quote(std::string_view token) {
    std::string text = "\"";
    for (size_t i = 0; i < token.size() && i < 32; ++i) {
        unsigned char c = static_cast<unsigned char>(token[i]);
        text += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
    if (token.size() > 32) text += "...";
    return text + "\"";
}

// Reads a decimal or 0x number with an optional minus and succeeds just when the whole token is
// used up and lies in low..high: "-0x10" gives -16, while "12a", "+5" and "0x" fail. A number
// outside the range is still stored in value, so callers must use it on success only.
bool ParseInteger(std::string_view token, int64_t low, int64_t high, int64_t& value) {
    bool negative = false;
    std::string_view digits = token;
    if (!digits.empty() && digits.front() == '-') {
        negative = true;
        digits.remove_prefix(1);
    }
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    // 20 digits are enough for the largest unsigned 64-bit value in decimal; a longer token is
    // refused even if the extra digits are zeros.
    if (digits.empty() || digits.size() > 20) return false;
    uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    // from_chars stops at the first character it cannot use, so the end has to be compared to
    // catch trailing text.
    if (ec != std::errc() || end != digits.data() + digits.size()) return false;
    // Range checks stay in unsigned 64 bits until the value is known to fit.
    if (negative) {
        // This leaves out INT64_MIN, which no caller's range reaches, and means the negation below
        // cannot overflow.
        if (magnitude > uint64_t(INT64_MAX)) return false;
        value = -static_cast<int64_t>(magnitude);
    } else {
        if (magnitude > uint64_t(INT64_MAX)) return false;
        value = static_cast<int64_t>(magnitude);
    }
    return value >= low && value <= high;
}

// Checks the tokens of one line and keeps the first error. Its checks return false on failure, so
// callers chain them with && and the first failing one stops the rest. It refers to the Line,
// which must outlive it.
class Reader {
public:
    Reader(const Line& line, size_t number) : line_(line), number_(number) {}

    const std::string& Error() const { return error_; }
    bool Fail(const std::string& message) {
        if (error_.empty()) error_ = "line " + std::to_string(number_) + ": " + message;
        return false;
    }

    // The arguments after "<frame> <what>" must number between low and high.
    bool Arguments(size_t low, size_t high, const char* usage) {
        // Needs at least two tokens, which ParseLine checks before any call; with fewer, the
        // unsigned subtraction would wrap to a huge count.
        size_t given = line_.count - 2;
        if (line_.tooMany || given < low || given > high) {
            return Fail(std::string("\"") + std::string(line_.tokens[1]) + "\" takes " + usage);
        }
        return true;
    }

    // T must be able to hold the whole of low..high, since the checked value is then cast without
    // a further test. out is untouched on failure.
    template <typename T>
    bool Number(size_t index, int64_t low, int64_t high, const char* what, T& out) {
        int64_t value = 0;
        if (!ParseInteger(line_.tokens[index], low, high, value)) {
            return Fail(std::string(what) + " " + Quote(line_.tokens[index]) + " is not a number in " +
                        std::to_string(low) + ".." + std::to_string(high));
        }
        out = static_cast<T>(value);
        return true;
    }

    bool Flag(size_t index, const char* what, bool& out) {
        uint8_t value = 0;
        // Read through Number, so 2 is refused with the usual range message instead of counting as
        // true.
        if (!Number(index, 0, 1, what, value)) return false;
        out = value != 0;
        return true;
    }

    bool RectAt(size_t index, Rect& r) {
        return Number(index, INT32_MIN, INT32_MAX, "left", r.left) &&
               Number(index + 1, INT32_MIN, INT32_MAX, "top", r.top) &&
               Number(index + 2, INT32_MIN, INT32_MAX, "right", r.right) &&
               Number(index + 3, INT32_MIN, INT32_MAX, "bottom", r.bottom);
    }

    std::string_view Token(size_t index) const { return line_.tokens[index]; }
    size_t Count() const { return line_.count; }

private:
    const Line& line_;
    size_t number_;
    std::string error_;
};

bool ParseKey(Reader& r, bool down, ScriptEntry& entry) {
    if (!r.Arguments(2, 4, "<vk> <scan> [extended] [system]")) return false;
    WindowEvent& e = entry.event;
    e.type = down ? WindowEventType::KeyDown : WindowEventType::KeyUp;
    if (!r.Number(2, 0, 255, "virtual key", e.virtualKey) || !r.Number(3, 0, 255, "scan code", e.scanCode)) {
        return false;
    }
    for (size_t i = 4; i < r.Count(); ++i) {
        std::string_view flag = r.Token(i);
        // An unknown word also picks system here, but the test below rejects it before target is
        // written. A flag already set means the word came twice, so "extended extended" fails.
        bool& target = flag == "extended" ? e.extended : e.system;
        if ((flag != "extended" && flag != "system") || target) {
            return r.Fail("expected \"extended\" or \"system\" once each, not " + Quote(flag));
        }
        target = true;
    }
    return true;
}

// Declared ahead because ParseMouse hands lines such as "5 mouse lost" on to it.
bool ParseDevice(Reader& r, ScriptDevice device, ScriptEntry& entry);

bool ParseMouse(Reader& r, ScriptEntry& entry) {
    entry.kind = ScriptKind::Mouse;
    MouseEvent& m = entry.mouse;
    // Token 2 is needed to choose the form of the line. With two tokens Arguments always fails
    // here, which gives the usage message.
    if (r.Count() < 3) return r.Arguments(2, 3, "x|y|wheel <value> or button <0..3> down|up");
    std::string_view axis = r.Token(2);
    if (axis == "button") {
        // The word button counts as an argument, so a full line has 5 tokens: "5 mouse button 0
        // down".
        if (!r.Arguments(3, 3, "button <0..3> down|up")) return false;
        m.axis = MouseAxis::Button;
        if (!r.Number(3, 0, 3, "button", m.button)) return false;
        std::string_view state = r.Token(4);
        if (state != "down" && state != "up") return r.Fail("expected down or up, not " + Quote(state));
        m.down = state == "down";
        return true;
    }
    if (axis == "x") {
        m.axis = MouseAxis::X;
    } else if (axis == "y") {
        m.axis = MouseAxis::Y;
    } else if (axis == "wheel") {
        m.axis = MouseAxis::Wheel;
    } else if (r.Count() == 3) {
        // One unknown word is taken as a device result; the axis names are tested first, so "mouse
        // x" is reported as lacking its value.
        return ParseDevice(r, ScriptDevice::Mouse, entry);
    } else {
        return r.Fail("unknown mouse axis " + Quote(axis) + " (x, y, wheel or button)");
    }
    if (!r.Arguments(2, 2, "x|y|wheel <value>")) return false;
    return r.Number(3, INT32_MIN, INT32_MAX, "motion", m.value);
}

// Needs a third token, which the callers have checked. It sets kind itself, overriding what
// ParseMouse put there.
bool ParseDevice(Reader& r, ScriptDevice device, ScriptEntry& entry) {
    entry.kind = ScriptKind::Device;
    entry.device = device;
    std::string_view name = r.Token(2);
    for (const FaultName& f : kFaultNames) {
        if (name == f.name && FaultFits(device, f.fault)) {
            entry.fault = f.fault;
            return r.Arguments(1, 1, "one result");
        }
    }
    return r.Fail(std::string("unknown ") + DeviceText(device) + " result " + Quote(name));
}

bool ParseJoystick(Reader& r, ScriptEntry& entry) {
    // The token count decides: 3 is a device result, and anything else must be a full state of 10.
    if (r.Count() == 3) return ParseDevice(r, ScriptDevice::Joystick, entry);
    if (!r.Arguments(8, 8, "<x> <y> <z> <r> <u> <v> <pov> <buttons>, or present|absent|failed")) return false;
    entry.kind = ScriptKind::Joystick;
    JoystickState& j = entry.joystick;
    // Tokens 2 to 7 are the axes, 8 the pov and 9 the buttons, the order FormatScriptEntry writes.
    for (size_t axis = 0; axis < 6; ++axis) {
        if (!r.Number(2 + axis, 0, 65535, "axis", j.axes[axis])) return false;
    }
    if (!r.Number(8, 0, 65535, "pov", j.pov)) return false;
    // 35999 and 65535 pass, 36000 and 65534 do not.
    if (j.pov >= 36000 && j.pov != 0xFFFF) return r.Fail("pov must be below 36000, or 65535 for centred");
    return r.Number(9, 0, 0xFFFF, "buttons", j.buttons);
}

// Parses one line into a fresh entry. It fills fields as it goes, so on failure the entry is
// partly set and must be dropped, as ParseInputScript does.
bool ParseLine(const Line& line, size_t number, ScriptEntry& entry, std::string& error) {
    Reader r(line, number);
    // Each exit from here on goes through this, since the message lives in the Reader and has to
    // be copied out.
    auto done = [&](bool ok) {
        if (!ok) error = r.Error();
        return ok;
    };
    if (!r.Number(0, 0, UINT32_MAX, "frame", entry.frame)) return done(false);
    if (line.count < 2) return done(r.Fail("nothing after the frame number"));
    std::string_view what = line.tokens[1];
    WindowEvent& e = entry.event;
    entry.kind = ScriptKind::Event;
    bool ok = false;
    if (what == "activate") {
        e.type = WindowEventType::Activate;
        ok = r.Arguments(1, 1, "0 or 1") && r.Flag(2, "activation", e.active);
    } else if (what == "keydown" || what == "keyup") {
        ok = ParseKey(r, what == "keydown", entry);
    } else if (what == "char") {
        e.type = WindowEventType::Character;
        ok = r.Arguments(1, 1, "<code>") && r.Number(2, 0, 255, "character", e.character);
    } else if (what == "wheel") {
        e.type = WindowEventType::MouseWheel;
        ok = r.Arguments(1, 1, "<delta>") && r.Number(2, INT32_MIN, INT32_MAX, "wheel delta", e.wheelDelta);
    } else if (what == "moved") {
        e.type = WindowEventType::Moved;
        // Exactly 10 tokens means both rectangles. A line with too many tokens has count 12 and
        // falls to the other branch, where Arguments refuses it.
        if (line.count == 10) {
            entry.hasClient = true;
            ok = r.RectAt(2, entry.rect) && r.RectAt(6, entry.client);
        } else {
            ok = r.Arguments(4, 4, "<left> <top> <right> <bottom> [the client's four]") &&
                 r.RectAt(2, entry.rect);
        }
    } else if (what == "quit") {
        e.type = WindowEventType::Quit;
        ok = r.Arguments(0, 0, "nothing");
    } else if (what == "music") {
        e.type = WindowEventType::MusicFinished;
        ok = r.Arguments(1, 1, "<track>") && r.Number(2, INT32_MIN, INT32_MAX, "track", e.musicTrack);
    } else if (what == "press" || what == "release") {
        entry.kind = what == "press" ? ScriptKind::Press : ScriptKind::Release;
        ok = r.Arguments(1, 1, "<index>") && r.Number(2, 0, 255, "key index", entry.key);
    } else if (what == "mouse") {
        ok = ParseMouse(r, entry);
    } else if (what == "joystick") {
        ok = ParseJoystick(r, entry);
    } else if (what == "keyboard") {
        ok = r.Arguments(1, 1, "one result") && ParseDevice(r, ScriptDevice::Keyboard, entry);
    } else if (what == "screen") {
        entry.kind = ScriptKind::Screen;
        ok = r.Arguments(2, 2, "<width> <height>") && r.Number(2, 1, 65535, "width", entry.width) &&
             r.Number(3, 1, 65535, "height", entry.height);
    } else if (what == "layout") {
        entry.kind = ScriptKind::Layout;
        ok = r.Arguments(2, 2, "<scan> <char>") && r.Number(2, 0, 255, "scan code", entry.key) &&
             r.Number(3, 0, 255, "character", entry.character);
    } else if (what == "autoactivate") {
        entry.kind = ScriptKind::AutoActivate;
        ok = r.Arguments(1, 1, "0 or 1") && r.Flag(2, "autoactivate", entry.flag);
    } else {
        ok = r.Fail("unknown entry " + Quote(what));
    }
    return done(ok);
}

}  // namespace

std::string FormatScriptEntry(const ScriptEntry& entry) {
    std::string text = std::to_string(entry.frame) + " ";
    switch (entry.kind) {
        case ScriptKind::Event:
            return text + EventText(entry);
        case ScriptKind::Press:
            return text + "press " + Hex(entry.key);
        case ScriptKind::Release:
            return text + "release " + Hex(entry.key);
        case ScriptKind::Mouse:
            return text + MouseText(entry.mouse);
        case ScriptKind::Joystick: {
            text += "joystick";
            for (uint32_t axis : entry.joystick.axes) {
                text += ' ';
                text += std::to_string(axis);
            }
            char buttons[16];
            std::snprintf(buttons, sizeof buttons, "0x%04x", entry.joystick.buttons);
            return text + " " + std::to_string(entry.joystick.pov) + " " + buttons;
        }
        case ScriptKind::Device:
            return text + DeviceText(entry.device) + " " + FaultText(entry.fault);
        case ScriptKind::Screen:
            return text + "screen " + std::to_string(entry.width) + " " + std::to_string(entry.height);
        case ScriptKind::Layout:
            return text + "layout " + Hex(entry.key) + " " + std::to_string(entry.character);
        case ScriptKind::AutoActivate:
            return text + "autoactivate " + (entry.flag ? "1" : "0");
    }
    return text + "?";
}

std::string FormatInputScript(const InputScript& script) {
    std::string text = "# kov input script: <frame> <what> <arguments>, frame n is the n-th pump\n";
    for (const ScriptEntry& entry : script.Entries()) {
        text += FormatScriptEntry(entry);
        text += '\n';
    }
    return text;
}

// Everything is parsed into local storage first, so script changes just on success. The first bad
// line ends the reading with its number in error.
bool ParseInputScript(std::string_view text, InputScript& script, std::string& error) {
    if (text.size() > kMaxInputScriptBytes) {
        error = "the script is larger than " + std::to_string(kMaxInputScriptBytes) + " bytes";
        return false;
    }
    std::vector<ScriptEntry> entries;
    uint32_t lastFrame = 0;
    size_t number = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        ++number;
        size_t end = text.find('\n', pos);
        // The last line may lack its newline. pos then ends one past the text, and the loop stops.
        if (end == std::string_view::npos) end = text.size();
        std::string_view raw = text.substr(pos, end - pos);
        pos = end + 1;
        // Files with CRLF line ends read the same; the carriage return does not count towards the
        // length limit.
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        if (raw.size() > kMaxInputScriptLine) {
            error = "line " + std::to_string(number) + ": longer than " +
                    std::to_string(kMaxInputScriptLine) + " characters";
            return false;
        }
        Line line = Split(raw);
        // Blank lines and comments are skipped but were counted, so numbers in errors match an
        // editor's. A # marks a comment just at the start of a line; after an entry it is one more
        // argument.
        if (line.count == 0 || line.tokens[0].front() == '#') continue;
        ScriptEntry entry;
        if (!ParseLine(line, number, entry, error)) return false;
        // Equal frames are fine and keep their order. Going back is refused, though Add could sort
        // it.
        if (entry.frame < lastFrame) {
            error = "line " + std::to_string(number) + ": frame " + std::to_string(entry.frame) +
                    " comes after frame " + std::to_string(lastFrame);
            return false;
        }
        lastFrame = entry.frame;
        entries.push_back(entry);
    }
    InputScript parsed;
    for (const ScriptEntry& entry : entries) parsed.Add(entry);
    script = std::move(parsed);
    return true;
}

bool LoadInputScriptFile(const std::string& hostPath, InputScript& script, std::string& error) {
    // Binary mode leaves line ends to the parser, and the owning pointer closes the file on each
    // return path.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(hostPath.c_str(), "rb"), std::fclose);
    if (!file) {
        error = hostPath + ": " + std::strerror(errno);
        return false;
    }
    std::string text;
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        // Tested before appending, so the text stays within the limit even for a huge file; a file
        // of exactly the limit passes.
        if (text.size() + got > kMaxInputScriptBytes) {
            error = hostPath + ": larger than " + std::to_string(kMaxInputScriptBytes) + " bytes";
            return false;
        }
        text.append(buffer, got);
    }
    // fread returns 0 at the end and on an error alike, so the two are told apart here.
    if (std::ferror(file.get())) {
        error = hostPath + ": read error";
        return false;
    }
    if (!ParseInputScript(text, script, error)) {
        error = hostPath + ": " + error;
        return false;
    }
    return true;
}

bool SaveInputScriptFile(const std::string& hostPath, const InputScript& script, std::string& error) {
    // Written beside the old file and renamed over it, so a failure leaves the old one whole.
    const std::string temporary = hostPath + ".tmp";
    const std::string text = FormatInputScript(script);
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        error = temporary + ": " + std::strerror(errno);
        return false;
    }
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // The call comes before && written so that it runs even after a short write; the same goes for
    // fclose, which must run in any case.
    written = std::fflush(file) == 0 && written;
    // Kept before fclose, which may change errno. If it is 0, EIO is reported instead.
    int saved = errno;
    written = std::fclose(file) == 0 && written;
    if (!written) {
        error = temporary + ": " + std::strerror(saved ? saved : EIO);
        std::remove(temporary.c_str());
        return false;
    }
    // Renamed only once the file is closed without error. On failure errno is read before remove
    // can change it.
    if (std::rename(temporary.c_str(), hostPath.c_str()) != 0) {
        error = hostPath + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace kov::platform
