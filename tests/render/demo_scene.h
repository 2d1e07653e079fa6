// The demo level drawn by the game's frame from fixed cameras, for the golden pictures of the headless
// rasteriser and their OpenGL copies under Xvfb: a display with a z-buffer opened before the level
// loads (so its textures live on it), the camera placed by the free camera, and one whole frame.
#pragma once

#include <cstdint>
#include <string>

#include "shell/core/maths.h"
#include "tests/level/demo_level_fixture.h"
#include "tests/render/picture.h"

namespace kov::test {

inline constexpr int kDemoPictureWidth = 128;
inline constexpr int kDemoPictureHeight = 96;

// An eye in the world, turned by yaw about the vertical (0 looks north, +z; 3072 east) and pitched.
struct DemoCamera {
    const char* name;
    shell::Vector3 eye;
    int32_t yaw;
    int32_t pitch;
};
// The room, the corridor, a doorway at an angle, a wall crossing the near plane, the translucent pair, and
// the player's own eye at the start (the demo screenshot's view).
inline constexpr DemoCamera kDemoStartCamera = {"demo_start", {0, -1751, 0}, 0, 0};
inline constexpr DemoCamera kDemoCameras[] = {
    {"demo_room", {0, -1700, -3200}, 0, 0},
    {"demo_corridor", {4300, -1300, 0}, 3072, 0},
    {"demo_doorway", {-1800, -1500, 2400}, 1610, 0},
    {"demo_near_plane", {3300, -1500, 3930}, 512, 0},
    {"demo_translucent", {0, -1700, -3200}, 0, 0},
    kDemoStartCamera,
};

// A windowed display of the size with a z-buffer and the 3D device (16 or 32 bits a pixel).
bool SetUpDemoDisplay(int width, int height, bool bits32);
// The renderer's scene state as at program start.
void ResetSceneState();
// Puts the camera's eye at the camera's point, turned as it says.
void AimDemoCamera(const DemoCamera& camera);
// One frame of the game's drawing; with translucentPair two overlapping translucent quads are queued
// in front of the scene, and the HUD's pass draws them by depth. Ends with the flip.
void DrawDemoFrame(bool translucentPair);

// The demo level loaded on a display of its own, the scene state reset.
class DemoSceneFixture : public DemoLevelFixture {
protected:
    bool OpenDemo(int width = kDemoPictureWidth, int height = kDemoPictureHeight, bool bits32 = false);
    ~DemoSceneFixture() override;
};

}  // namespace kov::test
