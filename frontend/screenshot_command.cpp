#include "frontend/screenshot_command.h"

#include "shell/core/call_log.h"

namespace kov::frontend {

void SCREENSHOT() {
    shell::LogServiceCall("SCREENSHOT");
}

}  // namespace kov::frontend
