// What the renderer reads of the player (render/render_imports.h).
#pragma once

namespace kov::player {

// Start-up: fills the player's entries of the renderer's import table.
void RegisterRenderImports();

}  // namespace kov::player
