// The special objects of a level's environment, which have no shape of their own: virtual objects,
// sounds, cables, particle generators and static lights.
#pragma once

namespace kov::level {

struct RifHandle;

void SetUpVirtualObjects(RifHandle* handle);
void SetUpSoundObjects(RifHandle* handle);
void SetUpCables(RifHandle* handle);
void SetUpParticleGenerators(RifHandle* handle);
void SetUpLevelLights(RifHandle* handle);

}  // namespace kov::level
