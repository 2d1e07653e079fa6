/*
 * Records a run by passing calls through to the real window and devices and noting what came back.
 * Two small wrappers hold a reference to the recorder; the game calls them, they call the real
 * service, then hand entries to Record, which stamps the current frame and stores them in memory
 * or writes them to a file. BeginPump on the window wrapper moves the frame on, so it has to come
 * before the polls and reads of that pump. The last seen keys and joystick state are kept to write
 * changes only.
 */
#include "platform/headless/input_recorder.h"

#include <cerrno>
#include <cstring>

#include "platform/keyboard_layout.h"

namespace kov::platform {

class InputRecorder::WindowTap final : public Window {
public:
    explicit WindowTap(InputRecorder& recorder) : r_(recorder) {}

    bool Create(const WindowSettings& settings) override { return r_.window_.Create(settings); }
    void Destroy() override { r_.window_.Destroy(); }
    bool IsOpen() const override { return r_.window_.IsOpen(); }
    // The frame moves on before the real pump, so what is polled afterwards carries the new
    // number. HeadlessWindow also counts first, which makes the first pump frame 1 in both.
    void BeginPump() override {
        r_.NextFrame();
        r_.window_.BeginPump();
    }
    bool PollEvent(WindowEvent& event) override {
        if (!r_.window_.PollEvent(event)) return false;
        ScriptEntry entry;
        entry.kind = ScriptKind::Event;
        entry.event = event;
        // Both rectangles are stored, so a replay takes the real client area rather than deriving
        // it from the headless frame sizes.
        if (event.type == WindowEventType::Moved) {
            entry.rect = r_.window_.WindowRect();
            entry.client = r_.window_.ClientRectOnScreen();
            entry.hasClient = true;
        }
        r_.Record(entry);
        return true;
    }
    void PostEvent(const WindowEvent& event) override { r_.window_.PostEvent(event); }
    Rect WindowRect() const override { return r_.window_.WindowRect(); }
    Rect ClientRectOnScreen() const override { return r_.window_.ClientRectOnScreen(); }
    int ScreenWidth() const override { return r_.window_.ScreenWidth(); }
    int ScreenHeight() const override { return r_.window_.ScreenHeight(); }
    uint8_t KeyCharacter(uint32_t virtualKey, uint32_t scanCode) const override {
        return r_.window_.KeyCharacter(virtualKey, scanCode);
    }
    void Present() override { r_.window_.Present(); }
    void SetCursorVisible(bool visible) override { r_.window_.SetCursorVisible(visible); }
    void YieldProcessor() override { r_.window_.YieldProcessor(); }

private:
    InputRecorder& r_;
};

class InputRecorder::InputTap final : public InputDevices {
public:
    explicit InputTap(InputRecorder& recorder) : r_(recorder) {}

    bool OpenKeyboard() override {
        return Answer(r_.input_.OpenKeyboard(), ScriptDevice::Keyboard, DeviceFault::OpenFail);
    }
    bool AcquireKeyboard() override {
        return Answer(r_.input_.AcquireKeyboard(), ScriptDevice::Keyboard, DeviceFault::AcquireFail);
    }
    DeviceRead ReadKeyboard(KeyboardState& state) override {
        DeviceRead result = r_.input_.ReadKeyboard(state);
        // A failed read leaves keys_ alone, so the next good read is still compared with the last
        // keys recorded.
        if (result != DeviceRead::Ok) {
            Fault(ScriptDevice::Keyboard, result);
            return result;
        }
        for (int i = 0; i < 256; ++i) {
            // The top bit says whether a key is down; the others are masked off so that they
            // cannot look like a change.
            const uint8_t down = state[i] & 0x80;
            if (down == r_.keys_[i]) continue;
            r_.keys_[i] = down;
            ScriptEntry entry;
            entry.kind = down ? ScriptKind::Press : ScriptKind::Release;
            entry.key = static_cast<uint8_t>(i);
            r_.Record(entry);
        }
        return result;
    }
    void CloseKeyboard() override { r_.input_.CloseKeyboard(); }

    bool OpenMouse() override {
        return Answer(r_.input_.OpenMouse(), ScriptDevice::Mouse, DeviceFault::OpenFail);
    }
    bool AcquireMouse() override {
        return Answer(r_.input_.AcquireMouse(), ScriptDevice::Mouse, DeviceFault::AcquireFail);
    }
    DeviceRead ReadMouse(std::vector<MouseEvent>& events, size_t maxEvents) override {
        // The caller's vector may already hold events, so only those added by this read are
        // recorded.
        const size_t before = events.size();
        DeviceRead result = r_.input_.ReadMouse(events, maxEvents);
        if (result != DeviceRead::Ok) {
            Fault(ScriptDevice::Mouse, result);
            return result;
        }
        for (size_t i = before; i < events.size(); ++i) {
            ScriptEntry entry;
            entry.kind = ScriptKind::Mouse;
            entry.mouse = events[i];
            r_.Record(entry);
        }
        return result;
    }
    void CloseMouse() override { r_.input_.CloseMouse(); }

    bool JoystickPresent() override {
        const bool present = r_.input_.JoystickPresent();
        Presence(present);
        return present;
    }
    bool ReadJoystick(JoystickState& state) override {
        if (!r_.input_.ReadJoystick(state)) {
            // Written whatever the presence, so each failed read of the run fails in the replay too.
            Fault(ScriptDevice::Joystick, DeviceRead::Failed);
            return false;
        }
        // Presence goes out before the state, so in the script the joystick is there by the time
        // its values arrive.
        Presence(true);
        if (!(state == r_.joystick_)) {
            r_.joystick_ = state;
            ScriptEntry entry;
            entry.kind = ScriptKind::Joystick;
            entry.joystick = state;
            r_.Record(entry);
        }
        return true;
    }

private:
    bool Answer(bool ok, ScriptDevice device, DeviceFault failure) {
        if (!ok) Write(device, failure);
        return ok;
    }
    void Fault(ScriptDevice device, DeviceRead result) {
        switch (result) {
            case DeviceRead::Lost:
                Write(device, DeviceFault::Lost);
                break;
            case DeviceRead::NotAcquired:
                Write(device, DeviceFault::NotAcquired);
                break;
            case DeviceRead::Failed:
                Write(device, DeviceFault::Failed);
                break;
            case DeviceRead::Ok:
                break;
        }
    }
    // joystickPresent_ starts false, so a joystick there from the beginning gives one Present
    // entry, and repeated equal answers give none.
    void Presence(bool present) {
        if (present == r_.joystickPresent_) return;
        r_.joystickPresent_ = present;
        Write(ScriptDevice::Joystick, present ? DeviceFault::Present : DeviceFault::Absent);
    }
    void Write(ScriptDevice device, DeviceFault fault) {
        ScriptEntry entry;
        entry.kind = ScriptKind::Device;
        entry.device = device;
        entry.fault = fault;
        r_.Record(entry);
    }

    InputRecorder& r_;
};

// The wrappers are built from *this while the recorder is still under construction, which works
// because they just keep the reference. The entries added below all have frame 0, the state a
// replay must have before its first pump.
InputRecorder::InputRecorder(Window& window, InputDevices& input)
    : window_(window),
      input_(input),
      windowTap_(std::make_unique<WindowTap>(*this)),
      inputTap_(std::make_unique<InputTap>(*this)) {
    script_.AutoActivate(0, false);
    script_.Screen(0, window.ScreenWidth(), window.ScreenHeight());
    // Any layout key asks the layout by scan code.
    const KeyCharacterLayout& us = UsKeyCharacterLayout();
    // Just the scan codes that differ get an entry; with the US layout none is written.
    for (uint32_t scan = 0; scan < 256; ++scan) {
        const uint8_t character = window.KeyCharacter(VirtualKey::LetterA, scan);
        if (character != us[scan]) script_.Layout(0, static_cast<uint8_t>(scan), character);
    }
}

InputRecorder::~InputRecorder() {
    if (file_) std::fclose(file_);
}

Window& InputRecorder::RecordingWindow() {
    return *windowTap_;
}

InputDevices& InputRecorder::RecordingInput() {
    return *inputTap_;
}

// The new file is opened before the old one is closed, so a failed call leaves recording as it
// was. A success empties script_, so a second call starts its file with the header line alone, and
// the earlier lines stay in the first file.
bool InputRecorder::StreamTo(const std::string& hostPath, std::string& error) {
    std::FILE* file = std::fopen(hostPath.c_str(), "w");
    if (!file) {
        error = hostPath + ": " + std::strerror(errno);
        return false;
    }
    if (file_) std::fclose(file_);
    file_ = file;
    const std::string text = FormatInputScript(script_);
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fflush(file_);
    script_.Clear();
    return true;
}

void InputRecorder::Record(const ScriptEntry& entry) {
    ScriptEntry stamped = entry;
    stamped.frame = frame_;
    if (file_) {
        const std::string line = FormatScriptEntry(stamped) + "\n";
        std::fwrite(line.data(), 1, line.size(), file_);
    } else {
        script_.Add(stamped);
    }
}

// Flushes even while frames are held, so a process that ends abruptly loses at most the lines
// since the last pump. The counter stops at its top, as in HeadlessWindow.
void InputRecorder::NextFrame() {
    if (file_) std::fflush(file_);
    if (!holding_ && frame_ < UINT32_MAX) ++frame_;
}

}  // namespace kov::platform
