// Finding a model's hierarchy and its alternate section shapes by the model file's name: what saved
// games and placed models use to make a model again. Least forms until the hierarchy library is built:
// the hierarchies known are those handed in through the test seam (level/hierarchy_lookup_test_seam.h),
// and no file has collections of alternate shapes.
#pragma once

#include <cstdint>

namespace kov::world {
struct SectionTemplate;
}

namespace kov::level {

struct EngineShape;

// One section's shape in an alternate shape set or collection.
struct AlternateShapeEntry {
    const char* SectionName = nullptr;  // null ends a list
    int32_t ShapeIndex = 0;
    EngineShape* Shape = nullptr;
    int32_t CollectionIndex = 0;
};

// The root template of the first hierarchy of that name (exactly) among the libraries of that rif name
// (ignoring case), in load order; null when there is none.
const world::SectionTemplate* FindNamedHierarchy(const char* rifName, const char* hierarchyName);
// The entry for the section in the collection of that index of the first library of the rif name; null
// for index 0, an index outside the collections, or a section the collection does not name.
const AlternateShapeEntry* FindCollectionShapeForSection(const char* rifName, int32_t collection,
                                                         const char* sectionName);

}  // namespace kov::level
