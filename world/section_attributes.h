// The compiled-in damage data of the model files' sections: start health, start armour, resistance
// flags and the template flags that say which sections are vital, bleed, resist detaching or mark points.
// The hierarchy library looks every section template up here when it prepares a hierarchy.
#pragma once

#include <cstdint>
#include <span>

namespace kov::world {

// One row; the table is grouped by model file.
struct SectionAttributeRow {
    const char* ModelName = nullptr;  // the model file (rif) name
    const char* SectionName = nullptr;
    const char* const* HierarchyNames = nullptr;  // null-terminated; null: any hierarchy
    int32_t StartHealth = 0;                      // whole units
    int32_t StartArmour = 0;
    int32_t ThirdValue = 0;
    int32_t ResistanceFlags = 0;
    uint32_t TemplateFlags = 0;  // ORed into the template's flags
};

// What a template without a row gets.
inline constexpr int32_t kDefaultSectionHealth = 10000;
inline constexpr int32_t kDefaultSectionArmour = 5000;
inline constexpr int32_t kDefaultSectionThirdValue = 0;
inline constexpr int32_t kDefaultSectionResistance = 15;
inline constexpr uint32_t kDefaultSectionFlags = 0x4100;

// Without a hierarchy name: the first row of that model and section. With one: the last row of that
// model and section whose hierarchy list holds the name, null when none does. Exact comparisons.
const SectionAttributeRow* FindSectionAttributes(const char* modelName, const char* sectionName,
                                                 const char* hierarchyName);

// The rows, in table order.
std::span<const SectionAttributeRow> SectionAttributeTable();

}  // namespace kov::world
