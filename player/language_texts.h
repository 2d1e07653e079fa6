// The language texts as reference-counted text objects, for code that hands texts to the gadgets or keeps
// them (key names, objectives). One object per text id, made once when the texts are loaded; the table
// holds one reference to each. Main thread only.
#pragma once

#include "shell/core/refstring.h"

namespace kov::player {

inline constexpr int kLanguageTextObjectSlots = 1417;

// Makes an object of the text (a null text counts as "") at the next free id, starting with id 0. Calls
// past the last slot are reported to the debug log and ignored.
void AddLanguageText(const char* text);

// The object of that id with one more reference, which the caller releases. An id that holds no object
// gives a new empty text, so callers always get a string to release. A held object whose count is not
// positive is the fatal "Failure in R_AddRef()\n".
shell::RefCountedString* GetLanguageTextObject(int id);

// Slots filled so far.
int CountLanguageTextObjects();

// Releases the table's references and empties it.
void ResetLanguageTextObjects();

// Makes this table the keeper of the language texts, so that every load fills it; run at start-up.
void RegisterLanguageTextObjects();

}  // namespace kov::player
