/*
 * Places the frame's camera at the local player's eye and adds the view effects, keeping its state
 * in one CameraState. SetPlayerCamera takes position and orientation from the player, applies free
 * yaw and pitch, calls UpdatePlayerViewOffsets for eye height, shake and lean, adds the free
 * offset and hands the result to the main view. PrepareViewMatrices inverts that orientation, so
 * it has to come afterwards. Lean and dip are updated after they have been used, so a change shows
 * one frame later.
 */
#include "render/cameras.h"

#include <algorithm>

#include "render/render_imports.h"
#include "render/decals.h"
#include "render/render_api.h"
#include "render/aw_setup.h"
#include "render/view_transform.h"
#include "shell/core/trig_tables.h"
#include "shell/core/frametime.h"
#include "shell/core/key_codes.h"
#include "world/display_block.h"
#include "world/dynamics.h"
#include "world/dynamics_block.h"
#include "world/game_options.h"
#include "world/strategy_block.h"
#include "world/game_state.h"

namespace kov::render {
namespace {

constexpr int32_t kZoomTongueStrike = 16384;  // 0.25

struct CameraState {
    shell::EulerAngles shake;
    int32_t lean = 0;
    int32_t dip = 0;
    int32_t previousMy = 0;
    bool tongueStrike = false;
    int32_t tongueProgress = 0;
    int32_t jawOpening = 0;
    int32_t zharkrinZoom = 0;
    // Added to the camera position unrotated, so it is a world-space offset: it follows the
    // player's position but does not swing round when the player turns.
    shell::Vector3 freeOffset;
    int32_t freeYaw = 0;
    int32_t freePitch = 0;
};

CameraState& State() {
    static CameraState state;
    return state;
}

// The view sinks and tips for the player's own death, not while the camera follows another player.
bool PlayerIsDead() {
    return !GetRenderImports().playerAlive() && !GetRenderImports().observerCameraFollowsAnotherPlayer();
}

const world::StrategyBlock* PlayerBlock() {
    const world::DisplayBlock* display = world::PlayerDisplayBlock();
    return display != nullptr ? display->SBptr : nullptr;
}

// The species' top of the body, standing or crouched (y grows downwards, so negative).
int32_t EyeHeight() {
    int32_t species = world::GameState().Species;
    // The species indexes the collision box table directly, so a value outside 0..2 falls back to
    // row 0.
    if (species < 0 || species > 2) species = 0;
    const world::CollisionBoxRow& row = world::CollisionBoxTable[species];
    return GetRenderImports().playerCrouched() ? row.CrouchedTop : row.StandingTop;
}

// One angle of the shake back toward 0: first cut to +-128, then 256 units a second.
int32_t DecayShakeAngle(int32_t angle, int32_t step) {
    // Above 2048 the angle is negative, so it climbs towards 4096 and wraps to 0. With a step of
    // 4, 3000 is first cut to 3968 (-128) and gives 3972, while 300 is cut to 128 and gives 124.
    // Neither branch can cross 0 and start swinging the other way.
    if (angle > 2048) {
        const int32_t a = std::max(angle, 3968) + step;
        return a > 4095 ? 0 : a;
    }
    const int32_t a = std::min(angle, 128) - step;
    return a < 0 ? 0 : a;
}

}  // namespace

// The mask also wraps negative angles: -1 becomes 4095.
int32_t Sine(int32_t angle) {
    return shell::SineTable[angle & 4095];
}
int32_t Cosine(int32_t angle) {
    return shell::CosineTable[angle & 4095];
}

shell::Matrix3 PitchMatrix(int32_t angle) {
    const int32_t c = Cosine(angle), s = Sine(angle);
    return shell::Matrix3{shell::kFixedOne, 0, 0, 0, c, -s, 0, s, c};
}

shell::Matrix3 YawMatrix(int32_t angle) {
    const int32_t c = Cosine(angle), s = Sine(angle);
    return shell::Matrix3{c, 0, s, 0, shell::kFixedOne, 0, -s, 0, c};
}

void SetPlayerCamera() {
    VDB* vdb = CurrentVDB();
    const world::DisplayBlock* player = world::PlayerDisplayBlock();
    if (vdb == nullptr) return;
    CameraState& s = State();
    if (player != nullptr) {
        vdb->CameraPosition = player->ObWorld;
        vdb->ViewMatrix = player->ObMatrix;
    } else {
        // Without a player the orientation is the identity and the camera position stays as the
        // view already had it.
        vdb->ViewMatrix = shell::Matrix3{shell::kFixedOne, 0, 0, 0, shell::kFixedOne, 0, 0, 0, shell::kFixedOne};
    }
    // The free camera turns about the vertical before the player's look.
    if (s.freeYaw != 0) {
        const shell::Matrix3 yaw = YawMatrix(s.freeYaw);
        shell::MatrixMultiply(vdb->ViewMatrix, yaw, vdb->ViewMatrix);
    }
    const shell::Matrix3 pitch = PitchMatrix(GetRenderImports().playerViewPitch() + s.freePitch);
    shell::MatrixMultiply(vdb->ViewMatrix, pitch, vdb->ViewMatrix);
    UpdatePlayerViewOffsets();
    // Added after the eye offset, so a free offset of zero leaves the camera exactly at the eye.
    shell::AddVector(s.freeOffset, vdb->CameraPosition);
    SetMainViewPosition(vdb->CameraPosition);
    SetMainViewMatrix(vdb->ViewMatrix);
}

// Adds to the position and orientation already in the view, so it needs a freshly placed camera; a
// second call in the same frame would raise the eye twice and decay the shake twice. The shake
// decays even when there is no view or player.
void UpdatePlayerViewOffsets() {
    VDB* vdb = CurrentVDB();
    const world::DisplayBlock* player = world::PlayerDisplayBlock();
    DecayViewShake();
    if (vdb == nullptr || player == nullptr) return;
    CameraState& s = State();
    const int32_t frameTime = shell::FrameTime();
    const int32_t bonus = world::BonusMode();

    int32_t h = EyeHeight();
    if (bonus == 14) h /= 4;
    if (PlayerIsDead()) {
        // The factor is 1.0 at a fade level of 1.0 and reaches 0 at 0.75, so the eye has sunk by
        // the first quarter of the fade. Below 0.75 the product turns positive, and the limit of
        // -100 holds the height there.
        h = shell::MultiplyFixed(4 * GetRenderImports().playerDeathFadeLevel() - 3 * shell::kFixedOne, h);
        h = std::min(h, -100);
    }
    // With y downwards, dip and kEyeBelowBodyTop both lower the eye; the largest dip of 2400
    // lowers it by 150 units. The offset is then rotated so that it runs along the player's own
    // vertical.
    shell::Vector3 offset{0, h + s.dip / 16 + kEyeBelowBodyTop, 0};
    shell::RotateVector(offset, player->ObMatrix);
    shell::AddVector(offset, vdb->CameraPosition);

    int32_t x = s.shake.x, y = s.shake.y, z = (s.shake.z + (s.lean >> 8)) & 4095;
    if (bonus == 18) {
        // The roll swings by up to 256 units (22.5 degrees) and the other two angles by up to 128.
        // The different offsets and the slower rate of y keep the three from moving in step.
        const int32_t t = shell::FrameTimePhase();
        z = (z + Sine((t / 2) & 4095) / 256) & 4095;
        x = (x + Sine((t / 2 + 500) & 4095) / 512) & 4095;
        y = (y + Sine((t / 3 + 800) & 4095) / 512) & 4095;
    }
    // A roll of one unit either way, 1 or 4095, is too small to count, so a trace of lean alone
    // does not cost a matrix multiply.
    if (x != 0 || y != 0 || (z >= 2 && z <= 4094)) {
        shell::Matrix3 euler;
        shell::CreateEulerMatrix(shell::EulerAngles{x, y, z}, euler);
        shell::MatrixMultiply(vdb->ViewMatrix, euler, vdb->ViewMatrix);
    }

    // Lean and landing dip from the block's movement this frame, in its own frame.
    shell::Vector3 movement;
    if (const world::StrategyBlock* sb = PlayerBlock(); sb != nullptr && sb->DynPtr != nullptr)
        shell::MakeVectorDifference(sb->DynPtr->Position, sb->DynPtr->PrevPosition, movement);
    shell::Matrix3 toLocal = player->ObMatrix;
    // The transpose of a rotation is its inverse, so this turns the world movement into the
    // player's frame: x is sideways, y is down.
    shell::TransposeMatrix(toLocal);
    shell::RotateVector(movement, toLocal);
    if (frameTime > 0) {
        // Lean closes a fraction of ten times the frame time of its gap to the target, about a
        // sixth at 60 frames a second. The cap at 1.0 keeps frames longer than a tenth of a second
        // from overshooting.
        const int32_t k = std::min(10 * frameTime, shell::kFixedOne);
        const int32_t leanScale = world::LeanScale();
        const int32_t target = shell::DivideFixed(shell::MultiplyFixed(movement.x, leanScale), frameTime);
        s.lean += shell::MultiplyFixed(target - s.lean, k);
        // Falling gives a positive y, so a landing shows as a y smaller than last frame's, and the
        // loss of speed becomes the dip. Upward movement gives none.
        const int32_t c = movement.y >= 0 ? shell::DivideFixed(s.previousMy - movement.y, frameTime) : 0;
        // The larger of the old dip and the new one is kept, capped, then reduced by 16384 a
        // second, so a full dip of 2400 is gone in about 0.15 seconds.
        s.dip = std::max(std::min(std::max(s.dip, c), kMaxLandingDip) - (frameTime >> 2), 0);
    }
    s.previousMy = movement.y;
}

void DecayViewShake() {
    CameraState& s = State();
    const int32_t frameTime = shell::FrameTime();
    if (PlayerIsDead()) {
        // For a dead player the shake no longer returns to 0: 3072, a quarter turn in the negative
        // direction, is the lowest x may go, and y and z stay as they are.
        s.shake.x = std::max((s.shake.x & 4095) - frameTime / 64, 3072);
        return;
    }
    const int32_t step = frameTime / 256;
    s.shake.x = DecayShakeAngle(s.shake.x, step);
    s.shake.y = DecayShakeAngle(s.shake.y, step);
    s.shake.z = DecayShakeAngle(s.shake.z, step);
}

void PrepareViewMatrices(VDB* vdb) {
    if (vdb == nullptr) return;
    // Transposed in place, so a second call on the same view without placing the camera again
    // would turn the matrix back.
    shell::TransposeMatrix(vdb->ViewMatrix);
    shell::MatrixToEuler(vdb->ViewMatrix, vdb->ViewAngles);
    shell::EulerAngles again;
    shell::MatrixToEuler(vdb->ViewMatrix, again);
    shell::CreateEulerMatrix(shell::EulerAngles{0, 0, (-again.z) & 4095}, vdb->RollMatrix);
}

// Lean and dip are left to settle by themselves. A tongue strike still running ends at its next
// step, because the zoom is then already 1.0 and any frame time takes it past.
void ResetPlayerView() {
    SetActiveVDB(ActiveVDBAt(0));
    SetCameraZoomFactor(1.0f);
    CameraState& s = State();
    s.zharkrinZoom = 0;
    s.shake = shell::EulerAngles{};
    s.freeOffset = shell::Vector3{};
    s.freeYaw = s.freePitch = 0;
}

void StartTongueStrikeEffect() {
    CameraState& s = State();
    SetCameraZoomFactor(static_cast<float>(kZoomTongueStrike) / 65536.0f);
    s.tongueStrike = true;
    s.tongueProgress = shell::kFixedOne;
    s.jawOpening = 0;
}

void StepTongueStrikeZoom() {
    CameraState& s = State();
    if (!s.tongueStrike) return;
    // The ramp's position is the zoom factor itself, so anything else that sets the zoom moves the
    // ramp. From 0.25 it takes three quarters of a second.
    const float zoom = CameraZoomFactor() + static_cast<float>(shell::FrameTime()) / 65536.0f;
    if (zoom > 1.0f) {
        s.tongueStrike = false;
        SetCameraZoomFactor(1.0f);
    } else {
        SetCameraZoomFactor(zoom);
    }
}

bool TongueStrikeActive() {
    return State().tongueStrike;
}
int32_t TongueStrikeProgress() {
    return State().tongueProgress;
}
void SetTongueStrikeProgress(int32_t progress) {
    State().tongueProgress = progress;
}
int32_t VraskJawOpening() {
    return State().jawOpening;
}
int32_t ZharkrinZoomLevel() {
    return State().zharkrinZoom;
}
void SetZharkrinZoomLevel(int32_t level) {
    State().zharkrinZoom = level;
}

shell::EulerAngles& ViewShakeAngles() {
    return State().shake;
}
int32_t ViewLean() {
    return State().lean;
}
int32_t LandingDip() {
    return State().dip;
}

void MoveFreeCamera(int32_t key) {
    CameraState& s = State();
    const int32_t frameTime = shell::FrameTime();
    // At a frame time of 1092 (a sixtieth of a second) this gives 99 units, and the turn below
    // gives 17. Fractions are dropped, so a frame time under 64 turns the camera by nothing.
    const int32_t distance = shell::MultiplyFixed(kFreeCameraSpeed << 16, frameTime) >> 16;
    const int32_t turn = shell::MultiplyFixed(kFreeCameraTurnRate << 16, frameTime) >> 16;
    // Along the camera's own axes as last placed: its rows are its axes in world space.
    shell::Matrix3 axes = MainViewMatrix();
    // The player's look pitch, shake and lean are left out, so the keys move along the free
    // camera's own turn and tilt only.
    if (const world::DisplayBlock* player = world::PlayerDisplayBlock()) {
        axes = player->ObMatrix;
        const shell::Matrix3 yaw = YawMatrix(s.freeYaw);
        shell::MatrixMultiply(axes, yaw, axes);
        const shell::Matrix3 pitch = PitchMatrix(s.freePitch);
        shell::MatrixMultiply(axes, pitch, axes);
    }
    const auto move = [&](const shell::Vector3& axis, int32_t amount) {
        s.freeOffset.x += shell::MultiplyFixed(axis.x, amount);
        s.freeOffset.y += shell::MultiplyFixed(axis.y, amount);
        s.freeOffset.z += shell::MultiplyFixed(axis.z, amount);
    };
    const shell::Vector3 right{axes.m11, axes.m12, axes.m13};
    const shell::Vector3 forward{axes.m31, axes.m32, axes.m33};
    switch (key) {
        case shell::KeyW: move(forward, distance); break;
        case shell::KeyS: move(forward, -distance); break;
        case shell::KeyD: move(right, distance); break;
        case shell::KeyA: move(right, -distance); break;
        // A growing yaw swings the view's forward axis towards its left (east to north): Right lowers it.
        case shell::KeyLeft: s.freeYaw = (s.freeYaw + turn) & 4095; break;
        case shell::KeyRight: s.freeYaw = (s.freeYaw - turn) & 4095; break;
        // The angle is made signed before the clamp, since 0..4095 has no negative side to limit:
        // 4000 becomes -96, less a turn of 17 is -113, stored as 3983. The limit of 900 is about
        // 79 degrees, short of straight up or down.
        case shell::KeyPageUp: s.freePitch = std::clamp(((s.freePitch + 2048) & 4095) - 2048 - turn, -900, 900) & 4095; break;
        case shell::KeyPageDown: s.freePitch = std::clamp(((s.freePitch + 2048) & 4095) - 2048 + turn, -900, 900) & 4095; break;
        default: break;
    }
}

shell::Vector3 FreeCameraOffset() {
    return State().freeOffset;
}
bool FreeCameraAwayFromPlayer() {
    return !(State().freeOffset == shell::Vector3{});
}
int32_t FreeCameraYaw() {
    return State().freeYaw;
}
int32_t FreeCameraPitch() {
    return State().freePitch;
}
// The offset is added to the player's eye position. The pitch is wrapped but not limited to 900
// here; the next Page Up or Page Down brings it into that range.
void PlaceFreeCamera(const shell::Vector3& offset, int32_t yaw, int32_t pitch) {
    CameraState& s = State();
    s.freeOffset = offset;
    s.freeYaw = yaw & 4095;
    s.freePitch = pitch & 4095;
}

// The zoom factor is kept outside this state and is not touched; ResetPlayerView sets it back to
// 1.0.
void ResetCameras() {
    State() = CameraState{};
}

}  // namespace kov::render
