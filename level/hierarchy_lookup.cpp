/*
 * Keeps a list of hierarchy roots that tests add, and finds one by its two names. The list holds
 * the pointers as given, so a root must live until the list is cleared.
 */
#include "level/hierarchy_lookup.h"

#include <cstring>
#include <vector>

#include "level/hierarchy_lookup_test_seam.h"
#include "world/hmodel.h"

namespace kov::level {
namespace {

std::vector<const world::SectionTemplate*>& Hierarchies() {
    static std::vector<const world::SectionTemplate*> roots;
    return roots;
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameText(const char* a, const char* b, bool ignoreCase) {
    // Null matches nothing, not even another null.
    if (a == nullptr || b == nullptr) return false;
    if (!ignoreCase) return std::strcmp(a, b) == 0;
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (AsciiLower(*a) != AsciiLower(*b)) return false;
    // Equal only if both texts end together: "ab" against "abc" stops at zero against 'c'.
    return *a == *b;
}

}  // namespace

const world::SectionTemplate* FindNamedHierarchyAddedForTesting(const char* rifName, const char* hierarchyName) {
    // File names match in any case, hierarchy names exactly; of duplicates, the one added first is
    // found.
    for (const world::SectionTemplate* root : Hierarchies()) {
        if (SameText(root->RifName, rifName, true) && SameText(root->HierarchyName, hierarchyName, false))
            return root;
    }
    return nullptr;
}

void AddNamedHierarchyForTesting(const world::SectionTemplate* root) {
    if (root != nullptr) Hierarchies().push_back(root);
}

void ForgetNamedHierarchiesForTesting() {
    Hierarchies().clear();
}

}  // namespace kov::level
