/*
 * Carries decals from a level file into the render table and back. Loading gives each decal a
 * provisional module number from its object; AssignDecalsToModules, which needs the module list,
 * then corrects it by position. Saving turns module numbers back into object indices, replaces the
 * file's decal chunk and writes the file, after a backup has been tried.
 */
#include "level/level_decals.h"

#include "chunks/environment.h"
#include "chunks/object.h"
#include "chunks/rif_file.h"
#include "chunks/start_position.h"
#include "level/current_level.h"
#include "level/module_load.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "player/hud_gadgets.h"
#include "level/rif_handle.h"
#include "render/level_decals.h"
#include "shell/core/call_log.h"
#include "world/module.h"
#include "world/near_far.h"

namespace kov::level {
namespace {

inline constexpr uint64_t kBackupFreeSpaceNeeded = 40000000;
inline constexpr int kBackupCount = 10;

// Remembers that the low space messages were shown, so that repeated saves do not post them each
// time.
bool& LowSpaceWarned() {
    static bool warned = false;
    return warned;
}

// "kov_rifs\Backup\" + the file's name without folder and last four characters + "B<digit>.rif".
std::string BackupName(const std::string& fileName, int digit) {
    // For example, "kov_rifs\medlab.rif" with digit 9 becomes "kov_rifs\Backup\medlabB9.rif". A
    // file name of four characters or fewer leaves the base empty.
    const size_t slash = fileName.find_last_of("\\/");
    std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    base = base.size() > 4 ? base.substr(0, base.size() - 4) : std::string();
    return "kov_rifs\\Backup\\" + base + "B" + std::to_string(digit) + ".rif";
}

// Loading and saving share this test, so both accept the same objects: an engine index of 0 or
// more, and a header without the placed object flag.
bool IsModuleObject(const chunks::ObjectChunk* object) {
    return object && object->ObjectData().engineIndex >= 0 && object->FindHeader() &&
           !(object->FindHeader()->flags & chunks::kObjectFlagPlacedObject);
}

}  // namespace

void LoadLevelDecals(RifHandle* handle) {
    // Done before any check, so a level without decals does not show those of the level before.
    render::ClearLevelDecals();
    chunks::EnvironmentDataChunk* environment = handle ? handle->environmentData : nullptr;
    const auto* special = environment ? environment->FindChild<chunks::SpecialObjectsChunk>() : nullptr;
    const auto* decals = special ? special->FindChild<chunks::DecalChunk>() : nullptr;
    // Decals are only found through a handle, so the handle is not null once the first test
    // passes.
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
        // Module numbers run one above engine indices: index 0 is module 1. Saving takes the 1 off
        // again.
        decal->ModuleNumber = object->ObjectData().engineIndex + 1;
    }
}

void AssignDecalsToModules() {
    // Traced with the other steps of level start.
    shell::LogServiceCall("AssignDecalsToModules");
    world::Module** modules = ModulePointerList();
    if (!modules) return;
    // The module list ends with a null pointer; the count bounds the hint and the search below.
    int32_t listed = 0;
    while (modules[listed]) ++listed;
    for (int32_t i = 0; i < render::NumLevelDecals(); ++i) {
        render::LevelDecal* decal = render::GetLevelDecal(i);
        // The number from loading serves only as a hint for where to search, and a number outside
        // the list gives no hint.
        world::Module* hint = decal->ModuleNumber >= 0 && decal->ModuleNumber < listed ? modules[decal->ModuleNumber] : nullptr;
        world::Module* found = world::FindModuleContainingPoint(decal->Corners[0], hint);
        // A decal whose first corner lies in no module keeps the number it had.
        if (!found) continue;
        for (int32_t n = 0; n < listed; ++n)
            if (modules[n] == found) decal->ModuleNumber = n;
    }
}

// Maps an engine index back to the object's index in the file, or -1 when no module object has it.
int32_t FindObjectIndexOfModule(const shell::List<chunks::ObjectChunk*>& objects, int32_t moduleIndex) {
    for (const chunks::ObjectChunk* object : objects)
        if (IsModuleObject(object) && object->ObjectData().engineIndex == moduleIndex) return object->ObjectData().index;
    return -1;
}

}  // namespace kov::level

namespace kov::level {

void ResetDecalSaving() {
    LowSpaceWarned() = false;
}

void BackupRifFile(chunks::RifFileChunk* file) {
    if (!file) return;
    platform::FileSystem& fs = platform::Files();
    const uint64_t free = fs.FreeSpace(".");
    // When the free space cannot be told, the backup is tried anyway.
    if (free != platform::kUnknownFreeSpace && free < kBackupFreeSpaceNeeded) {
        if (!LowSpaceWarned()) {
            player::PostHUDMessage("LESS THAN 40MB FREE DISC SPACE");
            player::PostHUDMessage("NO BACKUP WILL BE MADE");
            LowSpaceWarned() = true;
        }
        return;
    }
    // Space is sufficient again, so a later shortage will be announced anew.
    LowSpaceWarned() = false;
    fs.MakeDirectory("kov_rifs\\Backup");
    const std::string& name = file->FileName();
    fs.Remove(BackupName(name, 0));
    // B9 is the newest backup and B0 the oldest. With B0 removed, B1 moves to B0, then B2 to B1,
    // up to B9 to B8, which frees B9 for the new copy. Going upwards, each move lands on a name
    // already vacated.
    for (int i = 0; i + 1 < kBackupCount; ++i) fs.Replace(BackupName(name, i + 1), BackupName(name, i));
    std::vector<uint8_t> bytes;
    // A copy that fails leaves no backup; the save goes on.
    if (platform::ReadWholeFile(fs, name, bytes))
        platform::WriteFileAtomically(fs, BackupName(name, kBackupCount - 1), bytes.data(), bytes.size());
}

void SaveDecalsToRif() {
    SaveDecalsToRifFile(CurrentLevelFile());
}

void SaveDecalsToRifFile(RifHandle* handle) {
    chunks::RifFileChunk* file = handle ? handle->fileChunk.get() : nullptr;
    // Saving needs the file's chunk tree, which the handle may no longer hold.
    if (!file) {
        player::PostHUDMessage("CAN'T SAVE DECALS. USE -KEEPRIF");
        return;
    }
    platform::FileSystem& fs = platform::Files();
    if (fs.Exists(file->FileName()) && fs.IsReadOnly(file->FileName())) {
        player::PostHUDMessage("CAN'T SAVE DECALS.");
        player::PostHUDMessage("FILE IS READ ONLY");
        return;
    }
    // Must come before WriteBack, because it copies the file as it stands on disk.
    BackupRifFile(file);
    chunks::EnvironmentDataChunk* environment = handle->environmentData;
    if (!environment) environment = chunks::FindEnvironmentData(*file);
    if (!environment) {
        player::PostHUDMessage("ERROR SAVING DECALS!!!!!!");
        return;
    }
    auto* special = environment->FindChild<chunks::SpecialObjectsChunk>();
    if (!special) special = new chunks::SpecialObjectsChunk(environment);
    // Removed even when the table is empty, so that saving no decals clears those in the file.
    if (auto* old = special->FindChild<chunks::DecalChunk>()) delete old;
    const int32_t count = render::NumLevelDecals();
    if (count > 0) {
        shell::List<chunks::ObjectChunk*> objects;
        file->ListObjectChunks(objects);
        auto* chunk = new chunks::DecalChunk(special, count);
        for (int32_t i = 0; i < count; ++i) {
            const render::LevelDecal* decal = render::GetLevelDecal(i);
            chunks::DecalRecord record;
            record.kind = decal->Kind;
            for (int c = 0; c < 4; ++c)
                record.corners[c] = chunks::ChunkIntVector{decal->Corners[c].x, decal->Corners[c].y, decal->Corners[c].z};
            record.value = decal->Extra;
            // Module 5, for example, looks for engine index 4. A decal without a matching module
            // object is still saved, with -1.
            record.moduleObjectIndex = FindObjectIndexOfModule(objects, decal->ModuleNumber - 1);
            chunk->SetRecord(i, record);
        }
    }
    player::PostHUDMessage(file->WriteBack() ? "DECALS SAVED." : "ERROR SAVING DECALS!!!!!!");
}

}  // namespace kov::level
