// One open level or model file ("rif" file): its chunk tree while it is converted, and what the
// conversion made of it. Opening, converting and unloading are level/rif_load.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chunks/environment.h"
#include "chunks/rif_file.h"
#include "level/load_memory.h"
#include "shell/core/list.h"

namespace kov::level {

class ShapeFillQueue;

struct RifHandle {
    // The file's tree; null once DeleteRifChunkTree has run.
    std::unique_ptr<chunks::RifFileChunk> fileChunk;
    // The file chunk's "TSLENVDT" child, or null.
    chunks::EnvironmentDataChunk* environmentData = nullptr;
    // The selected "GAMEMODE", or the environment data itself when no game mode is named.
    chunks::ParentChunk* gameModeChunk = nullptr;
    // The engine shape numbers made from this file, in the order they were made.
    shell::List<int32_t> shapeList;
    // The largest index of the file's bitmap-name list, and the image number of each bitmap index
    // (-1 where none was loaded); empty without a list.
    int32_t highestBitmapIndex = 0;
    std::vector<int32_t> imageTable;
    // The path the file was loaded from, for messages.
    std::string path;
    // Converted as the current level (conversion flag bit 0): its named shapes go with the level.
    bool levelFile = false;
    // The engine shapes and everything hung on them, released with the handle.
    LoadArena arena;
    // The images a file other than the level's own loaded or shared while it was converted; it holds
    // them across level ends until it is unloaded.
    std::vector<int32_t> heldImages;
    // While the level's shapes are made: where their copies wait (level/shape_geometry.h).
    ShapeFillQueue* shapeFills = nullptr;
};

}  // namespace kov::level
