// The camera of the game frame: placed at the local player's eye every frame, with the view effects
// (eye height, landing dip, shake, lean, bonus-mode wobble, tongue-strike zoom) and a free camera the
// debug keys move away from the player. The per-frame view state other code kicks (shake, zoom) lives
// here. Main thread only.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::render {

struct VDB;

// Eye heights (the top of the body) come from the species' collision box; the eye sits this far below.
inline constexpr int32_t kEyeBelowBodyTop = 200;
inline constexpr int32_t kMaxLandingDip = 2400;
// Seconds (16.16) of flight speed of the free camera, world units a second.
inline constexpr int32_t kFreeCameraSpeed = 6000;
// Turn of the free camera, 4096 units a turn, a second.
inline constexpr int32_t kFreeCameraTurnRate = 1024;

// Sets CurrentVDB's position and orientation from the player (and the free camera), then the view
// effects; also makes the camera's position the one the module visibility searches from.
void SetPlayerCamera();
void UpdatePlayerViewOffsets();
void DecayViewShake();
// Turns the camera orientation into the world-to-view matrix, its Euler angles and the roll matrix.
void PrepareViewMatrices(VDB* vdb);

// Level start, restart and change: the first active view becomes CurrentVDB, zoom 1.0, the Zharkrin
// zoom level 0, no shake; the free camera is back on the player.
void ResetPlayerView();
// The Vrask's tongue strike: zoom 0.25 that ramps back to 1.0.
void StartTongueStrikeEffect();
// The ramp of the tongue strike, once a frame: zoom += frame time until past 1.0, then exactly 1.0.
void StepTongueStrikeZoom();
bool TongueStrikeActive();
// 16.16, counted down by the Vrask HUD.
int32_t TongueStrikeProgress();
void SetTongueStrikeProgress(int32_t progress);
int32_t VraskJawOpening();
int32_t ZharkrinZoomLevel();
void SetZharkrinZoomLevel(int32_t level);

// Angles in 4096 units a turn, 0..4095, a value above 2048 a negative angle.
shell::EulerAngles& ViewShakeAngles();
// 16.16, follows the sideways speed.
int32_t ViewLean();
// 0..2400: the eye is lowered by dip / 16.
int32_t LandingDip();

// The free camera: W (33) forward, S (29) back, D (14) right, A (11) left, by the frame time; the
// arrow keys left and right turn it and Page Up and Page Down tilt it. Other keys do nothing.
void MoveFreeCamera(int32_t key);
// The free camera's offset from the player's eye (world units) and its turn and tilt.
shell::Vector3 FreeCameraOffset();
int32_t FreeCameraYaw();
int32_t FreeCameraPitch();
// Whether the free camera has moved away from the player's eye: the view then shows the player from
// outside (turning on the spot still looks out of its head).
bool FreeCameraAwayFromPlayer();
// Places the free camera at a world point with a yaw and pitch (tests and fixed views).
void PlaceFreeCamera(const shell::Vector3& offset, int32_t yaw, int32_t pitch);

// Rotation about x by angle a (rows (1,0,0), (0,cos,-sin), (0,sin,cos)), 16.16.
shell::Matrix3 PitchMatrix(int32_t angle);
// Rotation about y by angle a (rows (cos,0,sin), (0,1,0), (-sin,0,cos)), 16.16.
shell::Matrix3 YawMatrix(int32_t angle);
// Sine and cosine from the tables, any angle taken modulo 4096.
int32_t Sine(int32_t angle);
int32_t Cosine(int32_t angle);

void ResetCameras();

}  // namespace kov::render
