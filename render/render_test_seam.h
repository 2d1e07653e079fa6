// What tests use to give the display and the renderer's services the faults and surfaces a case needs.
// The game does not include this header.
#pragma once

namespace kov::render {

// While set, no DirectDraw object can be made.
void FailDirectDrawCreationForTesting(bool fail);
// While set, lost surfaces cannot be restored.
void FailSurfaceRestoreForTesting(bool fail);
// Creates or removes the menu backdrop surface.
void SetBackdropSurfaceForTesting(bool present);
// Makes SetGameVideoMode fail, for tests of its callers.
void SetGameVideoModeFailsForTesting(bool fails);

}  // namespace kov::render
