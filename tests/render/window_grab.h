// The game window's pixels read back from the X server, for the tests on Xvfb.
#pragma once

#include "tests/render/picture.h"

namespace kov::test {

// What the X server holds of the window the display shows its frames in (the window current for the
// display's GL context); an empty picture when it cannot be had.
Picture GrabGameWindow();

}  // namespace kov::test
