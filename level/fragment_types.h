// Fragments: what a broken shape throws. A shape's FragmentDescriptor either comes with the shape
// ("SHPFRAGS" pieces, made by the shape conversion) or from a fragment type the level names once
// ("FRAGTYPE") and many shapes share. A set owns its descriptor, which lives until level teardown; a
// set's shapes are the live ones that named it.
#pragma once

#include <cstdint>

#include "level/engine_shape.h"

namespace kov::chunks {
class FragmentTypeChunk;
}

namespace kov::sound {
struct SoundCacheEntry;
}

namespace kov::level {

// One kind of piece: its shape, how many are thrown and where they start (world units).
struct FragmentEntry {
    int32_t ShapeNumber = -1;
    int32_t Count = -1;
    int32_t X = 0, Y = 0, Z = 0;
};

// The sound the pieces make: the first five fields of a track sound.
struct FragmentSound {
    int32_t InnerRange = 0;
    int32_t OuterRange = 0;
    int32_t Volume = 0;
    int32_t Pitch = 0;
    sound::SoundCacheEntry* Sound = nullptr;
};

// Entries ended by one whose shape number and count are -1.
struct FragmentDescriptor {
    FragmentEntry* Entries = nullptr;
    FragmentSound* Sound = nullptr;
};

// A shape that names the fragment type joins its set.
void AddShapeToFragmentTypeSet(EngineShape* shape, const char* typeName);
// A "FRAGTYPE" of the environment data gives the descriptor of its set.
void LoadFragmentType(chunks::FragmentTypeChunk* chunk);
// Fills the set's descriptor from the chunk, once; every shape of the set gets it.
struct FragmentTypeSet;
void LoadFragmentTypeSet(FragmentTypeSet* set, const chunks::FragmentTypeChunk* chunk);
// Level teardown: every descriptor goes, and the shapes lose it; sets of shapes still loaded stay,
// empty, for the next level's "FRAGTYPE" of their name.
void DeleteAllFragmentTypeSets();
// A shape about to be freed leaves every set.
void ForgetShapeInFragmentTypeSets(EngineShape* shape);
// The set of that name (any case), or null; and how many sets there are.
FragmentTypeSet* FindFragmentTypeSet(const char* typeName);
const FragmentDescriptor* FragmentTypeDescriptor(const FragmentTypeSet* set);
int32_t FragmentTypeSetCount();

}  // namespace kov::level
