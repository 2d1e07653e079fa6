// Turning a level description into a level file through the game's chunk classes: the environment
// data (names, scale, acoustics, bitmap list, palettes and game modes, light set, generator settings,
// game settings and the special objects), then each module's shape and object chunk (with the
// visibility, entry points, waypoints and AI membership worked out from the boxes), then the placed
// objects with their shapes and strategy data.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chunks/data_types.h"
#include "chunks/rif_file.h"
#include "tools/levelkit/level_source.h"
#include "tools/levelkit/pictures.h"

namespace kov::levelkit {

// The strategy-block name a level gives a thing of that name (objects, modules, generators, virtual
// objects): the digest of the level name followed by the name.
chunks::SBName LevelThingName(const std::string& levelName, const std::string& name);

// The chunk tree of the level. Texture pictures must be in the catalogue (their sizes set the texture
// coordinates). Throws a SourceFailure for what the description cannot give a file.
std::unique_ptr<chunks::RifFileChunk> BuildLevelTree(const LevelDescription& level, const PictureCatalogue& pictures);

// Every texture and sprite picture the level names that the catalogue lacks, at its line.
std::vector<SourceError> MissingLevelPictures(const LevelDescription& level, const PictureCatalogue& pictures);

// The level's texture images, paths in the data folder: for each picture the level's textures show,
// the 16-bit display's file (GenG-Tex/<level>/<picture>.BM0, a 24-bit BMP), the 8-bit display's
// (ToolsTex/<level>/<picture>.PG0, an ILBM in the level's palette) and one per game mode
// (game-tex/<level>/<mode>/<picture>.PG0, in the mode's palette); for each sprite picture the files of
// sprites (GenG-Tex/Sprites/<sprite>/<picture>.BM0, ToolsTex/<level>/Sprites/<sprite>/<picture>.PG0).
struct TextureFile {
    std::string path;
    std::string picture;
    bool eightBit = false;
    double brightness = 1.0;  // 8-bit files of a game mode: the mode's palette, the picture darkened alike
};
std::vector<TextureFile> LevelTextureFiles(const LevelDescription& level);
// The same for any file's textures, in folders named `owner`.
std::vector<TextureFile> TextureFilesFor(const std::string& owner, const std::vector<TextureDesc>& textures);

// The level's palette: the standard palette (chunks "ENVPALET", and the 8-bit textures).
Palette LevelPalette();

// Where the level file goes in the data folder: "kov_rifs/<name>.rif".
std::string LevelFilePath(const LevelDescription& level);

}  // namespace kov::levelkit
