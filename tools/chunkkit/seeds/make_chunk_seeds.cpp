// make_chunk_seeds FOLDER: writes small level files into FOLDER as seeds for the chunk fuzzer, so that
// it starts from real layouts (plain and compressed, environment data, shapes, objects, nesting).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/chunkkit/chunk_builder.h"
#include "tools/chunkkit/game_mode_sample.h"
#include "tools/chunkkit/object_sample.h"
#include "tools/chunkkit/sample_level.h"
#include "tools/chunkkit/shape_sample.h"
#include "shell/core/huffman.h"

namespace {

// Replaces an existing file. If the file can't be opened, the stream is already in a failed state,
// the write does nothing and the result is false.
bool Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// A small image without shapes or objects, whose header version differs from the generated
// samples'.
std::vector<uint8_t> Environment() {
    kov::chunks::ChunkBuilder b;
    b.Begin("TSLENVDT");
    b.Begin("ENDTHEAD").I32(1).Fixed("environment", 16).I32(4).End();
    b.Begin("RIFFNAME").Padded("seed").End();
    b.Begin("ENVSDSCL").F64(2.0).End();
    b.Begin("ENVACOUS").I32(2).F32(0.5f).I32(0).End();
    b.Begin("SOUNDDIR").Padded("sound\\seed").End();
    b.Begin("RANTEXID").Padded("hnpcmarine").I32(3).I32s({1, 2, 3}).I32(0).I32(0).End();
    // Puts a chunk inside another of the same identifier, so a reader has to follow the nesting
    // and not just the name.
    b.Begin("SPECLOBJ").Begin("SPECLOBJ").Begin("RIFVERIN").I32(1).End().End().End();
    b.End();
    b.Begin("RIFVERIN").I32(2).End();
    return b.FileImage();
}

}  // namespace

// Returns 0 when the writes succeed, 1 when one fails and 2 for a wrong argument count.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_chunk_seeds FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    // This overload reports through `error` instead of throwing. The value isn't read: a folder
    // that couldn't be made shows up as a failed first write.
    std::filesystem::create_directories(folder, error);
    const std::vector<uint8_t> sample =
        kov::chunks::MakeSampleLevelImage({.approximateBytes = 2500, .pointsPerShape = 5, .seed = 3});
    const std::vector<uint8_t> environment = Environment();
    // After the first failure the short-circuit skips the remaining writes, though the later
    // images are still generated.
    bool ok = Write(folder / "sample_plain.rif", sample) && Write(folder / "environment.rif", environment);
    ok = ok && Write(folder / "sample_compressed.rif", *kov::shell::HuffmanCompress(sample));
    ok = ok && Write(folder / "environment_compressed.rif", *kov::shell::HuffmanCompress(environment));
    // Three shapes are the fewest that reach all three variants in Shape, which picks by the
    // remainder of 3. Four points make two triangles each.
    const std::vector<uint8_t> shapes = kov::chunks::MakeShapeSampleImage({.shapes = 3, .pointsPerShape = 4});
    ok = ok && Write(folder / "shapes_plain.rif", shapes);
    ok = ok && Write(folder / "shapes_compressed.rif", *kov::shell::HuffmanCompress(shapes));
    const std::vector<uint8_t> levelData = kov::chunks::MakeLevelDataSampleImage();
    ok = ok && Write(folder / "level_data_plain.rif", levelData);
    ok = ok && Write(folder / "level_data_compressed.rif", *kov::shell::HuffmanCompress(levelData));
    // Two modules are the fewest that give both AI chunks, one for the first module and one for a
    // module that joins it.
    const std::vector<uint8_t> objects =
        kov::chunks::MakeObjectSampleImage({.modules = 2, .placedObjects = 1});
    ok = ok && Write(folder / "objects_plain.rif", objects);
    ok = ok && Write(folder / "objects_compressed.rif", *kov::shell::HuffmanCompress(objects));
    if (!ok) {
        std::fprintf(stderr, "make_chunk_seeds: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
