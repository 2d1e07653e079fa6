/*
 * Records the start-up call by name and does nothing else.
 */
#include "npc/npc_services.h"

#include "shell/core/call_log.h"

namespace kov::npc {

void SetStartUpConstant() {
    shell::LogServiceCall("SetStartUpConstant");
}
}  // namespace kov::npc
