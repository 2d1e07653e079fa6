// How the console is attached to the game: four hooks called at fixed points of the game's flow, the
// batch files run at each game's level start, and the console's log. The HUD and the console's font are
// the player's, reached through shell/console_hud.h.
//
// Start-up makes the console font and the HUD's root gadget and registers the console's own commands;
// each game's level start rebuilds the HUD gadget and runs "CONFIG.CFG" (the saved key bindings) and
// "STARTUP.CFG" (the user's own commands); every frame runs the daemons and the key bindings and feeds
// typed keys to the text entry. Main thread only.
#pragma once

#include "shell/core/logfile.h"

namespace kov::shell {

// Once at start-up: the console font (made only if slot 3 is empty), the root gadget, the console
// variable EXPV and the commands LISTCMD, LISTEXP, LISTVAR, LISTBIND and UNBIND-ALL (registered once).
void KESTHOOK_Init();
// Once per game, after the level's objects are set up.
void KESTHOOK_StartLevel();
// Every frame, right after the input devices are read.
void KESTHOOK_Update();
// At program exit: deletes the console font and the root gadget, and closes the console log.
void KESTHOOK_UnInit();

// Reads the whole file into upper-cased lines of at most 300 characters (a line may end in CR-LF), then
// runs each line that does not start with '#'. False, with nothing printed, when the file can't be opened.
bool RunBatchFile(const char* fileName);

// "ConsoleLog.txt", created empty when the console starts; the text report writes every line to it.
// Null before KESTHOOK_Init and after KESTHOOK_UnInit.
LogFile* ConsoleLog();

// Whether the next KESTHOOK_Update is the first after a level start.
bool IsLevelStartFrame();

// Undoes KESTHOOK_Init and forgets its registrations, for tests (which also call ResetConsole).
void ResetConsoleHook();

}  // namespace kov::shell
