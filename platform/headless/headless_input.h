// Input devices that report what a script or a test puts in them: a keyboard state, a mouse buffer,
// joystick 0, and device results (lost, failed, ...) injected one read at a time.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/headless/input_script.h"
#include "platform/input.h"

namespace kov::platform {

class HeadlessInput final : public InputDevices {
public:
    bool OpenKeyboard() override;
    bool AcquireKeyboard() override;
    DeviceRead ReadKeyboard(KeyboardState& state) override;
    void CloseKeyboard() override;

    bool OpenMouse() override;
    bool AcquireMouse() override;
    DeviceRead ReadMouse(std::vector<MouseEvent>& events, size_t maxEvents) override;
    void CloseMouse() override;

    bool JoystickPresent() override;
    bool ReadJoystick(JoystickState& state) override;

    // Applies a device entry of a script (press, release, mouse, joystick, device results); the window
    // calls it at the pump of the entry's frame. Other entries are ignored.
    void Apply(const ScriptEntry& entry);

    // Closed devices, every key up, an empty mouse buffer, no joystick, nothing injected.
    void Reset();

    // Direct injection for tests.
    void SetKey(uint8_t index, bool down);
    // Buffered like a real device: dropped once kMouseBufferSize events wait for a read.
    void AddMouseEvent(const MouseEvent& event);
    void SetJoystick(const JoystickState& state);
    void SetJoystickPresent(bool present);
    // The device's next read, acquire or open gives this result (see DeviceFault).
    void InjectFault(ScriptDevice device, DeviceFault fault);

    // Safe from any thread (the cursor asks for Ctrl from the mouse-centring thread).
    bool KeyDown(uint8_t index) const;
    bool KeyboardOpen() const;
    bool KeyboardAcquired() const;
    bool MouseOpen() const;
    bool MouseAcquired() const;
    size_t BufferedMouseEvents() const;

private:
    struct Device {
        bool open = false;
        bool acquired = false;
        std::deque<DeviceRead> reads;  // injected results, one a read
        uint32_t acquireFailures = 0;
        uint32_t openFailures = 0;
    };

    static bool Open(Device& device);
    static bool Acquire(Device& device);
    // An injected result if one waits, else the device's own state; Ok means the caller may read.
    static DeviceRead NextRead(Device& device);
    void InjectLocked(ScriptDevice device, DeviceFault fault);

    mutable std::mutex mutex_;
    uint8_t keys_[256] = {};
    Device keyboard_;
    Device mouse_;
    std::deque<MouseEvent> mouseBuffer_;
    bool joystickPresent_ = false;
    JoystickState joystick_;
    uint32_t joystickFailures_ = 0;
};

}  // namespace kov::platform
