// The flamethrowers' particles: the player's, an emitter's that keeps its own clock (marines, the
// Sentinel, the player's flamethrower weapon), and the bursts of a remote player's flamethrower.
#include "objects/particles.h"
#include "objects/projectiles.h"
#include "player/weapon_frame.h"
#include "render/detail_levels.h"
#include "shell/core/random.h"
#include "shell/core/frametime.h"

namespace kov::objects {
namespace {

constexpr int32_t kFlameParticle = 13;
constexpr int32_t kGhostFlameParticle = 14;
constexpr int32_t kRichGhostFlameParticle = 15;
// About 120 flame particles a second.
constexpr int32_t kFlamesPerSecond = 120;
constexpr int32_t kFlameInterval = 546;

// The offset moved forward by a random share of this frame's travel and jittered sideways by an eighth of it.
shell::Vector3 JitteredStart(const shell::Vector3& offset) {
    const int32_t b = shell::MultiplyFixed(shell::FastRandom() & 0x3fff, shell::FrameTime());
    shell::Vector3 v = offset;
    v.z += b;
    v.x += shell::FastRandom() % (b / 8 + 1) - b / 16;
    v.y += shell::FastRandom() % (b / 8 + 1) - b / 16;
    return v;
}

shell::Vector3 FlameVelocity(int32_t forwardMask, int32_t forwardBase, const shell::Matrix3& orientation) {
    shell::Vector3 v{(shell::FastRandom() & 0x3ff) - 512, (shell::FastRandom() & 0x3ff) - 512,
                     ((shell::FastRandom() & forwardMask) + forwardBase) << 4};
    shell::RotateVector(v, orientation);
    return v;
}

}  // namespace

void FirePlayerFlamethrower() {
    const player::PlayerWeaponFrame frame = player::GetPlayerWeaponFrame();
    // The fraction is dropped: a short frame may emit nothing.
    const int32_t count = shell::MultiplyFixed(kFlamesPerSecond, shell::FrameTime());
    for (int32_t i = 0; i < count; ++i) {
        shell::Vector3 start = JitteredStart(frame.MuzzleOffset);
        shell::RotateVector(start, frame.ModelOrientation);
        GetPlayerLaunchPoint(start);
        MakeParticle(start, FlameVelocity(0x3ff, 200, frame.ModelOrientation), kFlameParticle);
    }
}

void EmitFlamethrowerParticles(const shell::Vector3& position, const shell::Vector3& offset,
                               const shell::Matrix3& orientation, int32_t fromPlayer, int32_t& accumulator) {
    accumulator += shell::FrameTime();
    while (accumulator >= kFlameInterval) {
        accumulator -= kFlameInterval;
        shell::Vector3 start = JitteredStart(offset);
        shell::RotateVector(start, orientation);
        if (fromPlayer) {
            GetPlayerLaunchPoint(start);
        } else {
            shell::AddVector(position, start);
        }
        MakeParticle(start, FlameVelocity(0x1ff, 712, orientation), kFlameParticle);
    }
}

void EmitFlameParticleBurst(const shell::Vector3& position, const shell::Matrix3& orientation) {
    const int32_t count = 2 * shell::MultiplyFixed(kFlamesPerSecond, shell::FrameTime());
    const int32_t kind = (render::GetDetailLimits().EffectFlags & render::kEffectRichFlames) != 0
                             ? kRichGhostFlameParticle
                             : kGhostFlameParticle;
    for (int32_t i = 0; i < count; ++i) {
        shell::Vector3 start = JitteredStart({});
        shell::RotateVector(start, orientation);
        shell::AddVector(position, start);
        MakeParticle(start, FlameVelocity(0x1ff, 712, orientation), kind);
    }
}

}  // namespace kov::objects
