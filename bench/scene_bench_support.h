// What the benchmarks that play a level share: the level started as the game starts it on the display
// in force, and everything it set up taken down again.
#pragma once

namespace kov::bench {

// The headless platform on the data folder (no copies of the execute buffers kept, as the game program
// runs) with a full-screen 640x480 display in 16 bits; false when the display does not come up.
bool StartHeadlessBenchDisplay(const char* dataFolder);

// Loads the named level and starts it; false when it does not start.
bool StartBenchLevel(const char* name);

// Destroys the level and resets the subsystems it set up.
void TearDownBenchLevel();

}  // namespace kov::bench
