#include "npc/npc_game_services.h"

#include "shell/core/call_log.h"

namespace kov::npc {

void SaveMarineSquadState() {
    shell::LogServiceCall("SaveMarineSquadState");
}
void LoadMarineSquadState(std::span<const uint8_t>) {
    shell::LogServiceCall("LoadMarineSquadState");
}

void MARINEBOT(int32_t) {
    shell::LogServiceCall("MARINEBOT");
}
void ZHAROBOT(int32_t) {
    shell::LogServiceCall("ZHAROBOT");
}
void KURVANTH() {
    shell::LogServiceCall("KURVANTH");
}

}  // namespace kov::npc
