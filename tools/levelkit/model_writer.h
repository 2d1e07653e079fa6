// Turning a model description into a model file through the game's chunk classes: the environment
// data (name, sound folder, bitmap list), the numbered sounds, a shape and a placed object per shape
// (the object's name is the shape's, by which the engine finds it), the hierarchies as trees of section
// chunks with their keyframe sequences, the alternate shape sets, their collections and the
// level-of-detail distances.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "chunks/rif_file.h"
#include "tools/levelkit/level_writer.h"
#include "tools/levelkit/model_source.h"
#include "tools/levelkit/pictures.h"

namespace kov::levelkit {

std::unique_ptr<chunks::RifFileChunk> BuildModelTree(const ModelDescription& model, const PictureCatalogue& pictures);

// The model's texture images, as LevelTextureFiles gives a level's (folders named by the model's name).
std::vector<TextureFile> ModelTextureFiles(const ModelDescription& model);

}  // namespace kov::levelkit
