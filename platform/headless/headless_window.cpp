/*
 * Simulates a window for runs with no display, driven by script entries tied to frame numbers.
 * SetScript applies frame 0; after that each BeginPump moves one frame on, takes in the events
 * left by PostEvent and applies the script entries now due. Those entries change the screen,
 * layout and rectangles, feed the input devices or join the queue that PollEvent drains. A lock
 * guards just the posted list, so the queue and the script belong to the pumping thread.
 */
#include "platform/headless/headless_window.h"

#include <algorithm>
#include <utility>

namespace kov::platform {

HeadlessWindow::HeadlessWindow(HeadlessInput* input) : input_(input), layout_(UsKeyCharacterLayout()) {}

// Frame 0 has to be handled here, because BeginPump counts up before it applies anything and its
// first frame is 1. Events already queued stay.
void HeadlessWindow::SetScript(InputScript script) {
    script_ = std::move(script);
    next_ = 0;
    frame_ = 0;
    while (next_ < script_.Entries().size() && script_.Entries()[next_].frame == 0) {
        Apply(script_.Entries()[next_++]);
    }
}

void HeadlessWindow::Reset() {
    script_.Clear();
    next_ = 0;
    frame_ = 0;
    queue_.clear();
    {
        std::lock_guard lock(postedMutex_);
        posted_.clear();
    }
    open_ = false;
    settings_ = WindowSettings{};
    window_ = client_ = Rect{};
    screenWidth_ = 1024;
    screenHeight_ = 768;
    layout_ = UsKeyCharacterLayout();
    activateOnCreate_ = true;
    failCreate_ = false;
    calls_.clear();
    yields_ = 0;
    presents_ = 0;
    cursor_.Clear();
}

// Centres the window and puts the client area inside its frame. 800x600 on a 1024x768 screen gives
// an outer size of 808x628, a window at 108,70 to 916,698 and a client area at 112,94 to 912,694.
void HeadlessWindow::PlaceWindow() {
    if (settings_.fullScreen) {
        window_ = client_ = Rect{0, 0, screenWidth_, screenHeight_};
        return;
    }
    const int width = settings_.width + 2 * kFrameWidth;
    const int height = settings_.height + kCaptionHeight + 2 * kFrameWidth;
    // A window larger than the screen is pinned to 0 instead of starting off screen: width 1032 on
    // 1024 would give -4.
    const int x = std::max(0, (screenWidth_ - width) / 2);
    const int y = std::max(0, (screenHeight_ - height) / 2);
    window_ = Rect{x, y, x + width, y + height};
    const int left = x + kFrameWidth;
    const int top = y + kFrameWidth + kCaptionHeight;
    client_ = Rect{left, top, left + settings_.width, top + settings_.height};
}

bool HeadlessWindow::Create(const WindowSettings& settings) {
    calls_.push_back("Create " + std::to_string(settings.width) + "x" + std::to_string(settings.height) +
                     (settings.fullScreen ? " fullscreen" : " windowed") + " \"" + settings.title + "\"");
    // The request is recorded before this, so a failed Create shows in calls_ too. The failure is
    // used up by one call and leaves the window's state as it was.
    if (failCreate_) {
        failCreate_ = false;
        return false;
    }
    settings_ = settings;
    open_ = true;
    PlaceWindow();
    if (activateOnCreate_) {
        WindowEvent event;
        event.type = WindowEventType::Activate;
        event.active = true;
        Queue(event);
    }
    return true;
}

void HeadlessWindow::Destroy() {
    calls_.push_back("Destroy");
    open_ = false;
}

void HeadlessWindow::Queue(const WindowEvent& event) {
    if (queue_.size() < kMaxQueuedEvents) queue_.push_back(event);
}

void HeadlessWindow::BeginPump() {
    {
        std::lock_guard lock(postedMutex_);
        // Posted events go ahead of this frame's script events, and Queue applies its own limit to
        // them again.
        for (const WindowEvent& event : posted_) Queue(event);
        posted_.clear();
    }
    // The frame counter stops at its top rather than wrapping back to frame 0.
    if (frame_ < UINT32_MAX) ++frame_;
    const std::vector<ScriptEntry>& entries = script_.Entries();
    while (next_ < entries.size() && entries[next_].frame <= frame_) Apply(entries[next_++]);
}

void HeadlessWindow::Apply(const ScriptEntry& entry) {
    switch (entry.kind) {
        case ScriptKind::Event:
            if (entry.event.type == WindowEventType::Moved) {
                window_ = entry.rect;
                if (entry.hasClient) {
                    client_ = entry.client;
                } else {
                    // Without a client rectangle one is derived from the frame. The max keeps it
                    // from turning inside out: a window 0,0 to 6,10 gives an empty client at 4,24.
                    const int left = window_.left + kFrameWidth;
                    const int top = window_.top + kFrameWidth + kCaptionHeight;
                    client_ = Rect{left, top, std::max(left, window_.right - kFrameWidth),
                                   std::max(top, window_.bottom - kFrameWidth)};
                }
            }
            Queue(entry.event);
            break;
        case ScriptKind::Screen:
            SetScreenSize(entry.width, entry.height);
            break;
        case ScriptKind::Layout:
            layout_[entry.key] = entry.character;
            break;
        case ScriptKind::AutoActivate:
            activateOnCreate_ = entry.flag;
            break;
        default:
            if (input_) input_->Apply(entry);
            break;
    }
}

bool HeadlessWindow::PollEvent(WindowEvent& event) {
    if (queue_.empty()) return false;
    event = queue_.front();
    queue_.pop_front();
    return true;
}

void HeadlessWindow::PostEvent(const WindowEvent& event) {
    std::lock_guard lock(postedMutex_);
    if (posted_.size() < kMaxQueuedEvents) posted_.push_back(event);
}

uint8_t HeadlessWindow::KeyCharacter(uint32_t virtualKey, uint32_t scanCode) const {
    return KeyCharacterFor(layout_, virtualKey, scanCode);
}

void HeadlessWindow::SetCursorVisible(bool visible) {
    calls_.push_back(visible ? "SetCursorVisible 1" : "SetCursorVisible 0");
}

void HeadlessWindow::SetCursorPosition(int x, int y) {
    cursor_.SetCursorPosition(x, y);
}

bool HeadlessWindow::IsControlHeld() {
    // Only the mouse-centring thread asks, so setting and reading the record's flag cannot interleave.
    const bool held = input_ && (input_->KeyDown(0x1D) || input_->KeyDown(0x9D));
    cursor_.SetControlHeld(held);
    return cursor_.IsControlHeld();
}

void HeadlessWindow::SetScreenSize(int width, int height) {
    screenWidth_ = std::clamp(width, 1, 65535);
    screenHeight_ = std::clamp(height, 1, 65535);
    // A full-screen window covers the screen and must follow its new size; a windowed one stays
    // where it was.
    if (open_ && settings_.fullScreen) PlaceWindow();
}

}  // namespace kov::platform
