// The loaded shapes by name: projectiles, debris, fragments and model sections find their shapes here
// at load and spawn time. Least form until the level loader registers the shapes it makes: no name is
// known yet.
#pragma once

#include <cstdint>

namespace kov::level {

// The shape number of the loaded shape of that name, ignoring case; -1 when there is none.
int32_t FindShapeNumberByName(const char* name);

}  // namespace kov::level
