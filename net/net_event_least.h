// Least forms of the network game core that the event records need before it exists: the player
// table's names and species, the local species and the network state. They go when the core is merged.
#pragma once

#include <cstdint>
#include <string>

namespace kov::net {

std::string NetSlotName(int32_t slot);
// 0..2, or -1 for a slot without a player.
int32_t NetSlotSpecies(int32_t slot);
void SetNetSlotForTesting(int32_t slot, uint32_t id, const std::string& name, int32_t species);
int32_t NetLocalSpecies();
void SetNetLocalSpeciesForTesting(int32_t species);
void ResetNetEventLeast();

}  // namespace kov::net
