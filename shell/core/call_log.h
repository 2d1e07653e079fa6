// A trace of service calls, for tests that check the order of start-up, level start, frame and shut-down.
// Only the least forms of services not yet built write their names here; tests see the real services
// through stand-ins they put in their callers' service tables.
#pragma once

#include <string>
#include <vector>

namespace kov::shell {

// Appends name when the log is enabled; cheap no-op otherwise.
void LogServiceCall(const char* name);

void EnableServiceCallLog(bool enabled);
bool ServiceCallLogEnabled();

// The names logged since the last take, oldest first; empties the log.
std::vector<std::string> TakeServiceCalls();

}  // namespace kov::shell
