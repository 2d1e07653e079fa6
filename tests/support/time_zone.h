// A time zone in force for the life of the object, so that a test of local times gives the same answer on
// every machine. Zones are given as POSIX TZ rules ("JST-9", "CET-1CEST,M3.5.0,M10.5.0/3"), which need no
// zone database.
#pragma once

#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

namespace kov::test {

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = getenv("TZ")) previous_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (previous_) {
            setenv("TZ", previous_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> previous_;
};

}  // namespace kov::test
