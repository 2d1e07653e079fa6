// The chunks every file the tools write begins with, and the shape and object chunks of its placed
// things, made through the game's chunk classes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chunks/environment.h"
#include "chunks/object.h"
#include "chunks/rif_file.h"
#include "chunks/shape.h"
#include "tools/levelkit/level_source.h"

namespace kov::levelkit {

// "TSLENVDT" with its header and the file's name ("ENDTHEAD", "RIFFNAME").
chunks::EnvironmentDataChunk& AddEnvironment(chunks::RifFileChunk& root, const std::string& name);

// "BMPNAMES" (and its "BMNAMVER"): texture i is bitmap i, named by its picture.
void AddBitmapNames(chunks::ParentChunk& environment, const std::vector<TextureDesc>& textures);

// A "TSLSHAPE" holding the record, with the next shape index.
chunks::ShapeChunk& AddShapeChunk(chunks::RifFileChunk& root, const std::string& name, const chunks::ChunkShapeData& data,
                                  int32_t flags, int32_t shapeIndex);

// A "TSOBJECT" with its header, showing `shape` (when given).
chunks::ObjectChunk& AddObjectChunk(chunks::RifFileChunk& root, const std::string& name, uint32_t flags, const Point3& position,
                                    const chunks::ChunkQuaternion& orientation, int32_t index, chunks::ShapeChunk* shape);

}  // namespace kov::levelkit
