// Registration of the built-in format readers, called once before the first load.
#pragma once

namespace kov::render {

void RegisterBmpLoader();
void RegisterPnmLoaders();
void RegisterIlbmLoaders();
// The ILBM chunk classes, registered with the IFF library before its first read.
void RegisterIlbmChunks();

}  // namespace kov::render
