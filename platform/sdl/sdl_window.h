// The one window on SDL2, and the pump that splits SDL's events between the window's queue and the
// input devices.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/frame_pacer.h"
#include "platform/posix/posix_clock.h"
#include "platform/sdl/sdl_input.h"
#include "platform/window.h"

namespace kov::platform {

class SdlWindow final : public Window {
public:
    static constexpr size_t kMaxQueuedEvents = 10000;

    explicit SdlWindow(SdlInput& input) : input_(input) {}
    ~SdlWindow() override;
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    bool Create(const WindowSettings& settings) override;
    void Destroy() override;
    bool IsOpen() const override { return window_ != nullptr; }
    void BeginPump() override;
    bool PollEvent(WindowEvent& event) override;
    void PostEvent(const WindowEvent& event) override;
    Rect WindowRect() const override;
    Rect ClientRectOnScreen() const override;
    int ScreenWidth() const override;
    int ScreenHeight() const override;
    uint8_t KeyCharacter(uint32_t virtualKey, uint32_t scanCode) const override;
    void Present() override;
    void SetCursorVisible(bool visible) override;
    void YieldProcessor() override;

    SDL_Window* Handle() const { return window_; }

    // One SDL event: to the window queue, the input devices, or both.
    void Dispatch(const SDL_Event& event);

private:
    void Queue(const WindowEvent& event);
    void DispatchKey(const SDL_KeyboardEvent& key);
    void DispatchWindowEvent(const SDL_WindowEvent& event);
    // Nothing draws into the window yet; black beats whatever was on the screen beneath it.
    void ClearToBlack();

    SdlInput& input_;
    SDL_Window* window_ = nullptr;
    // Presents are paced to the display's refresh: the window surface does not wait for it.
    SystemClock clock_;
    FramePacer pacer_{clock_, FramePacer::PeriodOfRate(0)};
    std::deque<WindowEvent> queue_;
    std::mutex postedMutex_;
    std::vector<WindowEvent> posted_;
};

}  // namespace kov::platform
