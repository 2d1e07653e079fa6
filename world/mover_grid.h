// The movers' boxes by place, so that finding the movers a box may meet costs what is near it rather
// than the whole crowd. Boxes are filed under the cells of a coarse grid over x and z; a query returns
// every mover filed under the cells it covers (a superset of those it meets), each once, highest mover
// position first, the order every gathering walks the movers in. Fixed arrays; nothing is allocated.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {

struct CollisionBox;

inline constexpr int kMoverGridCapacity = 1000;

// Empties the grid for movers 0..count-1.
void ClearMoverGrid(int32_t count);
// Files the mover under the cells of its box, taking it out of those it was under.
void PlaceMoverInGrid(int32_t mover, const CollisionBox& box);
// The movers that may meet the box, highest position first, into out (room for the grid's count);
// their number.
int32_t FindMoversNear(const CollisionBox& box, int32_t* out);

}  // namespace kov::world
