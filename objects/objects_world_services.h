// What tests of the world core and the objects use to start clean: the particles, the effects and the
// debris of the last case let go.
#pragma once

namespace kov::objects {

// Empties the particle system and destroys the debris and fragments, for tests.
void ResetObjectsWorldServices();

}  // namespace kov::objects
