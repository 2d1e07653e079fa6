/*
 * Logs each message box and answers at once, so a caller never blocks on a user. Queued results
 * are used up in order, whatever the kind of box.
 */
#include "platform/headless/recording_message_boxes.h"

#include <cstdio>

namespace kov::platform {

MessageBoxResult RecordingMessageBoxes::Show(std::string_view title, std::string_view text,
                                             MessageBoxKind kind) {
    // Held through the echo too, so boxes shown by two threads do not mix their lines.
    std::lock_guard lock(mutex_);
    shown_.push_back(ShownMessageBox{std::string(title), std::string(text), kind});
    if (echo_) {
        // Written by length, as a string_view need not end in a zero byte.
        std::fwrite(title.data(), 1, title.size(), stderr);
        std::fputs(": ", stderr);
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
    if (!results_.empty()) {
        MessageBoxResult result = results_.front();
        results_.pop_front();
        return result;
    }
    return kind == MessageBoxKind::YesNo ? MessageBoxResult::Yes : MessageBoxResult::Ok;
}

void RecordingMessageBoxes::QueueResult(MessageBoxResult result) {
    std::lock_guard lock(mutex_);
    results_.push_back(result);
}

std::vector<ShownMessageBox> RecordingMessageBoxes::Shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

void RecordingMessageBoxes::Clear() {
    // Drops unused answers as well as the log, but leaves the echo setting alone.
    std::lock_guard lock(mutex_);
    shown_.clear();
    results_.clear();
}

void RecordingMessageBoxes::SetEcho(bool echo) {
    std::lock_guard lock(mutex_);
    echo_ = echo;
}

}  // namespace kov::platform
