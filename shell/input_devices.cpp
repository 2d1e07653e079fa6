/*
 * Polls the keyboard, mouse and joystick through the platform's input devices and keeps the last
 * readings in one shared state. ReadDirectKeyboard also passes the stored mouse and joystick
 * buttons to BuildKeyTables, so a mouse or joystick read made before it shows in the same frame's
 * key tables and one made after it shows a frame later. InitialiseDirectInput has to run first,
 * because the keyboard and mouse set-up check its flag. Keyboard trouble can end the program; a
 * mouse or joystick that cannot be read is only left out.
 */
#include "shell/input_devices.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/platform.h"
#include "shell/core/maths.h"
#include "shell/core/numeric.h"
#include "shell/core/frametime.h"
#include "shell/keys.h"
#include "shell/system.h"
#include "shell/window.h"

namespace kov::shell {
namespace {

struct InputState {
    bool directInput = false;
    bool keyboard = false;
    // Separate from keyboard: the device can be open and yet not acquired, until a later read
    // acquires it again.
    bool keyboardAcquired = false;
    bool mouse = false;
    platform::KeyboardState keyboardState = {};
    MouseState mouseState;
    // Cleared and refilled by each mouse read; living here, it keeps its storage from frame to
    // frame.
    std::vector<platform::MouseEvent> mouseEvents;
    platform::JoystickState joystick;
    bool joystickActive = false;
    bool useJoystick = false;
};

InputState& State() {
    static InputState state;
    return state;
}

// Adds as unsigned, where overflow wraps, since signed overflow is undefined: 2147483647 + 1 gives
// -2147483648.
int32_t WrappingAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Every button from 2 up shares bit 4, so the last event among them decides that bit.
uint32_t ButtonBit(uint8_t button) {
    switch (button) {
        case 0:
            return 1;
        case 1:
            return 2;
        default:
            return 4;
    }
}

}  // namespace

void InitialiseDirectInput() {
    // The platform's input devices stand for the input object; they always exist.
    State().directInput = true;
}

void InitialiseDirectKeyboard() {
    InputState& s = State();
    if (!s.directInput || !platform::GetInput().OpenKeyboard()) ReleaseAllAndExit(kExitKeyboardCreate);
    s.keyboard = true;
    // A failed acquisition is only noted here. The next ReadDirectKeyboard tries again and ends
    // the program if that fails too.
    s.keyboardAcquired = platform::GetInput().AcquireKeyboard();
}

int InitialiseDirectMouse() {
    InputState& s = State();
    if (!s.directInput) return 0;
    platform::InputDevices& input = platform::GetInput();
    if (!input.OpenMouse()) return 0;
    s.mouse = true;
    // Foreground: a failed first acquisition is retried by the reads.
    input.AcquireMouse();
    return 1;
}

void InitialiseJoystick() {
    InputState& s = State();
    s.joystick = platform::JoystickState{};
    // Until the first ReadJoystick this rests on presence alone; after it, the option must be on
    // and the read must succeed as well.
    s.joystickActive = CheckJoystickPresent();
}

void ReadDirectKeyboard() {
    InputState& s = State();
    if (s.keyboard) {
        platform::InputDevices& input = platform::GetInput();
        switch (input.ReadKeyboard(s.keyboardState)) {
            case platform::DeviceRead::Ok:
                break;
            case platform::DeviceRead::Lost:
            // Also a keyboard whose first acquisition failed: acquired again, not the end of the game.
            case platform::DeviceRead::NotAcquired:
                // Nothing is known of the keys this frame: all up rather than last frame's.
                std::memset(s.keyboardState, 0, sizeof s.keyboardState);
                s.keyboardAcquired = false;
                // Acquires without reading again, so the keys stay up for this frame and come back
                // with the next read.
                if (!input.AcquireKeyboard()) ReleaseAllAndExit(kExitKeyboardRead);
                s.keyboardAcquired = true;
                break;
            case platform::DeviceRead::Failed:
                ReleaseAllAndExit(kExitKeyboardRead);
        }
    } else {
        // Without a keyboard the key tables are still built below, from the character table, the
        // mouse and the joystick.
        std::memset(s.keyboardState, 0, sizeof s.keyboardState);
    }

    KeySources sources;
    sources.keyboard = s.keyboardState;
    sources.mouseButtons = s.mouseState.buttons;
    // Not taken from MouseState::z, which is a running total and not one frame's turn.
    sources.wheelDelta = WheelDelta();
    sources.joystickActive = s.joystickActive;
    sources.joystickButtons = s.joystick.buttons;
    BuildKeyTables(sources);
}

void ReadDirectMouse() {
    InputState& s = State();
    MouseState& m = s.mouseState;
    // Cleared before any return, so a missing mouse or a failed read reports no speed. Position
    // and buttons keep their last values.
    m.readSucceeded = false;
    m.velocityX = m.velocityY = 0;
    if (!s.mouse) return;

    platform::InputDevices& input = platform::GetInput();
    s.mouseEvents.clear();
    switch (input.ReadMouse(s.mouseEvents, platform::kMouseBufferSize)) {
        case platform::DeviceRead::Ok:
            break;
        case platform::DeviceRead::Lost:
        case platform::DeviceRead::NotAcquired:
            // Acquires for the next frame's read. Unlike with the keyboard, a failure here is
            // ignored and tried again next time.
            input.AcquireMouse();
            return;
        case platform::DeviceRead::Failed:
            return;
    }

    m.readSucceeded = true;
    // Summed in 64 bits and clamped after the loop, so a frame full of large movements cannot
    // overflow.
    int64_t moveX = 0;
    int64_t moveY = 0;
    // A backend that hands back more than it was asked for gets only the first events read.
    const size_t count = std::min(s.mouseEvents.size(), static_cast<size_t>(platform::kMouseBufferSize));
    for (size_t i = 0; i < count; ++i) {
        const platform::MouseEvent& event = s.mouseEvents[i];
        switch (event.axis) {
            case platform::MouseAxis::X:
                moveX += event.value;
                break;
            case platform::MouseAxis::Y:
                moveY += event.value;
                break;
            case platform::MouseAxis::Wheel:
                m.z = WrappingAdd(m.z, event.value);
                break;
            case platform::MouseAxis::Button:
                if (event.down) {
                    m.buttons |= ButtonBit(event.button);
                } else {
                    m.buttons &= ~ButtonBit(event.button);
                }
                break;
        }
    }
    const int32_t dx = Clamp32(moveX);
    const int32_t dy = Clamp32(moveY);
    m.x = WrappingAdd(m.x, dx);
    m.y = WrappingAdd(m.y, dy);
    // While the game speed is 0 no game time passes, so no movement has a speed in it.
    const int32_t frameTime = FrameTime();
    if (frameTime > 0) {
        // The movement is a plain number and the frame time is 16.16 seconds, so 10 units in half
        // a second (32768) give 655360 / 32768 = 20.
        m.velocityX = DivideFixed(dx, frameTime);
        m.velocityY = DivideFixed(dy, frameTime);
    }
}

void ReadJoystick() {
    State().joystickActive = PollJoystick();
}

bool CheckJoystickPresent() {
    return platform::GetInput().JoystickPresent();
}

bool PollJoystick() {
    InputState& s = State();
    if (!s.useJoystick) return false;
    // Read into a local first, so a failed read leaves the last good position in the state.
    platform::JoystickState position;
    if (!platform::GetInput().ReadJoystick(position)) return false;
    s.joystick = position;
    return true;
}

void ReleaseDirectKeyboard() {
    InputState& s = State();
    if (!s.keyboard) return;
    // Closing unacquires an acquired keyboard first.
    platform::GetInput().CloseKeyboard();
    s.keyboard = false;
    s.keyboardAcquired = false;
}

void ReleaseDirectMouse() {
    InputState& s = State();
    if (!s.mouse) return;
    platform::GetInput().CloseMouse();
    s.mouse = false;
}

// Drops only the flag. An open keyboard or mouse has its own release call.
void ReleaseDirectInput() {
    State().directInput = false;
}

const MouseState& Mouse() {
    return State().mouseState;
}

const platform::JoystickState& JoystickPosition() {
    return State().joystick;
}

bool JoystickActive() {
    return State().joystickActive;
}

bool UseJoystickOption() {
    return State().useJoystick;
}

void SetUseJoystickOption(bool use) {
    // Takes effect at the next ReadJoystick; joystickActive does not change here.
    State().useJoystick = use;
}

bool DirectInputExists() {
    return State().directInput;
}

bool KeyboardAcquired() {
    return State().keyboardAcquired;
}

bool MouseExists() {
    return State().mouse;
}

void ResetInputDevices() {
    // The devices are closed before the state is replaced, because its flags are what tells the
    // release calls that there is something to close.
    ReleaseDirectKeyboard();
    ReleaseDirectMouse();
    State() = InputState{};
}

}  // namespace kov::shell
