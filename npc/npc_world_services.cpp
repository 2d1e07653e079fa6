/*
 * Tells whether a module can hold objects, and keeps lists of far locations by AI module number in
 * one table that the setters change and the lookup reads.
 */
#include "npc/npc_world_services.h"

#include <map>
#include <vector>

#include "npc/npc_test_seam.h"
#include "world/module.h"

namespace kov::npc {
namespace {

std::map<int32_t, std::vector<FarModuleLocation>>& FarLocations() {
    static std::map<int32_t, std::vector<FarModuleLocation>> locations;
    return locations;
}

}  // namespace

bool IsContainerModule(const world::Module* module) {
    return module != nullptr && !(module->Flags & world::kModuleNotContainer) &&
           module->Type != world::kModuleTypeEnd;
}

// The span points into the stored list, so it holds only until that module's locations are set
// again or the table is cleared.
std::span<const FarModuleLocation> FarModuleLocationsOf(int32_t aiModuleNumber) {
    auto& all = FarLocations();
    const auto found = all.find(aiModuleNumber);
    if (found == all.end()) return {};
    return found->second;
}

void SetFarModuleLocationsForTesting(int32_t aiModuleNumber, std::span<const FarModuleLocation> locations) {
    if (locations.empty()) {
        FarLocations().erase(aiModuleNumber);
        return;
    }
    FarLocations()[aiModuleNumber].assign(locations.begin(), locations.end());
}

void ClearFarModuleLocationsForTesting() {
    FarLocations().clear();
}

}  // namespace kov::npc
