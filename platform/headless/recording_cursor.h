// A cursor that records where it was asked to go and answers a set Ctrl state, with a wait so tests
// driving the mouse-centring thread end as soon as the thread has done what they look for.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "platform/cursor.h"

namespace kov::platform {

struct CursorPosition {
    int x = 0;
    int y = 0;
    bool operator==(const CursorPosition&) const = default;
};

class RecordingCursor final : public Cursor {
public:
    // The first positions are kept; later ones are only counted, so a busy thread cannot fill memory.
    static constexpr size_t kKeptPositions = 256;

    void SetCursorPosition(int x, int y) override;
    bool IsControlHeld() override;

    void SetControlHeld(bool held);

    size_t PositionCount() const;
    size_t ControlQueries() const;
    std::vector<CursorPosition> Positions() const;
    CursorPosition LastPosition() const;
    void Clear();

    // Waits until at least `count` positions (or Ctrl queries) were recorded; false on timeout.
    bool WaitForPositions(size_t count, std::chrono::milliseconds timeout);
    bool WaitForControlQueries(size_t count, std::chrono::milliseconds timeout);

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<CursorPosition> positions_;
    CursorPosition last_;
    size_t positionCount_ = 0;
    size_t controlQueries_ = 0;
    bool controlHeld_ = false;
};

}  // namespace kov::platform
