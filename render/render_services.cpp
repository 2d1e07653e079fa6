/*
 * Holds the main view's position and orientation between the code that sets them and the code that
 * reads them, and passes pool set-up, buffer flips and resets on to the world and display modules.
 * The getters return copies, so a view changes only through its setters or the reset.
 */
#include "render/render_services.h"

#include "render/cameras.h"
#include "render/display.h"
#include "render/frustum_clip.h"
#include "render/shape_pipeline.h"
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

struct ServicesState {
    shell::Vector3 mainViewPosition;
    // Identity in 16.16: 65536 on the diagonal, so a reader that comes before any setter gets an
    // unrotated view.
    shell::Matrix3 mainViewMatrix{shell::kFixedOne, 0, 0, 0, shell::kFixedOne, 0, 0, 0, shell::kFixedOne};
};

ServicesState& State() {
    static ServicesState state;
    return state;
}

}  // namespace

void InitialiseWorldBlockPools() {
    shell::LogServiceCall("InitialiseWorldBlockPools");
    world::InitialiseDisplayBlockPool();
    world::InitialiseStrategyBlocks();
    world::InitialiseTxAnimBlocks();
    world::InitialiseLightBlocks();
    InitialiseVDBs();
    ClearVertexColourCache();
}
void HandleVideoModeChangeRequest() {
    shell::LogServiceCall("HandleVideoModeChangeRequest");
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

void FlipBuffersForFrame() {
    shell::LogServiceCall("FlipBuffersForFrame");
    FlipBuffers();
}

// Also clears the images and video modes, which live in other modules; the world block pools are
// not touched.
void ResetRenderServices() {
    ResetImages();
    ResetVideoModes();
    State() = ServicesState{};
}

}  // namespace kov::render
