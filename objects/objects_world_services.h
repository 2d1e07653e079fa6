// The level objects' services the world core calls for near and far and the hierarchical models
// (platform lifts, debris). Until they exist each is a least form
// that writes its name to the service call log and keeps only the state its callers read.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {
struct DisplayBlock;
struct HModelSection;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::objects {

// Whether a platform lift (kind 18) is moving (its state is 2 or 3); a moving lift stays drawn.
int32_t IsPlatformLiftMoving(const world::StrategyBlock* block);

// ---- Debris ----

// A debris object whose model is the section broken off (CreateHModelFromSection, whose result flags go
// to `out` when it is given); its display block, or null when refused (745 display blocks, 995 strategy
// blocks, a position beyond 1,000,000).
world::DisplayBlock* MakeHierarchicalDebris(world::StrategyBlock* owner, world::HModelSection* section,
                                            const shell::Vector3& position, const shell::Matrix3& orientation,
                                            int32_t* out, int32_t mode);
int32_t NumHierarchicalDebris();
// Breaks a block's shape into flying fragments; the least form only counts the calls.
void MakeFragments(world::StrategyBlock* block);
int32_t CountFragmentsMade();
world::DisplayBlock* HierarchicalDebris(int32_t index);

// Frees the debris models and forgets the counts, for tests.
void ResetObjectsWorldServices();

}  // namespace kov::objects
