// What the renderer reaches of the objects (render/render_imports.h).
#pragma once

namespace kov::objects {

// Start-up: fills the objects' entries of the renderer's import table: the particles (its deferred pass
// draws them, the water splashes), the dust of bullet marks, burning objects, rain and water.
void RegisterRenderImports();

}  // namespace kov::objects
