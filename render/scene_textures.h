// Device textures for the images of the image table, made the first time the scene draws with an image:
// the image's converted pixels are put on a surface of the display and that surface becomes a texture
// of the 3D device. Forgotten at every level start (the table is refilled then). Main thread only.
#pragma once

#include <cstdint>

#include "render/d3d_render.h"

namespace kov::render {

// The submitters' answer for an image number: its device texture and size; false without one.
bool ImageTableTexture(int32_t image, ImageTexture& out);
// Forgets the textures made (the display's reset takes their surfaces with it).
void ForgetSceneTextures();

}  // namespace kov::render
