#include "world/hmodel_sections.h"

#include "shell/core/call_log.h"

namespace kov::world {

void DetachSectionsAtRandom(StrategyBlock*, HModelSection*, int32_t) {
    shell::LogServiceCall("DetachSectionsAtRandom");
}

void ZeroSectionHealthAtRandom(HModelSection*, int32_t) {
    shell::LogServiceCall("ZeroSectionHealthAtRandom");
}

}  // namespace kov::world
