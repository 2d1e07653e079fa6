/*
 * Answers every shape name lookup with -1 after logging the call.
 */
#include "level/shape_registry.h"

#include "shell/core/call_log.h"

namespace kov::level {

int32_t FindShapeNumberByName(const char* /*name*/) {
    shell::LogServiceCall("FindShapeNumberByName");
    return -1;
}

}  // namespace kov::level
