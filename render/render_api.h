// The renderer's door for the frame loop and the game flow: start-up, level start, the main view, and
// the frame's drawing and flip. The renderer reaches the subsystems above it only through
// render/render_imports.h.
#pragma once

#include "shell/core/maths.h"

namespace kov::render {

// ---- Start-up and video modes ----

// The display-block, strategy-block, texture-animation, light-block and view-descriptor pools.
void InitialiseWorldBlockPools();

// Applies a pending video-mode change request; nothing when none is pending.
void HandleVideoModeChangeRequest();

// ---- Level start ----

// The player's view for the species in GameState (projection scale, clipping set, camera reset), and the
// vision modes back to normal. A loop sound still playing is left alone: death and respawn stop it.
void InitialiseSpeciesView();
// The star table from the second generator, reseeded from the main one.
void GenerateStarfield();

// ---- The main view ----

// The main view descriptor's camera position, set every frame from the camera.
void SetMainViewPosition(const shell::Vector3& position);
shell::Vector3 MainViewPosition();
// The main view's camera orientation (16.16; its third column the view direction); identity until set.
void SetMainViewMatrix(const shell::Matrix3& matrix);
shell::Matrix3 MainViewMatrix();

// ---- Every frame ----

// Every active display block that has a shape-animation controller, in list order.
void UpdateAllShapeAnimations();
// The per-frame view: z-buffer, camera, visible modules, near and far, the display list, the weapon.
void RenderGameFrame();
// Fills the z-buffer with the farthest depth; nothing when there is none.
void ClearZBuffer();
void BeginFrameRendering();
void EndFrameRendering();
// The frame loop's flip of the finished frame.
void FlipBuffersForFrame();

}  // namespace kov::render
