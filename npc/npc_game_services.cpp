/*
 * Holds one service that does nothing but log its call.
 */
#include "npc/npc_game_services.h"

#include "shell/core/call_log.h"

namespace kov::npc {

void KURVANTH() {
    shell::LogServiceCall("KURVANTH");
}

}  // namespace kov::npc
