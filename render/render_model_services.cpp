#include "render/render_model_services.h"

#include "shell/core/call_log.h"

namespace kov::render {
namespace {

struct ModelRenderState {
    int32_t detailScale = shell::kFixedOne;
    float zoom = 1.0f;
    int32_t sectionsDrawn = 0;
};

ModelRenderState& State() {
    static ModelRenderState state;
    return state;
}

}  // namespace

void NoteHModelSectionDrawn() {
    ++State().sectionsDrawn;
}

int32_t DetailDistanceScale() {
    return State().detailScale;
}
void SetDetailDistanceScale(int32_t scale) {
    State().detailScale = scale;
}
float ViewZoomFactor() {
    return State().zoom;
}
void SetViewZoomFactor(float zoom) {
    State().zoom = zoom;
}

int32_t CountHModelSectionsDrawn() {
    return State().sectionsDrawn;
}

void ResetRenderModelServices() {
    State() = ModelRenderState{};
}

}  // namespace kov::render
