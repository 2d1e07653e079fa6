// Images as the level loader and the loading screen use them: the image header table, the image loader
// (AwLoadSurface, AwLoadTexture), the restore registry, the display palette, the renderer's modes, and
// the back-buffer fills and blits of the loading bar.
//
// The loader decodes BMP, ILBM and PNM images (render/image_loader.h) into pixel records kept behind the
// surface and texture handles; the palette, the back-buffer fills and blits and the renderer's modes are
// the display's (render/display.h, render/d3_func.h). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"
#include "render/display.h"
#include "render/image_loader.h"
#include "render/screen_primitives.h"

namespace kov::render {

struct Texture;
using TextureHandle = Texture*;

// ---- The game mode ----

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
// Null for a number outside the table (-1, the number of an image that could not be loaded, included).
ImageHeader* GetImageHeader(int32_t number);
// Copies the path into the header's name; false, leaving the name empty, when it does not fit.
bool SetImageHeaderName(ImageHeader* header, const char* path);
// Unregisters and drops the restore handle, then frees pixels, surface and texture.
void ReleaseImageHeader(ImageHeader* header);
// Keeps the header, name and restore handle; lets go of surface and texture.
void MinimizeImageHeader(ImageHeader* header);
int32_t MinimizeAllImages();
// One past the highest image number in use; a level end may leave freed numbers below it.
int32_t NumImages();
// The header's image number, or -1 for a header that is not in the table.
int32_t ImageHeaderNumber(const ImageHeader* header);
// Whether a level end freed the number (the next image takes it).
bool IsFreedImageHeader(int32_t number);
// A file kept across levels (a HUD or model file) holds the image: DeallocateLevelImages at a level end
// leaves it, under its number, until every holder has let go. DeallocateAllImages (the display or
// device going) takes every image and every hold.
void HoldImage(int32_t number);
void ReleaseHeldImage(int32_t number);
// A level's end: every image no kept file holds is released, its number free for the next image.
void DeallocateLevelImages();
// Nonzero when the header's texture gave a handle, stored in the header.
int32_t GetTextureHandle(ImageHeader* header);

// ---- The image loader ----

// Load flags of the sub-image loads.
inline constexpr uint32_t kAwSubImagesUnclipped = 0x080;  // each sub-image sized by its own rectangle

// One rectangle of an image loaded into its own surface or texture (right and bottom exclusive). The
// created size is 0 when the rectangle was empty or the load failed; `surface` receives the created
// surface or texture, or names the target to load into.
struct AwSubImage {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t widthOut = 0, heightOut = 0;
    void* surface = nullptr;
};

// One load: a file, an open file, a block of memory or a restore handle, the loader flags, and what the
// caller wants back. Surfaces report the image's size (X, Y), textures the size after the texture rules
// (W, H).
// The buffer an image name's path is resolved into.
inline constexpr size_t kImagePathBufferSize = 260;

struct AwLoadOptions {
    const char* fileName = nullptr;  // s
    platform::File* fileHandle = nullptr;  // h: read from where it stands; it stays open and the caller's
    const void* memory = nullptr;    // p; needs the size x, as a block cannot tell its own
    AwRestoreHandle* restoreHandle = nullptr;  // r: reload into `target`
    int64_t sourceSize = -1;         // x
    int64_t* bytesUsedOut = nullptr;  // N
    uint32_t flags = 0;              // f
    int32_t* widthOut = nullptr;     // X or W
    int32_t* heightOut = nullptr;    // Y or H
    AwRestoreHandle** restoreHandleOut = nullptr;  // B
    SurfaceHandle targetSurface = nullptr;  // t
    TextureHandle targetTexture = nullptr;  // t
    AwOutOfMemoryCallback outOfMemoryCallback = nullptr;  // c
    void* callbackData = nullptr;                         // c
    uint32_t subImageCount = 0;           // a: the result is null, the surfaces are in the records
    AwSubImage* subImages = nullptr;      // a
    bool targetsInSubImages = false;      // t after a: the records' surfaces are the targets
};
// The new (or target) surface or texture, or null with the reason in AwLastError.
SurfaceHandle AwLoadSurface(const AwLoadOptions& options);
TextureHandle AwLoadTexture(const AwLoadOptions& options);
// The same loads described by a string of option letters with their arguments in order: s file name,
// h platform::File* open file, p memory block, x unsigned size, N unsigned* bytes used, f unsigned flags,
// X Y unsigned* image size, W H unsigned* created size, B AwRestoreHandle** restore handle,
// r AwRestoreHandle* reload source, t target (a surface for AwLoadSurface, a texture for AwLoadTexture;
// after a no argument: the records' surfaces are targets), c AwOutOfMemoryCallback and void* data,
// a unsigned count and AwSubImage* records. A letter given twice, clashing letters, an unknown letter or
// no source is error 2, and nothing after the refusal is read.
SurfaceHandle AwLoadSurface(const char* options, ...);
TextureHandle AwLoadTexture(const char* options, ...);
// The decoded pixels behind a loaded surface or texture, or null; the display layer takes them from here.
// A surface whose rows were decoded straight into it gives its record the bytes on the first call made
// while the surface is not locked (until then they read black).
const AwPixels* AwSurfacePixels(SurfaceHandle surface);
const AwPixels* AwTexturePixels(TextureHandle texture);
// Releases a texture the loader made.
void ReleaseTexture(TextureHandle texture);
// Releases a surface the loader made, with the pixels kept behind it.
void ReleaseLoadedSurface(SurfaceHandle surface);

// ---- The restore registry ----

void RegisterRestorableSurface(SurfaceHandle surface, AwRestoreHandle* handle, const char* source, int line,
                               const std::string& comment);
void RegisterRestorableTexture(TextureHandle texture, AwRestoreHandle* handle, const char* source, int line,
                               const std::string& comment);
// An object that is not registered is left alone.
void UnregisterRestorableSurface(SurfaceHandle surface);
void UnregisterRestorableTexture(TextureHandle texture);
int32_t NumRestorableImages();
// Refills every registered surface and texture the display reports lost and can restore; the display's
// RestoreAllLostSurfaces calls it after restoring its own surfaces.
void RestoreRegisteredImages();

// ---- The loading screen ----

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
