// The menus' pictures and fonts and the primitives that draw them. The front end draws into the locked
// 16-bit back buffer of the 640 x 480 menu mode, adding light per channel with saturation; the in-game
// menu draws through the renderer's screen primitives. Brightness is 16.16: up to 1.0 a picture's light is
// added, above 1.0 it is copied. Main thread only.
#pragma once

#include <cstdint>

namespace kov::frontend {

inline constexpr int kMenuImageCount = 48;
// Image numbers the framework uses by name.
enum MenuImage : int32_t {
    kMenuImageFractal = 0,
    kMenuImageSmallFont = 1,
    kMenuImageCopyright = 2,
    kMenuImagePresents1 = 3,
    kMenuImagePresents2 = 4,
    kMenuImageTitle = 5,
    kMenuImageSliderBar = 6,
    kMenuImageSlider = 7,
    kMenuImageBackground = 8,
    kMenuImageGlowLeft = 13,
    kMenuImageGlowMiddle = 14,
    kMenuImageGlowRight = 15,
    kMenuImageMarineEpisode = 16,
    kMenuImageZharkrinEpisode = 27,
    kMenuImageVraskEpisode = 38,
};
// The large menu font's slot among the indexed fonts.
inline constexpr int kMenuLargeFont = 5;

enum MenuAlign : int32_t { kMenuAlignLeft = 0, kMenuAlignRight = 1, kMenuAlignCentre = 2 };

inline constexpr int32_t kMenuBrightnessFull = 0x10000;
inline constexpr int32_t kMenuBrightnessCopy = 0x10001;
inline constexpr int32_t kMenuBrightnessDim = 0x4000;

// The image's file name in the table.
const char* MenuImageFileName(int32_t n);

// ---- Display mode and loading ----

void SelectMenuDisplayMode();
void InitialiseMenuGfx();
void InitMainMenusBackdrop();
void LoadAllKovMenuGfx();
void LoadMenuImage(int32_t n);
void ReleaseAllKovMenuGfx();
bool IsMenuImageLoaded(int32_t n);
int32_t GetMenuImageWidth(int32_t n);
int32_t GetMenuImageHeight(int32_t n);
void LoadIntroFont();
void MeasureMenuFontGlyphs();
// The fractal intensity map (128 x 128 16.16 fractions, column-major) the large font shimmers with.
const int32_t* MenuFractalIntensityMap();

// ---- Whether drawing goes to the back buffer or through the renderer ----

// The in-game menu draws through the renderer's screen primitives.
bool MenuDrawsInGame();
void SetMenuDrawsInGame(bool inGame);

// ---- Pictures ----

void BlitMenuImage(int32_t n, int32_t x, int32_t y, int32_t brightness, int32_t align);
void BlitMenuImageClipped(int32_t n, int32_t x, int32_t y, int32_t brightness, int32_t align, int32_t top,
                          int32_t bottom);
void BlitMenuImageScaled(int32_t n, int32_t x, int32_t y, int32_t brightness, int32_t align);
void DrawMenuImageStrip(int32_t x, int32_t y, int32_t brightness, int32_t width);
void DrawMenuImageStripClipped(int32_t x, int32_t y, int32_t brightness, int32_t width, int32_t top, int32_t bottom);

// ---- Text ----

int32_t DrawMenuTextLarge(const char* text, int32_t x, int32_t y, int32_t brightness, int32_t align);
int32_t DrawMenuTextLargeClipped(const char* text, int32_t x, int32_t y, int32_t brightness, int32_t align,
                                 int32_t top, int32_t bottom);
int32_t GetMenuTextWidthLarge(const char* text);
int32_t DrawMenuTextSmall(const char* text, int32_t x, int32_t y, int32_t brightness, int32_t align);
int32_t DrawMenuTextSmallColoured(const char* text, int32_t x, int32_t y, int32_t brightness, int32_t align,
                                  int32_t red, int32_t green, int32_t blue);
int32_t GetMenuTextWidthSmall(const char* text);
int32_t DrawMenuTextSmallInGame(const char* text, int32_t x, int32_t y, int32_t brightness, int32_t align);
int32_t DrawMenuTextSmallInGameColoured(const char* text, int32_t x, int32_t y, int32_t brightness, int32_t align,
                                        int32_t red, int32_t green, int32_t blue);
// Word-wrapped in the small font into the box; the position after the last character.
void DrawMenuTextWrapped(const char* text, int32_t left, int32_t top, int32_t right, int32_t bottom,
                         int32_t brightness, int32_t* outX, int32_t* outY);

// ---- Boxes, frames and the screen ----

void DrawMenuHighlightBox(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t red, int32_t green,
                          int32_t blue);
void DrawMenuFrameLines(int32_t brightness);
void ClearMenuScreen();
void FadeMenuScreen(int32_t brightness);
void DrawMenuBackground();
void DrawMenuVersionLine();

// Every image unloaded and the drawing target back to the front end, for tests.
void ResetMenuGfx();

}  // namespace kov::frontend
