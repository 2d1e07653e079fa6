/*
 * Releasing a disc asks for the hum to stop while its record still exists, then frees the record
 * and nulls the pointer, so a second release frees nothing twice.
 */
#include "objects/thrown_disc_services.h"

#include "shell/core/call_log.h"
#include "shell/core/memory.h"
#include "world/strategy_block.h"

namespace kov::objects {

bool GetThrownDiscRestingPlace(const world::StrategyBlock*, ThrownDiscRestingPlace&) {
    return false;
}

void StopThrownDiscHum(world::StrategyBlock*) {
    shell::LogServiceCall("StopThrownDiscHum");
}

void ReleaseThrownDisc(world::StrategyBlock* disc) {
    if (disc == nullptr) return;
    StopThrownDiscHum(disc);
    if (disc->BehaviourData != nullptr) shell::DeallocateMem(disc->BehaviourData);
    disc->BehaviourData = nullptr;
}

}  // namespace kov::objects
