// What tests use to give the hierarchy look-up the hierarchies of their models.
#pragma once

namespace kov::world {
struct SectionTemplate;
}

namespace kov::level {

// Found afterwards by the root's rif name and hierarchy name.
void AddNamedHierarchyForTesting(const world::SectionTemplate* root);
void ForgetNamedHierarchiesForTesting();
// What the look-up finds among them after the loaded libraries; null when none matches.
const world::SectionTemplate* FindNamedHierarchyAddedForTesting(const char* rifName, const char* hierarchyName);

}  // namespace kov::level
