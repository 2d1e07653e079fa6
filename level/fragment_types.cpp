/*
 * Shares one fragment descriptor among the shapes that name the same fragment type. A shape's
 * joining creates the set, loading the type's chunk fills it and hands the descriptor to the
 * members, and shapes that join later get it at once. The sets hold raw shape pointers, so a shape
 * must be forgotten here before it is freed.
 */
#include "level/fragment_types.h"

#include <memory>
#include <algorithm>
#include <string>
#include <strings.h>
#include <unordered_set>
#include <vector>

#include "chunks/fragment.h"
#include "level/rif_load.h"
#include "level/shape_copy.h"
#include "world/shape_registry.h"

namespace kov::level {

// Shapes point at descriptor, which points into entries and sound of the same set. A loaded set
// must therefore stay at its address, and its entries must not grow.
struct FragmentTypeSet {
    std::string name;
    // The live shapes that named the type; a shape leaves when its file is unloaded.
    std::unordered_set<world::EngineShape*> shapes;
    bool loaded = false;
    world::FragmentDescriptor descriptor;
    std::vector<world::FragmentEntry> entries;
    world::FragmentSound sound;
};

namespace {

// Held through unique_ptr so that growing the list moves no set.
std::vector<std::unique_ptr<FragmentTypeSet>>& Sets() {
    static std::vector<std::unique_ptr<FragmentTypeSet>> sets;
    return sets;
}

}  // namespace

FragmentTypeSet* FindFragmentTypeSet(const char* typeName) {
    if (!typeName) return nullptr;
    for (const std::unique_ptr<FragmentTypeSet>& set : Sets())
        if (strcasecmp(set->name.c_str(), typeName) == 0) return set.get();
    return nullptr;
}

// Null for a set that shapes have named but no chunk has filled yet.
const world::FragmentDescriptor* FragmentTypeDescriptor(const FragmentTypeSet* set) {
    return set && set->loaded ? &set->descriptor : nullptr;
}

int32_t FragmentTypeSetCount() {
    return static_cast<int32_t>(Sets().size());
}

void AddShapeToFragmentTypeSet(world::EngineShape* shape, const char* typeName) {
    if (!shape || !typeName) return;
    FragmentTypeSet* set = FindFragmentTypeSet(typeName);
    if (!set) {
        set = Sets().emplace_back(std::make_unique<FragmentTypeSet>()).get();
        set->name = typeName;
    }
    set->shapes.insert(shape);
    if (set->loaded) shape->Fragments = &set->descriptor;
}

// A type that no shape has named yet has no set and is skipped.
void LoadFragmentType(chunks::FragmentTypeChunk* chunk) {
    if (!chunk) return;
    if (FragmentTypeSet* set = FindFragmentTypeSet(chunk->GetName())) LoadFragmentTypeSet(set, chunk);
}

void LoadFragmentTypeSet(FragmentTypeSet* set, const chunks::FragmentTypeChunk* chunk) {
    // The first chunk of a name wins; filling a loaded set again could move entries that shapes
    // already reach.
    if (!set || !chunk || set->loaded) return;
    shell::List<chunks::FragmentTypeShapeChunk*> pieces;
    chunk->ListChildren(pieces);
    for (const chunks::FragmentTypeShapeChunk* piece : pieces) {
        const int32_t number = world::FindShapeNumberByName(piece->shapeName.c_str());
        // A piece whose shape is not loaded is left out.
        if (number >= 0) set->entries.push_back(world::FragmentEntry{number, piece->count, 0, 0, 0});
    }
    set->entries.push_back(world::FragmentEntry{});  // the {-1, -1} end
    // Taken after the last push_back, since growing the vector may move its storage.
    set->descriptor.Entries = set->entries.data();
    if (const chunks::FragmentSoundChunk* sound = chunk->GetSound()) {
        set->sound = world::FragmentSound{ScaleFileValue(sound->innerRange), ScaleFileValue(sound->outerRange), sound->volume,
                                   sound->pitch, LoadFileSound(sound->soundName)};
        set->descriptor.Sound = &set->sound;
    }
    set->loaded = true;
    for (world::EngineShape* shape : set->shapes) shape->Fragments = &set->descriptor;
}

void DeleteAllFragmentTypeSets() {
    // Every descriptor goes with the level. A shape of a file kept for the next level (a HUD or model
    // file) keeps its membership by name and gets that level's descriptor of the type, if it has one.
    std::vector<std::unique_ptr<FragmentTypeSet>>& sets = Sets();
    for (const std::unique_ptr<FragmentTypeSet>& set : sets) {
        // A shape whose Fragments points elsewhere, such as at a descriptor of its own, keeps it.
        for (world::EngineShape* shape : set->shapes)
            if (shape->Fragments == &set->descriptor) shape->Fragments = nullptr;
        set->loaded = false;
        set->descriptor = world::FragmentDescriptor{};
        set->entries.clear();
        set->sound = world::FragmentSound{};
    }
    std::erase_if(sets, [](const std::unique_ptr<FragmentTypeSet>& set) { return set->shapes.empty(); });
}

void ForgetShapeInFragmentTypeSets(world::EngineShape* shape) {
    if (!shape) return;
    std::vector<std::unique_ptr<FragmentTypeSet>>& sets = Sets();
    for (const std::unique_ptr<FragmentTypeSet>& set : sets) set->shapes.erase(shape);
    // A loaded set stays even without shapes, so that a shape naming the type later in the level
    // still gets its descriptor.
    std::erase_if(sets, [](const std::unique_ptr<FragmentTypeSet>& set) { return set->shapes.empty() && !set->loaded; });
}

}  // namespace kov::level
