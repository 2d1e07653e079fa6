/*
 * Reads a level file's environment chunks and keeps the results in one static state, except the
 * image table and the chosen game mode chunk, which stay in the handle. SelectCurrentGameMode must
 * run before LoadEnvironmentPalette, which searches only the chunk it stored. SetUpPaths needs the
 * AI modules to exist, since it turns object indices into module pointers. The path table lives in
 * the level pool and is only pointed at from here, so it must be forgotten when the pool goes. Sky
 * colour, start kit and ambience are passed on to the renderer and the player.
 */
#include "level/level_environment.h"

#include <algorithm>
#include <string>

#include "chunks/bitmap_names.h"
#include "chunks/environment.h"
#include "chunks/game_mode.h"
#include "chunks/palette.h"
#include "chunks/path.h"
#include "chunks/rif_file.h"
#include "chunks/shape.h"
#include "chunks/shape_aux.h"
#include "chunks/start_position.h"
#include "level/image_names.h"
#include "level/load_memory.h"
#include "level/module_load.h"
#include "level/rif_load.h"
#include "player/inventory.h"
#include "render/images.h"
#include "render/view_transform.h"
#include "world/game_options.h"
#include "world/module.h"
#include "world/game_state.h"

namespace kov::level {
namespace {

struct EnvironmentState {
    std::array<uint8_t, kPaletteBytes> palette = {};
    shell::Vector3 startPosition;
    // The fixed-point identity, so an orientation read before SetUpStartPosition has run is still
    // a valid rotation.
    shell::Matrix3 startOrientation{shell::kFixedOne, 0, 0, 0, shell::kFixedOne, 0, 0, 0, shell::kFixedOne};
    int32_t pathCount = 0;
    AIPath* paths = nullptr;  // level pool
    std::optional<int32_t> ambience;
};

EnvironmentState& State() {
    static EnvironmentState state;
    return state;
}

// Images are resolved against the file being converted when no file is current.
void MakeCurrentWhenNone(RifHandle* handle) {
    if (!CurrentRifFile() && handle->fileChunk) SetCurrentRifFile(handle->fileChunk.get());
}

}  // namespace

// Translates the entry's flags into the image loader's own. For example 0x1000002 has both the
// transparent and the unchanged-name bit, so the name is looked up under the graphics path with
// the transparent flag set.
int32_t LoadRifImage(const char* name, int32_t entryFlags) {
    uint32_t flags = kImageRestorable;
    if (entryFlags & kBitmapTransparent) flags |= kImageLoaderTransparent;
    flags |= (entryFlags & kBitmapNameUnchanged) ? kImagePathGraphics : kImagePathLevelBitmaps;
    // The texture kind is asked for only when a Direct3D device is in use; kind 0 leaves the flag
    // out.
    if (render::Direct3DDeviceKind() != 0) flags |= kImageKindTexture;
    return LoadImageByName(name, flags);
}

int32_t LoadEnvironmentBitmaps(RifHandle* handle) {
    if (!handle) return 0;
    // Set before the list is looked for, so a file without one reports 0 rather than an index from
    // an earlier load.
    handle->highestBitmapIndex = 0;
    const auto* list = handle->environmentData ? handle->environmentData->FindChild<chunks::BitmapNamesChunk>() : nullptr;
    if (!list) return 0;
    handle->imageTable.clear();
    MakeCurrentWhenNone(handle);
    handle->imageTable = chunks::BuildBitmapImageTable(
        *list, [](const chunks::BitmapNameEntry& entry) { return LoadRifImage(entry.fileName.c_str(), entry.flags); });
    // The table is indexed by bitmap number, so its last valid index is its size less one; an
    // empty table gives -1.
    handle->highestBitmapIndex = static_cast<int32_t>(handle->imageTable.size()) - 1;
    return 1;
}

bool LoadExternalShapeTextures(int32_t& highestIndex, std::vector<int32_t>& table, RifHandle* handle,
                               chunks::ShapeChunk* shape) {
    // The handle's own index is put in place first, so every return of false already leaves the
    // caller with the value that goes with the handle's table.
    highestIndex = handle ? handle->highestBitmapIndex : 0;
    table.clear();
    const auto* external = shape ? shape->FindChild<chunks::ExternalShapeChunk>() : nullptr;
    const auto* list = external ? external->FindChild<chunks::ExternalBitmapListChunk>() : nullptr;
    if (!handle || !list) return false;
    const auto* rifName = external->FindChild<chunks::RifNameChunk>();
    const std::string directory = rifName ? rifName->name : std::string();
    MakeCurrentWhenNone(handle);
    table = chunks::BuildBitmapImageTable(*list, [&directory](const chunks::BitmapNameEntry& entry) {
        return LoadRifImage(chunks::ExternalBitmapImagePath(directory, entry).c_str(), entry.flags);
    });
    highestIndex = static_cast<int32_t>(table.size()) - 1;
    return true;
}

int32_t SelectCurrentGameMode(RifHandle* handle) {
    if (!handle) return 0;
    // The result is stored even when null, which makes a later LoadEnvironmentPalette return 0
    // instead of using an earlier choice.
    handle->gameModeChunk = chunks::SelectGameModeChunk(handle->environmentData, render::CurrentGameModeName());
    return handle->gameModeChunk ? 1 : 0;
}

int32_t LoadEnvironmentPalette(RifHandle* handle) {
    if (!handle || !handle->gameModeChunk) return 0;
    for (chunks::Chunk* c = handle->gameModeChunk->FirstChild(); c; c = c->NextSibling()) {
        // Children of other types and palettes carrying the skip flag are passed over, and the
        // search goes on to the next sibling; so does a palette of an impossible size below.
        const auto* palette = dynamic_cast<const chunks::EnvironmentPaletteChunk*>(c);
        if (!palette || (palette->flags & chunks::EnvironmentPaletteChunk::kSkipFlag)) continue;
        // Multiplied in 64 bits so that large dimensions cannot wrap round into the accepted range
        // of 0 to 256 entries.
        const int64_t entries = int64_t{palette->width} * palette->height;
        if (entries < 0 || entries > 256) continue;
        std::array<uint8_t, kPaletteBytes>& buffer = State().palette;
        // Copies no more than the chunk really holds. A 16 by 16 palette is 256 entries, or 768
        // bytes, which fills the buffer exactly; a shorter one leaves the remaining bytes as they
        // were.
        const size_t bytes = std::min(static_cast<size_t>(entries) * 3, palette->colours.size());
        // Drops the two low bits to go from 8-bit to 6-bit components: 255 becomes 63.
        for (size_t i = 0; i < bytes; ++i) buffer[i] = static_cast<uint8_t>(palette->colours[i] >> 2);
        return 1;
    }
    return 0;
}

std::array<uint8_t, kPaletteBytes>& LevelPaletteBuffer() {
    return State().palette;
}

// Both fields are overwritten on every call, so the start of an earlier level never carries over.
void SetUpStartPosition(RifHandle* handle) {
    const chunks::PlayerStart start =
        chunks::GetPlayerStart(handle ? handle->environmentData : nullptr, LevelScaleFactor());
    EnvironmentState& s = State();
    chunks::CopyChunkIntVector(start.position, s.startPosition);
    s.startOrientation = start.orientation;
}

const shell::Vector3& PlayerStartPosition() {
    return State().startPosition;
}
const shell::Matrix3& PlayerStartOrientation() {
    return State().startOrientation;
}

// Builds the whole table first and publishes it last. The old table is forgotten at the start, so
// any early return leaves a path count of 0 and never a half-filled table.
void SetUpPaths(RifHandle* handle) {
    ClearPathTable();
    const auto* special =
        handle && handle->environmentData ? handle->environmentData->FindChild<chunks::SpecialObjectsChunk>() : nullptr;
    if (!special) return;
    const std::vector<const chunks::PathChunk*> chunks = chunks::ListPathChunks(*special);
    // The chunks name objects, while the table holds AI module numbers; an object without an AI
    // module is reported as -1.
    const chunks::PathTable table = chunks::BuildPathTable(chunks, [](int32_t objectIndex) {
        const AIModule* module = AIModuleOfObjectIndex(objectIndex);
        return module ? module->Number : -1;
    });
    if (table.empty()) return;
    EnvironmentState& s = State();
    AIPath* paths = PoolNew<AIPath>(table.size());
    if (!paths) return;
    for (size_t number = 0; number < table.size(); ++number) {
        const std::vector<int32_t>& modules = table[number];
        // A path number with no modules keeps the zero count and null array that PoolNew gave it,
        // so later paths keep their numbers. Lists of 2, 0 and 3 modules give three paths, the
        // middle one empty.
        if (modules.empty()) continue;
        AIModule** array = PoolNew<AIModule*>(modules.size());
        // PoolNew has already set OutOfLevelMemory here, and what was allocated so far stays with
        // the level pool.
        if (!array) return;
        for (size_t i = 0; i < modules.size(); ++i) array[i] = GetAIModule(modules[i]);
        paths[number] = AIPath{static_cast<int32_t>(modules.size()), array};
    }
    s.paths = paths;
    s.pathCount = static_cast<int32_t>(table.size());
}

int32_t PathCount() {
    return State().pathCount;
}

// Null means the number is outside the table; an unused number inside it gives a path with a count
// of 0.
const AIPath* GetPath(int32_t number) {
    const EnvironmentState& s = State();
    return number >= 0 && number < s.pathCount ? &s.paths[number] : nullptr;
}

// Compares module pointers, not indices, and returns the first match when a path passes through
// the same module twice.
int32_t FindPathModuleIndex(int32_t pathNumber, int32_t objectIndex) {
    const AIPath* path = GetPath(pathNumber);
    const AIModule* module = AIModuleOfObjectIndex(objectIndex);
    if (!path || !module) return -1;
    for (int32_t i = 0; i < path->Count; ++i)
        if (path->Modules[i] == module) return i;
    return -1;
}

void ClearPathTable() {
    EnvironmentState& s = State();
    s.pathCount = 0;
    s.paths = nullptr;
}

void ApplyGameEnvironmentSettings(chunks::ParentChunk* environment) {
    // Stands in when there is no environment. It is declared outside the expression below because
    // `block` may refer to it until the settings have been read.
    chunks::GameEnvironmentChunk defaults(nullptr);
    const chunks::GameEnvironmentChunk& block =
        environment ? chunks::FindOrCreateGameEnvironmentChunk(*environment) : defaults;
    const chunks::GameEnvironmentSettings settings = chunks::GetGameEnvironmentSettings(block);
    render::SkyColour& sky = render::GetSkyColour();
    sky.red = settings.skyRed;
    sky.green = settings.skyGreen;
    sky.blue = settings.skyBlue;
    sky.stars = settings.skyStars;
    player::StartKitSettings& kit = player::GetStartKitSettings();
    kit.Flags = settings.startKitFlags;
    kit.Amount = settings.startingAmount;
    // Bit 0 of the second flags is cleared in every kind of game, whatever the level says.
    kit.SecondFlags &= ~1;
    if (world::GameState().NetworkMode != world::kNetworkModeSinglePlayer) {
        const auto& options = world::MultiplayerGameOptions();
        // 0x1E covers bits 1 to 4, which in a network game come from the game options alone; the
        // level's other bits stay. Options 0 and 2 switched on give bits 1 and 3, that is 0xA.
        kit.Flags &= ~0x1E;
        for (int bit = 1; bit <= 4; ++bit)
            if (options[static_cast<size_t>(bit - 1)]) kit.Flags |= 1 << bit;
        // The fifth option only decides whether the level's starting amount is kept; it does not
        // change the amount otherwise.
        if (!options[4]) kit.Amount = 0;
        kit.SecondFlags &= ~1;
    }
}

void SetLevelAmbience(std::optional<int32_t> level) {
    State().ambience = level;
}

std::optional<int32_t> LevelAmbience() {
    return State().ambience;
}

void ApplyLevelAmbience() {
    if (const std::optional<int32_t> level = State().ambience) render::SetSceneAmbience(*level);
}

void ResetLevelEnvironment() {
    // Only the pointer to the path table is dropped; its memory is not freed here.
    State() = EnvironmentState{};
}

}  // namespace kov::level
