// The SCREENSHOT console command: the back buffer as a 24-bit BMP in the first free numbered file.
// Least form until the screenshot is built: it writes its name to the service call log.
#pragma once

namespace kov::frontend {

void SCREENSHOT();

}  // namespace kov::frontend
