// Fragments: what a broken shape throws. A shape's FragmentDescriptor either comes with the shape
// ("SHPFRAGS" pieces, made by the shape conversion) or from a fragment type the level names once
// ("FRAGTYPE") and many shapes share. A set owns its descriptor, which lives until level teardown; a
// set's shapes are the live ones that named it.
#pragma once

#include <cstdint>

#include "world/engine_shape.h"

namespace kov::chunks {
class FragmentTypeChunk;
}

namespace kov::level {

// A shape that names the fragment type joins its set.
void AddShapeToFragmentTypeSet(world::EngineShape* shape, const char* typeName);
// A "FRAGTYPE" of the environment data gives the descriptor of its set.
void LoadFragmentType(chunks::FragmentTypeChunk* chunk);
// Fills the set's descriptor from the chunk, once; every shape of the set gets it.
struct FragmentTypeSet;
void LoadFragmentTypeSet(FragmentTypeSet* set, const chunks::FragmentTypeChunk* chunk);
// Level teardown: every descriptor goes, and the shapes lose it; sets of shapes still loaded stay,
// empty, for the next level's "FRAGTYPE" of their name.
void DeleteAllFragmentTypeSets();
// A shape about to be freed leaves every set.
void ForgetShapeInFragmentTypeSets(world::EngineShape* shape);
// The set of that name (any case), or null; and how many sets there are.
FragmentTypeSet* FindFragmentTypeSet(const char* typeName);
const world::FragmentDescriptor* FragmentTypeDescriptor(const FragmentTypeSet* set);
int32_t FragmentTypeSetCount();

}  // namespace kov::level
