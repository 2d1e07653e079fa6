/*
 * Resolves image names to paths and loads each path into the image table once. LoadImageByName
 * picks the source from the flags, checks the path, returns the number of an image already listed
 * under it, and otherwise loads a surface or texture and fills a new header. Names of level
 * bitmaps are matched against the descriptions in the current level file, through a shared index
 * while a LevelImageLookup lives. RegisterRenderImports hands the entry points to the renderer.
 */
#include "level/image_names.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "chunks/environment.h"
#include "chunks/rif_file.h"
#include "level/loading_screen.h"
#include "level/rif_load.h"
#include "platform/platform.h"
#include "render/images.h"
#include "render/render_imports.h"
#include "shell/flow_table.h"
#include "shell/core/fastfile.h"
#include "shell/core/registry.h"
#include "shell/window.h"

namespace kov::level {
namespace {

// How many LevelImageLookups live, and the index of the file last resolved against under them.
struct LookupState {
    int depth = 0;
    std::unique_ptr<chunks::LevelImageIndex> index;
};

// One state for the whole program, which is why the look-up objects themselves carry no data.
LookupState& Lookup() {
    static LookupState state;
    return state;
}

// Copies the text when it fits with its terminating zero.
const char* CopyIfFits(char* buffer, size_t bufferSize, const std::string& text) {
    if (!buffer || text.size() >= bufferSize) return nullptr;
    // The extra byte is the terminating zero. The >= above keeps room for it: a buffer of 12 takes
    // 11 characters at most.
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return buffer;
}

// Folder, a backslash unless the folder ends in one, then the name.
std::string InFolder(const char* folder, const char* name) {
    std::string path = folder;
    // back() needs a folder that is not empty; the caller skips null and empty ones.
    if (path.back() != '\\' && path.back() != '/') path += '\\';
    return path + name;
}

// Tries the local folder and then the configured root in the archives, then both again as loose
// files. An archived image under the configured root therefore comes before a loose one in the
// local folder.
const char* ResolveInGraphicsFolders(char* buffer, size_t bufferSize, const char* name) {
    const char* folders[2] = {kLocalGraphicsFolder, shell::GraphicsRoot()};
    // Archives first, then the loose files.
    for (int pass = 0; pass < 2; ++pass) {
        for (const char* folder : folders) {
            if (!folder || !*folder) continue;
            const std::string path = InFolder(folder, name);
            const bool found = pass == 0 ? shell::ffFindSubfile(path.c_str()) != nullptr : IsExistingFile(path.c_str());
            // The first hit ends the search, even if its path does not fit the buffer and the
            // result is null.
            if (found) return CopyIfFits(buffer, bufferSize, path);
        }
    }
    return nullptr;
}

const char* ResolveInLevelBitmaps(char* buffer, size_t bufferSize, const char* name, uint32_t loadFlags) {
    chunks::RifFileChunk* file = CurrentRifFile();
    if (!file) return nullptr;
    chunks::EnvironmentDataChunk* environment = CurrentEnvironmentData();
    if (!environment) return nullptr;
    // The 8-bit libraries serve displays of 8 bits or fewer, and even there not textures, which
    // take the generic path.
    const bool eightBit = render::DisplayBitsPerPixel() <= 8 && (loadFlags & kImageKindMask) != kImageKindTexture;
    const char* found = nullptr;
    // Writes the path into the caller's buffer and reports whether that worked; found keeps the
    // outcome for the return below.
    const auto build = [&](const chunks::ImageDescriptor& descriptor) {
        found = BuildImagePathFromDescriptor(buffer, bufferSize, descriptor, environment, eightBit);
        return found != nullptr;
    };
    LookupState& lookup = Lookup();
    if (lookup.depth > 0) {
        if (!lookup.index || !lookup.index->Indexes(*file)) lookup.index = std::make_unique<chunks::LevelImageIndex>(*file, environment);
        lookup.index->ForEach(name, render::CurrentGameModeName(), build);
    } else {
        chunks::ForEachLevelImageDescriptor(*file, name, render::CurrentGameModeName(), build);
    }
    return found;
}

}  // namespace

// The archive is asked first, so an archived image hides a loose file of the same path. The loader
// then gets either bytes and their size or a file name, not both.
render::AwLoadOptions ImageSourceOptions(const char* path) {
    render::AwLoadOptions options;
    size_t archived = 0;
    if (const uint8_t* data = shell::ffFindSubfile(path, &archived)) {
        options.memory = data;
        options.sourceSize = static_cast<int64_t>(archived);
    } else {
        options.fileName = path;
    }
    return options;
}

bool IsExistingFile(const char* path) {
    if (!path || !*path) return false;
    platform::FileSystem& files = platform::Files();
    return files.Exists(path) && !files.IsDirectory(path);
}

// A count rather than a flag, so that look-ups can nest: the end of an inner one leaves the index
// to the outer one.
LevelImageLookup::LevelImageLookup() {
    ++Lookup().depth;
}

LevelImageLookup::~LevelImageLookup() {
    // The index goes with the last look-up, because the lists it was made from may change once
    // none is alive.
    if (--Lookup().depth == 0) Lookup().index.reset();
}

const char* ResolveImagePath(char* buffer, size_t bufferSize, const char* imageName, uint32_t loadFlags) {
    if (!imageName) return nullptr;
    switch (loadFlags & kImagePathSourceMask) {
        case kImagePathUnchanged: return CopyIfFits(buffer, bufferSize, imageName);
        case kImagePathGraphics: return ResolveInGraphicsFolders(buffer, bufferSize, imageName);
        case kImagePathLevelBitmaps: return ResolveInLevelBitmaps(buffer, bufferSize, imageName, loadFlags);
        // Reached by kImagePathNone, the one remaining value of the two source bits.
        default: return nullptr;
    }
}

// Three layouts share one pattern of root, folders and base name. For rif base "MEDLAB", image
// base "WALL" and no kind flags, the generic path is "GenG-Tex\MEDLAB\WALL.BM0". In 8-bit mode
// without a game mode it is "ToolsTex\MEDLAB\WALL.PG0", and with the fixed palette flag
// "Fix-Tex\MEDLAB\WALL.PG0".
const char* BuildImagePathFromDescriptor(char* buffer, size_t bufferSize, const chunks::ImageDescriptor& descriptor,
                                         const chunks::ParentChunk* environment, bool eightBit) {
    const std::string base = chunks::ImageBaseName(descriptor.fileName);
    const std::string rifBase = environment ? chunks::GetRifBaseName(*environment) : std::string("empty");
    const int32_t kind = descriptor.flags;
    const char* gameMode = render::CurrentGameModeName();
    const bool hasGameMode = gameMode && *gameMode;
    std::string path;
    if (eightBit && (kind & chunks::kImageKindFixedPalette)) {
        path = FixedPaletteTextureRoot;
        if (!descriptor.extraName.empty()) path += descriptor.extraName + "\\";
        if (kind & chunks::kImageKindSprite) path += "Sprites\\";
        path += (kind & chunks::kImageKindRifName) ? descriptor.rifName : rifBase;
        path += "\\" + base + ".PG0";
    } else if (eightBit) {
        path = hasGameMode ? GameModeTextureRoot : ToolsTextureRoot;
        path += rifBase + "\\";
        if (hasGameMode) path += std::string(gameMode) + "\\";
        if (kind & chunks::kImageKindSprite) path += "Sprites\\";
        // In this layout the descriptor's rif name is a further folder below the rif base; in the
        // other two it takes the place of the rif base.
        if (kind & chunks::kImageKindRifName) path += descriptor.rifName + "\\";
        path += base + ".PG0";
    } else {
        path = GenericTextureRoot;
        // The sprite flag wins over the external shape flag: with both set, only the sprite folder
        // is added.
        if (kind & chunks::kImageKindSprite) {
            path += "Sprites\\";
        } else if (kind & chunks::kImageKindExternalShape) {
            path += "SubShps\\All\\";
        }
        path += (kind & chunks::kImageKindRifName) ? descriptor.rifName : rifBase;
        path += "\\" + base + ".BM0";
    }
    return CopyIfFits(buffer, bufferSize, path);
}

int32_t LoadImageByName(const char* imageName, uint32_t loadFlags) {
    // Long loads keep the window answering.
    shell::Flow().PumpWindowsMessages();
    // Names come from files: the part a file gives must stay inside the game folder. The graphics
    // folders put the configured root (which may be anywhere) before the name, so there the name alone
    // is checked; the other sources' paths are the file's own words under fixed relative roots.
    const bool underGraphicsRoot = (loadFlags & kImagePathSourceMask) == kImagePathGraphics;
    if (underGraphicsRoot && (!imageName || !IsSafeGamePath(imageName))) return -1;
    char path[render::kImagePathBufferSize];
    if (!ResolveImagePath(path, sizeof path, imageName, loadFlags)) return -1;
    if (!underGraphicsRoot && !IsSafeGamePath(path)) return -1;
    // The path alone decides the match; the flags of this call play no part. A reused image is
    // held for the conversion just as a newly loaded one is.
    if (const int32_t existing = render::GetImageHeaderIndexByName(path); existing != -1) {
        HoldImageForConversion(existing);
        return existing;
    }
    // The table keeps 131 characters of a name; a longer path could never be found again.
    if (std::strlen(path) >= render::kImageHeaderNameSize) return -1;

    // The two flag words use different bits, so each is translated: kImageLoaderTransparent is 0x8
    // in the load flags but 0x1 for the loader.
    uint32_t loaderFlags = 0;
    if (loadFlags & kImageLoaderFlag10) loaderFlags |= 0x10;
    if (loadFlags & kImageLoaderTransparent) loaderFlags |= 0x1;
    if (loadFlags & kImageLoaderFlag08) loaderFlags |= 0x8;
    const uint32_t kind = loadFlags & kImageKindMask;
    if (kind == kImageKindHeaderOnly) {
        render::AllocateImageHeader();
        return -1;
    }
    if (kind == kImageKindNothing) return -1;

    // A full table takes nothing more.
    if (render::NumImages() >= render::kMaxImageHeaders) return -1;
    // A path longer than the header's name field is refused rather than cut or overrun.
    if (std::strlen(path) >= render::kImageHeaderNameSize) return -1;

    const bool restorable = (loadFlags & kImageRestorable) != 0;
    render::AwLoadOptions options = ImageSourceOptions(path);
    int32_t width = 0;
    int32_t height = 0;
    render::AwRestoreHandle* restore = nullptr;
    options.widthOut = &width;
    options.heightOut = &height;
    if (restorable) options.restoreHandleOut = &restore;

    render::SurfaceHandle surface = nullptr;
    render::TextureHandle texture = nullptr;
    // The other two kinds returned above, so the else branch can only be a texture.
    if (kind == kImageKindSurface) {
        options.flags = loaderFlags;
        surface = render::AwLoadSurface(options);
        if (!surface) return -1;
    } else {
        options.flags = loaderFlags | render::kAwTexture;
        texture = render::AwLoadTexture(options);
        if (!texture) return -1;
    }
    // Taken after the load has succeeded, so a failed load uses up no table entry.
    render::ImageHeader* header = render::AllocateImageHeader();
    header->ImageWidth = width;
    header->ImageHeight = height;
    render::SetImageHeaderName(header, path);
    header->DDSurface = surface;
    header->D3DTexture = texture;
    header->hBackup = restore;
    const int32_t number = render::ImageHeaderNumber(header);
    if (texture) render::GetTextureHandle(header);
    if (restorable) {
        // The fixed text takes 15 characters, the number at most 11 and the terminating zero 1: 27
        // of the 32 spare bytes.
        char comment[render::kImagePathBufferSize + 32];
        std::snprintf(comment, sizeof comment, "Name \"%s\" Number %d", path, number);
        if (surface) {
            render::RegisterRestorableSurface(surface, restore, "Chnktexi", __LINE__, comment);
        } else {
            render::RegisterRestorableTexture(texture, restore, "Chnktexi", __LINE__, comment);
        }
    }
    HoldImageForConversion(number);
    return number;
}

void RegisterRenderImports() {
    // Starts from the current table so that imports set elsewhere stay in place.
    render::RenderImports imports = render::GetRenderImports();
    imports.loadImageByName = LoadImageByName;
    imports.resolveImagePath = ResolveImagePath;
    imports.imageSourceOptions = ImageSourceOptions;
    imports.loadingFontImage = LoadingFontImage;
    render::SetRenderImports(imports);
}

}  // namespace kov::level
