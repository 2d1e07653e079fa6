// Console lines bound to keys: when a bound key is pressed during play its line runs as if typed.
//
// Bindings are made with the console keyword "BIND ", removed with "UNBIND " or UNBIND-ALL and listed
// with LISTBIND. They last one game: the level start runs "CONFIG.CFG", whose BIND lines make them, and
// the end of the game writes them back to that file and deletes them all. Main thread only.
#pragma once

#include <cstdint>

#include "shell/core/list.h"
#include "shell/core/refstring.h"

namespace kov::shell {

class KeyBinding {
public:
    // Takes a reference to the command and appends the binding to the global list.
    KeyBinding(int32_t keyCode, RefCountedString* command);
    // Leaves the list (fatal when missing from it) and releases the command.
    ~KeyBinding();
    KeyBinding(const KeyBinding&) = delete;
    KeyBinding& operator=(const KeyBinding&) = delete;

    // Prints the key name, " -> " and the command in double quotes.
    void Show() const;

    int32_t KeyCode() const { return keyCode_; }
    const RefCountedString& Command() const { return *command_; }

private:
    int32_t keyCode_;
    RefCountedString* command_;
};

// The name of a key code as a new string: "0" to "9" for codes 1 to 10, "A" to "Z" for 11 to 36, the
// language texts 1121 to 1208 for 37 to 124, and "" for every other code (such keys can't be bound).
RefCountedString* GetKeyName(int32_t code);
// True with the text id (code + 1084) for the codes named by language texts.
bool GetKeyNameTextId(int32_t code, int32_t* id);

// Skips leading white space and takes the longest key name the text starts with, ignoring case (the
// lower code for names of equal length); rest is the text after it with following white space skipped.
// False when no name matches.
bool ParseKeyName(const char* text, int32_t* code, const char** rest);

// "BIND ": binds the rest of the line after a key name to that key, and prints the binding.
void BindKey(const char* argument);
// "UNBIND ": removes every binding of the key named at the start of the argument; prints nothing.
void UnbindKey(const char* argument);
// UNBIND-ALL.
void UnbindAllKeys();
// LISTBIND.
void ListKeyBindings();

// Every frame: the lines of the keys pressed in this frame, collected first and then run in binding
// order; nothing while the text entry is open.
void RunKeyBindings();

// Writes one "BIND key command" line per binding after a comment line, replacing the file, and then
// deletes every binding. 0, with the bindings and the old file kept and the failure in the debug log,
// when the file can't be written; else 1.
int WriteKeyBindingsFile(const char* fileName);
// The end of a game: the bindings go to "CONFIG.CFG".
void WriteConfigFile();

// The bindings in creation order.
const List<KeyBinding*>& KeyBindingList();

// Deletes every binding and empties the pending queue, for tests.
void ResetKeyBindings();

}  // namespace kov::shell
