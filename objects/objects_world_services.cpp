#include "objects/objects_world_services.h"

#include "shell/core/call_log.h"

namespace kov::objects {

void DeallocateSfxBlock(void*) {
    shell::LogServiceCall("DeallocateSfxBlock");
}

int32_t IsPlatformLiftMoving(const world::StrategyBlock*) {
    shell::LogServiceCall("IsPlatformLiftMoving");
    return 0;
}

}  // namespace kov::objects
