// What the renderer reaches of the network game (render/render_imports.h).
#pragma once

namespace kov::net {

// Start-up: fills the network game's entries of the renderer's import table: the observer camera, the
// mirror and external images of the player, the Zharkrin sights of ghosts, the shoulder lamp and the
// decals shared with the peers.
void RegisterRenderImports();

}  // namespace kov::net
