#include "objects/objects_decal_services.h"

namespace kov::objects {

bool DecalPlacementKeysActive() {
    return false;
}

void DrawDecalPlacementCursor() {}

}  // namespace kov::objects
