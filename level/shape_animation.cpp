#include "level/shape_animation.h"

#include "shell/core/call_log.h"

namespace kov::level {

void BuildShapeAnimation(chunks::ParentChunk*, EngineShape*, const chunks::ShapeMergeDataChunk*) {
    shell::LogServiceCall("BuildShapeAnimation");
}

void ShareShapeAnimation(EngineShape* source, EngineShape* copy) {
    shell::LogServiceCall("ShareShapeAnimation");
    if (!source || !copy || !source->Animation) return;
    copy->Animation = source->Animation;
    ++source->Animation->ReferenceCount;
}

void BuildTextureAnimations(chunks::ParentChunk*, EngineShape*, const chunks::TextureAnimationChunk*,
                            const chunks::ShapeMergeDataChunk*, std::span<const int32_t>) {
    shell::LogServiceCall("BuildTextureAnimations");
}

}  // namespace kov::level
