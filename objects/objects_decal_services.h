// What the decals ask of the decal placement editor.
#pragma once

namespace kov::objects {

// Whether the debug keys that place level decals are in use, and the preview of the decal they would
// place. Least forms until the placement keys exist: never in use, nothing drawn.
bool DecalPlacementKeysActive();
void DrawDecalPlacementCursor();

}  // namespace kov::objects
