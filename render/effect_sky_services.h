// The sky's effect drawers that the sky pass calls: the star field and the cloud layers. Least forms
// until the effect polygons exist: each writes its name to the service call log.
#pragma once

namespace kov::render {

void DrawStarfield();
void DrawSkyClouds();

}  // namespace kov::render
