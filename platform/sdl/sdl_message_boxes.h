// Message boxes through SDL; on stderr when SDL cannot show one, in a run bounded by KOV_FRAMES, or with
// KOV_MESSAGE_BOXES=stderr (runs on a screen nobody watches, where a modal box would wait for ever);
// KOV_MESSAGE_BOXES=window shows them even in a bounded run.
#pragma once

#include <mutex>

#include "platform/messagebox.h"

namespace kov::platform {

class SdlWindow;

class SdlMessageBoxes final : public MessageBoxes {
public:
    // The window, when open, is the boxes' parent.
    explicit SdlMessageBoxes(const SdlWindow* window);
    // A box that cannot be shown is printed instead, and a question answered Yes.
    MessageBoxResult Show(std::string_view title, std::string_view text, MessageBoxKind kind) override;
    // Whether boxes go to stderr without SDL being asked (KOV_MESSAGE_BOXES, KOV_FRAMES at construction).
    bool PrintsOnly() const { return printOnly_; }

private:
    const SdlWindow* window_;
    bool printOnly_;
    std::mutex mutex_;
};

}  // namespace kov::platform
