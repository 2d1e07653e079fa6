// The program's version, shown at start and compared against saved games.
#pragma once

namespace kov::shell {

// "Veltrane 1.0" style banner printed when the program starts.
const char* ProgramBanner();

}  // namespace kov::shell
