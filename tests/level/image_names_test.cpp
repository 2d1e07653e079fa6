// Image names to paths through the graphics folders and the level's bitmap lists, and images loaded once.
#include "level/image_names.h"

#include <gtest/gtest.h>

#include "level/rif_load.h"
#include "render/images.h"
#include "tools/levelkit/images.h"
#include "shell/core/fastfile.h"
#include "shell/core/fastfile_writer.h"
#include "shell/core/registry.h"
#include "tests/level/level_builder.h"

namespace kov::test {
namespace {

using level::ResolveImagePath;

class ImageNamesTest : public LevelTest {
protected:
    ImageNamesTest() {
        render::ResetImages();
        shell::ResetFastFiles();
        shell::ResetRegistrySettings();
    }
    ~ImageNamesTest() override {
        render::ResetImages();
        shell::ResetFastFiles();
        shell::ResetRegistrySettings();
    }

    // The graphics root "inst\Graphics", from a source path.
    void SetSourcePath() {
        platform.settings.SetString(shell::kSourcePathKey, "inst\\");
        shell::GetPathsFromRegistry();
    }

    // An archive holding the files, served for names under the prefix.
    void AddArchive(const std::string& prefix, std::vector<shell::FastFileSubfile> subfiles) {
        platform.files.AddFile("fastfile/images.ffl", shell::WriteFastFile(subfiles));
        platform.files.AddFile("fastfile/ffinfo.txt",
                               shell::WriteFastFileIndex(std::vector<shell::FastFileIndexLine>{{prefix, "images.ffl"}}));
        shell::ffInit(shell::kFastFileIndexPath, shell::kFastFileFolder);
    }

    std::string Resolve(const char* name, uint32_t flags) {
        char buffer[render::kImagePathBufferSize];
        const char* path = ResolveImagePath(buffer, sizeof buffer, name, flags);
        return path ? path : "(none)";
    }

    // The level's tree made the current file.
    void UseLevel(const LevelPlan& plan) {
        file_ = chunks::RifFileChunk::FromImage(LevelImage(plan), "level.rif");
        level::SetCurrentRifFile(file_.get());
    }

    std::unique_ptr<chunks::RifFileChunk> file_;
};

TEST_F(ImageNamesTest, TheGraphicsFoldersAreSearchedArchivesFirst) {
    SetSourcePath();
    const std::vector<uint8_t> bytes = {'B', 'M'};
    // In an archive under the root and loose under "Graphics": the archive wins.
    AddArchive("inst\\Graphics\\", {{"inst\\Graphics\\menu.rim", bytes}});
    platform.files.AddFile("Graphics/menu.rim", "loose");
    EXPECT_EQ(Resolve("menu.rim", level::kImagePathGraphics), "inst\\Graphics\\menu.rim");
    // Loose in both folders: the local folder first.
    platform.files.AddFile("Graphics/font.rim", "a");
    platform.files.AddFile("inst/Graphics/font.rim", "b");
    EXPECT_EQ(Resolve("font.rim", level::kImagePathGraphics), "Graphics\\font.rim");
    platform.files.AddFile("inst/Graphics/only.rim", "b");
    EXPECT_EQ(Resolve("only.rim", level::kImagePathGraphics), "inst\\Graphics\\only.rim");
    EXPECT_EQ(Resolve("none.rim", level::kImagePathGraphics), "(none)");
    // A name used unchanged, and no path at all.
    EXPECT_EQ(Resolve("x\\y.bmp", level::kImagePathUnchanged), "x\\y.bmp");
    EXPECT_EQ(Resolve("font.rim", level::kImagePathNone), "(none)");
}

TEST_F(ImageNamesTest, AGraphicsRootEndingInASlashGetsNoSecondSeparator) {
    platform.settings.SetString(shell::kSourcePathKey, "inst/");
    shell::GetPathsFromRegistry();
    platform.files.AddFile("inst/Graphics/a.rim", "x");
    // "%sGraphics": the root ends in "Graphics", so a backslash is added once.
    EXPECT_EQ(Resolve("a.rim", level::kImagePathGraphics), "inst/Graphics\\a.rim");
}

TEST_F(ImageNamesTest, LevelImagesResolveIntoTheTextureLibraries) {
    LevelPlan plan;
    plan.name = "tower";
    plan.environmentExtra = BitmapNames({{"Walls\\Brick.bmp", 0, 0}, {"glow.bmp", 1, 1 << 6}});
    UseLevel(plan);
    const uint32_t level = level::kImagePathLevelBitmaps | level::kImageKindTexture;
    // A 16-bit display: the generic library, the level's base name, the image's base name.
    EXPECT_EQ(Resolve("brick", level), "GenG-Tex\\tower\\Brick.BM0");
    // An 8-bit display and flag bit 6: the fixed-palette library.
    render::SetDisplayBitsPerPixel(8);
    EXPECT_EQ(Resolve("glow", level::kImagePathLevelBitmaps | level::kImageKindSurface),
              "Fix-Tex\\tower\\glow.PG0");
    EXPECT_EQ(Resolve("brick", level::kImagePathLevelBitmaps | level::kImageKindSurface),
              "ToolsTex\\tower\\Brick.PG0");
    // A name with a directory part is never looked up in "BMPNAMES".
    render::SetDisplayBitsPerPixel(16);
    EXPECT_EQ(Resolve("Walls\\Brick", level), "(none)");
    // Without a current file nothing resolves.
    level::SetCurrentRifFile(nullptr);
    EXPECT_EQ(Resolve("brick", level), "(none)");
}

// A conversion resolves its names through an index of the current file's lists: the paths must be those
// of the walk over the file, also after another file was current and when a new tree takes the old one's
// place.
TEST_F(ImageNamesTest, ALookupOverTheFileResolvesAsTheWalkDoes) {
    LevelPlan plan;
    plan.name = "tower";
    plan.environmentExtra =
        BitmapNames({{"Walls\\Brick.bmp", 0, 0}, {"glow.bmp", 1, 1 << 6}, {"GLOW.bmp", 2, 0}, {"door.bmp", 3, 0}});
    UseLevel(plan);
    LevelPlan otherPlan;
    otherPlan.name = "cellar";
    otherPlan.environmentExtra = BitmapNames({{"brick.bmp", 0, 0}});
    const std::unique_ptr<chunks::RifFileChunk> other =
        chunks::RifFileChunk::FromImage(LevelImage(otherPlan), "other.rif");
    struct Case {
        const char* name;
        uint32_t flags;
        int depth;
    };
    const uint32_t texture = level::kImagePathLevelBitmaps | level::kImageKindTexture;
    const uint32_t surface = level::kImagePathLevelBitmaps | level::kImageKindSurface;
    const std::vector<Case> cases = {
        {"brick", texture, 16}, {"BRICK", texture, 16}, {"glow", texture, 16},      {"glow", surface, 8},
        {"brick", surface, 8},  {"door", texture, 16},  {"Walls\\Brick", texture, 16}, {"none", texture, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.depth) + " bits");
        render::SetDisplayBitsPerPixel(c.depth);
        const std::string walked = Resolve(c.name, c.flags);
        {
            const level::LevelImageLookup lookup;
            EXPECT_EQ(Resolve(c.name, c.flags), walked);
            {
                const level::LevelImageLookup inner;
                level::SetCurrentRifFile(other.get());
                Resolve(c.name, c.flags);
                level::SetCurrentRifFile(file_.get());
                EXPECT_EQ(Resolve(c.name, c.flags), walked);
            }
            EXPECT_EQ(Resolve(c.name, c.flags), walked);
            // The same level read again: a new tree, most likely where the old one was.
            file_.reset();
            UseLevel(plan);
            EXPECT_EQ(Resolve(c.name, c.flags), walked);
        }
        EXPECT_EQ(Resolve(c.name, c.flags), walked);
    }
    render::SetDisplayBitsPerPixel(16);
    EXPECT_EQ(Resolve("brick", texture), "GenG-Tex\\tower\\Brick.BM0");
}

TEST_F(ImageNamesTest, AnImageIsLoadedOnceWhateverTheCaseOfItsName) {
    platform.files.AddFile("Graphics/Panel.bmp", levelkit::EncodeBmp24(levelkit::Picture(64, 32)));
    const uint32_t flags = level::kImagePathUnchanged | level::kImageKindSurface | level::kImageRestorable;
    const int32_t first = level::LoadImageByName("Graphics\\Panel.bmp", flags);
    ASSERT_EQ(first, 0);
    EXPECT_EQ(level::LoadImageByName("GRAPHICS\\panel.BMP", flags), 0);
    EXPECT_EQ(render::NumImages(), 1);
    const render::ImageHeader* header = render::GetImageHeader(0);
    EXPECT_EQ(header->ImageWidth, 64);
    EXPECT_EQ(header->ImageHeight, 32);
    EXPECT_STREQ(header->ImageName, "Graphics\\Panel.bmp");
    EXPECT_EQ(render::NumRestorableImages(), 1);
    // Kind 0 takes an empty header and gives no image; both path-source bits resolve nothing.
    EXPECT_EQ(level::LoadImageByName("Graphics\\Panel2.bmp", level::kImageKindHeaderOnly), -1);
    EXPECT_EQ(render::NumImages(), 2);
    EXPECT_EQ(level::LoadImageByName("Graphics\\Panel.bmp", level::kImagePathNone | level::kImageKindSurface), -1);
    // A missing file takes no header.
    EXPECT_EQ(level::LoadImageByName("Graphics\\none.bmp", flags), -1);
    EXPECT_EQ(render::NumImages(), 2);
}

TEST_F(ImageNamesTest, AnImageUnderAnInstalledGraphicsRootLoads) {
    // The configured root may lie anywhere; only the name a file gives is held to the game folder.
    for (const char* source : {"inst\\", "/opt/kov/"}) {
        SCOPED_TRACE(source);
        render::ResetImages();
        platform.settings.SetString(shell::kSourcePathKey, source);
        shell::GetPathsFromRegistry();
        const std::string root = shell::GraphicsRoot();
        platform.files.AddFile(root + "/menu.bmp", levelkit::EncodeBmp24(levelkit::Picture(4, 4)));
        const uint32_t flags = level::kImagePathGraphics | level::kImageKindSurface;
        EXPECT_EQ(level::LoadImageByName("menu.bmp", flags), 0);
        EXPECT_EQ(level::LoadImageByName("..\\menu.bmp", flags), -1);
        EXPECT_EQ(render::NumImages(), 1);
    }
}

TEST_F(ImageNamesTest, PathsFromAFileNeverLeaveTheGameFolder) {
    platform.files.AddFile("secret.bmp", "BM");
    const uint32_t flags = level::kImagePathUnchanged | level::kImageKindSurface;
    for (const char* name : {"..\\secret.bmp", "Graphics\\..\\..\\secret.bmp", "/etc/passwd", "\\secret.bmp",
                             "C:\\secret.bmp", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(level::LoadImageByName(name, flags), -1);
    }
    EXPECT_EQ(level::LoadImageByName(std::string(300, 'a').c_str(), flags), -1);
    EXPECT_EQ(render::NumImages(), 0);
    EXPECT_TRUE(level::IsSafeGamePath("Graphics\\a..b\\c.bmp"));
    EXPECT_FALSE(level::IsSafeGamePath("a\\..\\b"));
    EXPECT_FALSE(level::IsSafeGamePath(".."));
}

}  // namespace
}  // namespace kov::test
