#include "level/fragment_types.h"

#include "shell/core/call_log.h"

namespace kov::level {

void AddShapeToFragmentTypeSet(EngineShape*, const char*) {
    shell::LogServiceCall("AddShapeToFragmentTypeSet");
}

void LoadFragmentType(chunks::FragmentTypeChunk*) {
    shell::LogServiceCall("LoadFragmentType");
}

void DeleteAllFragmentTypeSets() {
    shell::LogServiceCall("DeleteAllFragmentTypeSets");
}

}  // namespace kov::level
