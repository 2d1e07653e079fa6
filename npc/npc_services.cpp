#include "npc/npc_services.h"

#include "shell/core/call_log.h"

namespace kov::npc {

void SetStartUpConstant() {
    shell::LogServiceCall("SetStartUpConstant");
}
void InitialisePheromoneSystem() {
    shell::LogServiceCall("InitialisePheromoneSystem");
}
void UpdatePheromoneSystem() {
    shell::LogServiceCall("UpdatePheromoneSystem");
}
void CleanUpPheromoneSystem() {
    shell::LogServiceCall("CleanUpPheromoneSystem");
}
void InitialiseFarModuleLocs() {
    shell::LogServiceCall("InitialiseFarModuleLocs");
}
void KillFarModuleLocs() {
    shell::LogServiceCall("KillFarModuleLocs");
}
void CountNPCsPerModule() {
    shell::LogServiceCall("CountNPCsPerModule");
}

}  // namespace kov::npc
