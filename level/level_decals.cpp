#include "level/level_decals.h"

#include "chunks/environment.h"
#include "chunks/object.h"
#include "chunks/rif_file.h"
#include "chunks/start_position.h"
#include "level/module_load.h"
#include "level/rif_handle.h"
#include "render/level_decals.h"
#include "shell/core/call_log.h"
#include "world/module.h"
#include "world/near_far.h"

namespace kov::level {
namespace {

bool IsModuleObject(const chunks::ObjectChunk* object) {
    return object && object->ObjectData().engineIndex >= 0 && object->FindHeader() &&
           !(object->FindHeader()->flags & chunks::kObjectFlagPlacedObject);
}

}  // namespace

void LoadLevelDecals(RifHandle* handle) {
    render::ClearLevelDecals();
    chunks::EnvironmentDataChunk* environment = handle ? handle->environmentData : nullptr;
    const auto* special = environment ? environment->FindChild<chunks::SpecialObjectsChunk>() : nullptr;
    const auto* decals = special ? special->FindChild<chunks::DecalChunk>() : nullptr;
    if (!decals || !handle->fileChunk) return;
    for (const chunks::DecalRecord& record : decals->Records()) {
        const chunks::ObjectChunk* object = handle->fileChunk->GetObjectChunkByIndex(record.moduleObjectIndex);
        if (!IsModuleObject(object)) continue;
        render::LevelDecal* decal = render::AllocateLevelDecal();
        if (!decal) {
            // The table is full: the rest of the file's decals are not shown.
            shell::LogServiceCall("LoadLevelDecals: decal table full");
            return;
        }
        decal->Kind = record.kind;
        for (int c = 0; c < 4; ++c)
            decal->Corners[c] = shell::Vector3{record.corners[c].x, record.corners[c].y, record.corners[c].z};
        decal->Extra = record.value;
        decal->ModuleNumber = object->ObjectData().engineIndex + 1;
    }
}

void AssignDecalsToModules() {
    // Traced with the other steps of level start.
    shell::LogServiceCall("AssignDecalsToModules");
    world::Module** modules = ModulePointerList();
    if (!modules) return;
    int32_t listed = 0;
    while (modules[listed]) ++listed;
    for (int32_t i = 0; i < render::NumLevelDecals(); ++i) {
        render::LevelDecal* decal = render::GetLevelDecal(i);
        world::Module* hint = decal->ModuleNumber >= 0 && decal->ModuleNumber < listed ? modules[decal->ModuleNumber] : nullptr;
        world::Module* found = world::FindModuleContainingPoint(decal->Corners[0], hint);
        if (!found) continue;
        for (int32_t n = 0; n < listed; ++n)
            if (modules[n] == found) decal->ModuleNumber = n;
    }
}

int32_t FindObjectIndexOfModule(const shell::List<chunks::ObjectChunk*>& objects, int32_t moduleIndex) {
    for (const chunks::ObjectChunk* object : objects)
        if (IsModuleObject(object) && object->ObjectData().engineIndex == moduleIndex) return object->ObjectData().index;
    return -1;
}

}  // namespace kov::level
