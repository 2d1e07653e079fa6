// Test-only setters of the NPC code's least forms.
#pragma once

#include <cstdint>
#include <span>

#include "npc/npc_world_services.h"

namespace kov::npc {

// The far locations of an AI module, copied; an empty span removes them.
void SetFarModuleLocationsForTesting(int32_t aiModuleNumber, std::span<const FarModuleLocation> locations);
// Every AI module without far locations.
void ClearFarModuleLocationsForTesting();
// The sight a block reports (copied); null takes it away.
void SetZharkrinNpcSightForTesting(const world::StrategyBlock* block, const ZharkrinNpcSight* sight);

}  // namespace kov::npc
