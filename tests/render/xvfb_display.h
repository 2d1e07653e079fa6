// What the renderer's tests on the OpenGL display share: whether this run is the one under Xvfb
// (ctest render.opengl_under_xvfb, with KOV_BACKEND=sdl), the SDL display with its window, and the
// comparison of what the GPU drew with the headless golden picture.
#pragma once

#include <string>

#include "platform/platform.h"
#include "tests/render/picture.h"

namespace kov::test {

inline constexpr const char* kXvfbSkipMessage = "runs on a display: ctest -R render.opengl_under_xvfb";

// True when the test runs with KOV_BACKEND=sdl, as the ctest entry under Xvfb runs it.
bool RunsOnXvfbDisplay();

// Starts the SDL backend with a default window; a fatal failure when either cannot be had.
void StartXvfbDisplay(const platform::StartOptions& options = {});

// The picture is like the golden of that name: at most pixelsBeyond of its pixels have a channel
// further off than channelTolerance, and the mean channel difference is below meanLimit.
void ExpectLikeGolden(const Picture& picture, const std::string& name, int channelTolerance, double pixelsBeyond,
                      double meanLimit);

}  // namespace kov::test
