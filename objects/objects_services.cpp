/*
 * Resets the objects' level-wide state by resetting the lifts.
 */
#include "objects/objects_services.h"

#include "objects/lifts.h"

namespace kov::objects {

void ResetObjectsServices() {
    ResetLifts();
}

}  // namespace kov::objects
