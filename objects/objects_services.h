// The level objects', effects' and particles' services that the game flow calls. Until they exist each
// writes its name to the service call log and keeps only the state its callers read.
#pragma once

#include <cstdint>

namespace kov::objects {

// Level start: empties the particles, explosions, rain, ripples, decals and render-effect tables.
void InitialiseParticleSystem();
// Level start: all special-effect blocks on their free stack.
void InitialiseSfxBlocks();

// Bonus mode 12: the game-time scale from the action on screen.
void UpdateTimeScaleFromAction();

// Forgets the state above, for tests.
void ResetObjectsServices();

}  // namespace kov::objects
