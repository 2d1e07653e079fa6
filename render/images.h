// Images as the level loader and the loading screen use them: the image header table, the image loader
// (AwLoadSurface, AwLoadTexture), the restore registry, the display palette, the renderer's modes, and
// the back-buffer fills and blits of the loading bar.
//
// These are the least forms of the renderer's image services: the table is real (400 headers, found by
// name ignoring case, emptied as a whole), the loader reads the whole source and takes a BMP's size from
// its header but decodes no pixels, and nothing is drawn. Each records what it is asked. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "render/display.h"

namespace kov::render {

struct Texture;
using TextureHandle = Texture*;
// Keeps what a lost surface or texture is reloaded from.
struct AwRestoreHandle;

// ---- The renderer's modes ----

// 0 no Direct3D rendering (the 2D path), 1..3 a Direct3D device.
int32_t Direct3DMode();
void SetDirect3DMode(int32_t mode);
// 0 none, 1..3 the kind of the chosen 3D device.
int32_t Direct3DDeviceKind();
void SetDirect3DDeviceKind(int32_t kind);
// Bit depth of the display surfaces.
int32_t DisplayBitsPerPixel();
void SetDisplayBitsPerPixel(int32_t bits);
// The game mode whose images and palette the HUD wants ("multip" in network games), or null.
const char* CurrentGameModeName();
void SetCurrentGameModeName(const char* name);

// ---- The image table ----

inline constexpr int kMaxImageHeaders = 400;
inline constexpr size_t kImageHeaderNameSize = 132;

struct ImageHeader {
    int32_t ImageWidth = 0;
    uint8_t* ImagePtr = nullptr;
    SurfaceHandle DDSurface = nullptr;
    TextureHandle D3DTexture = nullptr;
    int32_t D3DHandle = 0;
    AwRestoreHandle* hBackup = nullptr;
    char ImageName[kImageHeaderNameSize] = {};
    int32_t ImageHeight = 0;
};

// The next header, zeroed, under the next image number; null when the table is full.
ImageHeader* AllocateImageHeader();
// The number of the first header whose name equals `name` ignoring case, or -1.
int32_t GetImageHeaderIndexByName(const char* name);
ImageHeader* GetImageHeader(int32_t number);
int32_t NumImages();
// Nonzero when the header's texture gave a handle, stored in the header.
int32_t GetTextureHandle(ImageHeader* header);

// ---- The image loader ----

// Load flags.
inline constexpr uint32_t kAwTransparent = 0x1;
inline constexpr uint32_t kAwTexture = 0x4;

// One load: a file or a block of memory, the loader flags, and what the caller wants back.
struct AwLoadOptions {
    const char* fileName = nullptr;  // s
    const void* memory = nullptr;    // p
    int64_t sourceSize = -1;         // x
    uint32_t flags = 0;              // f
    int32_t* widthOut = nullptr;     // X or W
    int32_t* heightOut = nullptr;    // Y or H
    AwRestoreHandle** restoreHandleOut = nullptr;  // B
};
SurfaceHandle AwLoadSurface(const AwLoadOptions& options);
TextureHandle AwLoadTexture(const AwLoadOptions& options);

// ---- The restore registry ----

void RegisterRestorableSurface(SurfaceHandle surface, AwRestoreHandle* handle, const char* source, int line,
                               const std::string& comment);
void RegisterRestorableTexture(TextureHandle texture, AwRestoreHandle* handle, const char* source, int line,
                               const std::string& comment);
int32_t NumRestorableImages();

// ---- Palette and back buffer ----

// A 768-byte palette of 6-bit RGB triples; effective only in 8-bit display states.
void LoadDisplayPalette(const uint8_t* palette);
// The last palette given, for tests.
const std::vector<uint8_t>& LastDisplayPalette();

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Rect&) const = default;
};
void ClearBackBuffer(int32_t colour);
void ColourFillBackBufferRect(int32_t colour, const Rect& rect);
// Copies part of a surface to the back buffer, stretched to the destination, waiting until it is done.
void BlitToBackBuffer(SurfaceHandle source, const Rect& from, const Rect& to);
// The blits asked for since the last take.
struct RecordedBlit {
    Rect from;
    Rect to;
};
std::vector<RecordedBlit> TakeRecordedBlits();
void DrawSmallFontStringCentred(const char* text, int32_t x, int32_t y, int32_t colour = -1);

// The level's sky as "KOVENVIR" gives it.
struct SkyColour {
    int32_t red = 200;
    int32_t green = 200;
    int32_t blue = 200;
    bool stars = false;
};
SkyColour& GetSkyColour();

// Surfaces and textures the loader made that are not yet released, for leak checks.
int32_t LiveImageObjects();

// Empties the table and the registry; back to the default modes (a 16-bit Direct3D display).
void ResetImages();

}  // namespace kov::render
