// The level objects' services that the game flow calls. Until they exist each
// writes its name to the service call log and keeps only the state its callers read.
#pragma once

#include <cstdint>

namespace kov::objects {

// Level start: the floating objects of the one level that has them.
void CreateLevelFloatingObjects();

// Set by a lift's per-frame hook when it sets off for another environment; cleared by RunAllBehaviours
// before the behaviours run, read by UpdateGame afterwards.
int32_t LiftLevelChangeRequested();
void SetLiftLevelChangeRequested(int32_t requested);
// Loads the lift's destination environment and carries the lift and its riders over.
void ChangeEnvironmentByLift();

// Forgets the state above, for tests.
void ResetObjectsServices();

}  // namespace kov::objects
