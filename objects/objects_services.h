// The level objects', effects' and particles' services that the game flow calls. Until they exist each
// writes its name to the service call log and keeps only the state its callers read.
#pragma once

#include <cstdint>

namespace kov::objects {

// Level start: empties the particles, explosions, rain, ripples, decals and render-effect tables.
void InitialiseParticleSystem();
// Level start: all special-effect blocks on their free stack.
void InitialiseSfxBlocks();

// Set by a lift's per-frame hook when it sets off for another environment; cleared by RunAllBehaviours
// before the behaviours run, read by UpdateGame afterwards.
int32_t LiftLevelChangeRequested();
void SetLiftLevelChangeRequested(int32_t requested);
// Loads the lift's destination environment and carries the lift and its riders over.
void ChangeEnvironmentByLift();

// Bonus mode 12: the game-time scale from the action on screen.
void UpdateTimeScaleFromAction();

// Forgets the state above, for tests.
void ResetObjectsServices();

}  // namespace kov::objects
