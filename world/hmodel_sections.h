// Operations on a model's section tree that behaviours reach for: finding sections and templates by name
// or index, cutting sections off, breaking pieces away as models of their own (gibbing, with the seeded
// generator so that network peers break the same sections), giving a model another hierarchy, regrowing
// section health, the renderer's marker points and the check for misplaced sections.
//
// Look-ups walk depth first, a section before its children, children in sibling order; removed and
// severed sections are searched too. Names are compared exactly. A model's root section is never removed
// or broken away. Main thread only.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"
#include "world/hmodel.h"

namespace kov::world {

struct DisplayBlock;
struct StrategyBlock;

// ---- Look-ups -----------------------------------------------------------------------------------------

HModelSection* GetSectionByName(HModelSection* root, const char* name);
HModelSection* FindSectionInTree(HModelSection* section, const char* name);
HModelSection* GetSectionByIndex(HModelSection* root, int32_t index);
HModelSection* FindSectionByIndex(HModelSection* section, int32_t index);
const SectionTemplate* GetSectionTemplateByName(const SectionTemplate* root, const char* name);
const SectionTemplate* FindSectionTemplate(const SectionTemplate* root, const char* name);
const SectionTemplate* FindSectionTemplateInTree(const SectionTemplate* tmpl, const char* name);
const SectionTemplate* FindSectionTemplateByIndex(const SectionTemplate* root, int32_t index);
// The direct child of that name, or null.
HModelSection* FindChildSection(HModelSection* section, const char* name);
// The first template of that name in a null-terminated array, or null.
const SectionTemplate* FindTemplateInList(SectionTemplate* const* list, const char* name);
// Nonzero when the section is the root or lies at most depth levels below it.
int32_t IsSectionWithinDepth(const HModelController* controller, const HModelSection* section, int32_t depth);
int32_t CountSectionWithinDepth(const HModelSection* current, const HModelSection* section, int32_t depth);

// ---- Removal and detaching ----------------------------------------------------------------------------

// Marks the section Removed and, unless it was already Severed, every section below it; whether a vital
// section was among them. The root is never marked (false).
bool MarkSectionSubtreeRemoved(HModelSection* section);
// 1 when a vital section was removed, else 0; the section becomes Severed and bleeds from the stump.
int32_t RemoveSectionSubtree(HModelSection* section);
// A new model whose root is a copy of the section, which takes over the section's children; the OR of
// the copied templates' reported flags. A model's root cannot be copied off: the new controller is left
// without sections (RootSection null) and 0 is returned.
uint32_t CreateHModelFromSection(HModelController* newController, HModelSection* section);
// Points every section of the subtree at the controller; the OR of their templates' reported flags.
uint32_t AttachSectionsToController(HModelController* controller, HModelSection* section);
// Gibbing: each section below the given one, and then the section itself, breaks off as debris with
// probability value / 65536 (never the model's root, never a section marked never-detached).
void DetachSectionsAtRandom(StrategyBlock* block, HModelSection* section, int32_t value);
// Each section below the given one gets health 0 with probability value / 65536.
void ZeroSectionHealthAtRandom(HModelSection* section, int32_t value);
void ZeroSectionHealthRecursive(HModelSection* section, int32_t value);

// ---- Hierarchy changes --------------------------------------------------------------------------------

// Gives the model another hierarchy: matching sections are retargeted, sections the new hierarchy lacks
// are removed (as debris first when asDebris), new ones added when addNew / addMissing allow.
void SwapHModelTemplate(StrategyBlock* block, HModelController* controller, const SectionTemplate* newRoot,
                        bool asDebris, bool addNew, bool addMissing);
void SwapSectionTemplates(StrategyBlock* block, HModelController* controller, HModelSection* section,
                          const SectionTemplate* newTemplate, const SectionTemplate* oldTemplate,
                          bool asDebris, bool addNew, bool addMissing);
// Removes the sections the given hierarchy lacks; the model keeps its own templates.
void TrimHModelToTemplate(StrategyBlock* block, HModelController* controller, const SectionTemplate* tmpl,
                          bool asDebris);
void TrimSectionsToTemplate(StrategyBlock* block, HModelController* controller, HModelSection* section,
                            const SectionTemplate* tmpl, const SectionTemplate* current, bool asDebris);

// ---- Health -------------------------------------------------------------------------------------------

// Every section with health above 0 regains its start health over timeToFull (16.16 seconds); a time
// of 0 or less restores it at once.
void RegenerateHModelSections(HModelController* controller, int32_t timeToFull);
void RegenerateSectionHealth(HModelSection* section, int32_t timeToFull);

// ---- Marker points ------------------------------------------------------------------------------------

inline constexpr int kMaxHModelMarkerPoints = 10;
// Proves the block's model and lists the view-space positions of its marker sections, children before
// parents; at most 10, further ones are refused. Always 0.
int32_t CollectHModelMarkerPoints(DisplayBlock* block);
int32_t NumHModelMarkerPoints();
shell::Vector3 HModelMarkerPoint(int32_t index);
// Marker sections the last collection had to refuse.
int32_t NumRefusedHModelMarkerPoints();

// ---- Checks -------------------------------------------------------------------------------------------

// Reports every section whose position lies outside +-999,999 through the debug print; changes nothing.
void VerifyHModelPositions(StrategyBlock* block, HModelController* controller, const char* callCode);
void VERIFY_POSITIONS_RECURSION(HModelController* controller, HModelSection* section,
                                const shell::Vector3& parentPosition, const char* callCode);

// Forgets the marker points, for tests.
void ResetHModelSections();

}  // namespace kov::world
