/*
 * Keeps a list of abbreviations and swaps a short word for its long form during typing. Each entry
 * is built from two words and holds its strings until DeleteExpansion, which both removal and
 * reset go through. The list is searched from the front, so when a short form is defined twice the
 * earlier entry wins until it is removed. An expansion is made in the text buffer itself, through
 * the buffer's own delete and insert calls, which keep its cursor right.
 */
#include "player/text_expansions.h"

#include <cstring>

#include "player/hud_gadgets.h"
#include "player/text_gadgets.h"
#include "shell/core/list.h"
#include "shell/core/refstring.h"

namespace kov::player {
namespace {

using shell::RefCountedString;

struct TextExpansion {
    RefCountedString* shortForm;
    RefCountedString* expansion;
    // "\"short\" -> \"expansion\"".
    RefCountedString* description;
};

struct ExpansionState {
    shell::List<TextExpansion*> expansions;
    int32_t verbose = 0;
};

ExpansionState& State() {
    // Never destroyed: strings and lists may still be released by other objects at exit.
    static ExpansionState* state = new ExpansionState;
    return *state;
}

RefCountedString* Text(const char* text) {
    return RefCountedString::ConstructFromText(text);
}

// Uses up the caller's reference, which suits freshly built strings. A description that still
// belongs to its entry is posted directly instead.
void PostAndRelease(RefCountedString* text) {
    PostTextReportObject(text);
    text->R_Release();
}

void DeleteExpansion(TextExpansion* entry) {
    State().expansions.DeleteEntry(entry);
    entry->shortForm->R_Release();
    entry->expansion->R_Release();
    entry->description->R_Release();
    delete entry;
}

}  // namespace

void DefineTextExpansion(const char* arguments) {
    shell::RefList<RefCountedString> words = shell::SplitIntoWords(arguments);
    if (words.Count() != 2) {
        PostAndRelease(Text("EXPECTING TWO ARGUMENTS"));
        return;
    }
    auto* entry = new TextExpansion;
    entry->shortForm = words.GetEntryAt(0);
    // words lives only for this call, so the entry takes a reference of its own to keep the
    // string.
    entry->shortForm->R_AddRef();
    entry->expansion = words.GetEntryAt(1);
    entry->expansion->R_AddRef();
    RefCountedString* quote = Text("\"");
    RefCountedString* arrow = Text("\" -> \"");
    entry->description =
        RefCountedString::ConstructConcat5(*quote, *entry->shortForm, *arrow, *entry->expansion, *quote);
    quote->R_Release();
    arrow->R_Release();
    State().expansions.AddEntry(entry);

    RefCountedString* prefix = Text("EXPANSION DEFINED: ");
    PostAndRelease(RefCountedString::ConstructConcat2(*prefix, *entry->description));
    prefix->R_Release();
}

void RemoveTextExpansions(const char* arguments) {
    shell::RefList<RefCountedString> words = shell::SplitIntoWords(arguments);
    for (RefCountedString* word : words) {
        TextExpansion* found = nullptr;
        for (TextExpansion* entry : State().expansions) {
            if (std::strcmp(entry->shortForm->GetText(), word->GetText()) == 0 ||
                std::strcmp(entry->expansion->GetText(), word->GetText()) == 0) {
                found = entry;
                break;
            }
        }
        if (!found) continue;
        RefCountedString* prefix = Text("EXPANSION REMOVED: ");
        // Has to come before DeleteExpansion, which releases the description used here.
        PostAndRelease(RefCountedString::ConstructConcat2(*prefix, *found->description));
        prefix->R_Release();
        DeleteExpansion(found);
    }
}

void ListTextExpansions() {
    for (TextExpansion* entry : State().expansions) PostTextReportObject(entry->description);
}

void ExpandWordBeforeCursor(TextInputBuffer& buffer) {
    const char* text = buffer.Text();
    const int32_t end = buffer.Cursor();
    int32_t start = end;
    while (start > 0 && text[start - 1] != ' ') --start;
    // The cursor is at the start of the line or right after a space, so there is no word to look
    // up.
    if (start == end) return;
    TextExpansion* found = nullptr;
    for (TextExpansion* entry : State().expansions) {
        const char* shortForm = entry->shortForm->GetText();
        // The lengths must agree too, or a typed "ab" would match the short form "abc".
        if (std::strlen(shortForm) == static_cast<size_t>(end - start) &&
            std::strncmp(shortForm, text + start, static_cast<size_t>(end - start)) == 0) {
            found = entry;
            break;
        }
    }
    if (!found) return;
    if (State().verbose != 0) {
        RefCountedString* prefix = Text("EXPANDING: ");
        PostAndRelease(RefCountedString::ConstructConcat2(*prefix, *found->expansion));
        prefix->R_Release();
    }
    // Held while the word goes: a verbose report could in principle run anything.
    RefCountedString* expansion = found->expansion;
    expansion->R_AddRef();
    // The rest slides left, so each deletion is at the same position. With "go tp" and the cursor
    // at 5, start is 3: two deletions bring the cursor to 3, and inserting an 8-letter expansion
    // moves it to 11.
    for (int32_t i = start; i < end; ++i) buffer.DeleteCharAt(start);
    buffer.InsertString(*expansion, start);
    expansion->R_Release();
}

// The address stays valid because the state is never freed; ResetTextExpansions clears the value
// in place.
int32_t* TextExpansionVerboseWord() {
    return &State().verbose;
}

void ResetTextExpansions() {
    while (State().expansions.Count() > 0) DeleteExpansion(State().expansions.GetFirstEntry());
    State().verbose = 0;
}

}  // namespace kov::player
