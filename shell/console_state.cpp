#include "shell/console_state.h"

#include <cstdlib>

namespace kov::shell {
namespace {

struct ConsoleState {
    ConsoleLists lists;
    BindingState bindings;
    HookState hook;
};

ConsoleState& State() {
    // The strings the record holds are released while the registry they belong to still stands: it is
    // made first, so it is destroyed last.
    [[maybe_unused]] static const int registryFirst = CountLiveRefCountedStrings();
    static ConsoleState state;
    // Handlers registered after an object is made run before it is destroyed, so the shut-down finds
    // the whole record (and the symbols' destructors still find their lists).
    [[maybe_unused]] static const bool shutDownAtExit = std::atexit(&ShutDownConsole) == 0;
    return state;
}

}  // namespace

ConsoleLists& ConsoleSymbolLists() {
    return State().lists;
}

BindingState& ConsoleBindingState() {
    return State().bindings;
}

HookState& ConsoleHookState() {
    return State().hook;
}

void ShutDownConsole() {
    State().hook.consoleLog.reset();
    ResetKeyBindings();
    ResetConsole();
}

}  // namespace kov::shell
