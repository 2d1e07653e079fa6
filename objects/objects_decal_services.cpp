#include "objects/objects_decal_services.h"

namespace kov::objects {

}  // namespace kov::objects
