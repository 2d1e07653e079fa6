/*
 * Logs the switch request's name only; the block itself is not read.
 */
#include "net/net_input_services.h"

#include "shell/core/call_log.h"

namespace kov::net {

void AddNetMsg_LOSRequestBinarySwitch(world::StrategyBlock*) {
    shell::LogServiceCall("AddNetMsg_LOSRequestBinarySwitch");
}

}  // namespace kov::net
