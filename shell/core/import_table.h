// Import tables: a lower subsystem reaches the ones above it through a record of function pointers they
// fill at start-up (shell/console_hud.h, world/loader_imports.h, render/render_imports.h). A table set
// with entries left empty keeps its defaults there.
#pragma once

namespace kov::shell {

template <typename Entry>
void FillEmptyEntry(Entry& entry, Entry fallback) {
    if (!entry) entry = fallback;
}

}  // namespace kov::shell
