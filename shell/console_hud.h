// What the console needs of the HUD, its fonts and the text expansions, all of which belong to the player's
// code above the shell. The player fills this table at start-up (player::RegisterConsoleHud), so the shell
// includes nothing of it. Until something is registered every entry does nothing: the console's output
// goes nowhere, typed keys are dropped and key names without a language text object are empty.
// Main thread only.
#pragma once

#include <cstdint>

#include "shell/core/refstring.h"

namespace kov::shell {

struct ConsoleHud {
    // The console's output: appends a line to the text report, which takes its own reference.
    void (*postTextReport)(RefCountedString* text) = [](RefCountedString*) {};
    // A language text as an object with one reference for the caller (the key names).
    RefCountedString* (*languageTextObject)(int id) = [](int) {
        return RefCountedString::ConstructFromText("");
    };

    // The text expansions: the "EXP+ " and "EXP- " lines, LISTEXP, and the word behind EXPV.
    void (*defineTextExpansion)(const char* arguments) = [](const char*) {};
    void (*removeTextExpansions)(const char* arguments) = [](const char*) {};
    void (*listTextExpansions)() = [] {};
    // Null here: the console then keeps a word of its own.
    int32_t* (*textExpansionVerboseWord)() = nullptr;

    // Console start-up and shut-down: its font in slot 3 (made only while the slot is empty), the root
    // gadget.
    void (*createConsoleFont)() = [] {};
    void (*deleteConsoleFont)() = [] {};
    void (*createRootGadget)() = [] {};
    void (*destroyRootGadget)() = [] {};
    // Level start: the HUD takes the screen's size and a new HUD gadget.
    void (*setHUDScreenExtent)() = [] {};
    void (*recreateHUDGadget)() = [] {};

    // Typed keys: queued by the window procedure, handed to the text entry once a frame.
    void (*queueTypedCharacter)(char character) = [](char) {};
    void (*queueTypedKey)(int32_t virtualKey) = [](int32_t) {};
    void (*clearTypedKeyQueue)() = [] {};
    void (*flushTypedKeysToHUD)() = [] {};
    // The text entry closes: the report drops the lines it still has queued for showing.
    void (*flushPendingTextReport)() = [] {};
};

// Replaces the whole table; entries left null do nothing.
void SetConsoleHud(const ConsoleHud& hud);
const ConsoleHud& GetConsoleHud();

}  // namespace kov::shell
