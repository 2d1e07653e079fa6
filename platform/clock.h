// Clock and threads: milliseconds, sleep, one thread, atomic flags.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace kov::platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start, wrapping like the system tick count.
    virtual uint32_t Milliseconds() = 0;
    virtual void Sleep(uint32_t milliseconds) = 0;
};

// A joinable thread; the destructor joins.
class Thread {
public:
    virtual ~Thread() = default;
    virtual void Join() = 0;
    virtual bool Joinable() const = 0;
};

// Null when the system cannot start another thread.
std::unique_ptr<Thread> StartThread(std::function<void()> body);
// How far local time is ahead of UTC at the given moment (milliseconds since 1970 UTC), by the system's
// time zone (TZ, else its configured zone), summer time included; 0 when the zone cannot be read.
int64_t LocalTimeOffsetMilliseconds(int64_t unixMilliseconds);

// How many threads the machine runs at once; at least 1.
unsigned ProcessorCount();

// Words shared with the mouse-centring thread.
using AtomicFlag = std::atomic<bool>;

}  // namespace kov::platform
