// The window without a display: it plays an InputScript pump by pump, records what it is asked, and is
// also the cursor (positions recorded, Ctrl read from the scripted keyboard).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/cursor.h"
#include "platform/headless/headless_input.h"
#include "platform/headless/input_script.h"
#include "platform/headless/recording_cursor.h"
#include "platform/keyboard_layout.h"
#include "platform/window.h"

namespace kov::platform {

class HeadlessWindow final : public Window, public Cursor {
public:
    // Window borders of the headless screen: a windowed client area is framed like this.
    static constexpr int kFrameWidth = 4;
    static constexpr int kCaptionHeight = 20;
    // Events waiting beyond this are dropped, as a full system queue would.
    static constexpr size_t kMaxQueuedEvents = 10000;

    // Device entries of the script go to input; without one they are dropped.
    explicit HeadlessWindow(HeadlessInput* input = nullptr);

    // Restarts at frame 0 with this script; its frame 0 entries apply at once.
    void SetScript(InputScript script);
    // Closed, no script, frame 0, nothing queued, the US layout, a 1024x768 screen, nothing recorded.
    void Reset();
    // Pumps so far: the frame the script is at.
    uint32_t Frame() const { return frame_; }
    // Every entry of the script has been applied.
    bool ScriptFinished() const { return next_ >= script_.Entries().size(); }

    bool Create(const WindowSettings& settings) override;
    void Destroy() override;
    bool IsOpen() const override { return open_; }
    void BeginPump() override;
    bool PollEvent(WindowEvent& event) override;
    void PostEvent(const WindowEvent& event) override;
    Rect WindowRect() const override { return window_; }
    Rect ClientRectOnScreen() const override { return client_; }
    int ScreenWidth() const override { return screenWidth_; }
    int ScreenHeight() const override { return screenHeight_; }
    uint8_t KeyCharacter(uint32_t virtualKey, uint32_t scanCode) const override;
    void Present() override { ++presents_; }
    void SetCursorVisible(bool visible) override;
    void YieldProcessor() override { ++yields_; }
    bool InputMayArrive() const override { return !ScriptFinished(); }

    void SetCursorPosition(int x, int y) override;
    bool IsControlHeld() override;

    // Configuration (a script can set the same with screen, layout and autoactivate entries).
    void SetScreenSize(int width, int height);
    void SetLayout(const KeyCharacterLayout& layout) { layout_ = layout; }
    void SetKeyCharacter(uint8_t scanCode, uint8_t character) { layout_[scanCode] = character; }
    // A created window is activated, as the system does for a new window shown on top (default on).
    void SetActivateOnCreate(bool on) { activateOnCreate_ = on; }
    // The next Create fails.
    void FailNextCreate() { failCreate_ = true; }

    // Queues an event now, ahead of the next pump's.
    void Queue(const WindowEvent& event);
    size_t QueuedEvents() const { return queue_.size(); }

    // What the window was asked: "Create 800x600 windowed \"Kov\"", "Create 1024x768 fullscreen \"Kov\"",
    // "Destroy", "SetCursorVisible 0|1", in order.
    const std::vector<std::string>& Calls() const { return calls_; }
    const WindowSettings& LastSettings() const { return settings_; }
    size_t YieldCount() const { return yields_; }
    size_t PresentCount() const { return presents_; }
    // Positions the cursor was put at, with waits for tests of the mouse-centring thread.
    RecordingCursor& CursorRecord() { return cursor_; }

private:
    void Apply(const ScriptEntry& entry);
    void PlaceWindow();

    HeadlessInput* input_;
    InputScript script_;
    size_t next_ = 0;
    uint32_t frame_ = 0;
    std::deque<WindowEvent> queue_;
    std::mutex postedMutex_;
    std::vector<WindowEvent> posted_;

    bool open_ = false;
    WindowSettings settings_;
    Rect window_;
    Rect client_;
    int screenWidth_ = 1024;
    int screenHeight_ = 768;
    KeyCharacterLayout layout_;
    bool activateOnCreate_ = true;
    bool failCreate_ = false;

    std::vector<std::string> calls_;
    size_t yields_ = 0;
    size_t presents_ = 0;
    RecordingCursor cursor_;
};

}  // namespace kov::platform
