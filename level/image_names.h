// Image names to paths, and images into the image table.
//
// Every image the game shows is loaded through LoadImageByName: the name and a word of load flags give a
// path (ResolveImagePath) from one of three sources: the name unchanged, the graphics folders, or the
// bitmap lists of the current level file, which name images by the texture libraries' folders. The image
// is loaded once, from a fast-file archive when one holds the path and from the files otherwise (the
// platform resolves paths ignoring case). Paths built from a file's contents are checked before they
// reach the file system. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chunks/image_match.h"
#include "render/images.h"

namespace kov::chunks {
class ParentChunk;
}

namespace kov::level {

// Load flags.
inline constexpr uint32_t kImageKindMask = 0x3;
inline constexpr uint32_t kImageKindHeaderOnly = 0;
inline constexpr uint32_t kImageKindSurface = 1;
inline constexpr uint32_t kImageKindTexture = 2;
inline constexpr uint32_t kImageKindNothing = 3;
inline constexpr uint32_t kImageLoaderFlag10 = 1u << 2;
inline constexpr uint32_t kImageLoaderTransparent = 1u << 3;
inline constexpr uint32_t kImageLoaderFlag08 = 1u << 4;
inline constexpr uint32_t kImagePathSourceMask = 0x60;
inline constexpr uint32_t kImagePathUnchanged = 0x00;
inline constexpr uint32_t kImagePathGraphics = 0x20;
inline constexpr uint32_t kImagePathLevelBitmaps = 0x40;
inline constexpr uint32_t kImagePathNone = 0x60;
inline constexpr uint32_t kImageRestorable = 0x100;

// The local graphics folder, and the four texture-library roots (folders of the game folder, each
// ending in a backslash) that level images live under, in the files and in the fast-file archives.
inline constexpr const char* kLocalGraphicsFolder = "Graphics";
inline constexpr const char* GenericTextureRoot = "GenG-Tex\\";
inline constexpr const char* FixedPaletteTextureRoot = "Fix-Tex\\";
inline constexpr const char* GameModeTextureRoot = "game-tex\\";
inline constexpr const char* ToolsTextureRoot = "ToolsTex\\";

// While one lives, level bitmap names go through an index of the current rif file's image lists, made
// at the first name and made again when the current file is another tree, instead of a walk over every
// shape a name. A conversion holds one: while it runs, the shape, sprite and environment lists of the
// files it resolves against stay as they are.
class LevelImageLookup {
public:
    LevelImageLookup();
    ~LevelImageLookup();
    LevelImageLookup(const LevelImageLookup&) = delete;
    LevelImageLookup& operator=(const LevelImageLookup&) = delete;
};

// The buffer holding the path of an image name under the load flags' path source, or null (the buffer
// LoadImageByName resolves into is render::kImagePathBufferSize).
const char* ResolveImagePath(char* buffer, size_t bufferSize, const char* imageName, uint32_t loadFlags);
// The image number of the image (loaded now, or already in the table under that path), or -1.
int32_t LoadImageByName(const char* imageName, uint32_t loadFlags);
// The texture-library path of a description of a level image, or null when it does not fit.
const char* BuildImagePathFromDescriptor(char* buffer, size_t bufferSize, const chunks::ImageDescriptor& descriptor,
                                         const chunks::ParentChunk* environment, bool eightBit);
// The loader's source for a path: the fast-file archive that holds it, else the file.
render::AwLoadOptions ImageSourceOptions(const char* path);
// Whether the path names an existing file that is not a directory.
bool IsExistingFile(const char* path);

// Start-up: the renderer loads its images through its import table (render/render_imports.h).
void RegisterRenderImports();

}  // namespace kov::level
