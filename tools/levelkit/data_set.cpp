#include "tools/levelkit/data_set.h"

#include <algorithm>

#include "tools/levelkit/level_writer.h"
#include "tools/levelkit/readback.h"

namespace kov::levelkit {

namespace fs = std::filesystem;

namespace {

// Every file of a folder with that extension, sorted so that runs make the same data in the same order.
std::vector<fs::path> SourcesIn(const fs::path& folder, const std::string& extension) {
    std::vector<fs::path> files;
    std::error_code code;
    if (!fs::is_directory(folder, code)) return files;
    for (const auto& entry : fs::directory_iterator(folder, code))
        if (entry.is_regular_file() && entry.path().extension() == extension) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

void Report(std::vector<std::string>& into, const std::string& where, const std::vector<std::string>& problems) {
    for (const std::string& problem : problems) into.push_back(where + ": " + problem);
}

}  // namespace

bool AddLevelOutputs(const LevelDescription& level, const PictureCatalogue& pictures, OutputSet& outputs,
                     std::vector<std::string>& problems) {
    const size_t before = problems.size();
    std::unique_ptr<chunks::RifFileChunk> tree;
    try {
        tree = BuildLevelTree(level, pictures);
    } catch (const SourceFailure& failure) {
        problems.push_back(failure.Error().Text());
        return false;
    }
    const std::string path = LevelFilePath(level);
    std::vector<uint8_t> image = tree->MakeFileImage(level.compressed);
    if (image.empty()) {
        problems.push_back(path + ": the level file cannot be written");
        return false;
    }
    ReadBackOptions options;
    options.expectCompressed = level.compressed;
    Report(problems, path, CheckChunkFileImage(image, *tree, options));
    if (!outputs.Add(path, std::move(image))) problems.push_back(path + ": made twice");

    if (level.textureImages) {
        const Palette palette = LevelPalette();
        for (const TextureFile& texture : LevelTextureFiles(level)) {
            if (outputs.Has(texture.path)) continue;
            const Picture& picture = pictures.Draw(texture.picture);
            IlbmOptions ilbm;
            std::vector<uint8_t> bytes = texture.eightBit ? EncodeIlbm(picture, {palette}, ilbm) : EncodeBmp24(picture);
            Report(problems, texture.path, CheckImageFile(bytes, picture, !texture.eightBit));
            outputs.Add(texture.path, std::move(bytes));
        }
    }
    return problems.size() == before;
}

bool AddImageOutputs(const PictureCatalogue& pictures, OutputSet& outputs, std::vector<std::string>& problems) {
    const size_t before = problems.size();
    for (const ImageFileDesc& file : pictures.Files()) {
        const Picture& picture = pictures.Draw(file.picture);
        std::vector<uint8_t> bytes = EncodePicture(picture, file.format, file.transparent, file.packed);
        const bool exact = file.format == ImageFormat::Bmp24 || file.format == ImageFormat::Ppm;
        if (file.format == ImageFormat::Pgm || file.format == ImageFormat::Pbm) {
            // Grey images are checked for their size and form only; their pixels are the picture's greys.
            std::string why;
            if (!DecodeImage(bytes, why)) problems.push_back(file.path + ": " + why);
        } else {
            Report(problems, file.path, CheckImageFile(bytes, picture, exact));
            if (file.format == ImageFormat::IlbmVersions)
                Report(problems, file.path + " (16 colours)", CheckImageFile(bytes, picture, false, 16));
        }
        if (!outputs.Add(file.path, std::move(bytes))) problems.push_back(file.path + ": made twice");
    }
    return problems.size() == before;
}

bool MakeDataSet(const fs::path& sourceFolder, OutputSet& outputs, std::vector<std::string>& errors) {
    const size_t before = errors.size();
    PictureCatalogue pictures;
    const fs::path catalogue = sourceFolder / "images" / "pictures.txt";
    std::string text;
    if (!ReadWholeHostFile(catalogue, text)) {
        errors.push_back(catalogue.string() + ": cannot be read");
        return false;
    }
    SourceError error;
    if (!pictures.Load(text, catalogue.string(), error)) {
        errors.push_back(error.Text());
        return false;
    }
    AddImageOutputs(pictures, outputs, errors);

    for (const fs::path& source : SourcesIn(sourceFolder / "levels", ".lvl")) {
        if (!ReadWholeHostFile(source, text)) {
            errors.push_back(source.string() + ": cannot be read");
            continue;
        }
        LevelDescription level;
        if (!ParseLevelSource(text, source.string(), level, error)) {
            errors.push_back(error.Text());
            continue;
        }
        AddLevelOutputs(level, pictures, outputs, errors);
    }
    return errors.size() == before;
}

}  // namespace kov::levelkit
