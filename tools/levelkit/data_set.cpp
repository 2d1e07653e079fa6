/*
 * Turns a folder of text sources into finished files held in memory, reading each one back before
 * it goes into the output set. MakeDataSet loads the picture catalogue first, because images,
 * levels and models all draw from it, then handles the three kinds in that order. Problems gather
 * as text in one shared list, and a function succeeds when that list did not grow during its call.
 * A file whose check fails is still added to the set, so a caller must look at the result before
 * it uses the outputs.
 */
#include "tools/levelkit/data_set.h"

#include <algorithm>
#include <map>

#include "tools/levelkit/level_writer.h"
#include "tools/levelkit/model_writer.h"
#include "tools/levelkit/readback.h"

namespace kov::levelkit {

namespace fs = std::filesystem;

namespace {

// Every file of a folder with that extension, sorted so that runs make the same data in the same order.
std::vector<fs::path> SourcesIn(const fs::path& folder, const std::string& extension) {
    // A missing folder gives an empty list, so a source tree without levels or models is not an
    // error. Subfolders are not searched.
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

void AddTextureOutputs(const std::vector<TextureFile>& files, const PictureCatalogue& pictures, OutputSet& outputs,
                       std::vector<std::string>& problems) {
    // Levels and models share textures by path: the first to need one draws it, and later ones
    // find it in the set and skip it.
    const Palette palette = LevelPalette();
    for (const TextureFile& texture : files) {
        if (outputs.Has(texture.path)) continue;
        Picture picture = pictures.Draw(texture.picture);
        const Palette colours = texture.brightness == 1.0 ? palette : ScalePalette(palette, texture.brightness);
        // The pixels go through the same scaling and rounding as the palette. A pixel that matched
        // a palette colour before therefore still matches that entry exactly, and the eight-bit
        // encoder finds it at distance zero.
        if (texture.brightness != 1.0) {
            for (Rgb& c : picture.pixels) c = ScalePalette({c}, texture.brightness).front();
        }
        std::vector<uint8_t> bytes = texture.eightBit ? EncodeIlbm(picture, {colours}, IlbmOptions()) : EncodeBmp24(picture);
        // The check must come before the bytes are moved into the set. Eight-bit textures are not
        // held to exact pixels, since each colour was replaced by its nearest palette entry.
        Report(problems, texture.path, CheckImageFile(bytes, picture, !texture.eightBit));
        outputs.Add(texture.path, std::move(bytes));
    }
}

// A chunk file's image checked against the tree it came from, added at `path`.
void AddChunkFile(const std::string& path, chunks::RifFileChunk& tree, bool compressed, bool checkReferences,
                  OutputSet& outputs, std::vector<std::string>& problems) {
    // An empty image is how the tree reports that it could not be written.
    std::vector<uint8_t> image = tree.MakeFileImage(compressed);
    if (image.empty()) {
        problems.push_back(path + ": the file cannot be written");
        return;
    }
    ReadBackOptions options;
    options.expectCompressed = compressed;
    options.checkReferences = checkReferences;
    Report(problems, path, CheckChunkFileImage(image, tree, options));
    if (!outputs.Add(path, std::move(image))) problems.push_back(path + ": made twice");
}

}  // namespace

bool AddLevelOutputs(const LevelDescription& level, const PictureCatalogue& pictures, OutputSet& outputs,
                     std::vector<std::string>& problems) {
    // The list may already hold problems from earlier calls, so the result compares counts instead
    // of testing for an empty list.
    const size_t before = problems.size();
    // Missing pictures are looked for before the tree is built so that they are all reported at
    // once; building reports by an exception, which carries a single error.
    const std::vector<SourceError> missing = MissingLevelPictures(level, pictures);
    for (const SourceError& fault : missing) problems.push_back(fault.Text());
    if (!missing.empty()) return false;
    std::unique_ptr<chunks::RifFileChunk> tree;
    try {
        tree = BuildLevelTree(level, pictures);
    } catch (const SourceFailure& failure) {
        problems.push_back(failure.Error().Text());
        return false;
    }
    AddChunkFile(LevelFilePath(level), *tree, level.compressed, true, outputs, problems);
    // An alias is the same tree written again under another path, and each copy is encoded and
    // checked on its own.
    for (const std::string& alias : level.aliases)
        AddChunkFile("kov_rifs/" + alias + ".rif", *tree, level.compressed, true, outputs, problems);
    if (level.textureImages) AddTextureOutputs(LevelTextureFiles(level), pictures, outputs, problems);
    return problems.size() == before;
}

bool AddModelOutputs(const ModelDescription& model, const PictureCatalogue& pictures, OutputSet& outputs,
                     std::vector<std::string>& problems) {
    const size_t before = problems.size();
    std::unique_ptr<chunks::RifFileChunk> tree;
    try {
        tree = BuildModelTree(model, pictures);
    } catch (const SourceFailure& failure) {
        problems.push_back(failure.Error().Text());
        return false;
    }
    // Unlike a level, a model file is always compressed and its references are left unchecked.
    AddChunkFile(model.path, *tree, true, false, outputs, problems);
    AddTextureOutputs(ModelTextureFiles(model), pictures, outputs, problems);
    return problems.size() == before;
}

bool AddImageOutputs(const PictureCatalogue& pictures, OutputSet& outputs, std::vector<std::string>& problems) {
    const size_t before = problems.size();
    for (const ImageFileDesc& file : pictures.Files()) {
        const Picture& picture = pictures.Draw(file.picture);
        std::vector<uint8_t> bytes = EncodePicture(picture, file.format, file.transparent, file.packed);
        // These two formats store all 24 bits of a pixel, so the picture must come back unchanged;
        // the other colour formats go through a palette.
        const bool exact = file.format == ImageFormat::Bmp24 || file.format == ImageFormat::Ppm;
        if (file.format == ImageFormat::Pgm || file.format == ImageFormat::Pbm) {
            // Grey images are checked for their size and form only; their pixels are the picture's greys.
            std::string why;
            if (!DecodeImage(bytes, why)) problems.push_back(file.path + ": " + why);
        } else {
            Report(problems, file.path, CheckImageFile(bytes, picture, exact));
            // This format holds several versions in one file. The second check sets a limit of 16
            // colours, so that a smaller version is read too.
            if (file.format == ImageFormat::IlbmVersions)
                Report(problems, file.path + " (16 colours)", CheckImageFile(bytes, picture, false, 16));
        }
        if (!outputs.Add(file.path, std::move(bytes))) problems.push_back(file.path + ": made twice");
    }
    return problems.size() == before;
}

bool MakeDataSet(const fs::path& sourceFolder, OutputSet& outputs, std::vector<std::string>& errors,
                 std::vector<std::string>* made) {
    const size_t before = errors.size();
    PictureCatalogue pictures;
    const fs::path catalogue = sourceFolder / "images" / "pictures.txt";
    std::string text;
    // Nothing can be drawn without the catalogue, so a fault here ends the run. Later faults skip
    // one source and go on, which lets a single run report them all.
    if (!ReadWholeHostFile(catalogue, text)) {
        errors.push_back(catalogue.string() + ": cannot be read");
        return false;
    }
    SourceError error;
    if (!pictures.Load(text, catalogue.string(), error)) {
        errors.push_back(error.Text());
        return false;
    }
    // The result can be dropped: any fault is already in the list, and the count at the end sees
    // it.
    AddImageOutputs(pictures, outputs, errors);

    // Each level is made once; its file is named by its 'level' line.
    std::map<std::string, std::string> levelSources;
    for (const fs::path& source : SourcesIn(sourceFolder / "levels", ".lvl")) {
        if (!ReadWholeHostFile(source, text)) {
            errors.push_back(source.string() + ": cannot be read");
            continue;
        }
        LevelDescription level;
        std::vector<SourceError> faults;
        if (!ParseLevelSource(text, source.string(), level, faults)) {
            for (const SourceError& fault : faults) errors.push_back(fault.Text());
            continue;
        }
        const std::string where = source.string() + ":" + std::to_string(level.nameLine);
        // A second insertion under the same name leaves the first entry alone, so the message can
        // say where the name was first used. The name stays claimed even if that first level fails
        // further on.
        const auto [named, first] = levelSources.emplace(level.name, where);
        if (!first) {
            errors.push_back(where + ": level '" + level.name + "' is made by " + named->second +
                             " already: a level's file (" + LevelFilePath(level) + ") is named by its 'level' line");
            continue;
        }
        PictureCatalogue own;
        const PictureCatalogue* levelPictures = &pictures;
        fs::path ownFile = source;
        // For levels/a.lvl this gives levels/a.pictures.txt. Its last extension is .txt, so the
        // search for .lvl files does not pick it up.
        ownFile.replace_extension(".pictures.txt");
        if (std::error_code code; fs::exists(ownFile, code)) {
            // The level's pictures go into a copy, which keeps them out of every other level. The
            // copy is declared outside this block because levelPictures may point to it until the
            // level is made.
            own = pictures;
            const size_t files = own.Files().size();
            if (!ReadWholeHostFile(ownFile, text)) {
                errors.push_back(ownFile.string() + ": cannot be read");
                continue;
            }
            if (!own.Load(text, ownFile.string(), error)) {
                errors.push_back(error.Text());
                continue;
            }
            // More files than before loading means that the level's own catalogue had 'file'
            // lines, whose images would never be written: AddImageOutputs has already run on the
            // shared catalogue.
            if (own.Files().size() != files) {
                errors.push_back(ownFile.string() + ": 'file' lines belong in images/pictures.txt; a level's own file holds pictures");
                continue;
            }
            levelPictures = &own;
        }
        // The level is made on the left of the test, so it is made even when the caller passes no
        // list.
        if (AddLevelOutputs(level, *levelPictures, outputs, errors) && made) {
            const std::string stem = source.stem().string();
            made->push_back(source.string() + ": " + LevelFilePath(level) + " (" + std::to_string(level.rooms.size()) +
                            " rooms, " + std::to_string(level.objects.size()) + " objects" +
                            (stem == level.name ? "" : "; named by its 'level' line") + ")");
        }
    }
    for (const fs::path& source : SourcesIn(sourceFolder / "models", ".mdl")) {
        if (!ReadWholeHostFile(source, text)) {
            errors.push_back(source.string() + ": cannot be read");
            continue;
        }
        ModelDescription model;
        if (!ParseModelSource(text, source.string(), model, error)) {
            errors.push_back(error.Text());
            continue;
        }
        AddModelOutputs(model, pictures, outputs, errors);
    }
    return errors.size() == before;
}

}  // namespace kov::levelkit
