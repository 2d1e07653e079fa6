// The pointer on SDL2, for the mouse-centring thread.
#pragma once

#include <mutex>

#include "platform/cursor.h"

namespace kov::platform {

class SdlInput;

class SdlCursor final : public Cursor {
public:
    explicit SdlCursor(const SdlInput& input) : input_(input) {}
    // Moves the system pointer (SDL's X11 video opens the display for threads, so this may run beside
    // the main thread's pump).
    void SetCursorPosition(int x, int y) override;
    // From the keyboard state the last pump left, which is what SDL's own modifier state holds.
    bool IsControlHeld() override;

private:
    const SdlInput& input_;
    std::mutex mutex_;
};

}  // namespace kov::platform
