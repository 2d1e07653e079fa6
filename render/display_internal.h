// What the display layer, the 3D device set-up and the execute-buffer renderer share inside the
// renderer: the surface record behind a handle and the mapping of platform results to the game's codes.
#pragma once

#include <cstdint>

#include "platform/device3d.h"
#include "platform/display.h"
#include "render/display.h"

namespace kov::render {

struct Surface {
    platform::SurfaceId id = 0;
    const char* name = "";
    int32_t width = 0;
    int32_t height = 0;
    bool image = false;  // made by CreateImageSurface, released by ReleaseDDSurface
};

namespace detail {

platform::Display& Platform();
// The display's code of a platform result.
int32_t DdResult(platform::DisplayResult result);
// A 3D-device call's code: `failure` for what the device refused, the display's codes for lost surfaces.
int32_t D3dResult(platform::DisplayResult result, int32_t failure);
// Logs a failing result with the caller's line; returns it.
int32_t Logged(int32_t result, int line);
// Logs a failure, then releases everything and ends the program with `code`.
[[noreturn]] void Fatal(int32_t result, int code, int line);

// A handle for a platform surface (null for 0), and its release.
SurfaceHandle MakeHandle(platform::SurfaceId id, const char* name);
void ReleaseHandle(SurfaceHandle& surface);
// The z-buffer's slot, filled by the 3D device set-up.
SurfaceHandle& ZBufferSlot();
// Releases the display object's surfaces and the object, without logging a service call.
void ReleaseDisplayObjects();
// The display of the screen descriptor in the window mode the settings ask, and the 3D device on it:
// false when the device cannot be made.
bool SetUpDisplay();

}  // namespace detail
}  // namespace kov::render
