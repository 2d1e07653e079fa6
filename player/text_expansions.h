// Typing abbreviations of the console: a short word and the word it stands for. Defined with the console
// line "EXP+ ", removed with "EXP- ", listed with LISTEXP. Replacing words as they are typed belongs to
// the text entry, which does not exist yet; so far the definitions are only kept and listed.
// Main thread only.
#pragma once

#include <cstdint>

namespace kov::player {

// The rest of an "EXP+ " line: exactly two words define an expansion.
void DefineTextExpansion(const char* arguments);

// The rest of an "EXP- " line: each word removes the first expansion whose short form or expansion it is.
void RemoveTextExpansions(const char* arguments);

// LISTEXP: posts every expansion's description in definition order.
void ListTextExpansions();

// The word behind the console variable EXPV: nonzero makes every expansion report itself.
int32_t* TextExpansionVerboseWord();

// Removes every expansion and clears the verbose word.
void ResetTextExpansions();

}  // namespace kov::player
