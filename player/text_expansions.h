// Typing abbreviations of the console: a short word and the word it stands for. Defined with the console
// line "EXP+ ", removed with "EXP- ", listed with LISTEXP. When a space is typed in the text entry right
// after a short word, the word is replaced by its expansion. Main thread only.
#pragma once

#include <cstdint>

namespace kov::player {

class TextInputBuffer;

// The rest of an "EXP+ " line: exactly two words define an expansion.
void DefineTextExpansion(const char* arguments);

// The rest of an "EXP- " line: each word removes the first expansion whose short form or expansion it is.
void RemoveTextExpansions(const char* arguments);

// LISTEXP: posts every expansion's description in definition order.
void ListTextExpansions();

// The word behind the console variable EXPV: nonzero makes every expansion report itself.
int32_t* TextExpansionVerboseWord();

// A space is about to be typed: the word between the last space before the cursor and the cursor, when
// it is a short form (case-sensitive), becomes its expansion, cut where the buffer is full.
void ExpandWordBeforeCursor(TextInputBuffer& buffer);

// Removes every expansion and clears the verbose word.
void ResetTextExpansions();

}  // namespace kov::player
