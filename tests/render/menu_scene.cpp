/*
 * Sets up the menus for picture tests and checks a frame against its golden at reduced size. The
 * constructor first copies the data folder into the memory files, then loads the texts, opens the
 * display and loads the menu graphics. A frame goes from the back buffer through block averaging
 * to the comparison. The menus, texts, images and display are state outside the scene object, so
 * the destructor resets them and the lifetimes of two scenes must not overlap.
 */
#include "tests/render/menu_scene.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "frontend/menus.h"
#include "frontend/menu_gfx.h"
#include "render/display.h"
#include "render/images.h"
#include "shell/core/frametime.h"
#include "shell/core/language.h"
#include "world/game_options.h"

namespace kov::test {

bool AddDataFile(platform::MemoryFileSystem& files, const std::string& path) {
    std::ifstream in(std::string(KOV_DATA_DIR) + "/" + path, std::ios::binary);
    if (!in) return false;
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return files.AddFile(path, bytes);
}

MenuScene::MenuScene() {
    frontend::ResetMenus();
    shell::ResetFrameTime();
    // The iterator throws when the folder is missing. Its order is unspecified, which does not
    // matter here because each file is stored under its own path.
    for (const auto& entry : std::filesystem::directory_iterator(std::string(KOV_DATA_DIR) + "/Graphics/Menus"))
        AddDataFile(platform.files, "Graphics/Menus/" + entry.path().filename().string());
    AddDataFile(platform.files, "Graphics/Dravost/common/aa_font.rim");
    AddDataFile(platform.files, "Dravost/language.txt");
    AddDataFile(platform.files, "credits.txt");
    shell::LoadLanguageTexts();
    render::ResetDisplay();
    render::SetWindowedMode(1);
    render::CreateDirectDrawObject();
    frontend::SelectMenuDisplayMode();
    frontend::InitialiseMenuGfx();
    frontend::LoadAllKovMenuGfx();
}

MenuScene::~MenuScene() {
    frontend::ResetMenus();
    world::ResetMenuFontWidths();
    shell::ResetLanguageTexts();
    render::ResetImages();
    render::ResetDisplay();
}

Picture MenuScene::Frame() const {
    return ReadSurface(render::lpDDSBack());
}

// Integer division drops leftover columns at the right and rows at the bottom: 640 x 480 by 4
// gives 160 x 120, and a width of 642 would still give 160.
Picture ShrunkPicture(const Picture& full, int factor) {
    Picture small;
    small.width = full.width / factor;
    small.height = full.height / factor;
    small.rgb.resize(static_cast<size_t>(small.width) * static_cast<size_t>(small.height));
    const auto n = static_cast<uint32_t>(factor * factor);
    for (int y = 0; y < small.height; ++y)
        for (int x = 0; x < small.width; ++x) {
            uint32_t r = 0, g = 0, b = 0;
            for (int dy = 0; dy < factor; ++dy)
                for (int dx = 0; dx < factor; ++dx) {
                    const uint32_t c = full.At(x * factor + dx, y * factor + dy);
                    r += c >> 16 & 0xFF;
                    g += c >> 8 & 0xFF;
                    b += c & 0xFF;
                }
            // The means round down: a block of 16 pixels whose reds add up to 1000 gets 62, not
            // 62.5.
            small.rgb[static_cast<size_t>(y) * static_cast<size_t>(small.width) + static_cast<size_t>(x)] =
                (r / n) << 16 | (g / n) << 8 | (b / n);
        }
    return small;
}

void ExpectShrunkGolden(const std::string& name, const Picture& full, int factor) {
    SaveForViewing(name, full);
    const Picture picture = ShrunkPicture(full, factor);
    // A refresh run ends here, so the picture just written is not compared with itself.
    if (RefreshGolden(name, picture)) return;
    const std::optional<Picture> golden = LoadGolden(name);
    // A failed assertion returns from this function, which keeps an empty optional from being
    // dereferenced below.
    ASSERT_TRUE(golden) << name << ": no golden (KOV_REFRESH_GOLDEN=1 writes it)";
    const PictureDifference d = Compare(picture, *golden, 1);
    EXPECT_EQ(d.pixelsBeyond, 0) << name << ": largest " << d.largest;
}

void MenuScene::ExpectGolden(const std::string& name) const {
    // A quarter of the size (each pixel the mean of 4 x 4) is small enough to keep in the tree and still
    // shows every line of text.
    ExpectShrunkGolden(name, Frame(), 4);
}

}  // namespace kov::test
