// Input devices polled once a frame: keyboard state, buffered mouse, joystick 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kov::platform {

enum class DeviceRead : uint8_t {
    Ok,
    Lost,         // the device was taken away (focus loss); acquire it again
    NotAcquired,  // the device is not acquired (never was, or lost earlier); acquire it again
    Failed,       // anything else
};

// Keyboard state: 256 bytes indexed by set-1 scan code, with 0x80 added for extended keys
// (cursor keys 0xC8.., right Ctrl 0x9D, ...); bit 7 set while the key is down.
using KeyboardState = uint8_t[256];
inline constexpr uint8_t kExtendedKey = 0x80;

// Events a mouse device buffers between reads; later ones are dropped until the next read.
inline constexpr size_t kMouseBufferSize = 128;

enum class MouseAxis : uint8_t { X, Y, Wheel, Button };

struct MouseEvent {
    MouseAxis axis = MouseAxis::X;
    int32_t value = 0;   // motion for X, Y and Wheel (+120 a notch forwards)
    uint8_t button = 0;  // 0 left, 1 right, 2 middle, 3 extra
    bool down = false;
    bool operator==(const MouseEvent&) const = default;
};

struct JoystickState {
    uint32_t axes[6] = {32768, 32768, 32768, 32768, 32768, 32768};  // 0..65535, centred on 32768
    uint32_t pov = 0xFFFF;                                          // hundredths of a degree; 0xFFFF centred
    uint32_t buttons = 0;                                           // bit i: button i (0..15)
    bool operator==(const JoystickState&) const = default;
};

// Polled on the main thread, after the window's pump of the frame.
class InputDevices {
public:
    virtual ~InputDevices() = default;

    // The keyboard is a background device: once acquired it stays so unless a read reports it lost.
    virtual bool OpenKeyboard() = 0;
    virtual bool AcquireKeyboard() = 0;
    virtual DeviceRead ReadKeyboard(KeyboardState& state) = 0;
    virtual void CloseKeyboard() = 0;

    // The mouse is a foreground device: it is lost when the window loses the focus, and acquiring it
    // fails until the window has the focus again.
    virtual bool OpenMouse() = 0;
    virtual bool AcquireMouse() = 0;
    // Appends at most maxEvents buffered events since the last read (the rest stay buffered).
    virtual DeviceRead ReadMouse(std::vector<MouseEvent>& events, size_t maxEvents) = 0;
    virtual void CloseMouse() = 0;

    // Joystick 0.
    virtual bool JoystickPresent() = 0;
    virtual bool ReadJoystick(JoystickState& state) = 0;
};

}  // namespace kov::platform
