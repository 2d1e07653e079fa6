// The display layer as the shell sees it: the DirectDraw object, the surfaces, the 3D device probe, the
// video settings, the flip and the debug font.
//
// These are the least forms of the display services: they keep the state their callers read (surfaces
// present or lost, the video settings, the screen size), log their names to the service-call log, and
// draw nothing. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kov::render {

// DirectX-style results the callers compare against.
inline constexpr int32_t DD_OK = 0;
inline constexpr int32_t DDERR_SURFACELOST = static_cast<int32_t>(0x887601C2u);
inline constexpr int32_t DDERR_GENERIC = static_cast<int32_t>(0x80004005u);

// An opaque display surface; null when the surface does not exist.
struct Surface;
using SurfaceHandle = Surface*;

// The primary surface, back buffer, z-buffer and menu backdrop (null when absent).
SurfaceHandle lpDDSPrimary();
SurfaceHandle lpDDSBack();
SurfaceHandle lpZBuffer();
SurfaceHandle lpDDBackdrop();

// DDERR_SURFACELOST when the surface's video memory was taken away, else DD_OK.
int32_t IsSurfaceLost(SurfaceHandle surface);
// DD_OK when the surface is whole again.
int32_t RestoreSurface(SurfaceHandle surface);

// The video settings: the mode kind, the windowed flag (0 full screen, 1 windowed) and four further
// settings of the chosen mode.
struct VideoSettings {
    int32_t modeKind = 6;
    int32_t windowed = 0;
    std::array<int32_t, 4> further = {0, 1, 0, 0};
};
const VideoSettings& GetVideoSettings();
void SetVideoSettings(const VideoSettings& settings);

// The size of the display in pixels: 640 x 480 until a mode is set.
int32_t ScreenWidth();
int32_t ScreenHeight();
void SetScreenSize(int32_t width, int32_t height);

// Creates the DirectDraw object and with it the primary surface, back buffer and z-buffer; false on failure.
bool CreateDirectDrawObject();
// Nonzero on success: probes the Direct3D device and sets the hardware-3D flag.
int32_t ProbeDirect3DDevice();
// Decides where the back buffer lives (always video memory for the 3D path; the MMX flag otherwise).
void DecideVideoMemoryBackBuffer();
bool BackBufferInVideoMemory();
bool Hardware3D();

// Releases every DirectX object, the input devices included; safe on any path and when nothing exists.
void ReleaseAllDirectXObjects();
// Releases the images and the Direct3D objects, keeping DirectDraw.
void ReleaseDirect3DNotDD();
// Releases the clipper, palette, back buffer and primary surface, keeping the DirectDraw object.
void finiObjectsExceptDD();
void ReleaseDirectDrawObject();
// Re-creates the DirectDraw object for the chosen driver; ends the program when that fails.
void ChangeDirectDrawObject();
// The set-up routine of a video-mode kind: surfaces and, for the 3D kinds, the device; false on failure.
bool SetUpVideoMode(int32_t modeKind);

// Releases every image header and empties the image table (render/images.h).
void DeallocateAllImages();
// A surface holding an image of that size (the image loader's); released with ReleaseDDSurface.
SurfaceHandle CreateImageSurface(int32_t width, int32_t height);
// Releases a surface made for an image; null and the display's own surfaces are left alone.
void ReleaseDDSurface(SurfaceHandle surface);
// Image surfaces made and not yet released, for leak checks.
int32_t LiveImageSurfaces();
// Loads the textures of the main shape list's shapes.
void LoadShapeTextures();
// Restores every registered image whose video memory was lost.
void RestoreAllLostSurfaces();

// Shows the finished frame through the window (which paces it to the display); counts flips.
void FlipBuffers();
int32_t FlipCount();

// Draws one character of the debug font (16-pixel cells).
void DrawTextprintChar(char character, int32_t x, int32_t y);

// State queries and fault simulation, for tests.
bool DirectDrawObjectExists();
struct DrawnTextprintChar {
    char character = 0;
    int32_t x = 0;
    int32_t y = 0;
};
// What DrawTextprintChar was asked to draw since the last take (the first 8192 at most); empties the record.
std::vector<DrawnTextprintChar> TakeDrawnTextprintChars();
// Marks every existing surface lost, as a mode switch by another program does.
void SimulateLostSurfaces();
// Back to no objects, default settings and no faults.
void ResetDisplay();

}  // namespace kov::render
