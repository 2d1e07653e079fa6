/*
 * Finds a section's damage data by walking the compiled-in rows from the start, so a miss costs a
 * full pass, and the pointer returned refers into the table itself, not to a copy.
 */
#include "world/section_attributes.h"

#include <cstring>

namespace kov::world {

namespace detail {
// The table's rows (world/section_attributes_table.cpp).
std::span<const SectionAttributeRow> SectionAttributeRows();
}  // namespace detail

namespace {

// Null equals nothing here, not even another null.
bool Same(const char* a, const char* b) {
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

bool ListHolds(const char* const* names, const char* name) {
    for (const char* const* n = names; n != nullptr && *n != nullptr; ++n)
        if (Same(*n, name)) return true;
    return false;
}

}  // namespace

std::span<const SectionAttributeRow> SectionAttributeTable() {
    return detail::SectionAttributeRows();
}

const SectionAttributeRow* FindSectionAttributes(const char* modelName, const char* sectionName,
                                                 const char* hierarchyName) {
    if (modelName == nullptr || sectionName == nullptr) return nullptr;
    const SectionAttributeRow* chosen = nullptr;
    for (const SectionAttributeRow& row : SectionAttributeTable()) {
        if (!Same(row.ModelName, modelName) || !Same(row.SectionName, sectionName)) continue;
        if (hierarchyName == nullptr) return &row;
        // The walk goes on after a match: if the fourth and ninth rows both list the hierarchy,
        // the ninth is returned.
        if (ListHolds(row.HierarchyNames, hierarchyName)) chosen = &row;
    }
    return chosen;
}

}  // namespace kov::world
