// The language texts: every text the player reads, by text id, from "Dravost\language.txt".
//
// The file is any bytes in which the texts are the contents of the first 1416 pairs of double quotes, in
// id order; everything between the pairs (numbers, names, comments) is ignored. A file starting with
// "TSLCRIF1" is compressed and holds that format once decompressed. The loaded block lives for the
// program; each text's closing quote is overwritten with a NUL, so the table points into the block and
// users may patch a text in place. Id 0 is the empty text. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kov::shell {

inline constexpr int kLanguageTextCount = 1416;
inline constexpr int kLanguageTableSize = kLanguageTextCount + 1;
inline constexpr const char* kLanguageFileName = "language.txt";

// The text of an id. Id 0, an id the file did not hold and an id outside 0..1416 give an empty text: each
// id of the table its own, kept until the next load, so a write into one reaches no other text; an id
// outside the table one emptied again on every call.
char* GetTextString(int id);

// Who keeps the texts as objects as well (the player's text-object table). The core knows no one above
// it, so the keeper registers itself at start-up; with none registered the texts are only in the table.
struct LanguageTextKeeper {
    void (*reset)() = nullptr;
    void (*add)(const char* text) = nullptr;
};
void SetLanguageTextKeeper(const LanguageTextKeeper& keeper);

// Loads "Dravost\language.txt" at start-up and hands every text, id 0 first, to the keeper. A file
// that cannot be loaded (or whose compressed contents are damaged) shows "Failed to load texts file %s. Is
// working directory set to Kov directory?" with the path in the "Kov Error" box, writes the same text to
// the debug log and ends the program with exit code 1. A file with fewer texts
// than 1416 is accepted: the missing ids give the empty text, reported once to the debug log.
void LoadLanguageTexts();

// The table from a file's bytes, plain or compressed, as LoadLanguageTexts builds it (with the text
// objects). Returns the number of texts found, or nullopt when compressed data is damaged (the table is
// then empty). `sourceName` names the file in the debug log.
std::optional<int> LoadLanguageTextsFromBytes(std::vector<uint8_t> bytes,
                                              const char* sourceName = kLanguageFileName);

// Texts found by the last load.
int CountLoadedLanguageTexts();

// Finds up to `capacity` texts in the block: overwrites each closing quote with a NUL and stores each
// text's start. Stops at the end of the block, also when a last opening quote has no closing one. Returns
// the number of texts found.
int ScanLanguageTexts(char* block, size_t size, char** starts, int capacity);

// Empties the table (every id gives the empty text) and frees the block.
void ResetLanguageTexts();

// Writing, for the tools that make the data set.

// The text source kept under data/texts: one text per line as `<id> "text"`, ids from 1 in order without
// gaps; `\n` in a text stands for a line break and `\\` for a backslash; a text holds no double quote.
// Blank lines and lines whose first non-blank character is '#' are comments; a comment may also follow a
// text. Returns the texts in id order, or nullopt with the line and reason in `error`.
struct LanguageSourceError {
    int line = 0;
    std::string message;
};
std::optional<std::vector<std::string>> ParseLanguageTextSource(std::string_view source,
                                                                LanguageSourceError* error = nullptr);

// The game's file: a comment line, then `<id> "text"` per line. Nullopt when a text holds a double quote.
std::optional<std::string> WriteLanguageFile(std::span<const std::string> texts);

}  // namespace kov::shell
