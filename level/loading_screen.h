// The loading screen: a progress bar along the bottom of the screen while the HUD files, the level file
// and the NPC model files load, then the bar shrinks away and the player is asked to press a key. In a
// network game the network is serviced about once a second through both, so that the other players'
// connections live through a long load. Main thread only.
#pragma once

#include <cstdint>

namespace kov::level {

// Progress runs from 0 to this.
inline constexpr int32_t kLoadingBarFull = 5000;
// Both bar images are 640 x 40.
inline constexpr int32_t kLoadingBarWidth = 640;
inline constexpr int32_t kLoadingBarHeight = 40;
inline constexpr const char* kLoadingFontImage = "Dravost\\common\\aa_font.rim";
inline constexpr const char* kLoadingBarEmptyImage = "Menus\\Loadingbar_empty.rim";
inline constexpr const char* kLoadingBarFullImage = "Menus\\Loadingbar_full.rim";
// The "press a key" text.
inline constexpr int32_t kPressAnyKeyText = 1014;

// Before the first file loads: the empty bar on both buffers and the level's description.
void StartLoadingScreen();
// The bar to `progress` of 5000; it never moves back.
void UpdateLoadingBar(int32_t progress);
// After the level is set up: the bar shrinks, and the wait lasts until a key is pressed during it. In a
// headless run the key comes from the input script, and the wait is skipped when no input can come.
void WaitForKeyAfterLoading();

// The highest progress shown, 16.16 of the full bar.
int32_t LoadingBarProgress();
// The loading font's image number, or -1.
int32_t LoadingFontImage();

// Forgets the screen's state, for tests.
void ResetLoadingScreen();

}  // namespace kov::level
