// The sky's effect drawers that the sky pass calls: the star field and the cloud layers.
#pragma once

#include "render/effect_polygons.h"
