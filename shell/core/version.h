// The program's version: the banner printed at start, the number compared against saved games, and the
// version line of the menus.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kov::shell {

// "Veltrane 1.0" style banner printed when the program starts.
const char* ProgramBanner();

struct VersionNumber {
    uint32_t major = 0;
    uint32_t minor = 0;
};

constexpr VersionNumber ProgramVersion{1, 0};

// Room for "%u.%u" of any two numbers.
constexpr size_t kVersionNumberTextSize = 22;

// "%u.%u" (major, minor), cut to fit the buffer.
void FormatVersionNumber(const VersionNumber& version, char* buffer, size_t capacity);

// 1 when a is newer than b, 0 when equal, -1 when older: majors first, then minors.
int CompareVersionNumbers(const VersionNumber& a, const VersionNumber& b);

// Language text 1407 used when it holds exactly a "%s" and then a "%d" (and any "%%"); else this.
constexpr const char* kFallbackVersionFormat = "Version %s build %d";
constexpr int kVersionTextId = 1407;
constexpr int kVersionBuild = 4;
constexpr size_t kVersionLineSize = 128;

// Whether a text can be used as the version format: the placeholders it holds are exactly "%s" then "%d".
bool IsVersionFormat(const char* text);

// The menus' version text: text 1407 formatted with the version number ("1.0") and 4.
void MakeVersionText(char* buffer, size_t capacity);

// Fills the version line (once, after the language texts are loaded) and reads it.
void MakeVersionLine();
const char* VersionLine();

}  // namespace kov::shell
