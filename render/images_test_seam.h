// Test-only controls of the image records.
#pragma once

#include "render/images.h"

namespace kov::render {

// Marks an image surface or texture as having lost its memory, as a display switch would.
void SetImageSurfaceLostForTesting(SurfaceHandle surface, bool lost);
void SetTextureLostForTesting(TextureHandle texture, bool lost);

}  // namespace kov::render
