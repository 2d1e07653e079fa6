#include "shell/core/call_log.h"

namespace kov::shell {
namespace {

struct CallLogState {
    bool enabled = false;
    std::vector<std::string> calls;
};

// Constant-initialised, so that reading it needs no guard: particles and polygons ask per record.
constinit CallLogState g_state;

CallLogState& State() {
    return g_state;
}

// Kept out of line so that the common case, logging off, is a load and a branch.
[[gnu::noinline]] void AppendServiceCall(CallLogState& state, const char* name) {
    state.calls.emplace_back(name);
}

}  // namespace

void LogServiceCall(const char* name) {
    CallLogState& state = State();
    if (state.enabled && name) [[unlikely]]
        AppendServiceCall(state, name);
}

void EnableServiceCallLog(bool enabled) {
    State().enabled = enabled;
    if (!enabled) State().calls.clear();
}

bool ServiceCallLogEnabled() {
    return State().enabled;
}

std::vector<std::string> TakeServiceCalls() {
    std::vector<std::string> calls;
    calls.swap(State().calls);
    return calls;
}

}  // namespace kov::shell
