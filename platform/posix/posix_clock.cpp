#include "platform/posix/posix_clock.h"

#include <time.h>

#include <cerrno>

namespace kov::platform {

uint32_t SystemClock::Milliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

void SystemClock::Sleep(uint32_t milliseconds) {
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal cuts the sleep short; sleep on for what remains.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

int64_t LocalTimeOffsetMilliseconds(int64_t unixMilliseconds) {
    // Floor division: a moment before 1970 belongs to the second that starts before it.
    const int64_t seconds = unixMilliseconds / 1000 - (unixMilliseconds % 1000 < 0 ? 1 : 0);
    const time_t moment = static_cast<time_t>(seconds);
    tm local{};
    // localtime_r does not promise to read TZ again; tzset makes a changed zone count.
    tzset();
    if (localtime_r(&moment, &local) == nullptr) return 0;
    return static_cast<int64_t>(local.tm_gmtoff) * 1000;
}

}  // namespace kov::platform
