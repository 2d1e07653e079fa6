#include "npc/npc_world_services.h"

#include <map>

#include "npc/npc_test_seam.h"

namespace kov::npc {
namespace {

std::map<const world::StrategyBlock*, ZharkrinNpcSight>& Sights() {
    static std::map<const world::StrategyBlock*, ZharkrinNpcSight> sights;
    return sights;
}

}  // namespace

const ZharkrinNpcSight* ZharkrinNpcSightOf(const world::StrategyBlock* block) {
    const auto found = Sights().find(block);
    return found == Sights().end() ? nullptr : &found->second;
}

void SetZharkrinNpcSightForTesting(const world::StrategyBlock* block, const ZharkrinNpcSight* sight) {
    if (sight == nullptr) {
        Sights().erase(block);
        return;
    }
    Sights()[block] = *sight;
}

}  // namespace kov::npc
