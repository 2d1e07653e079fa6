// What the renderer reaches of the shell and of sound, which stands beside it: the shell hands the
// renderer the debug text printer, the fatal exit, the input devices' release and the sound functions it
// plays its vision-mode sounds through (render/render_imports.h).
#pragma once

namespace kov::shell {

// Start-up: fills the shell's and the sound entries of the renderer's import table.
void RegisterRenderImports();

}  // namespace kov::shell
