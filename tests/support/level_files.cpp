/*
 * Builds a minimal level image from nested chunks in memory and files that same image under level
 * and model paths alike.
 */
#include "tests/support/level_files.h"

#include <string>

#include "tools/chunkkit/chunk_builder.h"

namespace kov::test {

std::vector<uint8_t> EmptyLevelImage(std::string_view name) {
    chunks::ChunkBuilder b;
    // This chunk stays open until the last End, so the header and the name both nest inside it.
    b.Begin("TSLENVDT");
    b.Begin("ENDTHEAD").I32(0).Fixed(name, 16).I32(1).End();
    b.Begin("RIFFNAME").Padded(name).End();
    b.End();
    return b.FileImage();
}

void AddEmptyLevelFile(platform::MemoryFileSystem& files, std::string_view name) {
    files.AddFile("KOV_RIFS/" + std::string(name) + ".RIF", EmptyLevelImage(name));
}

void AddEmptyModelFiles(platform::MemoryFileSystem& files, std::initializer_list<const char*> names) {
    for (const char* name : names) files.AddFile("kov_huds/" + std::string(name) + ".rif", EmptyLevelImage(name));
}

void AddEmptyPlayerModelFiles(platform::MemoryFileSystem& files) {
    AddEmptyModelFiles(files, {"mdisk", "disk"});
}

}  // namespace kov::test
