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
#include "level/shape_registry.h"

namespace kov::level {

struct FragmentTypeSet {
    std::string name;
    // The live shapes that named the type; a shape leaves when its file is unloaded.
    std::unordered_set<EngineShape*> shapes;
    bool loaded = false;
    FragmentDescriptor descriptor;
    std::vector<FragmentEntry> entries;
    FragmentSound sound;
};

namespace {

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

const FragmentDescriptor* FragmentTypeDescriptor(const FragmentTypeSet* set) {
    return set && set->loaded ? &set->descriptor : nullptr;
}

int32_t FragmentTypeSetCount() {
    return static_cast<int32_t>(Sets().size());
}

void AddShapeToFragmentTypeSet(EngineShape* shape, const char* typeName) {
    if (!shape || !typeName) return;
    FragmentTypeSet* set = FindFragmentTypeSet(typeName);
    if (!set) {
        set = Sets().emplace_back(std::make_unique<FragmentTypeSet>()).get();
        set->name = typeName;
    }
    set->shapes.insert(shape);
    if (set->loaded) shape->Fragments = &set->descriptor;
}

void LoadFragmentType(chunks::FragmentTypeChunk* chunk) {
    if (!chunk) return;
    if (FragmentTypeSet* set = FindFragmentTypeSet(chunk->GetName())) LoadFragmentTypeSet(set, chunk);
}

void LoadFragmentTypeSet(FragmentTypeSet* set, const chunks::FragmentTypeChunk* chunk) {
    if (!set || !chunk || set->loaded) return;
    shell::List<chunks::FragmentTypeShapeChunk*> pieces;
    chunk->ListChildren(pieces);
    for (const chunks::FragmentTypeShapeChunk* piece : pieces) {
        const int32_t number = FindShapeNumberByName(piece->shapeName.c_str());
        // A piece whose shape is not loaded is left out.
        if (number >= 0) set->entries.push_back(FragmentEntry{number, piece->count, 0, 0, 0});
    }
    set->entries.push_back(FragmentEntry{});  // the {-1, -1} end
    set->descriptor.Entries = set->entries.data();
    if (const chunks::FragmentSoundChunk* sound = chunk->GetSound()) {
        set->sound = FragmentSound{ScaleFileValue(sound->innerRange), ScaleFileValue(sound->outerRange), sound->volume,
                                   sound->pitch, LoadFileSound(sound->soundName)};
        set->descriptor.Sound = &set->sound;
    }
    set->loaded = true;
    for (EngineShape* shape : set->shapes) shape->Fragments = &set->descriptor;
}

void DeleteAllFragmentTypeSets() {
    // Every descriptor goes with the level. A shape of a file kept for the next level (a HUD or model
    // file) keeps its membership by name and gets that level's descriptor of the type, if it has one.
    std::vector<std::unique_ptr<FragmentTypeSet>>& sets = Sets();
    for (const std::unique_ptr<FragmentTypeSet>& set : sets) {
        for (EngineShape* shape : set->shapes)
            if (shape->Fragments == &set->descriptor) shape->Fragments = nullptr;
        set->loaded = false;
        set->descriptor = FragmentDescriptor{};
        set->entries.clear();
        set->sound = FragmentSound{};
    }
    std::erase_if(sets, [](const std::unique_ptr<FragmentTypeSet>& set) { return set->shapes.empty(); });
}

void ForgetShapeInFragmentTypeSets(EngineShape* shape) {
    if (!shape) return;
    std::vector<std::unique_ptr<FragmentTypeSet>>& sets = Sets();
    for (const std::unique_ptr<FragmentTypeSet>& set : sets) set->shapes.erase(shape);
    std::erase_if(sets, [](const std::unique_ptr<FragmentTypeSet>& set) { return set->shapes.empty() && !set->loaded; });
}

}  // namespace kov::level
