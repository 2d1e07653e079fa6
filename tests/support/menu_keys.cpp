/*
 * Builds input-script text: a tap writes the window's key event and the device's press on one
 * frame and both releases two frames later, and the newline ending each line lets results be
 * joined.
 */
#include "tests/support/menu_keys.h"

namespace kov::test {

std::string Tap(int f, const char* virtualKey, const char* scan, const char* pressed, bool extended) {
    const std::string ext = extended ? " extended" : "";
    return std::to_string(f) + " keydown " + virtualKey + " " + scan + ext + "\n" + std::to_string(f) + " press " +
           pressed + "\n" + std::to_string(f + 2) + " keyup " + virtualKey + " " + scan + ext + "\n" +
           std::to_string(f + 2) + " release " + pressed + "\n";
}

std::string Return(int f) {
    return Tap(f, "0x0d", "0x1c", "0x1c");
}

std::string Down(int f) {
    return Tap(f, "0x28", "0x50", "0xd0", true);
}

std::string Right(int f) {
    return Tap(f, "0x27", "0x4d", "0xcd", true);
}

std::string EndLoadingScreen(int from) {
    std::string script;
    // Taps start 4 frames apart and last 2, so from = 10 gives 25 of them, the last at frame 106.
    for (int f = from; f < from + 100; f += 4) script += Tap(f, "0x74", "0x3f", "0x3f");
    return script;
}

std::string HoldUp(int from, int until) {
    return std::to_string(from) + " keydown 0x26 0x48 extended\n" + std::to_string(from) + " press 0xc8\n" +
           std::to_string(until) + " release 0xc8\n";
}

}  // namespace kov::test
