// Message boxes that nobody sees: each is recorded, echoed to stderr and answered from a queue.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/messagebox.h"

namespace kov::platform {

struct ShownMessageBox {
    std::string title;
    std::string text;
    MessageBoxKind kind;
    bool operator==(const ShownMessageBox&) const = default;
};

class RecordingMessageBoxes final : public MessageBoxes {
public:
    // Answers with the oldest queued result, else Yes for a question and Ok for any notice.
    MessageBoxResult Show(std::string_view title, std::string_view text, MessageBoxKind kind) override;

    void QueueResult(MessageBoxResult result);
    std::vector<ShownMessageBox> Shown() const;
    void Clear();
    // The stderr echo is on by default, so a headless run still tells why it stopped.
    void SetEcho(bool echo);

private:
    mutable std::mutex mutex_;
    std::vector<ShownMessageBox> shown_;
    std::deque<MessageBoxResult> results_;
    bool echo_ = true;
};

}  // namespace kov::platform
