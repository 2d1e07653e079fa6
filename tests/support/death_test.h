// Helpers for death tests of the fatal messages.
#pragma once

#include <string>

#include "tests/support/test_platform.h"

namespace kov::test {

// A fixed text as a death-test pattern that matches the whole output and nothing else.
inline std::string Exactly(const std::string& text) {
    std::string pattern = "^";
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) pattern += '\\';
        pattern += c;
    }
    return pattern + "$";
}

// Runs a misuse with the fatal message box's stderr echo off, so stderr holds the message alone.
inline void Quietly(void (*misuse)()) {
    ScopedHeadlessPlatform platform;
    platform.messageBoxes.SetEcho(false);
    misuse();
}

}  // namespace kov::test
