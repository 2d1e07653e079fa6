#include "objects/objects_decal_services.h"

#include "shell/core/call_log.h"

namespace kov::objects {

void MakeImpactDustPuff(const shell::Matrix3&, const shell::Vector3&) {
    shell::LogServiceCall("MakeImpactDustPuff");
}

}  // namespace kov::objects
