// Character tests and case folding for the plain ASCII the game's texts, names and command lines use:
// bytes outside it are never letters or white space, and folding leaves them alone whatever the locale.
#pragma once

namespace kov::shell {

constexpr bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// 'a'..'z' to 'A'..'Z'; every other byte as it is.
constexpr char UpperCase(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Space, tab, line feed, vertical tab, form feed and carriage return.
constexpr bool IsWhiteSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr const char* SkipWhiteSpace(const char* text) {
    while (IsWhiteSpace(*text)) ++text;
    return text;
}

// Equal, or (unless caseSensitive) equal once upper-cased.
constexpr bool SameCharacter(char a, char b, bool caseSensitive) {
    return caseSensitive ? a == b : UpperCase(a) == UpperCase(b);
}

// Whether text begins with the whole of prefix, by SameCharacter.
constexpr bool StartsWith(const char* text, const char* prefix, bool caseSensitive) {
    for (; *prefix; ++text, ++prefix) {
        if (*text == '\0' || !SameCharacter(*text, *prefix, caseSensitive)) return false;
    }
    return true;
}

}  // namespace kov::shell
