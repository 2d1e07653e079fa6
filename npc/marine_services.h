// What the marine uses of the generators not yet built: the patrol path a generator gives the NPCs it
// makes. A least form: none.
#pragma once

#include <cstdint>

namespace kov::world {
struct StrategyBlock;
}  // namespace kov::world

namespace kov::npc {

// The patrol path a generator gives the NPCs it makes: -1 and -1 when none.
void GetGeneratorPath(const world::StrategyBlock* generator, int32_t& pathIndex, int32_t& pathPosition);

}  // namespace kov::npc
