// The images the effect submitters draw with, loaded with the HUD textures: the particle texture (also
// flares and stars) and the decal texture. Least forms until the HUD graphics load them: each keeps
// the image number its loader sets, -1 while none is loaded.
#pragma once

#include <cstdint>

namespace kov::render {

int32_t ParticleImageNumber();
void SetParticleImageNumber(int32_t image);
int32_t DecalImageNumber();
void SetDecalImageNumber(int32_t image);

void ResetHUDTextureServices();

}  // namespace kov::render
