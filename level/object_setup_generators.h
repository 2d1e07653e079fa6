// Generators, placed NPCs and network start points at set-up: the rules that turn their chunks' values
// into set-up values, and the start points the network respawn reads.
#pragma once

#include <cstdint>
#include <span>

#include "level/setup_records.h"

namespace kov::level {

struct RifHandle;

// The level file's generators, placed NPCs and network start points.
void SetUpGenerators(RifHandle* handle);

// The point a placed marine looks at: position + the third column of its facing matrix / 30.
shell::Vector3 MarineLookPoint(const shell::Vector3& position, const shell::EulerAngles& angles);
// The marine's mission code from the type-69 mission (1, 2, 4, 3, 5 for 1 to 5; 0 otherwise).
int32_t MarineMissionCode(int32_t mission);
// The marine's variety from its b1 value; 0 for values without one.
int32_t MarineVariety(int32_t b1);
// The start points of a species (0 marine, 1 Zharkrin, 2 Vrask) set up for a network game.
std::span<const StartPoint> NetworkStartPoints(int32_t species);
void ResetGeneratorSetup();

}  // namespace kov::level
