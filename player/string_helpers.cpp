/*
 * Plain byte loops over zero-terminated text, with no allocation: texts to be read pass through
 * OrEmpty first, while destinations are written unchecked and must have room.
 */
#include "player/string_helpers.h"

namespace kov::player {
namespace {

const char* OrEmpty(const char* s) { return s ? s : ""; }

char LowerCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

size_t StringLength(const char* s) {
    s = OrEmpty(s);
    size_t n = 0;
    while (s[n] != '\0') ++n;
    return n;
}

size_t StringSize(const char* s) { return StringLength(s) + 1; }

char* StringCopy(char* destination, const char* source) {
    source = OrEmpty(source);
    size_t i = 0;
    // The test comes after the copy, so the terminator is written too, even for an empty source.
    do {
        destination[i] = source[i];
    } while (source[i++] != '\0');
    return destination;
}

char* StringCopyBounded(char* destination, size_t size, const char* source) {
    if (size == 0) return destination;
    source = OrEmpty(source);
    size_t i = 0;
    // Comparing i + 1 keeps the last byte for the terminator: size 4 and "shell" give "she".
    for (; i + 1 < size && source[i] != '\0'; ++i) destination[i] = source[i];
    destination[i] = '\0';
    return destination;
}

char* StringConcatenate(char* buffer, const char* first, const char* second) {
    char* p = buffer;
    for (const char* s = OrEmpty(first); *s; ++s) *p++ = *s;
    for (const char* s = OrEmpty(second); *s; ++s) *p++ = *s;
    *p = '\0';
    return p;
}

bool StringsEqual(const char* a, const char* b) {
    a = OrEmpty(a);
    b = OrEmpty(b);
    for (; *a && *a == *b; ++a, ++b) {
    }
    // Tells a prefix from a match: "ab" against "abc" stops at the terminator against 'c', so
    // false.
    return *a == *b;
}

bool StringsEqualIgnoreCase(const char* a, const char* b) {
    a = OrEmpty(a);
    b = OrEmpty(b);
    for (; *a && LowerCase(*a) == LowerCase(*b); ++a, ++b) {
    }
    return LowerCase(*a) == LowerCase(*b);
}

bool IsEndOfString(const char* p) { return !p || *p == '\0'; }

}  // namespace kov::player
