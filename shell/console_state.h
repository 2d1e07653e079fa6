// The console's state in one record: its symbol lists, its key bindings and its hooks' state. The record
// lives until the program's end; what the console still holds then is given back in order before it goes
// (ShutDownConsole), while the strings' registry, made before it, still stands. Main thread only.
#pragma once

#include <memory>

#include "shell/console.h"
#include "shell/console_bindings.h"
#include "shell/core/list.h"
#include "shell/core/logfile.h"
#include "shell/core/refstring.h"

namespace kov::shell {

struct ConsoleLists {
    List<ConsoleSymbol*> symbols;
    List<ConsoleCommand*> commands;
    List<ConsoleVariable*> variables;
};

struct BindingState {
    List<KeyBinding*> bindings;
    // Lines of the keys pressed in this frame, collected before any runs.
    RefList<RefCountedString> pending;
};

struct HookState {
    bool symbolsRegistered = false;
    // Set at a game's level start, cleared by the first frame after it.
    bool levelStart = false;
    std::unique_ptr<LogFile> consoleLog;
};

ConsoleLists& ConsoleSymbolLists();
BindingState& ConsoleBindingState();
HookState& ConsoleHookState();

// At the program's end, before the record is destroyed: closes the console log, then deletes every key
// binding and pending line, then every command and variable. Runs by itself at exit; later calls find
// nothing to do.
void ShutDownConsole();

}  // namespace kov::shell
