// Muzzle flashes, the glows of flying bolts and the jet flame: sprites drawn fresh every frame from the
// position and direction of what carries them, through the particle drawer with a record made on the
// spot (never stored in the particle array).
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::objects {

inline constexpr int32_t kMuzzleFlashTypes = 6;

// Flash types 0..5 along the 16.16 unit direction; others draw nothing and leave z-writes alone. Z-buffer
// writes are off while it draws and on again after.
void DrawMuzzleFlash(const shell::Vector3& point, const shell::Vector3& direction, int32_t flashType);
void DrawSkeeterBoltGlow(const shell::Vector3& point, const shell::Vector3& direction);
void DrawPlasmaBoltGlow(const shell::Vector3& point, const shell::Vector3& direction);
void DrawPistolBoltGlow(const shell::Vector3& point);
void DrawJetFlame(const shell::Vector3& point, const shell::Vector3& direction);

// The colour of kind row 4 in the current vision mode, alpha 255 (FFFFC080 in the normal mode).
uint32_t FlashColour();

}  // namespace kov::objects
