// The movement limits of the walking NPCs: a constant table of top speeds and accelerations looked up
// by row id. Marines take both by gait, the Zharkrin its walking speed and accelerations, the Kurvanth
// its acceleration. Nothing writes the table.
#pragma once

#include <cstdint>

namespace kov::npc {

struct NPCParameterRow {
    int32_t Id = 0;
    int32_t Speed = 0;         // world units a second
    int32_t Acceleration = 0;  // world units a second per second
};

// The row with that id, or null for a negative id or one no row has (11 and above).
const NPCParameterRow* FindNPCParameters(int32_t id);

}  // namespace kov::npc
