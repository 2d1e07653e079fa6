/*
 * Formats the program's version for display and compares version numbers. VersionLine gives the
 * empty text until MakeVersionLine has filled the static buffer behind it. The language text is
 * used as a printf format only after IsVersionFormat has matched its placeholders to the two
 * arguments passed.
 */
#include "shell/core/version.h"

#include <cstdio>

#include "shell/core/language.h"

namespace kov::shell {
namespace {

char versionLine[kVersionLineSize] = {};

}  // namespace

const char* ProgramBanner() {
    return "Veltrane 1.0";
}

void FormatVersionNumber(const VersionNumber& version, char* buffer, size_t capacity) {
    if (!buffer || capacity == 0) return;
    std::snprintf(buffer, capacity, "%u.%u", static_cast<unsigned>(version.major),
                  static_cast<unsigned>(version.minor));
}

int CompareVersionNumbers(const VersionNumber& a, const VersionNumber& b) {
    // Compared rather than subtracted, because the fields are unsigned and 1 minus 2 would wrap to
    // a huge number.
    if (a.major != b.major) return a.major > b.major ? 1 : -1;
    if (a.minor != b.minor) return a.minor > b.minor ? 1 : -1;
    return 0;
}

bool IsVersionFormat(const char* text) {
    if (!text) return false;
    const char expected[] = {'s', 'd'};
    size_t seen = 0;
    for (const char* c = text; *c; ++c) {
        if (*c != '%') continue;
        // A lone % at the end steps onto the terminator, which matches neither letter, so the
        // function returns before the loop can run past the text.
        ++c;
        if (*c == '%') continue;
        // Flags, widths and other conversions are not what the arguments fit.
        if (seen == sizeof expected || *c != expected[seen]) return false;
        ++seen;
    }
    return seen == sizeof expected;
}

void MakeVersionText(char* buffer, size_t capacity) {
    if (!buffer || capacity == 0) return;
    char number[kVersionNumberTextSize];
    FormatVersionNumber(ProgramVersion, number, sizeof number);
    const char* text = GetTextString(kVersionTextId);
    const char* format = IsVersionFormat(text) ? text : kFallbackVersionFormat;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(buffer, capacity, format, number, kVersionBuild);
#pragma GCC diagnostic pop
}

void MakeVersionLine() {
    MakeVersionText(versionLine, sizeof versionLine);
}

const char* VersionLine() {
    return versionLine;
}

}  // namespace kov::shell
