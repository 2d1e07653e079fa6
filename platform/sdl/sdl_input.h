// Input devices on SDL2: the keyboard state kept from SDL's key events, the mouse buffered from its
// relative motion, wheel and buttons, joystick 0 through SDL's game controller or joystick interface.
// The window's pump feeds the events in (DispatchSdlEvent); the game reads after the pump.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <deque>

#include "platform/input.h"

namespace kov::platform {

class SdlInput final : public InputDevices {
public:
    SdlInput() = default;
    ~SdlInput() override;
    SdlInput(const SdlInput&) = delete;
    SdlInput& operator=(const SdlInput&) = delete;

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

    // From the event pump.
    void OnKey(uint8_t index, bool down);
    void OnFocus(bool focused);
    void OnMouse(const MouseEvent& event);
    void OnJoystickRemoved(SDL_JoystickID id);

    // Either Ctrl key as the last pump left it; safe from any thread.
    bool ControlHeld() const { return controlHeld_.load(); }

private:
    // On focus loss, as SDL clears its own: no key stays down that is let go in another window.
    void ClearKeys();
    bool OpenJoystick();
    void CloseJoystick();

    uint8_t keys_[256] = {};
    bool keyboardOpen_ = false;
    bool keyboardAcquired_ = false;
    std::atomic<bool> controlHeld_{false};

    bool focused_ = false;
    bool mouseOpen_ = false;
    bool mouseAcquired_ = false;
    bool mouseLost_ = false;  // the focus went while acquired: the next read says so
    std::deque<MouseEvent> mouseBuffer_;

    SDL_GameController* controller_ = nullptr;
    SDL_Joystick* joystick_ = nullptr;  // the controller's, or a plain joystick's
};

}  // namespace kov::platform
