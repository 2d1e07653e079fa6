// The game binary run as `make play` runs it without a display: headless, with a frame limit, in a copy
// of the demo data folder so that what it writes stays out of the real one.
#pragma once

#include <string>

#include "tests/support/test_platform.h"

namespace kov::test {

struct GameBinaryRun {
    std::string copyError;  // empty when the data folder was copied
    bool exited = false;    // the binary ended by itself
    int exitCode = -1;
    std::string output;     // stdout and stderr
};

// Copies the build's data folder into `folder` and runs "kov <arguments>" there with KOV_FRAMES=frames.
GameBinaryRun RunGameBinaryHeadless(const TempFolder& folder, const std::string& arguments, int frames);

}  // namespace kov::test
