// The model files of the non-player characters, their thrown weapons and the network bot: which of them
// a level needs (from its generators, placed NPCs, the game and the "-l" letters), kept loaded from
// level to level while needed and unloaded at the end of the game.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <vector>

namespace kov::chunks {
class GeneratorChunk;
}

namespace kov::level {

struct RifHandle;

struct NPCModelTableEntry {
    const char* fileName;
    const char* folder;
};
inline constexpr int kNPCModelCount = 13;
inline constexpr std::array<NPCModelTableEntry, kNPCModelCount> NPCModelTable = {{
    {"hnpcmarine.rif", "kov_huds"},
    {"hnpcvrask.rif", "kov_huds"},
    {"hnpczharkrin.rif", "kov_huds"},
    {"hnpcklemth.rif", "kov_huds"},
    {"queen.rif", "kov_huds"},
    {"hnpc_civvie.rif", "kov_huds"},
    {"hnpczhar_vrask.rif", "kov_huds"},
    {"hnpc_kurvanth.rif", "kov_huds"},
    {"hnpcsothrel.rif", "kov_huds"},
    {"sentry.rif", "kov_huds"},
    {"disk.rif", "kov_huds"},
    {"mdisk.rif", "kov_huds"},
    {"ShotgunBot.rif", "Dravost\\kov_huds"},
}};

struct NPCModelFile {
    std::string fileName;
    std::string path;  // folder\file name, or the file name alone without a folder
    RifHandle* handle = nullptr;

    // The same model: file names equal ignoring case.
    bool SameModel(const NPCModelFile& other) const;
};

// The model files the level needs; the level file's chunk tree goes here. 0 when a model file the
// level needs cannot be loaded (the conversion then fails on that file, LastConversionFailedFile).
int32_t PreloadNPCModels(RifHandle* levelFile);
// End of every game: the NPC model files.
void EndNPCs();

// Which table entries the level needs; the flags of the last PreloadNPCModels.
using NPCModelNeeded = std::array<bool, kNPCModelCount>;
NPCModelNeeded NPCModelsNeeded(RifHandle* levelFile);
const NPCModelNeeded& LastNPCModelsNeeded();

void LoadQueuedModelRif(NPCModelFile& file, int32_t progressStart, int32_t progressRange);
void UnloadNPCModelFile(NPCModelFile& file);
bool PlacedNPCHasMission3(const chunks::GeneratorChunk& placed);
// The files loaded now, in loading order.
const std::vector<NPCModelFile>& LoadedNPCModels();
// Forgets the list without unloading (the loader's reset unloads every handle), for tests.
void ResetNPCModels();

}  // namespace kov::level
