// make_fuzz_seeds SOURCE CORPUS: the seeds of the huffman, platform_text and save_file fuzz targets, made
// at build time from the text sources in SOURCE (the repository's data/ folder) and from samples written
// here, into CORPUS/<target>, the folders scripts/run-fuzzers hands each target.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/save_file_world.h"
#include "platform/posix/posix_settings.h"
#include "shell/core/huffman.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

bool failed = false;

std::optional<Bytes> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteSeed(const fs::path& folder, const std::string& name, const Bytes& bytes) {
    std::error_code error;
    fs::create_directories(folder, error);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "make_fuzz_seeds: cannot write %s\n", (folder / name).c_str());
        failed = true;
    }
}

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

Bytes Compressed(const Bytes& plain) {
    std::optional<Bytes> block = kov::shell::HuffmanCompress(plain.data(), plain.size());
    if (!block) {
        std::fprintf(stderr, "make_fuzz_seeds: cannot compress %zu bytes\n", plain.size());
        failed = true;
        return {};
    }
    return *block;
}

// The target decodes its input as a block, and also builds a block from the input's data after an edit
// count and its 5-byte edits: seeds of both kinds.
void MakeHuffmanSeeds(const fs::path& source, const fs::path& folder) {
    std::vector<std::pair<std::string, Bytes>> plains = {
        {"empty", {}},
        {"one_byte", Text("a")},
        {"long_run", Bytes(4000, 'a')},
        {"two_symbols", Text(std::string(300, 'x') + std::string(5, 'y'))},
    };
    Bytes every(256);
    for (size_t i = 0; i < every.size(); ++i) every[i] = static_cast<uint8_t>(i);
    plains.emplace_back("every_byte", every);
    for (const char* name : {"texts/language.txt", "fastfile/archives.txt", "fastfile/common/credits.txt"}) {
        std::optional<Bytes> text = ReadFile(source / name);
        if (!text) {
            std::fprintf(stderr, "make_fuzz_seeds: cannot read %s\n", (source / name).c_str());
            failed = true;
            continue;
        }
        plains.emplace_back(fs::path(name).stem().string(), *text);
    }
    for (const auto& [name, plain] : plains) {
        WriteSeed(folder, "block_" + name, Compressed(plain));
        // No edits: the data is compressed and must come back.
        Bytes build = {0};
        build.insert(build.end(), plain.begin(), plain.end());
        WriteSeed(folder, "build_" + name, build);
    }
    // One edit of each kind (flip, cut, header word, stream byte) on a small text.
    Bytes edited = {4, 9, 0, 0, 0x55, 0, 40, 0, 1, 0, 0, 2, 0, 2, 7, 0, 5, 0, 3, 0xAA, 0};
    const Bytes words = Text("the quick brown fox jumps over the lazy dog, again and again");
    edited.insert(edited.end(), words.begin(), words.end());
    WriteSeed(folder, "build_edited", edited);
}

// Game paths, wildcards and settings files; the target reads each input as all three.
void MakePlatformTextSeeds(const fs::path& source, const fs::path& folder) {
    const char* paths[] = {"Dravost\\language.txt",
                           "fastfile\\ffinfo.txt",
                           "Graphics/Menus/Title.BMP",
                           "kov_rifs\\Backup\\a.rif",
                           "..\\..\\etc\\passwd",
                           "a\\.\\b\\..\\c",
                           "C:\\kov\\CONFIG.CFG",
                           "\\\\server\\share\\x",
                           "a//b\\\\c",
                           "level?.rif*.txt",
                           "*.*",
                           "name with spaces.txt"};
    int n = 0;
    for (const char* path : paths) WriteSeed(folder, "text_" + std::to_string(n++), Text(path));

    kov::platform::TextFileSettings::Values values;
    values["Source Path"] = "C:\\Games\\Kov\\";
    values["AudioCDDrive"] = "  d";
    values["#odd=key"] = "line\nbreak\t%";
    values["empty"] = "";
    WriteSeed(folder, "settings", Text(kov::platform::TextFileSettings::Format(values)));

    std::optional<Bytes> archives = ReadFile(source / "fastfile/archives.txt");
    if (archives) WriteSeed(folder, "archives_list", *archives);
}

// A whole save file of the game's own writers, the same blocks as a bare stream (the target also reads
// its input as the blocks after a header), and a few damaged copies.
void MakeSaveFileSeeds(const fs::path& folder) {
    kov::fuzz::RegisterModelKind();
    const Bytes file = kov::fuzz::SampleSaveFile();
    kov::world::SaveFileContents contents;
    if (file.empty() || kov::world::ParseSaveFile(file, contents) != kov::world::SaveFileError::None) {
        std::fprintf(stderr, "make_fuzz_seeds: the sample save file does not read back\n");
        failed = true;
        return;
    }
    WriteSeed(folder, "save_whole", file);
    WriteSeed(folder, "save_blocks", contents.blocks);
    Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() / 2));
    WriteSeed(folder, "save_cut", cut);
    Bytes zeroSize = contents.blocks;
    zeroSize[20] = zeroSize[21] = zeroSize[22] = zeroSize[23] = 0;  // the strategy block's size
    WriteSeed(folder, "save_blocks_zero_size", zeroSize);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_fuzz_seeds SOURCE CORPUS\n");
        return 2;
    }
    const fs::path source = argv[1];
    const fs::path corpus = argv[2];
    MakeHuffmanSeeds(source, corpus / "huffman");
    MakePlatformTextSeeds(source, corpus / "platform_text");
    MakeSaveFileSeeds(corpus / "save_file");
    return failed ? 1 : 0;
}
