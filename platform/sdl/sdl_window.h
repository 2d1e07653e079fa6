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

// What draws into the window with OpenGL: told when the window comes and goes, asked to redraw it.
class WindowPresenter {
public:
    virtual ~WindowPresenter() = default;
    // Whether windows are to be made for OpenGL (the presenter may start OpenGL to know).
    virtual bool UsesOpenGL() = 0;
    virtual void WindowCreated(SDL_Window* window) = 0;
    virtual void WindowDestroying(SDL_Window* window) = 0;
    // Shows the last picture again; false when there is none to show.
    virtual bool Redraw() = 0;
};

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
    // The display that draws into the window, or null (then the window is kept black).
    void SetPresenter(WindowPresenter* presenter) { presenter_ = presenter; }

    // One SDL event: to the window queue, the input devices, or both.
    void Dispatch(const SDL_Event& event);

private:
    void Queue(const WindowEvent& event);
    void DispatchKey(const SDL_KeyboardEvent& key);
    void DispatchWindowEvent(const SDL_WindowEvent& event);
    // The last picture again, or black when none was shown: better than what was beneath the window.
    void ClearToBlack();

    SdlInput& input_;
    SDL_Window* window_ = nullptr;
    WindowPresenter* presenter_ = nullptr;
    bool openGL_ = false;  // the window was made for OpenGL
    // Presents are paced to the display's refresh: the window surface does not wait for it.
    SystemClock clock_;
    FramePacer pacer_{clock_, FramePacer::PeriodOfRate(0)};
    std::deque<WindowEvent> queue_;
    std::mutex postedMutex_;
    std::vector<WindowEvent> posted_;
};

}  // namespace kov::platform
