#include "objects/projectiles.h"

#include "shell/core/call_log.h"

namespace kov::objects {

void FirePlayerProjectile(int32_t /*ammoId*/) {
    shell::LogServiceCall("FirePlayerProjectile");
}

}  // namespace kov::objects
