/*
 * Drives the console through start-up, level start, frame and exit. Start-up opens the log, makes
 * the font and root gadget through the HUD table and registers symbols. A level start raises a
 * flag and then runs two batch files; the next frame lowers the flag after its daemons and key
 * bindings, so all of these run with the flag up.
 */
#include "shell/console_hook.h"

#include <cstdint>
#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/platform.h"
#include "shell/console.h"
#include "shell/console_bindings.h"
#include "shell/console_hud.h"
#include "shell/console_state.h"
#include "shell/core/text.h"
#include "shell/daemon.h"

namespace kov::shell {
namespace {

constexpr size_t kBatchLineLength = 300;
constexpr size_t kReadChunk = 4096;

HookState& State() {
    return ConsoleHookState();
}

void RegisterConsoleSymbols() {
    const ConsoleHud& hud = GetConsoleHud();
    // The word's address is fetched once, here, so a HUD table set later doesn't change which word
    // EXPV was registered with.
    RegisterIntVariable(hud.textExpansionVerboseWord(), "EXPV", "(VERBOSE REPORTS OF TEXT EXPANSIONS)", 0, 1,
                        false);
    RegisterCommand("LISTCMD", "LIST ALL CONSOLE COMMANDS", &ListConsoleCommands, false);
    RegisterCommand("LISTEXP", "LIST ALL TEXT EXPANSIONS", hud.listTextExpansions, false);
    RegisterCommand("LISTVAR", "LIST ALL CONSOLE VARIABLES", &ListConsoleVariables, false);
    RegisterCommand("LISTBIND", "LIST ALL KEY BINDINGS", &ListKeyBindings, false);
    RegisterCommand("UNBIND-ALL", "GET RID OF ALL KEY BINDINGS", &UnbindAllKeys, false);
}

// A finished line of a batch file; a line that ended in CR-LF loses its CR.
void AddBatchLine(RefList<RefCountedString>& lines, std::string& line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.AddEntry(RefCountedString::ConstructFromTextPrefix(line.data(), static_cast<int>(line.size())));
    line.clear();
}

}  // namespace

// ---- Hooks ----

void KESTHOOK_Init() {
    HookState& s = State();
    if (!s.consoleLog) s.consoleLog = NewLogFile("ConsoleLog.txt");
    const ConsoleHud& hud = GetConsoleHud();
    hud.createConsoleFont();
    hud.createRootGadget();
    // The flag outlives KESTHOOK_UnInit, so a second start-up makes the log, font and gadget again
    // but registers no symbol twice.
    if (!s.symbolsRegistered) {
        RegisterConsoleSymbols();
        s.symbolsRegistered = true;
    }
}

void KESTHOOK_StartLevel() {
    GetConsoleHud().setHUDScreenExtent();
    GetConsoleHud().recreateHUDGadget();
    State().levelStart = true;
    // The saved bindings come first, so the lines of STARTUP.CFG act on top of them.
    RunBatchFile("CONFIG.CFG");
    RunBatchFile("STARTUP.CFG");
}

void KESTHOOK_Update() {
    RunDaemonsForFrame();
    RunKeyBindings();
    HookState& s = State();
    if (s.levelStart) {
        // Keys typed while the level loaded are not meant for the text entry.
        GetConsoleHud().clearTypedKeyQueue();
        s.levelStart = false;
    } else {
        GetConsoleHud().flushTypedKeysToHUD();
    }
}

void KESTHOOK_UnInit() {
    GetConsoleHud().deleteConsoleFont();
    GetConsoleHud().destroyRootGadget();
    State().consoleLog.reset();
}

// ---- Batch files ----

bool RunBatchFile(const char* fileName) {
    std::unique_ptr<platform::File> file = platform::Files().Open(fileName, platform::OpenMode::Read);
    if (!file) return false;

    // Every line is read before any runs, so a line that rewrites or removes the file changes nothing.
    RefList<RefCountedString> lines;
    std::string line;
    char buffer[kReadChunk];
    for (;;) {
        const size_t got = file->Read(buffer, sizeof buffer);
        for (size_t i = 0; i < got; ++i) {
            if (buffer[i] == '\n') {
                AddBatchLine(lines, line);
            } else if (line.size() < kBatchLineLength) {
                // Characters past the limit are dropped up to the next line feed: a 310-character
                // line keeps its first 300, and the other 10 don't become a line of their own.
                line.push_back(UpperCase(buffer[i]));
            }
        }
        // A short read marks the end; a file of exactly 4096 bytes takes a second read, which gets
        // 0.
        if (got < sizeof buffer) break;
    }
    // What follows the last line feed counts as a line too, even when empty: a file holding one
    // line and its line feed gives that line and an empty one.
    AddBatchLine(lines, line);
    file.reset();

    RefCountedString* prefix = RefCountedString::ConstructFromText("EXECUTING BATCH FILE ");
    RefCountedString* name = RefCountedString::ConstructFromText(fileName);
    PrintConsoleString(RefCountedString::ConstructConcat2(*prefix, *name));
    prefix->R_Release();
    name->R_Release();

    while (lines.Count() > 0) {
        // The entry is off the list before it runs, and the reference held here keeps its text
        // until the line is done.
        RefCountedString* entry = lines.GetFirstEntry();
        lines.DeleteFirstEntry();
        if (entry->GetText()[0] != '#') ExecuteConsoleLine(*entry);
        entry->R_Release();
    }
    return true;
}

LogFile* ConsoleLog() { return State().consoleLog.get(); }

bool IsLevelStartFrame() { return State().levelStart; }

void ResetConsoleHook() {
    KESTHOOK_UnInit();
    State().symbolsRegistered = false;
    State().levelStart = false;
}

}  // namespace kov::shell
