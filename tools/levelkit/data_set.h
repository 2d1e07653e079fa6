// The demo data set's levels, model files and images, made from the text sources under data/:
//   images/pictures.txt   the picture catalogue and the image files it lists
//   levels/*.lvl          one level each: kov_rifs/<name>.rif and its textures
//   models/*.mdl          one model file each: the path its "model" line gives, and its textures
// Every file made is read back and checked before it is added to the output.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/levelkit/level_source.h"
#include "tools/levelkit/model_source.h"
#include "tools/levelkit/output.h"
#include "tools/levelkit/pictures.h"

namespace kov::levelkit {

// Adds a level's file and texture images to `outputs`, each checked; false with the problems.
bool AddLevelOutputs(const LevelDescription& level, const PictureCatalogue& pictures, OutputSet& outputs,
                     std::vector<std::string>& problems);

// Adds a model file and its texture images, each checked.
bool AddModelOutputs(const ModelDescription& model, const PictureCatalogue& pictures, OutputSet& outputs,
                     std::vector<std::string>& problems);

// Adds the catalogue's own image files.
bool AddImageOutputs(const PictureCatalogue& pictures, OutputSet& outputs, std::vector<std::string>& problems);

// Reads every source under `sourceFolder` and makes every file; false with every error found (each
// "file:line: what is wrong"). A level's file is named by its 'level' line; two sources naming one level
// are an error at the second. A level may have its own pictures beside its source, in
// levels/<source>.pictures.txt (picture lines only), added to the shared catalogue for it alone. Each
// level made adds a line to `made`: its source, its file and what it holds.
bool MakeDataSet(const std::filesystem::path& sourceFolder, OutputSet& outputs, std::vector<std::string>& errors,
                 std::vector<std::string>* made = nullptr);

}  // namespace kov::levelkit
