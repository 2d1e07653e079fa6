/*
 * Keeps the device state that the event pump writes through the On... methods and the game picks
 * up through the Read... methods. Keyboard and mouse go through open, acquire and read in that
 * order; the keyboard read copies a snapshot, while the mouse read drains a queue. Losing the
 * focus clears both and takes the mouse away, so the caller has to acquire it again. The joystick
 * needs no such steps, as its queries open it on demand. Apart from the atomic Ctrl flag no field
 * has a lock, so pump and reads have to share a thread.
 */
#include "platform/sdl/sdl_input.h"

#include <algorithm>
#include <cstring>

#include "platform/sdl/sdl_keymap.h"

namespace kov::platform {

SdlInput::~SdlInput() {
    CloseJoystick();
    if (mouseAcquired_) SDL_SetRelativeMouseMode(SDL_FALSE);
}

bool SdlInput::OpenKeyboard() {
    keyboardOpen_ = true;
    return true;
}

bool SdlInput::AcquireKeyboard() {
    // A background device: acquiring never waits for the focus.
    keyboardAcquired_ = keyboardOpen_;
    return keyboardAcquired_;
}

DeviceRead SdlInput::ReadKeyboard(KeyboardState& state) {
    if (!keyboardOpen_) return DeviceRead::Failed;
    if (!keyboardAcquired_) return DeviceRead::NotAcquired;
    std::memcpy(state, keys_, sizeof keys_);
    return DeviceRead::Ok;
}

void SdlInput::CloseKeyboard() {
    keyboardOpen_ = keyboardAcquired_ = false;
}

bool SdlInput::OpenMouse() {
    mouseOpen_ = true;
    return true;
}

bool SdlInput::AcquireMouse() {
    // Refused without the focus, so a caller that was told Lost retries until OnFocus(true) has
    // come.
    if (!mouseOpen_ || !focused_) return false;
    if (!mouseAcquired_) {
        // Relative mode reports raw motion and keeps the pointer in the window; where the system
        // cannot give it the motion still comes, so acquiring does not depend on it.
        SDL_SetRelativeMouseMode(SDL_TRUE);
    }
    mouseAcquired_ = true;
    mouseLost_ = false;
    return true;
}

DeviceRead SdlInput::ReadMouse(std::vector<MouseEvent>& events, size_t maxEvents) {
    if (!mouseOpen_) return DeviceRead::Failed;
    // Lost is told once: the first read after a focus loss gives Lost, the following ones
    // NotAcquired until AcquireMouse succeeds.
    if (mouseLost_) {
        mouseLost_ = false;
        return DeviceRead::Lost;
    }
    if (!mouseAcquired_) return DeviceRead::NotAcquired;
    // Oldest events go first and are appended to what the caller already has. With 10 queued and
    // maxEvents 4, four move over and six wait for the next read.
    const size_t count = std::min(maxEvents, mouseBuffer_.size());
    events.insert(events.end(), mouseBuffer_.begin(), mouseBuffer_.begin() + static_cast<ptrdiff_t>(count));
    mouseBuffer_.erase(mouseBuffer_.begin(), mouseBuffer_.begin() + static_cast<ptrdiff_t>(count));
    return DeviceRead::Ok;
}

void SdlInput::CloseMouse() {
    if (mouseAcquired_) SDL_SetRelativeMouseMode(SDL_FALSE);
    mouseOpen_ = mouseAcquired_ = mouseLost_ = false;
    mouseBuffer_.clear();
}

void SdlInput::OnKey(uint8_t index, bool down) {
    keys_[index] = down ? 0x80 : 0;
    // 0x1D is the left Ctrl key and 0x9D the right. Both are looked at after each change, so
    // letting go of one while the other is down keeps the flag true.
    controlHeld_.store(((keys_[0x1D] | keys_[0x9D]) & 0x80) != 0);
}

void SdlInput::ClearKeys() {
    std::memset(keys_, 0, sizeof keys_);
    controlHeld_.store(false);
}

void SdlInput::OnFocus(bool focused) {
    focused_ = focused;
    // Gaining the focus does not bring the mouse back; it just lets AcquireMouse succeed again.
    if (focused) return;
    ClearKeys();
    // The loss is noted just for a mouse that was held, so a second OnFocus(false) does not raise
    // Lost again.
    if (mouseAcquired_) {
        SDL_SetRelativeMouseMode(SDL_FALSE);
        mouseAcquired_ = false;
        mouseLost_ = true;
    }
    mouseBuffer_.clear();
}

void SdlInput::OnMouse(const MouseEvent& event) {
    // A foreground device collects nothing while it is not acquired.
    if (!mouseAcquired_ || mouseBuffer_.size() >= kMouseBufferSize) return;
    mouseBuffer_.push_back(event);
}

bool SdlInput::OpenJoystick() {
    // A handle whose device was unplugged is closed and device 0 tried afresh, so a replugged
    // joystick is found by the next query.
    if (joystick_ && SDL_JoystickGetAttached(joystick_)) return true;
    CloseJoystick();
    if (SDL_NumJoysticks() < 1) return false;
    if (SDL_IsGameController(0)) {
        controller_ = SDL_GameControllerOpen(0);
        if (controller_) joystick_ = SDL_GameControllerGetJoystick(controller_);
    }
    // Also reached when device 0 is a known controller that failed to open: it is then read as a
    // plain joystick.
    if (!joystick_) joystick_ = SDL_JoystickOpen(0);
    return joystick_ != nullptr;
}

void SdlInput::CloseJoystick() {
    // A joystick taken from a controller belongs to it and goes with SDL_GameControllerClose;
    // closing it separately would release it twice.
    if (controller_) {
        SDL_GameControllerClose(controller_);
    } else if (joystick_) {
        SDL_JoystickClose(joystick_);
    }
    controller_ = nullptr;
    joystick_ = nullptr;
}

void SdlInput::OnJoystickRemoved(SDL_JoystickID id) {
    if (joystick_ && SDL_JoystickInstanceID(joystick_) == id) CloseJoystick();
}

bool SdlInput::JoystickPresent() {
    return OpenJoystick();
}

bool SdlInput::ReadJoystick(JoystickState& state) {
    if (!OpenJoystick()) return false;
    JoystickState read;
    if (controller_) {
        auto axis = [&](SDL_GameControllerAxis a) { return SDL_GameControllerGetAxis(controller_, a); };
        // The layout a controller has on the system's joystick interface: sticks on X/Y and R/U,
        // the triggers sharing Z.
        read.axes[0] = JoystickAxisValue(axis(SDL_CONTROLLER_AXIS_LEFTX));
        read.axes[1] = JoystickAxisValue(axis(SDL_CONTROLLER_AXIS_LEFTY));
        read.axes[2] =
            TriggerAxisValue(axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT), axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
        read.axes[3] = JoystickAxisValue(axis(SDL_CONTROLLER_AXIS_RIGHTY));
        read.axes[4] = JoystickAxisValue(axis(SDL_CONTROLLER_AXIS_RIGHTX));
        static constexpr SDL_GameControllerButton kButtons[16] = {
            SDL_CONTROLLER_BUTTON_A,
            SDL_CONTROLLER_BUTTON_B,
            SDL_CONTROLLER_BUTTON_X,
            SDL_CONTROLLER_BUTTON_Y,
            SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
            SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
            SDL_CONTROLLER_BUTTON_BACK,
            SDL_CONTROLLER_BUTTON_START,
            SDL_CONTROLLER_BUTTON_LEFTSTICK,
            SDL_CONTROLLER_BUTTON_RIGHTSTICK,
            SDL_CONTROLLER_BUTTON_GUIDE,
            SDL_CONTROLLER_BUTTON_MISC1,
            SDL_CONTROLLER_BUTTON_PADDLE1,
            SDL_CONTROLLER_BUTTON_PADDLE2,
            SDL_CONTROLLER_BUTTON_PADDLE3,
            SDL_CONTROLLER_BUTTON_PADDLE4,
        };
        for (int i = 0; i < 16; ++i) {
            // Bit i stands for kButtons[i]: A sets 0x1, Start at place 7 sets 0x80.
            if (SDL_GameControllerGetButton(controller_, kButtons[i])) read.buttons |= 1u << i;
        }
        // The D-pad's buttons are folded into hat bits so that HatToPov serves both kinds of
        // device: up and right give 1 | 2 = 3, which is 4500.
        uint8_t hat = 0;
        if (SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_DPAD_UP)) hat |= SDL_HAT_UP;
        if (SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) hat |= SDL_HAT_RIGHT;
        if (SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) hat |= SDL_HAT_DOWN;
        if (SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) hat |= SDL_HAT_LEFT;
        read.pov = HatToPov(hat);
    } else {
        // The counts are capped at what JoystickState is filled with here; SDL's negative error
        // result makes the loop run zero times.
        const int axes = std::min(SDL_JoystickNumAxes(joystick_), 6);
        for (int i = 0; i < axes; ++i) read.axes[i] = JoystickAxisValue(SDL_JoystickGetAxis(joystick_, i));
        const int buttons = std::min(SDL_JoystickNumButtons(joystick_), 16);
        for (int i = 0; i < buttons; ++i) {
            if (SDL_JoystickGetButton(joystick_, i)) read.buttons |= 1u << i;
        }
        if (SDL_JoystickNumHats(joystick_) > 0) read.pov = HatToPov(SDL_JoystickGetHat(joystick_, 0));
    }
    state = read;
    return true;
}

}  // namespace kov::platform
