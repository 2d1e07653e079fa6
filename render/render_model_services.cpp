/*
 * Keeps the detail scale, zoom factor and section count in one function-local object, while
 * animation controllers stay with their callers. A controller is initialised first, which clears
 * it and attaches a table, and then started, which copies an instruction into it. Of the calls
 * that only log, the section draw alone also changes state, by raising the count.
 */
#include "render/render_model_services.h"

#include "level/engine_shape.h"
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

void InitialiseShapeAnimController(ShapeAnimController* controller, const level::EngineShape* shape) {
    if (controller == nullptr) return;
    *controller = {};
    // A null shape leaves the table null. Starting does not look at the table, so Running alone
    // does not prove there is one.
    controller->Table = shape ? shape->Animation : nullptr;
}

void SetDefaultShapeAnimInstruction(ShapeAnimInstruction* instruction) {
    if (instruction != nullptr) *instruction = {};
}

void StartShapeAnimController(ShapeAnimController* controller, const ShapeAnimInstruction* instruction) {
    shell::LogServiceCall("StartShapeAnimController");
    if (controller == nullptr || instruction == nullptr) return;
    // The instruction is copied, so the caller may reuse or discard its own afterwards.
    controller->Current = *instruction;
    controller->Running = true;
}

void UpdateShapeAnimation(world::DisplayBlock* /*block*/) {
    shell::LogServiceCall("UpdateShapeAnimation");
}

void DrawHModelSection(world::DisplayBlock* /*block*/) {
    shell::LogServiceCall("DrawHModelSection");
    ++State().sectionsDrawn;
}

void DrawParticle(const ParticleDrawRecord& /*particle*/) {
    shell::LogServiceCall("DrawParticle");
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
    // A fresh object brings back scale 65536, zoom 1.0 and count 0 together.
    State() = ModelRenderState{};
}

}  // namespace kov::render
