// The images the effect submitters draw with: the particle texture (also flares, stars and the HUD
// overlays), set when the HUD textures load, and the decal texture. Each keeps the image number its
// loader sets, -1 while none is loaded.
#pragma once

#include <cstdint>

namespace kov::render {

int32_t ParticleImageNumber();
void SetParticleImageNumber(int32_t image);
int32_t DecalImageNumber();
void SetDecalImageNumber(int32_t image);

void ResetHUDTextureServices();

}  // namespace kov::render
