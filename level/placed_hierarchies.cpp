/*
 * Loads the built-in models that a level places as scenery and has a set-up record made for each
 * accepted placement. A single table of libraries, built on first use, is shared by the functions
 * below: set-up indexes it by model number, unloading and resetting walk all of it, and the lookup
 * hands out pointers into it. The table lives until the program ends, so such a pointer stays
 * good, but the handle inside can change.
 */
#include "level/placed_hierarchies.h"

#include <array>

#include "chunks/environment.h"
#include "chunks/hierarchy.h"
#include "level/placed_model_setup.h"
#include "level/rif_handle.h"
#include "level/rif_load.h"
#include "shell/core/call_log.h"

namespace kov::level {
namespace {

// A dropship and two Zharkrin ships; each file's hierarchy has the file's name.
std::array<PlacedHierarchyLibrary, kPlacedHierarchyModelCount>& Records() {
    static std::array<PlacedHierarchyLibrary, kPlacedHierarchyModelCount> records = {{
        {"dropship", 0, nullptr},
        {"zship1", 0, nullptr},
        {"zship2", 0, nullptr},
    }};
    return records;
}

}  // namespace

void SetUpPlacedHierarchies(RifHandle* handle) {
    shell::LogServiceCall("SetUpPlacedHierarchies");
    chunks::EnvironmentDataChunk* environment = handle ? handle->environmentData : nullptr;
    const auto* special = environment ? environment->FindChild<chunks::SpecialObjectsChunk>() : nullptr;
    if (!special) return;
    shell::List<chunks::PlacedHierarchyChunk*> placed;
    special->ListChildren(placed);
    for (chunks::PlacedHierarchyChunk* chunk : placed) {
        const auto* data = chunk->FindChild<chunks::PlacedHierarchyDataChunk>();
        if (!data || !data->PlacesAModel()) continue;
        // The index is not tested here, so PlacesAModel must accept only numbers from 0 to 2. The
        // reference is to the shared record, so two placements of one model use the same library.
        PlacedHierarchyLibrary& record = Records()[static_cast<size_t>(data->modelNumber)];
        // Loading the model file sets its own sound folder; the level's is needed afterwards.
        const std::optional<std::string> soundFolder = LevelSoundDirectory();
        LoadPlacedHierarchyRif(record);
        SetLevelSoundDirectory(soundFolder);
        SetUpPlacedHierarchyObjects(*chunk, record.name.c_str(), record.name.c_str());
    }
}

void UnloadPlacedHierarchyRifs() {
    shell::LogServiceCall("UnloadPlacedHierarchyRifs");
    for (PlacedHierarchyLibrary& record : Records()) UnloadPlacedHierarchyRif(record);
}

void ResetPlacedHierarchies() {
    for (PlacedHierarchyLibrary& record : Records()) record.handle = nullptr;
}

const PlacedHierarchyLibrary* PlacedHierarchyRecord(int32_t model) {
    if (model < 0 || model >= kPlacedHierarchyModelCount) return nullptr;
    return &Records()[static_cast<size_t>(model)];
}

}  // namespace kov::level
