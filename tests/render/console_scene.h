// The console open over the demo room, for the headless golden picture and its OpenGL copy under Xvfb:
// the console font drawn and measured from the loading screen's font image, a fresh HUD gadget for the
// screen, the entry open, three lines typed out and a command being typed.
#pragma once

#include <cstdint>

#include "tests/render/picture.h"

namespace kov::test {

inline constexpr int kConsolePictureWidth = 320;
// The report is 340 pixels high, the entry a line below it.
inline constexpr int kConsolePictureHeight = 384;

// What the golden keeps of the frame: the report's lines that were typed, the entry under them, and a few
// pixels of the room on each side of the panels.
inline constexpr int kConsoleRegionLeft = 6;
inline constexpr int kConsoleRegionRight = 314;
inline constexpr int kConsoleRegionTop = 282;
inline constexpr int kConsoleRegionBottom = 362;
Picture ConsoleRegion(const Picture& frame);

// The newest line of the report, 300 x 17 pixels, where a posted line types out.
Picture TeletypeRegion(const Picture& frame);
// Posts a line of 30 M and lets 10 ms of its typing pass: part of it shows, with the caret ahead.
void PostHalfTypedLine();

// After the demo level is open; then draw frames with DrawDemoFrame.
void OpenDemoConsole();
// Runs the daemons for the time given (16.16 seconds) in passes of a tenth of a second.
void RunDemoConsoleDaemons(int32_t time);
void CloseDemoConsole();

}  // namespace kov::test
