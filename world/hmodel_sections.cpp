// Section look-ups, removal, detaching, template swaps, health, marker points and position checks.
#include "world/hmodel_sections.h"

#include <cstring>
#include <new>
#include <string>

#include "objects/debris.h"
#include "render/view_transform.h"
#include "shell/core/call_log.h"
#include "shell/core/memory.h"
#include "shell/core/random.h"
#include "shell/core/frametime.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/hmodel_diagnostics.h"
#include "world/hmodel_passes.h"
#include "world/strategy_block.h"

namespace kov::world {
namespace {

// A single list shared by all models. CollectHModelMarkerPoints refills it, and the entries hold
// until the next refill or reset; only those below count are meaningful. Markers met once the list
// is full are counted in refused.
struct MarkerList {
    shell::Vector3 points[kMaxHModelMarkerPoints];
    int32_t count = 0;
    int32_t refused = 0;
};

MarkerList& Markers() {
    static MarkerList list;
    return list;
}

// The mode handed to MakeHierarchicalDebris for sections dropped by a template swap or trim; the
// one below goes with sections broken off at random.
constexpr int32_t kSwapDebrisMode = 2;
constexpr int32_t kGibbingDebrisMode = 4;

// A null name matches nothing, not even another null, so unnamed sections cannot be found by name.
bool SameName(const char* a, const char* b) {
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

const char* SectionName(const HModelSection* s) {
    return s->Template ? s->Template->SectionName : nullptr;
}

// A severed section can stay linked in its tree. The walks that test this flag leave out what lies
// below it.
bool Severed(const HModelSection* s) {
    return (s->SectionFlags & kSectionSevered) != 0;
}

// Random draws in 1/65536 from the seeded generator, so every peer breaks the same sections.
bool RandomlyChosen(int32_t value) {
    // Compares the low 16 bits, 0 to 65535, with the value: 0 chooses nothing, 16384 one in four
    // and 65536 everything. Each call uses up one draw, so adding, dropping or reordering calls
    // changes the later choices and must be the same on all peers.
    return (shell::SeededFastRandom() & 0xffff) < value;
}

// Marks everything below s, whether severed or not, but not s itself. The vital argument is only
// ever set to true, so the caller's own finding is kept.
void MarkRemovedBelow(HModelSection* s, bool& vital) {
    for (HModelSection* child = s->FirstChild; child != nullptr; child = child->NextSibling) {
        child->SectionFlags |= kSectionRemoved;
        if (child->Template && (child->Template->Flags & kTemplateVital) != 0) vital = true;
        MarkRemovedBelow(child, vital);
    }
}

// Breaks the section off as debris; the debris model's root, or null when none was made.
HModelSection* BreakOff(StrategyBlock* block, HModelSection* s, int32_t mode) {
    // The debris starts at the section's world position and orientation, so these must already
    // have been worked out by a positioning pass.
    DisplayBlock* debris =
        objects::MakeHierarchicalDebris(block, s, s->WorldPosition, s->WorldOrientation, nullptr, mode);
    if (debris == nullptr) return nullptr;
    auto* controller = static_cast<HModelController*>(debris->ObHModel);
    return controller ? controller->RootSection : nullptr;
}

void DetachChildrenAtRandom(StrategyBlock* block, HModelSection* s, int32_t value) {
    if (Severed(s)) return;
    // The loop follows child->NextSibling after the child may have been broken off, so it depends
    // on such a section staying linked here.
    for (HModelSection* child = s->FirstChild; child != nullptr; child = child->NextSibling) {
        if (Severed(child)) continue;
        // A section marked as never detaching stays, but its children are still tried. Because of
        // the short circuit it uses no random draw.
        const bool never = child->Template && (child->Template->Flags & kTemplateNeverDetach) != 0;
        if (never || !RandomlyChosen(value)) {
            DetachChildrenAtRandom(block, child, value);
            continue;
        }
        HModelSection* piece = BreakOff(block, child, kGibbingDebrisMode);
        if (piece == nullptr || (piece->Template && (piece->Template->Flags & kTemplateNoDetachBelow) != 0))
            continue;
        // The children now belong to the debris model, so further breaking goes on from its root
        // and not from the section left behind.
        DetachChildrenAtRandom(block, piece, value);
    }
}

// Links a new section as the first child and starts the model's sequence on it.
HModelSection* AddSection(HModelController* c, HModelSection* s, const SectionTemplate* tmpl,
                          bool positionNow) {
    // Set before the tree is created, as the other functions here that build or swap sections do.
    SetHModelBeingBuilt(c);
    HModelSection* added = CreateHModelSectionTree(tmpl);
    if (added == nullptr) return nullptr;
    added->Parent = s;
    added->PrevSibling = nullptr;
    // The new section takes the front of the list, so both the old first child's back link and the
    // parent's pointer have to change. Its place therefore says nothing about its template index.
    added->NextSibling = s->FirstChild;
    if (s->FirstChild != nullptr) s->FirstChild->PrevSibling = added;
    s->FirstChild = added;
    StartSectionSequence(added, c->SequenceType, c->SequenceSubtype, c->SequenceLength);
    // Places the new subtree against the parent's present pose at timer 0 without drawing, so it
    // has a world position before the next full pass.
    if (positionNow)
        PROCESS_SECTION(c, added, s->WorldPosition, s->WorldOrientation, 0, c->SequenceType,
                        c->SequenceSubtype, false);
    return added;
}

// The debris is made before the removal because it is built from the section and its world pose.
void RemoveChild(StrategyBlock* block, HModelSection* child, bool asDebris) {
    if (asDebris)
        objects::MakeHierarchicalDebris(block, child, child->WorldPosition, child->WorldOrientation, nullptr,
                                        kSwapDebrisMode);
    RemoveHModelSection(child);
}

// Depends on RemoveHModelSection unlinking the child: FirstChild has to change each time for the
// loop to end.
void RemoveAllChildren(StrategyBlock* block, HModelSection* s, bool asDebris) {
    while (s->FirstChild != nullptr) RemoveChild(block, s->FirstChild, asDebris);
}

uint32_t ReportedFlags(const HModelSection* s) {
    return s->Template ? s->Template->Flags & kTemplateReportedFlags : 0;
}

// Children are collected ahead of their parent. Below a severed section nothing is collected,
// though the section itself still counts when its template is a marker.
void CollectMarkers(HModelSection* s) {
    if (!Severed(s)) {
        for (HModelSection* child = s->FirstChild; child != nullptr; child = child->NextSibling)
            CollectMarkers(child);
    }
    if (s->Template == nullptr || (s->Template->Flags & kTemplateMarker) == 0) return;
    MarkerList& list = Markers();
    if (list.count >= kMaxHModelMarkerPoints) {
        ++list.refused;
        return;
    }
    // A copy is transformed, so the section keeps its world position while the list holds
    // view-space points.
    shell::Vector3 point = s->WorldPosition;
    render::TransformPointToView(point);
    list.points[list.count++] = point;
}

}  // namespace

// ---- Look-ups -----------------------------------------------------------------------------------------

HModelSection* FindSectionInTree(HModelSection* s, const char* name) {
    // Looks at the section itself, then at each child's subtree in list order, so among equal
    // names the first in that order wins. Severed sections are found too.
    if (s == nullptr) return nullptr;
    if (SameName(SectionName(s), name)) return s;
    for (HModelSection* child = s->FirstChild; child != nullptr; child = child->NextSibling)
        if (HModelSection* found = FindSectionInTree(child, name)) return found;
    return nullptr;
}

HModelSection* GetSectionByName(HModelSection* root, const char* name) {
    if (root == nullptr || name == nullptr) return nullptr;
    return FindSectionInTree(root, name);
}

// Same order as the search by name. Sections without a template are passed over, but their
// children are still searched.
HModelSection* FindSectionByIndex(HModelSection* s, int32_t index) {
    if (s == nullptr) return nullptr;
    if (s->Template != nullptr && s->Template->Index == index) return s;
    for (HModelSection* child = s->FirstChild; child != nullptr; child = child->NextSibling)
        if (HModelSection* found = FindSectionByIndex(child, index)) return found;
    return nullptr;
}

HModelSection* GetSectionByIndex(HModelSection* root, int32_t index) {
    return FindSectionByIndex(root, index);
}

const SectionTemplate* FindSectionTemplateInTree(const SectionTemplate* t, const char* name) {
    if (t == nullptr) return nullptr;
    if (SameName(t->SectionName, name)) return t;
    // Children is an array of pointers closed by a null entry, and the array pointer itself may be
    // null; both cases end the loop.
    for (SectionTemplate* const* child = t->Children; child != nullptr && *child != nullptr; ++child)
        if (const SectionTemplate* found = FindSectionTemplateInTree(*child, name)) return found;
    return nullptr;
}

const SectionTemplate* GetSectionTemplateByName(const SectionTemplate* root, const char* name) {
    if (root == nullptr || name == nullptr) return nullptr;
    return FindSectionTemplateInTree(root, name);
}

const SectionTemplate* FindSectionTemplate(const SectionTemplate* root, const char* name) {
    return GetSectionTemplateByName(root, name);
}

const SectionTemplate* FindSectionTemplateByIndex(const SectionTemplate* t, int32_t index) {
    if (t == nullptr) return nullptr;
    if (t->Index == index) return t;
    for (SectionTemplate* const* child = t->Children; child != nullptr && *child != nullptr; ++child)
        if (const SectionTemplate* found = FindSectionTemplateByIndex(*child, index)) return found;
    return nullptr;
}

// Looks only at direct children, which the swap and trim functions need because they match the
// hierarchy one level at a time.
HModelSection* FindChildSection(HModelSection* s, const char* name) {
    if (s == nullptr || name == nullptr) return nullptr;
    for (HModelSection* child = s->FirstChild; child != nullptr; child = child->NextSibling)
        if (SameName(SectionName(child), name)) return child;
    return nullptr;
}

// The template counterpart of FindChildSection, for a null-terminated list that may itself be
// null.
const SectionTemplate* FindTemplateInList(SectionTemplate* const* list, const char* name) {
    for (SectionTemplate* const* t = list; t != nullptr && *t != nullptr; ++t)
        if (SameName((*t)->SectionName, name)) return *t;
    return nullptr;
}

// Depth 0 looks at the current section alone, and each further level costs 1. For a grandchild of
// the root, depth 1 gives 0 and depth 2 gives 1. In a proper tree the section occurs once, so the
// count serves as a yes or no.
int32_t CountSectionWithinDepth(const HModelSection* current, const HModelSection* section, int32_t depth) {
    if (current == nullptr || depth < 0) return 0;
    int32_t count = current == section ? 1 : 0;
    if (depth == 0) return count;
    for (const HModelSection* child = current->FirstChild; child != nullptr; child = child->NextSibling)
        count += CountSectionWithinDepth(child, section, depth - 1);
    return count;
}

int32_t IsSectionWithinDepth(const HModelController* controller, const HModelSection* section,
                             int32_t depth) {
    if (controller == nullptr) return 0;
    return CountSectionWithinDepth(controller->RootSection, section, depth);
}

// ---- Removal and detaching ----------------------------------------------------------------------------

bool MarkSectionSubtreeRemoved(HModelSection* s) {
    if (s == nullptr || IsModelRootSection(s)) return false;
    // Read before the flags change. The subtree of a section already severed is not marked again,
    // so only its own template then decides the result.
    const bool wasSevered = Severed(s);
    s->SectionFlags |= kSectionRemoved;
    bool vital = s->Template && (s->Template->Flags & kTemplateVital) != 0;
    if (!wasSevered) MarkRemovedBelow(s, vital);
    return vital;
}

int32_t RemoveSectionSubtree(HModelSection* s) {
    if (s == nullptr || IsModelRootSection(s)) return 0;
    // Must come before the severed flag is set, since the marking skips the subtree of a section
    // it finds severed.
    const bool vital = MarkSectionSubtreeRemoved(s);
    s->SectionFlags |= kSectionSevered;
    s->BleedAccumulator = 0;
    return vital ? 1 : 0;
}

// Moves the whole subtree over to the controller and combines the reported template flags of its
// sections, which tells the caller what kinds of section the subtree holds.
uint32_t AttachSectionsToController(HModelController* controller, HModelSection* s) {
    if (s == nullptr) return 0;
    s->Controller = controller;
    uint32_t flags = ReportedFlags(s);
    for (HModelSection* child = s->FirstChild; child != nullptr; child = child->NextSibling)
        flags |= AttachSectionsToController(controller, child);
    return flags;
}

uint32_t CreateHModelFromSection(HModelController* n, HModelSection* s) {
    if (n == nullptr) return 0;
    // Cleared before the remaining checks, so after a failure the controller has no root. The
    // return value cannot show this, as 0 is also the result for a subtree without reported flags.
    n->RootSection = nullptr;
    if (s == nullptr || IsModelRootSection(s)) return 0;
    SetHModelBeingBuilt(n);
    const HModelController* old = s->Controller;
    // Only these two settings pass from the old model to the new one; playback state starts
    // afresh.
    const uint32_t inherited = old ? old->ControllerFlags & (kHModelNoBleeding | kHModelNoKeyframeSounds) : 0;
    // A length of one has a reciprocal of one, so the pair agrees until a sequence is started.
    n->SequenceLength = shell::kFixedOne;
    n->OneOverSequenceLength = shell::kFixedOne;
    n->SequenceTimer = 0;
    // Set to -1 so that the poses do not count as already worked out for the current frame.
    n->LastUpdateFrame = -1;
    n->LastDrawFrame = -1;
    n->KeyframeFlags = 0;
    n->DeltaSequences = nullptr;
    n->TweenTargetTimer = 0;
    n->ControllerFlags &=
        ~(kHModelPlaying | kHModelReversed | kHModelLooped | kHModelNoBleeding | kHModelNoKeyframeSounds |
          kHModelRootHeldAtStart | kHModelZeroRootOffset | kHModelIdentityRootOrientation);
    n->ControllerFlags |= inherited;

    void* memory = shell::AllocateMem(sizeof(HModelSection));
    // At this point neither the section nor its tree has been changed, so a failed allocation
    // leaves the old model whole.
    if (memory == nullptr) return 0;
    // The copy constructor takes over the child, texture animation and shape animation pointers
    // along with the pose, health and decals.
    auto* copy = new (memory) HModelSection(*s);
    // The children still name the old section as their parent; without this step, climbing from
    // them would lead back into the old model.
    for (HModelSection* child = copy->FirstChild; child != nullptr; child = child->NextSibling)
        child->Parent = copy;
    copy->Parent = copy->PrevSibling = copy->NextSibling = nullptr;
    // Clearing the processed flag lets the next pass work the copy out anew as the root of its own
    // model.
    copy->SectionFlags = (copy->SectionFlags & ~kSectionProcessed) | kSectionDetachedRoot;
    copy->BleedAccumulator = 0;

    // From here the copy alone refers to the children and animations. If the old section kept
    // these pointers, both trees would release the same objects.
    s->FirstChild = nullptr;
    s->TxAnimList = nullptr;
    s->ShapeAnim = nullptr;
    // The old section stays in its tree as a severed stub, so its siblings' links still hold and
    // loops running over them can go on.
    s->SectionFlags |= kSectionRemoved | kSectionSevered;
    s->BleedAccumulator = 0;

    n->RootSection = copy;
    n->RootTemplate = copy->Template;
    // The copied section and its children still point at the old controller; this call redirects
    // them all and gives the combined flags.
    return AttachSectionsToController(n, copy);
}

void DetachSectionsAtRandom(StrategyBlock* block, HModelSection* s, int32_t value) {
    shell::LogServiceCall("DetachSectionsAtRandom");
    if (s == nullptr) return;
    // Children get their chance first, so parts can fall away separately before the section itself
    // is tried with whatever is left on it.
    DetachChildrenAtRandom(block, s, value);
    const bool never = s->Template && (s->Template->Flags & kTemplateNeverDetach) != 0;
    // The model's root does not break off, even though its children were tried above.
    if (never || IsModelRootSection(s) || Severed(s)) return;
    if (RandomlyChosen(value)) BreakOff(block, s, kGibbingDebrisMode);
}

// The section passed in keeps its own health; only those below it are drawn for. A child that has
// just been zeroed still has its own children tried, while severed branches are left out and use
// no draws.
void ZeroSectionHealthRecursive(HModelSection* s, int32_t value) {
    if (s == nullptr || Severed(s)) return;
    for (HModelSection* child = s->FirstChild; child != nullptr; child = child->NextSibling) {
        if (Severed(child)) continue;
        if (RandomlyChosen(value)) child->Damage.Health = 0;
        ZeroSectionHealthRecursive(child, value);
    }
}

// The logged entry point. The recursion lives in a separate function so that one request makes one
// log entry.
void ZeroSectionHealthAtRandom(HModelSection* s, int32_t value) {
    shell::LogServiceCall("ZeroSectionHealthAtRandom");
    ZeroSectionHealthRecursive(s, value);
}

// ---- Hierarchy changes --------------------------------------------------------------------------------

void SwapHModelTemplate(StrategyBlock* block, HModelController* c, const SectionTemplate* newRoot,
                        bool asDebris, bool addNew, bool addMissing) {
    if (c == nullptr || newRoot == nullptr || c->RootSection == nullptr) return;
    SetHModelBeingBuilt(c);
    // Has to be read before the next line overwrites it, as the swap compares the old and new
    // templates. The root section is kept whatever the two roots are called.
    const SectionTemplate* oldRoot = c->RootSection->Template;
    c->RootSection->Template = newRoot;
    SwapSectionTemplates(block, c, c->RootSection, newRoot, oldRoot, asDebris, addNew, addMissing);
    c->RootTemplate = newRoot;
}

// Compares the children of the old and new templates by name. Going from A, B to B, C, the section
// for B is given its new template and descended into, C is added if addNew is set, and A is
// removed. The caller has already set the template of s itself.
void SwapSectionTemplates(StrategyBlock* block, HModelController* c, HModelSection* s,
                          const SectionTemplate* t, const SectionTemplate* o, bool asDebris, bool addNew,
                          bool addMissing) {
    if (c == nullptr || s == nullptr || t == nullptr) return;
    const bool newHasChildren = t->Children != nullptr && t->Children[0] != nullptr;
    const bool oldHasChildren = o != nullptr && o->Children != nullptr && o->Children[0] != nullptr;
    if (newHasChildren && oldHasChildren) {
        for (SectionTemplate* const* child = t->Children; *child != nullptr; ++child) {
            // Two look-ups tell two cases apart: a child known to the old template but without a
            // section was lost earlier and returns only with addMissing, while one unknown to the
            // old template depends on addNew.
            const SectionTemplate* oldChild = FindTemplateInList(o->Children, (*child)->SectionName);
            HModelSection* section = FindChildSection(s, (*child)->SectionName);
            if (oldChild != nullptr && section != nullptr) {
                section->Template = *child;
                SwapSectionTemplates(block, c, section, *child, oldChild, asDebris, addNew, addMissing);
            } else if (oldChild != nullptr ? addMissing : addNew) {
                AddSection(c, s, *child, true);
            }
        }
        // The second pass goes over the old children for names the new template lacks. One whose
        // section is already gone needs nothing.
        for (SectionTemplate* const* child = o->Children; *child != nullptr; ++child) {
            if (FindTemplateInList(t->Children, (*child)->SectionName) != nullptr) continue;
            if (HModelSection* section = FindChildSection(s, (*child)->SectionName))
                RemoveChild(block, section, asDebris);
        }
    } else if (newHasChildren) {
        if (!addNew) return;
        // These sections are not placed here; they get their world position from the next
        // positioning pass.
        for (SectionTemplate* const* child = t->Children; *child != nullptr; ++child)
            AddSection(c, s, *child, false);
    } else if (oldHasChildren) {
        // The new template ends at this section, so everything below it goes, as debris if asked.
        RemoveAllChildren(block, s, asDebris);
    }
}

void TrimHModelToTemplate(StrategyBlock* block, HModelController* c, const SectionTemplate* t,
                          bool asDebris) {
    if (c == nullptr || c->RootSection == nullptr) return;
    // Only takes sections away: t says which names may stay, and the sections that remain keep
    // their present templates.
    TrimSectionsToTemplate(block, c, c->RootSection, t, c->RootTemplate, asDebris);
}

void TrimSectionsToTemplate(StrategyBlock* block, HModelController* c, HModelSection* s,
                            const SectionTemplate* t, const SectionTemplate* current, bool asDebris) {
    if (s == nullptr || current == nullptr || current->Children == nullptr || current->Children[0] == nullptr)
        return;
    const bool trimHasChildren = t != nullptr && t->Children != nullptr && t->Children[0] != nullptr;
    // A null or childless t keeps nothing below this section.
    if (!trimHasChildren) {
        RemoveAllChildren(block, s, asDebris);
        return;
    }
    for (SectionTemplate* const* child = current->Children; *child != nullptr; ++child) {
        HModelSection* section = FindChildSection(s, (*child)->SectionName);
        // Walks both templates down together, so a name has to be present at the same level to be
        // kept. A kept name whose section was already lost is left alone.
        if (const SectionTemplate* kept = FindTemplateInList(t->Children, (*child)->SectionName)) {
            if (section != nullptr) TrimSectionsToTemplate(block, c, section, kept, *child, asDebris);
        } else if (section != nullptr) {
            RemoveChild(block, section, asDebris);
        }
    }
}

// ---- Health -------------------------------------------------------------------------------------------

void RegenerateSectionHealth(HModelSection* s, int32_t timeToFull) {
    if (s == nullptr) return;
    // A section at 0 health does not recover, but its children are still visited below.
    if (s->Damage.Health > 0 && s->Template != nullptr) {
        const int64_t full = static_cast<int64_t>(s->Template->StartHealth) * shell::kFixedOne;
        int64_t health = full;
        if (timeToFull > 0) {
            // Worked out in 64 bits because the product outgrows 32. With a start health of 100, 5
            // seconds to full (327680) and a frame of 1/16 second (4096), the gain is 100 * 4096 *
            // 65536 / 327680 = 81920, or 1.25 points. A time of 0 or less skips this and fills the
            // section at once.
            const int64_t gain = static_cast<int64_t>(s->Template->StartHealth) * shell::FrameTime() *
                                 shell::kFixedOne / timeToFull;
            health = std::min<int64_t>(static_cast<int64_t>(s->Damage.Health) + gain, full);
        }
        // Health only goes up, so a section above its starting health is not cut back to it.
        if (health > s->Damage.Health)
            s->Damage.Health = static_cast<int32_t>(std::min<int64_t>(health, INT32_MAX));
    }
    for (HModelSection* child = s->FirstChild; child != nullptr; child = child->NextSibling)
        RegenerateSectionHealth(child, timeToFull);
}

void RegenerateHModelSections(HModelController* controller, int32_t timeToFull) {
    if (controller != nullptr) RegenerateSectionHealth(controller->RootSection, timeToFull);
}

// ---- Marker points ------------------------------------------------------------------------------------

int32_t CollectHModelMarkerPoints(DisplayBlock* block) {
    MarkerList& list = Markers();
    if (block == nullptr || block->ObHModel == nullptr) {
        list.count = list.refused = 0;
        return 0;
    }
    auto* controller = static_cast<HModelController*>(block->ObHModel);
    // The sections must be placed at the display block before their positions are read. The list
    // is emptied after this pass and just before it is refilled.
    PROVEHMODEL(controller, block);
    list.count = list.refused = 0;
    if (controller->RootSection != nullptr) CollectMarkers(controller->RootSection);
    // The result is 0 in either case; the number of points comes from NumHModelMarkerPoints.
    return 0;
}

int32_t NumHModelMarkerPoints() {
    return Markers().count;
}

shell::Vector3 HModelMarkerPoint(int32_t index) {
    const MarkerList& list = Markers();
    // An index out of range gives a default point, which looks like any other, so callers should
    // stay below NumHModelMarkerPoints.
    if (index < 0 || index >= list.count) return {};
    return list.points[index];
}

int32_t NumRefusedHModelMarkerPoints() {
    return Markers().refused;
}

// ---- Checks -------------------------------------------------------------------------------------------

void VerifyHModelPositions(StrategyBlock* block, HModelController* controller, const char* callCode) {
    if (block == nullptr || controller == nullptr) return;
    // The report functions called below receive no object, so the current blocks are set here for
    // them to describe.
    SetHModelCurrentStrategyBlock(block);
    SetHModelCurrentDisplayBlock(block->DisplayPtr);
    // Without a dynamics block a default position stands as the root's parent. It affects only the
    // text of a report.
    const shell::Vector3 position = block->DynPtr ? block->DynPtr->Position : shell::Vector3{};
    VERIFY_POSITIONS_RECURSION(controller, controller->RootSection, position, callCode);
}

// Each section is judged by its own world position; the parent's is only printed beside it. A
// misplaced section does not stop the walk, so one bad parent may be followed by a report for each
// of its children.
void VERIFY_POSITIONS_RECURSION(HModelController* controller, HModelSection* s, const shell::Vector3& parent,
                                const char* callCode) {
    if (s == nullptr) return;
    if (IsMisplacedPosition(s->WorldPosition)) {
        std::string text = "Tests in VERIFY_POSITIONS_RECURSION.\n";
        if (callCode != nullptr) {
            AppendReportLine(text, "Call code %s\n", callCode);
        } else {
            text += "No call code!\n";
        }
        AppendObjectLines(text, true);
        AppendSectionLines(text, controller, s);
        AppendReportLine(text, "Parent Position %d,%d,%d\n", parent.x, parent.y, parent.z);
        AppendReportLine(text, "This Position %d,%d,%d\n", s->WorldPosition.x, s->WorldPosition.y,
                         s->WorldPosition.z);
        WriteHModelReport(__LINE__, text);
    }
    for (HModelSection* child = s->FirstChild; child != nullptr; child = child->NextSibling)
        VERIFY_POSITIONS_RECURSION(controller, child, s->WorldPosition, callCode);
}

// Empties the list and zeroes both counts, so no points of an earlier model remain readable.
void ResetHModelSections() {
    Markers() = MarkerList{};
}

}  // namespace kov::world
