// The renderer and the sound system stand side by side, neither including the other: the shell hands the
// renderer the sound functions it plays its vision-mode sounds through (render/render_imports.h).
#pragma once

namespace kov::shell {

// Start-up: fills the sound entries of the renderer's import table.
void RegisterRenderSoundImports();

}  // namespace kov::shell
