/*
 * Builds a fresh snapshot of the weapon model's placement, its muzzle and the aim at each call,
 * from the model block, the weapon-wide state and the line of fire. With a model, the placement is
 * read and not worked out again, so it is as recent as the last PlaceWeaponModel, PlaceMuzzleFlash
 * and line-of-fire update. A frame set for testing replaces the whole result before any of these
 * is read.
 */
#include "player/weapon_frame.h"

#include <optional>

#include "player/targeting.h"
#include "player/weapon_state.h"
#include "render/render_api.h"
#include "world/display_block.h"
#include "world/hmodel.h"

namespace kov::player {
namespace {

constexpr int32_t kFarAimDistance = 100000;

// An empty optional means that the live frame is used.
std::optional<PlayerWeaponFrame>& FrameForTesting() {
    static std::optional<PlayerWeaponFrame> frame;
    return frame;
}

}  // namespace

PlayerWeaponFrame GetPlayerWeaponFrame() {
    if (FrameForTesting()) return *FrameForTesting();
    PlayerWeaponFrame frame;
    const shell::Vector3 viewPosition = render::MainViewPosition();
    shell::Matrix3 view = render::MainViewMatrix();
    // Transposed, the rows are the view's axes in the world, so m31 to m33 point ahead.
    shell::TransposeMatrix(view);
    const WeaponWideState& w = WeaponWide();
    if (const world::DisplayBlock* model = PlayerWeaponModelBlock()) {
        frame.ModelPosition = model->ObWorld;
        frame.ModelOrientation = model->ObMatrix;
        if (w.MuzzleSection != nullptr && WeaponModel() != nullptr) {
            // The muzzle is the flash section: its offset is taken into the model's frame.
            frame.MuzzleSectionPosition = w.MuzzleSection->WorldPosition;
            shell::Vector3 offset;
            shell::MakeVectorDifference(frame.MuzzleSectionPosition, frame.ModelPosition, offset);
            // The transposed orientation undoes the model's rotation, which leaves the offset in
            // the model's own axes.
            shell::Matrix3 toModel = frame.ModelOrientation;
            shell::TransposeMatrix(toModel);
            shell::RotateVector(offset, toModel);
            frame.MuzzleOffset = offset;
        } else {
            frame.MuzzleOffset = w.MuzzleOffset;
            frame.MuzzleSectionPosition = w.MuzzlePosition;
        }
    } else {
        frame.ModelPosition = viewPosition;
        frame.ModelOrientation = view;
        frame.MuzzleSectionPosition = viewPosition;
    }
    const LineOfFire& line = PlayerLineOfFire();
    if (line.Hit) {
        frame.AimPoint = line.Point;
        frame.AimDistance = line.Distance;
    } else {
        frame.AimPoint = {viewPosition.x + shell::MultiplyFixed(view.m31, kFarAimDistance),
                          viewPosition.y + shell::MultiplyFixed(view.m32, kFarAimDistance),
                          viewPosition.z + shell::MultiplyFixed(view.m33, kFarAimDistance)};
        frame.AimDistance = kFarAimDistance;
    }
    return frame;
}

void SetPlayerWeaponFrameForTesting(const PlayerWeaponFrame* frame) {
    if (frame != nullptr) {
        FrameForTesting() = *frame;
    } else {
        FrameForTesting().reset();
    }
}

}  // namespace kov::player
