#include "npc/npc_game_services.h"

#include "shell/core/call_log.h"

namespace kov::npc {

void ZHAROBOT(int32_t) {
    shell::LogServiceCall("ZHAROBOT");
}

}  // namespace kov::npc
