// The renderer's, the video modes' and the view's services as the shell and the game flow call them.
// Until the renderer exists each writes its name to the service call log and keeps only the state its
// callers read back.
#pragma once

#include <cstdint>

#include "render/decals.h"
#include "render/detail_levels.h"
#include "render/lights.h"
#include "render/video_modes.h"
#include "shell/core/maths.h"

namespace kov::render {

// ---- Start-up and video modes ----

// The display-block, strategy-block, texture-animation, light-block and view-descriptor pools.
void InitialiseWorldBlockPools();

// Applies a pending video-mode change request; nothing when none is pending.
void HandleVideoModeChangeRequest();

// ---- Level start ----

// The player view for the species in GameState, and the vision modes reset.
void InitialiseSpeciesView();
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
// The frame loop's flip of the finished frame.
void FlipBuffersForFrame();

// Forgets the state above, for tests.
void ResetRenderServices();

}  // namespace kov::render
