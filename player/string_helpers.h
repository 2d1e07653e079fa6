// Helpers for zero-terminated text used by the strings, the console and the text input. Null pointers
// count as empty texts.
#pragma once

#include <cstddef>

namespace kov::player {

// Characters before the terminator; StringSize counts the terminator too.
size_t StringLength(const char* s);
size_t StringSize(const char* s);

// Copies with the terminator; returns destination.
char* StringCopy(char* destination, const char* source);
// At most size - 1 characters and always the terminator (nothing at all when size is 0).
char* StringCopyBounded(char* destination, size_t size, const char* source);
// first then second then a terminator; returns a pointer to the terminator.
char* StringConcatenate(char* buffer, const char* first, const char* second);

// Same characters and length; the second form compares the lower-case forms.
bool StringsEqual(const char* a, const char* b);
bool StringsEqualIgnoreCase(const char* a, const char* b);

bool IsEndOfString(const char* p);

}  // namespace kov::player
