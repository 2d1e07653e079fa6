// The renderer's, the video modes' and the view's services as the shell and the game flow call them.
// Until the renderer exists each writes its name to the service call log and keeps only the state its
// callers read back.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::render {

// ---- Start-up and video modes ----

// 0, or -1 when no display device is found: the devices with their 3D devices and modes, and the saved
// video configuration.
int32_t EnumerateDisplayDevices();
// The display-block, strategy-block, texture-animation, light-block and view-descriptor pools.
void InitialiseWorldBlockPools();
// The default display device and options, the saved options and the lists of offered modes.
void InitialiseVideoModeOptions();
// Every detail setting to its highest value, applied.
void SetDetailLevelsToMaximum();

// Before each game: re-creates DirectDraw on the selected device.
void ApplySelectedDisplayDevice();
// Switches to the in-game video mode chosen in the options; false when it cannot be set.
bool SetGameVideoMode();
// Applies a pending video-mode change request; nothing when none is pending.
void HandleVideoModeChangeRequest();

// ---- Level start ----

// The player view for the species in GameState, and the vision modes reset.
void InitialiseSpeciesView();
// Empties the light-element list.
void InitialiseLightElements();
// A light element of a kind at a world point; ignored when the list is full.
void AddLightElement(int32_t kind, const shell::Vector3& point);
// The star table from a reseeded generator.
void GenerateStarfield();
// The main view descriptor's camera position.
void SetMainViewPosition(const shell::Vector3& position);
shell::Vector3 MainViewPosition();
// The main view's camera orientation (16.16; its third column the view direction); identity until set.
void SetMainViewMatrix(const shell::Matrix3& matrix);
shell::Matrix3 MainViewMatrix();

// ---- Every frame ----

void UpdateAllShapeAnimations();
// The per-frame view: z-buffer, camera, visible modules, near and far, the display list, the weapon.
void RenderGameFrame();
void ClearZBuffer();
void BeginFrameRendering();
void EndFrameRendering();
// The lights of the frame's display blocks, after the frame is drawn.
void ProcessFrameLights();
// The frame loop's flip of the finished frame.
void FlipBuffersForFrame();

// Forgets the state above, for tests.
void ResetRenderServices();

}  // namespace kov::render
