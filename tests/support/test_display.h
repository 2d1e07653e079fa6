// An open headless display for tests that load images without starting the game: image surfaces are
// made on the display, as in the game, so the display must be there first.
#pragma once

namespace kov::test {

// Opens the platform's display in a window, with the renderer in its 16-bit Direct3D mode, for the
// life of the object; the images and then the display
// are reset at the end, so no image surface outlives the display it was made on.
class ScopedTestDisplay {
public:
    ScopedTestDisplay();
    ~ScopedTestDisplay();
    ScopedTestDisplay(const ScopedTestDisplay&) = delete;
    ScopedTestDisplay& operator=(const ScopedTestDisplay&) = delete;
    // Opens it afresh, after a reset of the subsystems closed it.
    void Open();
};

}  // namespace kov::test
