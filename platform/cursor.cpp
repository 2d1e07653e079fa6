#include "platform/cursor.h"

#include <atomic>

#include "platform/headless/recording_cursor.h"

namespace kov::platform {
namespace {

// Never destroyed, so a thread still asking for the cursor at exit finds it.
RecordingCursor& DefaultCursor() {
    static RecordingCursor* cursor = new RecordingCursor;
    return *cursor;
}

std::atomic<Cursor*> installed{nullptr};

}  // namespace

Cursor& GetCursor() {
    Cursor* cursor = installed.load();
    return cursor ? *cursor : DefaultCursor();
}

Cursor* InstallCursor(Cursor* cursor) {
    Cursor* previous = installed.exchange(cursor);
    return previous ? previous : &DefaultCursor();
}

}  // namespace kov::platform
