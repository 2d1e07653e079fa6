#include "render/render_services.h"

#include "render/display.h"
#include "render/display_internal.h"
#include "render/images.h"
#include "render/render_world_services.h"
#include "render/render_test_seam.h"
#include "shell/core/call_log.h"
#include "world/display_block.h"
#include "world/module.h"
#include "world/strategy_block.h"

namespace kov::render {
namespace {

struct RenderState {
    bool videoModeFails = false;
    shell::Vector3 mainViewPosition;
    shell::Matrix3 mainViewMatrix{shell::kFixedOne, 0, 0, 0, shell::kFixedOne, 0, 0, 0, shell::kFixedOne};
};

RenderState& State() {
    static RenderState state;
    return state;
}

}  // namespace

int32_t EnumerateDisplayDevices() {
    shell::LogServiceCall("EnumerateDisplayDevices");
    return 0;
}

void InitialiseWorldBlockPools() {
    shell::LogServiceCall("InitialiseWorldBlockPools");
    world::InitialiseDisplayBlockPool();
    world::InitialiseStrategyBlocks();
    world::InitialiseTxAnimBlocks();
    world::InitialiseLightBlocks();
    InitialiseVDBs();
}
void InitialiseVideoModeOptions() {
    shell::LogServiceCall("InitialiseVideoModeOptions");
}
void SetDetailLevelsToMaximum() {
    shell::LogServiceCall("SetDetailLevelsToMaximum");
}
void ApplySelectedDisplayDevice() {
    shell::LogServiceCall("ApplySelectedDisplayDevice");
}

bool SetGameVideoMode() {
    shell::LogServiceCall("SetGameVideoMode");
    if (State().videoModeFails) return false;
    // The chosen mode's screen descriptor is the video options' to fill; until they exist the one in
    // force is used.
    return detail::SetUpDisplay();
}

void HandleVideoModeChangeRequest() {
    shell::LogServiceCall("HandleVideoModeChangeRequest");
}

void SetGameVideoModeFailsForTesting(bool fails) {
    State().videoModeFails = fails;
}

void InitialiseSpeciesView() {
    shell::LogServiceCall("InitialiseSpeciesView");
}
void InitialiseLightElements() {
    shell::LogServiceCall("InitialiseLightElements");
}
void AddLightElement(int32_t, const shell::Vector3&) {
    shell::LogServiceCall("AddLightElement");
}
void GenerateStarfield() {
    shell::LogServiceCall("GenerateStarfield");
}

void SetMainViewPosition(const shell::Vector3& position) {
    State().mainViewPosition = position;
}
shell::Vector3 MainViewPosition() {
    return State().mainViewPosition;
}
void SetMainViewMatrix(const shell::Matrix3& matrix) {
    State().mainViewMatrix = matrix;
}
shell::Matrix3 MainViewMatrix() {
    return State().mainViewMatrix;
}

void UpdateAllShapeAnimations() {
    shell::LogServiceCall("UpdateAllShapeAnimations");
}
void RenderGameFrame() {
    shell::LogServiceCall("RenderGameFrame");
    // The display blocks to draw: the visible modules and the near objects.
    world::UpdateVisibleModules();
}
void ProcessFrameLights() {
    shell::LogServiceCall("ProcessFrameLights");
}

void FlipBuffersForFrame() {
    shell::LogServiceCall("FlipBuffersForFrame");
    FlipBuffers();
}

void ResetRenderServices() {
    ResetImages();
    State() = RenderState{};
}

}  // namespace kov::render
