// The display layer: the display object (the DirectDraw object of the game's design), the primary
// surface and the back buffer every frame is drawn into, showing each finished frame, filling and
// locking the back buffer for 2D drawing, image surfaces, and the restore of lost surfaces. It stands on
// the platform's display (platform/display.h); every failing call is written to the DirectX error log,
// and a failure the layer cannot go on from ends the program with its own exit code. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "render/d3_func.h"
#include "shell/core/dx_error_text.h"

namespace kov::render {

// Results the callers compare against (shell/core/dx_error_text.h has them all).
inline constexpr int32_t DD_OK = shell::DD_OK;
inline constexpr int32_t DDERR_SURFACELOST = shell::DDERR_SURFACELOST;
inline constexpr int32_t DDERR_GENERIC = shell::DDERR_GENERIC;
inline constexpr int32_t DDERR_WASSTILLDRAWING = shell::DDERR_WASSTILLDRAWING;

// Exit codes of the fatal display failures (others exit with the failing result itself).
inline constexpr int kExitCooperativeLevel = 2;
inline constexpr int kExitBackBuffer = 5;
inline constexpr int kExitPrimarySurface = 65;
inline constexpr int kExitClipperWindow = 81;
inline constexpr int kExitClipperAttach = 82;
inline constexpr int kExitClipperCreate = 85;
inline constexpr int kExitBackBufferBusy = 8193;
inline constexpr int kExitChangeDirectDraw = 10057624;

// An opaque display surface; null when the surface does not exist.
struct Surface;
using SurfaceHandle = Surface*;

// A rectangle of a surface, right and bottom exclusive.
struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Rect&) const = default;
};

// The primary surface, back buffer, z-buffer and menu backdrop (null when absent).
SurfaceHandle lpDDSPrimary();
SurfaceHandle lpDDSBack();
SurfaceHandle lpZBuffer();
SurfaceHandle lpDDBackdrop();
// Full screen with the back buffer in system memory: the flipping chain's own back buffer.
SurfaceHandle lpDDSFlipBack();

// DDERR_SURFACELOST when the surface's video memory was taken away, else DD_OK (DDERR_GENERIC for none).
int32_t IsSurfaceLost(SurfaceHandle surface);
// DD_OK when the surface is whole again (its pixels are then to be drawn again).
int32_t RestoreSurface(SurfaceHandle surface);

// The video settings: the mode kind, the windowed flag (0 full screen, 1 windowed: the player's wish,
// the display layer's WindowedOption) and four further settings of the chosen mode.
struct VideoSettings {
    int32_t modeKind = 6;
    int32_t windowed = 0;
    std::array<int32_t, 4> further = {0, 1, 0, 0};
};
const VideoSettings& GetVideoSettings();
void SetVideoSettings(const VideoSettings& settings);
// Before the command line's display options: the settings of the game's default video mode, windowed off.
void SetStartupDefaults();

// The screen of the display mode: 640 x 480 in 16 bits (depth class 1) until a mode is set.
struct ScreenDescriptor {
    int32_t Width = 640;
    int32_t Height = 480;
    int32_t RenderDepthClass = 1;  // the depth class drawing works in: 2 while Direct3D renders
    int32_t DepthClass = 1;  // 1: 16 bits; 2: 32 bits with Use32Bit, else 24; 0 and 3: 8 bits
    int32_t Size = 640 * 480;
    int32_t Diagonal = 800;  // sqrt(width² + height²) + 0.5, truncated
    int32_t CentreX = 320;
    int32_t CentreY = 240;
    int32_t ProjectionCentreX = 320;
    int32_t ProjectionCentreY = 240;
    int32_t ViewWord = 0;  // set by the view set-up
    int32_t ClipLeft = 0;
    int32_t ClipRight = 640;
    int32_t ClipTop = 0;
    int32_t ClipBottom = 480;
    bool Use32Bit = false;
    int32_t Flags = 6;  // 4: mip-mapping wanted; 2: an 8-bit display may use all 256 palette entries
};
ScreenDescriptor& GetScreenDescriptor();
int32_t ScreenWidth();
int32_t ScreenHeight();
void SetScreenSize(int32_t width, int32_t height);
// Bits of a depth class: 16, 24 or 32 (8 for classes 0 and 3, 16 for any other value).
int32_t BitsOfDepthClass(int32_t depthClass, bool use32Bit);

// ---- The display object ----

// Makes the display object: on a secondary 3D card when Use3DCardDriver asks and one exists, else on the
// primary display. True on success; a failure of the platform ends the program.
bool CreateDirectDrawObject();
// The object on a chosen device (-1 or a number past the list: the primary display). Returns 1.
int32_t CreateDirectDrawObjectForDevice(int32_t device);
// Re-creates the object when the wish for the 3D card and the object disagree. Returns 1.
int32_t ChangeDirectDrawObject();
void ReleaseDirectDrawObject();
bool DirectDrawObjectExists();
// The device the object was made on, -1 when there is none.
int32_t DirectDrawObjectDevice();
// The enumeration's choice of a secondary display device with 3D: nonzero (and WindowedMode 0) when the
// device is taken.
int32_t FindSecondary3DCard(int32_t device);

// Builds the display for the screen descriptor, WindowedMode and VideoMemoryBackBuffer.
void GenerateDirectDrawSurface();
// Releases the clipper, the palette, the back buffer and the primary surface; the object stays.
void finiObjectsExceptDD();
// Decides where the back buffer lives: VideoMemoryBackBuffer := VideoMemoryBackBufferOption. Returns 1.
int32_t DecideVideoMemoryBackBuffer();
bool BackBufferInVideoMemory();

// The display layer's flags.
int32_t WindowedMode();
void SetWindowedMode(int32_t windowed);
int32_t Use3DCardDriver();
void SetUse3DCardDriver(int32_t use);
int32_t OnSecondaryCard();
int32_t DeviceChoiceSettled();
int32_t VideoMemoryBackBufferOption();
void SetVideoMemoryBackBufferOption(int32_t option);
int32_t DisplayBitDepth();
// The same, under the name the image loader reads; the setter is for tests.
int32_t DisplayBitsPerPixel();
void SetDisplayBitsPerPixel(int32_t bits);
int32_t GDIFlipCount();

// ---- The back buffer ----

// Locks the back buffer for direct pixel access (BackBufferPixels, BackBufferPitch) and unlocks it.
void LockBackBuffer();
void UnlockBackBuffer();
uint8_t* BackBufferPixels();
int32_t BackBufferPitch();
// Fills all of the back buffer, or one rectangle of it, with a pixel value of the display's format.
void ClearBackBuffer(int32_t colour);
void ColourFillBackBufferRect(int32_t colour, int32_t left, int32_t top, int32_t right, int32_t bottom);
void ColourFillBackBufferRect(int32_t colour, const Rect& rect);
// Copies part of a surface to part of the back buffer, stretched to fit.
void BlitToBackBuffer(SurfaceHandle source, const Rect& from, const Rect& to);
// The blits asked for since the last take.
struct RecordedBlit {
    Rect from;
    Rect to;
};
std::vector<RecordedBlit> TakeRecordedBlits();
// A pixel value of the display's format from 8-bit components.
int32_t DisplayPixel(uint8_t red, uint8_t green, uint8_t blue);

// Shows the finished frame; a lost primary is restored and the frame given up. Returns the last result.
int32_t FlipBuffers();
int32_t FlipCount();

// Around a system dialog in full screen; both return 1 and do nothing in a window.
int32_t FlipToGDISurface();
int32_t ReturnFromGDISurface();

// A 768-byte palette of 6-bit triples: no offered mode has 8 bits, so it is only kept. Returns 0.
int32_t LoadDisplayPalette(const uint8_t* palette);
const std::vector<uint8_t>& LastDisplayPalette();

// ---- Image surfaces ----

// A surface of an image in the display's format (or the one given); released with ReleaseDDSurface.
SurfaceHandle CreateImageSurface(int32_t width, int32_t height);
// `result`, when given, receives the display's code (DD_OK on success).
SurfaceHandle CreateImageSurface(int32_t width, int32_t height, platform::PixelFormat format, int32_t* result = nullptr);
// The pixel format of the display's surfaces, and of one surface (the display's for none).
platform::PixelFormat DisplayPixelFormat();
platform::PixelFormat SurfacePixelFormat(SurfaceHandle surface);
// Releases a surface made for an image; null and the display's own surfaces are left alone.
void ReleaseDDSurface(SurfaceHandle surface);
// Image surfaces made and not yet released, for leak checks.
int32_t LiveImageSurfaces();
struct LockedPixels {
    uint8_t* pixels = nullptr;
    int32_t pitch = 0;
    int32_t width = 0;
    int32_t height = 0;
};
// DD_OK with the surface's pixels until UnlockSurface.
int32_t LockSurface(SurfaceHandle surface, LockedPixels& out);
int32_t UnlockSurface(SurfaceHandle surface);
// The transparent pixel value of a surface (a pixel of its format).
int32_t SetSurfaceColourKey(SurfaceHandle surface, uint32_t key);
int32_t SurfaceWidth(SurfaceHandle surface);
int32_t SurfaceHeight(SurfaceHandle surface);

// ---- Services of other parts of the renderer ----

// Releases every image header and empties the image table (render/images.h).
void DeallocateAllImages();
// Reloads the textures of the main shape list's shapes and gives their polygons the image numbers
// (render/shape_textures.h). 1.
int32_t LoadShapeTextures();
// Restores every registered image whose video memory was lost.
void RestoreAllLostSurfaces();
// The set-up routine of a video-mode kind: surfaces and, for the 3D kinds, the device; false on failure.
bool SetUpVideoMode(int32_t modeKind);
// Draws one character of the debug font (16-pixel cells).
void DrawTextprintChar(char character, int32_t x, int32_t y);

// ---- For tests ----

struct DrawnTextprintChar {
    char character = 0;
    int32_t x = 0;
    int32_t y = 0;
};
// What DrawTextprintChar was asked to draw since the last take (the first 8192 at most); empties the record.
std::vector<DrawnTextprintChar> TakeDrawnTextprintChars();
// Marks every existing surface lost (system memory too), as a mode switch by another program can.
void SimulateLostSurfaces();
// Back to no objects, default settings and no faults.
void ResetDisplay();

}  // namespace kov::render
