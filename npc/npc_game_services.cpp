#include "npc/npc_game_services.h"

#include "shell/core/call_log.h"

namespace kov::npc {

void SaveGlobalGeneratorState() {
    shell::LogServiceCall("SaveGlobalGeneratorState");
}
void LoadGlobalGeneratorState(std::span<const uint8_t>) {
    shell::LogServiceCall("LoadGlobalGeneratorState");
}

void VRASKBOT() {
    shell::LogServiceCall("VRASKBOT");
}
void ZHAROBOT(int32_t) {
    shell::LogServiceCall("ZHAROBOT");
}
void ZHARVRASKBOT() {
    shell::LogServiceCall("ZHARVRASKBOT");
}
void SOTHRELBOT() {
    shell::LogServiceCall("SOTHRELBOT");
}
void KURVANTH() {
    shell::LogServiceCall("KURVANTH");
}

}  // namespace kov::npc
