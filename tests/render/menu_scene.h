// The front end's pictures for the tests: the demo data set's menu images, fonts and language texts
// loaded from the build's data folder into in-memory files, the 640 x 480 menu display, and frames of
// the menus drawn into its back buffer.
#pragma once

#include <string>

#include "tests/render/picture.h"
#include "tests/support/test_platform.h"

namespace kov::test {

// Adds the data folder's file (a path below it with "/" separators) to the memory files.
bool AddDataFile(platform::MemoryFileSystem& files, const std::string& path);

// A picture at 1/factor of its width and height, each pixel the mean of a factor x factor block.
Picture ShrunkPicture(const Picture& full, int factor);
// The shrunk picture compared with the golden (tests/render/golden/<name>.ppm) within one step of a
// channel; the full picture is saved as <name>.png for viewing.
void ExpectShrunkGolden(const std::string& name, const Picture& full, int factor);

// The menus' data on an open display: every menu image, both fonts, the language texts.
class MenuScene {
public:
    MenuScene();
    ~MenuScene();
    MenuScene(const MenuScene&) = delete;
    MenuScene& operator=(const MenuScene&) = delete;

    // The back buffer as it stands.
    Picture Frame() const;
    // The back buffer compared at a quarter of its size with the golden (tests/render/golden/<name>.ppm),
    // within one step of a channel; the full frame is saved as <name>.png for viewing.
    void ExpectGolden(const std::string& name) const;

    ScopedHeadlessPlatform platform;
};

}  // namespace kov::test
