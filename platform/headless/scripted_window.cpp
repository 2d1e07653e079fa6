#include "platform/headless/scripted_window.h"

#include <utility>

namespace kov::platform {
namespace {

// As many as the headless window keeps: a script cannot make the queue grow without bound.
constexpr size_t kMaxQueuedEvents = 10000;

}  // namespace

void ScriptedWindow::SetScript(InputScript script) {
    script_ = std::move(script);
    next_ = 0;
    frame_ = 0;
    queue_.clear();
    while (next_ < script_.Entries().size() && script_.Entries()[next_].frame == 0) Apply(script_.Entries()[next_++]);
}

void ScriptedWindow::Apply(const ScriptEntry& entry) {
    switch (entry.kind) {
        case ScriptKind::Event:
            // The real window says where it is; a scripted move only tells the game to look again.
            if (queue_.size() < kMaxQueuedEvents) queue_.push_back(entry.event);
            break;
        // The screen and the layout are the real display's and keyboard's.
        case ScriptKind::Screen:
        case ScriptKind::Layout:
        case ScriptKind::AutoActivate:
            break;
        default:
            input_.Apply(entry);
            break;
    }
}

void ScriptedWindow::BeginPump() {
    real_.BeginPump();
    if (frame_ < UINT32_MAX) ++frame_;
    const std::vector<ScriptEntry>& entries = script_.Entries();
    while (next_ < entries.size() && entries[next_].frame <= frame_) Apply(entries[next_++]);
}

bool ScriptedWindow::PollEvent(WindowEvent& event) {
    if (!queue_.empty()) {
        event = queue_.front();
        queue_.pop_front();
        return true;
    }
    return real_.PollEvent(event);
}

}  // namespace kov::platform
