/*
 * Ties key codes to console lines and runs the lines of pressed keys. A binding links itself into
 * the shared list when made and unlinks itself when deleted, so deleting is all it takes to remove
 * one. Key names come from GetKeyName for parsing, listing and saving alike, and the saved file is
 * made of BIND lines in the form BindKey parses. RunKeyBindings queues the lines before running
 * them, because a line may itself change the bindings.
 */
#include "shell/console_bindings.h"

#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/platform.h"
#include "shell/console.h"
#include "shell/console_hud.h"
#include "shell/console_state.h"
#include "shell/core/dx_log.h"
#include "shell/core/text.h"
#include "shell/keys.h"

namespace kov::shell {
namespace {

constexpr int32_t kFirstLanguageNamedKey = 37;
constexpr int32_t kLastLanguageNamedKey = 124;
constexpr int32_t kKeyNameTextOffset = 1084;
constexpr int32_t kKeyCodes = 256;

BindingState& State() {
    return ConsoleBindingState();
}

const char* SkipWhiteSpace(const char* text) {
    while (IsWhiteSpace(*text)) ++text;
    return text;
}

// An empty prefix matches any text, so ParseKeyName has to reject nameless keys by length.
bool StartsWithIgnoringCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix) {
        if (*text == '\0' || UpperCase(*text) != UpperCase(*prefix)) return false;
    }
    return true;
}

// The loop ends because each destructor removes its own entry.
void DestroyAllBindings() {
    List<KeyBinding*>& bindings = State().bindings;
    while (bindings.Count() > 0) delete bindings.GetFirstEntry();
}

}  // namespace

// Takes a reference of its own, so the caller still releases the one it holds.
KeyBinding::KeyBinding(int32_t keyCode, RefCountedString* command) : keyCode_(keyCode), command_(command) {
    command_->R_AddRef();
    State().bindings.AddEntry(this);
}

KeyBinding::~KeyBinding() {
    State().bindings.DeleteEntry(this);
    command_->R_Release();
}

void KeyBinding::Show() const {
    RefCountedString* name = GetKeyName(keyCode_);
    RefCountedString* arrow = RefCountedString::ConstructFromText(" -> \"");
    RefCountedString* quote = RefCountedString::ConstructFromText("\"");
    // The command is borrowed from the binding and must not be released here, unlike the three
    // strings made above; PrintConsoleString releases the joined one.
    PrintConsoleString(RefCountedString::ConstructConcat4(*name, *arrow, *command_, *quote));
    name->R_Release();
    arrow->R_Release();
    quote->R_Release();
}

// The caller releases the result whichever branch made it. A code with no name gives an empty
// string, not null.
RefCountedString* GetKeyName(int32_t code) {
    char single[2] = {};
    if (code >= Key0 && code <= Key9) {
        single[0] = static_cast<char>('0' + (code - Key0));
    } else if (code >= KeyA && code <= KeyZ) {
        single[0] = static_cast<char>('A' + (code - KeyA));
    } else if (int32_t id = 0; GetKeyNameTextId(code, &id)) {
        return GetConsoleHud().languageTextObject(id);
    }
    return RefCountedString::ConstructFromText(single);
}

// Codes 37 to 124, both ends included, map to text ids 1121 to 1208; for other codes the id is
// left untouched.
bool GetKeyNameTextId(int32_t code, int32_t* id) {
    if (code < kFirstLanguageNamedKey || code > kLastLanguageNamedKey) return false;
    *id = code + kKeyNameTextOffset;
    return true;
}

bool ParseKeyName(const char* text, int32_t* code, const char** rest) {
    if (!text) return false;
    text = SkipWhiteSpace(text);
    int32_t bestCode = -1;
    size_t bestLength = 0;
    for (int32_t candidate = 0; candidate < kKeyCodes; ++candidate) {
        RefCountedString* name = GetKeyName(candidate);
        const size_t length = name->GetLength();
        // The longest name wins: if F, F1 and F12 are all names, "F12 LISTCMD" gives F12. Being
        // strictly longer also shuts out empty names and leaves equal names to the lowest code.
        if (length > bestLength && StartsWithIgnoringCase(text, name->GetText())) {
            bestCode = candidate;
            bestLength = length;
        }
        name->R_Release();
    }
    // On failure neither output has been written.
    if (bestCode < 0) return false;
    *code = bestCode;
    *rest = SkipWhiteSpace(text + bestLength);
    return true;
}

void BindKey(const char* argument) {
    int32_t code = 0;
    const char* rest = nullptr;
    if (!ParseKeyName(argument, &code, &rest)) return;
    RefCountedString* command = RefCountedString::ConstructFromText(rest);
    // The list keeps the new object, so the pointer isn't stored here. Earlier bindings of the
    // same key stay, and one key can run several lines.
    new KeyBinding(code, command);

    RefCountedString* bound = RefCountedString::ConstructFromText("BOUND \"");
    RefCountedString* to = RefCountedString::ConstructFromText("\" TO ");
    RefCountedString* name = GetKeyName(code);
    PrintConsoleString(RefCountedString::ConstructConcat4(*bound, *command, *to, *name));
    bound->R_Release();
    to->R_Release();
    name->R_Release();
    command->R_Release();
}

void UnbindKey(const char* argument) {
    int32_t code = 0;
    const char* rest = nullptr;
    if (!ParseKeyName(argument, &code, &rest)) return;
    List<KeyBinding*>::Iterator it(State().bindings);
    while (!it.Done()) {
        KeyBinding* binding = it.Current();
        // The iterator moves on before the delete, since the destructor takes the current entry
        // off the list being walked. The walk continues after a match because a key may have
        // several bindings.
        it.Next();
        if (binding->KeyCode() == code) delete binding;
    }
}

void UnbindAllKeys() {
    PrintConsoleText("DESTROYING ALL KEY BINDINGS");
    DestroyAllBindings();
}

void ListKeyBindings() {
    PrintConsoleText("LIST OF ALL KEY BINDINGS:");
    for (KeyBinding* binding : State().bindings) binding->Show();
}

void RunKeyBindings() {
    if (!IsTextEntryInactive()) return;
    BindingState& s = State();
    const KeyTable& pressed = KeyPressedTable();
    for (KeyBinding* binding : s.bindings) {
        const int32_t code = binding->KeyCode();
        // The range is checked first, so that a code outside the table is never used as an index.
        if (code < 0 || code >= kKeyTableSize || !pressed[static_cast<size_t>(code)]) continue;
        RefCountedString* command = const_cast<RefCountedString*>(&binding->Command());
        // The queue needs its own reference: an earlier line may unbind this key and delete the
        // binding before its text is run.
        command->R_AddRef();
        s.pending.AddEntry(command);
    }
    while (s.pending.Count() > 0) {
        RefCountedString* command = s.pending.GetFirstEntry();
        // Taken off the queue before it runs, so this loop now holds the queue's reference and
        // releases it only when the line is done.
        s.pending.DeleteFirstEntry();
        ExecuteConsoleLine(*command);
        command->R_Release();
    }
}

// Returns 1 once the file is written and 0 if writing failed.
int WriteKeyBindingsFile(const char* fileName) {
    std::string text = "#This file generated by KOV\n";
    for (KeyBinding* binding : State().bindings) {
        RefCountedString* name = GetKeyName(binding->KeyCode());
        text += "BIND ";
        text += name->GetText();
        text += ' ';
        text += binding->Command().GetText();
        text += '\n';
        name->R_Release();
    }
    const platform::FileError error =
        platform::WriteFileAtomically(platform::Files(), fileName, text.data(), text.size());
    if (error != platform::FileError::None) {
        // The old file stays as it was; the bindings stay too, for a later write.
        LogDxFileLine(__LINE__, __FILE_NAME__);
        LogDxFormatted("Key bindings not saved: %s: %s", fileName, platform::FileErrorText(error));
        return 0;
    }
    // A successful save empties the list, so saving again without new bindings writes only the
    // heading line.
    DestroyAllBindings();
    return 1;
}

void WriteConfigFile() { WriteKeyBindingsFile("CONFIG.CFG"); }

const List<KeyBinding*>& KeyBindingList() { return State().bindings; }

// The queue is emptied as well, so no line left waiting can run after the reset.
void ResetKeyBindings() {
    DestroyAllBindings();
    State().pending.Clear();
}

}  // namespace kov::shell
