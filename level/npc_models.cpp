/*
 * Works out which creature, disk and bot models a level needs and brings the set of loaded files
 * into line with that. PreloadNPCModels drives it: NPCModelsNeeded sets one flag per table entry,
 * the flagged entries become a wanted list, and the list is compared with what the previous level
 * left loaded. Matching files stay, others are unloaded, and the remainder goes through
 * LoadQueuedModelRif. Flags and loaded files share one static state. The level's chunk tree is
 * read first and deleted afterwards, so a caller must not use it after the preload.
 */
#include "level/npc_models.h"

#include <algorithm>
#include <strings.h>

#include "chunks/environment.h"
#include "chunks/generator.h"
#include "chunks/strategy.h"
#include "level/loading_screen.h"
#include "level/rif_handle.h"
#include "level/rif_library.h"
#include "level/rif_load.h"
#include "net/net_game_settings.h"
#include "net/score_display.h"
#include "shell/core/call_log.h"
#include "shell/win_main.h"
#include "sound/voices.h"
#include "world/game_state.h"

namespace kov::level {
namespace {

// The values index both NPCModelTable and the NPCModelNeeded flags, so their order must match the
// table row by row: kQueen is 4, and row 4 is queen.rif. A new entry also needs kNPCModelCount
// raised.
enum Entry {
    kMarine, kVrask, kZharkrin, kKlemth, kQueen, kCivilian, kZharVrask, kKurvanth, kSothrel, kSentry,
    kDisk, kMarineDisk, kShotgunBot
};

struct NPCModelState {
    std::vector<NPCModelFile> loaded;
    NPCModelNeeded needed{};
};

NPCModelState& State() {
    static NPCModelState state;
    return state;
}

// The "-l" letters "amphqcrxts" in order name these entries.
constexpr std::array<Entry, shell::kModelPreloadFlagCount> kLetterEntries = {
    kVrask, kMarine, kZharkrin, kKlemth, kQueen, kCivilian, kZharVrask, kKurvanth, kSothrel, kSentry};

// Lists the codes that are not marines, so an unknown code counts as a marine. NPCModelsNeeded
// asks for the civilian model when this returns false.
bool IsMarineVariety(int32_t code) {
    switch (code) {
    case 30: case 31: case 32: case 40: case 41: case 80: case 90: case 91: case 100: case 110: case 120:
        return false;
    default:
        return true;
    }
}
// Each code listed here also passes IsMarineVariety. An unknown code passes that test but fails
// this one, so it never leads to the mission check.
bool IsPlainMarineVariety(int32_t code) {
    switch (code) {
    case 0: case 5: case 10: case 20: case 50: case 60: case 70:
        return true;
    default:
        return false;
    }
}

// Marks the models one generator can spawn, judged by its nonzero spawn weights. Without extra
// settings, or when no weight tested here is set, it falls back to the level's default entry.
void NeedsOfGenerator(const chunks::GeneratorChunk& g, bool singlePlayer, Entry defaultEntry, NPCModelNeeded& need) {
    const chunks::GeneratorExtraSettingsChunk* settings = g.FindExtraSettings();
    if (!settings) {
        need[defaultEntry] = true;
        return;
    }
    bool any = false;
    // Takes a one-based number while SpawnWeight is zero-based, so weight(12) reads
    // SpawnWeight(11). It also records in any that something was set, which decides the fallback
    // at the end.
    const auto weight = [&](int i) {
        const bool set = settings->SpawnWeight(i - 1) != 0;
        any = any || set;
        return set;
    };
    // In a network game these weights are not looked at and do not set any. A generator with only
    // weight 1 set therefore ends up asking for the default entry there.
    if (singlePlayer) {
        bool marine = false;
        for (int i : {1, 2, 3, 4, 5, 6, 15}) marine = weight(i) || marine;
        if (marine) need[kMarine] = true;
        bool civilian = false;
        for (int i : {7, 8, 9, 10, 11}) civilian = weight(i) || civilian;
        if (civilian) need[kCivilian] = true;
    }
    if (weight(12)) need[kVrask] = true;
    if (weight(13)) need[kZharVrask] = true;
    // Read directly with a zero-based index, so this is the weight after the one tested by
    // weight(13). A nonzero value also rules out the default, because the fallback hangs on this
    // else.
    if (settings->SpawnWeight(13) != 0) need[kSothrel] = true;
    else if (!any) need[defaultEntry] = true;
}

}  // namespace

bool NPCModelFile::SameModel(const NPCModelFile& other) const {
    return strcasecmp(fileName.c_str(), other.fileName.c_str()) == 0;
}

// The extra data, the strategy chunk and its data may each be absent; a gap at any step gives
// false.
bool PlacedNPCHasMission3(const chunks::GeneratorChunk& placed) {
    const chunks::GeneratorExtraChunk* extra = placed.FindExtraData();
    const auto* strategy = extra ? extra->FindChild<chunks::ObjectStrategyChunk>() : nullptr;
    const auto* data = strategy ? strategy->DataAs<chunks::NPCStrategyData>() : nullptr;
    return data && data->Value(chunks::NPCStrategyData::kMission) == 3;
}

NPCModelNeeded NPCModelsNeeded(RifHandle* levelFile) {
    NPCModelNeeded need{};
    const shell::ModelPreloadFlagTable& letters = shell::ModelPreloadFlags();
    for (size_t i = 0; i < letters.size(); ++i)
        if (letters[i]) need[kLetterEntries[i]] = true;
    const world::GameStateRecord& game = world::GameState();
    const bool singlePlayer = game.NetworkMode == world::kNetworkModeSinglePlayer;
    chunks::EnvironmentDataChunk* environment = levelFile ? levelFile->environmentData : nullptr;
    // The default is the Vrask unless the level has global generator data whose first value is 1.
    // It must be settled before the generators are walked, since NeedsOfGenerator receives it.
    Entry defaultEntry = kVrask;
    if (const auto* global = environment ? environment->FindChild<chunks::GlobalGeneratorDataChunk>() : nullptr)
        if (global->values[0] == 1) defaultEntry = kMarine;
    if (net::IsMirrorLevel()) {
        if (game.Species == world::kSpeciesMarine) need[kMarine] = need[kShotgunBot] = true;
        if (game.Species == world::kSpeciesZharkrin) need[kZharkrin] = true;
        if (game.Species == world::kSpeciesVrask) need[kVrask] = true;
    }
    if (!singlePlayer) {
        need[kMarine] = need[kVrask] = need[kZharkrin] = true;
        const net::NetGameSettings& net = net::GetNetGameSettings();
        if (net.skirmish || net.NetProtocolLevel >= 4) need[kShotgunBot] = true;
    }
    const auto* special = environment ? environment->FindChild<chunks::SpecialObjectsChunk>() : nullptr;
    if (special) {
        shell::List<chunks::GeneratorChunk*> generators;
        special->ListChildren(generators);
        for (const chunks::GeneratorChunk* g : generators) {
            switch (g->type) {
            case 0:
                // A start point shares type 0 with the generators but spawns nothing, so it asks
                // for no model.
                if (!(g->flags & chunks::GeneratorChunk::kStartPointFlag))
                    NeedsOfGenerator(*g, singlePlayer, defaultEntry, need);
                break;
            case 1: need[kVrask] = true; break;
            case 5: need[kZharVrask] = true; break;
            case 8: need[kSothrel] = true; break;
            default:
                // The remaining types count in single player only, matching SetUpGenerators, which
                // makes no records for them in a network game.
                if (!singlePlayer) break;
                switch (g->type) {
                case 2: need[kZharkrin] = true; break;
                case 3: need[kKlemth] = true; break;
                case 4: need[kKurvanth] = true; break;
                case 6: need[kQueen] = true; break;
                case 9:
                case chunks::kPlacedSentinelType: need[kSentry] = true; break;
                case 7: {
                    const int32_t code = g->bytes[1];
                    if (IsMarineVariety(code)) need[kMarine] = true;
                    else need[kCivilian] = true;
                    // A plain marine with mission 3 needs the civilian model on top of the marine
                    // one. Testing the flag first skips the chunk lookup once civilians are
                    // already wanted.
                    if (IsPlainMarineVariety(code) && !need[kCivilian] && PlacedNPCHasMission3(*g))
                        need[kCivilian] = true;
                    break;
                }
                default: break;
                }
            }
        }
    }
    // Runs last so that a need set by a letter, a generator, a placed NPC or the network mode also
    // brings in the matching disk.
    if (game.Species == world::kSpeciesZharkrin || need[kZharkrin]) need[kDisk] = true;
    if (game.Species == world::kSpeciesMarine || need[kMarine]) need[kMarineDisk] = true;
    return need;
}

const NPCModelNeeded& LastNPCModelsNeeded() {
    return State().needed;
}

const std::vector<NPCModelFile>& LoadedNPCModels() {
    return State().loaded;
}

void LoadQueuedModelRif(NPCModelFile& file, int32_t progressStart, int32_t progressRange) {
    UpdateLoadingBar(progressStart);
    // A file that cannot be loaded is reported by the caller: the level cannot go on without it.
    file.handle = TryOpenRifFile(file.path.c_str(), false);
    if (!file.handle) return;
    // The opening and the copying each take half the range. With a start of 3666 and a range of
    // 666, half is 333, so copying begins at 3999.
    const int32_t half = progressRange / 2;
    UpdateLoadingBar(progressStart + half);
    CopyRifToEngine(file.handle, kConvertLibrary | 2, progressStart + half, half);
    // The chunk tree is dropped once copied, but the handle stays set because UnloadNPCModelFile
    // needs it to undo the load.
    DeleteRifChunkTree(file.handle);
}

void UnloadNPCModelFile(NPCModelFile& file) {
    if (file.handle) kov_undo_rif_load(file.handle);
    // Clearing the handle makes a second call on the same entry do nothing.
    file.handle = nullptr;
}

int32_t PreloadNPCModels(RifHandle* levelFile) {
    NPCModelState& s = State();
    s.needed = NPCModelsNeeded(levelFile);
    std::vector<NPCModelFile> wanted;
    for (int i = 0; i < kNPCModelCount; ++i) {
        if (!s.needed[static_cast<size_t>(i)]) continue;
        const NPCModelTableEntry& entry = NPCModelTable[static_cast<size_t>(i)];
        NPCModelFile file;
        file.fileName = entry.fileName;
        // A table row with a folder gives "kov_huds\queen.rif"; an empty folder gives the bare
        // file name.
        file.path = *entry.folder ? std::string(entry.folder) + "\\" + entry.fileName : entry.fileName;
        wanted.push_back(std::move(file));
    }
    // Files the level still needs stay loaded; the rest go.
    std::vector<NPCModelFile> kept;
    for (NPCModelFile& file : s.loaded) {
        const auto found = std::find_if(wanted.begin(), wanted.end(), [&](const NPCModelFile& w) { return w.SameModel(file); });
        if (found != wanted.end()) {
            // What remains in wanted after this loop is exactly what must still be loaded, so a
            // kept file is not opened twice.
            wanted.erase(found);
            kept.push_back(file);
        } else {
            UnloadNPCModelFile(file);
        }
    }
    s.loaded = std::move(kept);
    // This has to follow NPCModelsNeeded, which reads the environment chunks out of this tree.
    if (levelFile) DeleteRifChunkTree(levelFile);

    const world::GameStateRecord& game = world::GameState();
    const NPCModelNeeded& need = s.needed;
    if (need[kMarine] || need[kCivilian] || game.Species == world::kSpeciesMarine) sound::LoadMarineVoices();
    if (need[kZharkrin] || game.Species == world::kSpeciesZharkrin) sound::LoadZharkrinVoices();
    if (need[kVrask] || need[kZharVrask] || need[kSothrel] || game.Species == world::kSpeciesVrask)
        sound::LoadVraskVoices();
    if (need[kQueen]) sound::LoadQueenVoices();

    const int32_t n = static_cast<int32_t>(wanted.size());
    for (int32_t i = 0; i < n; ++i) {
        NPCModelFile& file = wanted[static_cast<size_t>(i)];
        // The files share the bar from 3000 to 5000. With three files, the second starts at 3000 +
        // 2000 / 3 = 3666 and has a range of 666. An empty list skips the loop, so n is never zero
        // in the division.
        LoadQueuedModelRif(file, 3000 + 2000 * i / n, 2000 / n);
        // The level's creatures cannot be without their model: the level load ends on this file.
        if (!file.handle) {
            SetCurrentRifFile(nullptr);
            return ConversionFailedOnFile(file.path, "a model file the level needs cannot be loaded");
        }
        // Each file joins the list as soon as it is loaded, so after a failure on a later file the
        // earlier ones can still be found and unloaded.
        s.loaded.push_back(file);
    }
    UpdateLoadingBar(kLoadingBarFull);
    SetCurrentRifFile(nullptr);
    return 1;
}

void ResetNPCModels() {
    State() = NPCModelState{};
}

void EndNPCs() {
    // The end of a game is traced with the other steps of the shutdown.
    shell::LogServiceCall("EndNPCs");
    // Only the file list is emptied; the needed flags keep their values from the last preload.
    NPCModelState& s = State();
    while (!s.loaded.empty()) {
        UnloadNPCModelFile(s.loaded.front());
        s.loaded.erase(s.loaded.begin());
    }
    FreeAllRifLibraries();
    sound::UnloadVoiceTables();
}

}  // namespace kov::level
