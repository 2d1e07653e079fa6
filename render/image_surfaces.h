// The hand-over of decoded images to the display and the 3D device: a surface in the pixels' own format
// (or the display's, converted, when the platform has no surface of theirs), filled row by row with the
// colour key set, and a device texture made through a staging surface. Main thread only.
#pragma once

#include <cstdint>

#include "platform/display.h"
#include "render/display.h"
#include "render/image_loader.h"

namespace kov::render {

// The platform's surface format holding these pixels as they are; false for palettised and 24-bit ones.
bool SurfaceFormatOfPixels(const AwPixelFormat& format, platform::PixelFormat& out);
// The stored pixel at (x, y) as 8-bit red, green and blue.
void PixelComponents(const AwPixels& pixels, uint32_t x, uint32_t y, uint8_t& red, uint8_t& green, uint8_t& blue);

// A new image surface of the pixels' size holding them; null when the display refuses. When the display
// is out of memory the callback (if any) is asked whether to try again, a bounded number of times.
SurfaceHandle MakeSurfaceFromPixels(const AwPixels& pixels, AwOutOfMemoryCallback outOfMemory = nullptr,
                                    void* callbackData = nullptr);
// The same surface, empty (zeroed): for rows decoded straight into it.
SurfaceHandle MakeSurfaceForPixels(const AwPixels& pixels, AwOutOfMemoryCallback outOfMemory = nullptr,
                                   void* callbackData = nullptr);
// The reverse of a direct fill: the surface's rows into `pixels.bytes` at its pitch; false when the
// surface cannot be locked or holds rows wider than the pitch.
bool CopySurfaceIntoPixels(SurfaceHandle surface, AwPixels& pixels);
// Copies the pixels into an existing surface of their size (converted to its format when they differ)
// and sets its colour key; DD_OK, or the display's code.
int32_t FillSurfaceFromPixels(SurfaceHandle surface, const AwPixels& pixels);

// A device texture of the pixels (0 when there is no device or it refuses), or the pixels loaded into an
// existing one again (1 on success).
int32_t MakeDeviceTexture(const AwPixels& pixels);
int32_t ReloadDeviceTexture(int32_t handle, const AwPixels& pixels);

}  // namespace kov::render
