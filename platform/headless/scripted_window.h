// Plays an input script over a real window: the game reads its keyboard, mouse and joystick from the
// script, and the script's events of a frame come out of the pump before the window's own. Everything
// else (creating, showing, the screen) is the real window's, so scripted play can be watched or
// screenshotted on a real display (Xvfb).
#pragma once

#include <cstdint>
#include <deque>

#include "platform/headless/headless_input.h"
#include "platform/headless/input_script.h"
#include "platform/window.h"

namespace kov::platform {

class ScriptedWindow final : public Window {
public:
    explicit ScriptedWindow(Window& real) : real_(real) {}

    // Restarts at frame 0 with this script; its frame 0 entries apply at once.
    void SetScript(InputScript script);
    // The devices the game reads in place of the real ones.
    HeadlessInput& Input() { return input_; }
    uint32_t Frame() const { return frame_; }
    bool ScriptFinished() const { return next_ >= script_.Entries().size(); }

    bool Create(const WindowSettings& settings) override { return real_.Create(settings); }
    void Destroy() override { real_.Destroy(); }
    bool IsOpen() const override { return real_.IsOpen(); }
    void BeginPump() override;
    bool PollEvent(WindowEvent& event) override;
    void PostEvent(const WindowEvent& event) override { real_.PostEvent(event); }
    Rect WindowRect() const override { return real_.WindowRect(); }
    Rect ClientRectOnScreen() const override { return real_.ClientRectOnScreen(); }
    int ScreenWidth() const override { return real_.ScreenWidth(); }
    int ScreenHeight() const override { return real_.ScreenHeight(); }
    uint8_t KeyCharacter(uint32_t virtualKey, uint32_t scanCode) const override {
        return real_.KeyCharacter(virtualKey, scanCode);
    }
    void Present() override { real_.Present(); }
    void SetCursorVisible(bool visible) override { real_.SetCursorVisible(visible); }
    void YieldProcessor() override { real_.YieldProcessor(); }
    bool InputMayArrive() const override { return real_.InputMayArrive(); }

private:
    void Apply(const ScriptEntry& entry);

    Window& real_;
    HeadlessInput input_;
    InputScript script_;
    size_t next_ = 0;
    uint32_t frame_ = 0;
    std::deque<WindowEvent> queue_;
};

}  // namespace kov::platform
