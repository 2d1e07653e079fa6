// Lines of the game's input scripts for walking the menus with the keyboard: a key tapped at a frame, as
// the window and the input device both see it.
#pragma once

#include <string>

namespace kov::test {

// Down for two frames from frame f.
std::string Tap(int f, const char* virtualKey, const char* scan, const char* pressed, bool extended = false);
std::string Return(int f);
std::string Down(int f);
std::string Right(int f);
// F5 taps over a hundred frames from `from`: they end the loading screen's wait for a key.
std::string EndLoadingScreen(int from);
// The Up arrow held from frame `from` to frame `until`: the player walks forward.
std::string HoldUp(int from, int until);

}  // namespace kov::test
