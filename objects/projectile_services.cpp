
/*
 * Supplies the weapon model and aim that launches start from: a frame set beforehand wins, and
 * otherwise one is built from the main view and the last line of fire. The set frame sits in one
 * function-local state shared by getter, setter and reset, so it stays in force across calls until
 * cleared.
 */
#include <optional>

#include "objects/explosions.h"
#include "objects/sfx_blocks.h"
#include "objects/trails.h"
#include "player/targeting.h"
#include "render/render_api.h"
#include "shell/core/call_log.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/line_of_sight.h"
#include "world/strategy_block.h"

namespace kov::objects {
namespace {

constexpr int32_t kFarAimDistance = 100000;

struct ServicesState {
    std::optional<PlayerWeaponFrame> weaponFrame;
};

ServicesState& State() {
    static ServicesState state;
    return state;
}

}  // namespace

int32_t VraskNPCState(const world::StrategyBlock*) {
    return -1;
}

PlayerWeaponFrame GetPlayerWeaponFrame() {
    if (State().weaponFrame) return *State().weaponFrame;
    PlayerWeaponFrame frame;
    frame.ModelPosition = render::MainViewPosition();
    frame.ModelOrientation = render::MainViewMatrix();
    // Transposing turns the view's world-to-view rotation into view-to-world, which puts forward
    // in the third row read below.
    shell::TransposeMatrix(frame.ModelOrientation);
    frame.MuzzleSectionPosition = frame.ModelPosition;
    const player::LineOfFire& line = player::PlayerLineOfFire();
    if (line.Hit) {
        frame.AimPoint = line.Point;
        frame.AimDistance = line.Distance;
    } else {
        const shell::Matrix3& m = frame.ModelOrientation;
        // With a forward row of (0, 0, one) this is the view position plus (0, 0, 100000).
        frame.AimPoint = {frame.ModelPosition.x + shell::MultiplyFixed(m.m31, kFarAimDistance),
                          frame.ModelPosition.y + shell::MultiplyFixed(m.m32, kFarAimDistance),
                          frame.ModelPosition.z + shell::MultiplyFixed(m.m33, kFarAimDistance)};
        frame.AimDistance = kFarAimDistance;
    }
    return frame;
}

void SetPlayerWeaponFrameForTesting(const PlayerWeaponFrame* frame) {
    if (frame != nullptr) {
        State().weaponFrame = *frame;
    } else {
        State().weaponFrame.reset();
    }
}

void ResetProjectileServices() {
    State() = ServicesState{};
}

}  // namespace kov::objects
