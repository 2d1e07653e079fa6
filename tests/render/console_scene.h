// The console open over the demo room, for the headless golden picture and its OpenGL copy under Xvfb:
// the console font with every character 7 pixels wide, a fresh HUD gadget for the screen, the entry open,
// three lines typed out and a command being typed.
#pragma once

#include <cstdint>

namespace kov::test {

inline constexpr int kConsolePictureWidth = 320;
// The report is 340 pixels high, the entry a line below it.
inline constexpr int kConsolePictureHeight = 384;

// After the demo level is open; then draw frames with DrawDemoFrame.
void OpenDemoConsole();
// Runs the daemons for the time given (16.16 seconds) in passes of a tenth of a second.
void RunDemoConsoleDaemons(int32_t time);
void CloseDemoConsole();

}  // namespace kov::test
