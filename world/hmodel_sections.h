// The hierarchical-model services the destruction pass calls to break a model up. Least form until the
// model code is built: each writes its name to the service call log.
#pragma once

#include <cstdint>

namespace kov::world {

struct StrategyBlock;
struct HModelSection;

// Each section breaks off as debris with probability value / 65536.
void DetachSectionsAtRandom(StrategyBlock* block, HModelSection* section, int32_t value);
// Each section below the given one gets zero health with probability value / 65536.
void ZeroSectionHealthAtRandom(HModelSection* section, int32_t value);

}  // namespace kov::world
