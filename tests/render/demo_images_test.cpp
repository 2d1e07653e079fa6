/*
 * Walks the Graphics folder, picks out images by their first bytes and not by file name, and loads
 * each from memory, first in the test display's format and then with an 8-bit palettised one. A
 * load must give a surface and a positive size, except that the 8-bit pass may refuse an image for
 * having too many colours.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "render/image_loader.h"
#include "render/images.h"
#include "tests/support/test_display.h"

namespace kov::render {
namespace {

// Every image file the level kit writes into the data folder loads, in a 16-bit and an 8-bit format.
TEST(DemoImagesTest, EveryDemoImageDecodes) {
    test::ScopedTestDisplay display;
    int loaded = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(KOV_DATA_DIR "/Graphics")) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // The signature checks read up to four bytes, so shorter files are passed over first.
        if (file.size() < 4) continue;
        const bool image = (file[0] == 'B' && file[1] == 'M') || (file[0] == 'P' && file[1] >= '4' && file[1] <= '6') ||
                           std::string(file.begin(), file.begin() + 4) == "FORM" ||
                           std::string(file.begin(), file.begin() + 4) == "LIST";
        if (!image) continue;
        for (bool eightBit : {false, true}) {
            ResetImages();
            if (eightBit) AwSetSurfaceFormat(AwPalettisedDescription(8));
            AwLoadOptions options;
            // The loader is given a pointer into the vector, which stays alive across both passes.
            options.memory = file.data();
            options.sourceSize = static_cast<int64_t>(file.size());
            int32_t width = 0, height = 0;
            options.widthOut = &width;
            options.heightOut = &height;
            SurfaceHandle surface = AwLoadSurface(options);
            // A true-colour image has no place in a palettised surface.
            if (eightBit && !surface && AwLastError() == kAwPaletteTooBig) continue;
            ASSERT_NE(surface, nullptr) << entry.path() << " error " << AwLastError();
            EXPECT_GT(width, 0);
            EXPECT_GT(height, 0);
            ReleaseDDSurface(surface);
            ++loaded;
        }
    }
    ResetImages();
    // The count is per format, so an image that loads in both adds two. The minimum keeps an empty
    // folder from passing.
    EXPECT_GT(loaded, 10);
}

}  // namespace
}  // namespace kov::render
