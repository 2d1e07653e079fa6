// Each species' HUD over the demo room, for the golden pictures of the headless rasteriser and their
// OpenGL copies under Xvfb: the species' HUD files loaded (which sets the HUD up) before the level, the
// HUD posed (the marine's tracker mid-sweep and the weapon strip up; the Zharkrin's field charge at half
// and a zoom step under way; the Vrask's tongue half out and its jaws open, whose shapes the demo lacks),
// and one whole frame from the room's camera.
#pragma once

#include <cstdint>

namespace kov::test {

inline constexpr int kHUDPictureWidth = 192;
inline constexpr int kHUDPictureHeight = 144;

struct HUDView {
    const char* name;
    int32_t species;
};
inline constexpr HUDView kHUDViews[] = {
    {"hud_marine", 0},
    {"hud_zharkrin", 1},
    {"hud_vrask", 2},
};

// The species' HUD files and then the demo level, on the display already open; false when the level
// has no view.
bool StartDemoWithHUD(int32_t species);
// The HUD's state for the picture, and the frames that bring it there (at 1/30 s each).
void PoseHUD(int32_t species);
// The HUD taken down, its state back to program start.
void EndDemoHUD();

}  // namespace kov::test
