// The input devices behind the key tables: the keyboard (special keys by scan code), the buffered mouse
// (buttons, movement, wheel) and joystick 0, polled once a frame through the platform's input devices.
//
// Keyboard and device-creation failures end the program with the codes below; a missing mouse or
// joystick only disables that device. Main thread only.
#pragma once

#include <cstdint>

#include "platform/input.h"

namespace kov::shell {

inline constexpr int kExitDirectInputCreate = 16657;
inline constexpr int kExitKeyboardCreate = 16658;
inline constexpr int kExitKeyboardDataFormat = 16659;
inline constexpr int kExitKeyboardCooperativeLevel = 16660;
inline constexpr int kExitKeyboardRead = 10065780;

// Creates the input object; ends the program (16657) when that fails.
void InitialiseDirectInput();
// Creates and acquires the keyboard; ends the program (16658..16660) when it cannot be created.
void InitialiseDirectKeyboard();
// 1 with a mouse, 0 on any failure (the mouse is then simply absent).
int InitialiseDirectMouse();
// Joystick-active = CheckJoystickPresent().
void InitialiseJoystick();

// Once a frame, through ReadUserInput: the keyboard state, folded with the character table, the mouse
// buttons and wheel and the joystick buttons into the key tables. A read failure other than lost input
// ends the program (10065780).
void ReadDirectKeyboard();
// Once a frame: this frame's buffered mouse events into the positions, buttons and velocities.
void ReadDirectMouse();
// Once a frame: joystick-active = PollJoystick().
void ReadJoystick();

// Joystick 0 exists.
bool CheckJoystickPresent();
// The use-joystick option is on and joystick 0 was read (its position refreshed).
bool PollJoystick();

void ReleaseDirectKeyboard();
void ReleaseDirectMouse();
void ReleaseDirectInput();

// The mouse as the last read left it. Positions accumulate (wrapping); velocities are this frame's
// movement per second in 16.16 (movement divided by FrameTime).
struct MouseState {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    uint32_t buttons = 0;  // 1 button 0 (left), 2 button 1 (right), 4 buttons 2 and 3
    int32_t velocityX = 0;
    int32_t velocityY = 0;
    bool readSucceeded = false;
};
const MouseState& Mouse();

// Joystick 0's last position record and whether it is in use this frame.
const platform::JoystickState& JoystickPosition();
bool JoystickActive();

// The menus' use-joystick option; off by default.
bool UseJoystickOption();
void SetUseJoystickOption(bool use);

bool DirectInputExists();
bool KeyboardAcquired();
bool MouseExists();

// Releases the devices and clears every device value and the option, for tests.
void ResetInputDevices();

}  // namespace kov::shell
