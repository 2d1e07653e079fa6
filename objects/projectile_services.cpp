#include "objects/projectile_services.h"

#include <optional>

#include "player/targeting.h"
#include "render/render_services.h"
#include "shell/core/call_log.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/line_of_sight.h"
#include "world/strategy_block.h"

namespace kov::objects {
namespace {

constexpr int32_t kFarAimDistance = 100000;

// One shared record stands for every special-effect block until the effect pool exists.
struct StandInSfxBlock {
    int32_t Type = 0;
};

struct ServicesState {
    ProjectileEffectCounts counts;
    bool sfxExhausted = false;
    StandInSfxBlock sfx;
    std::optional<PlayerWeaponFrame> weaponFrame;
};

ServicesState& State() {
    static ServicesState state;
    return state;
}

}  // namespace

void MakeSmokeTrail(const shell::Vector3&, const shell::Vector3&) {
    ++State().counts.smokeTrails;
}
void MakeSparkTrail(const shell::Vector3&, const shell::Vector3&) {
    ++State().counts.sparkTrails;
}
void MakePlasmaTrail(const world::DYNBLOCK*, int32_t) {
    ++State().counts.plasmaTrails;
}
void MakeSkeeterBoltTrail(const world::DYNBLOCK*, int32_t) {
    ++State().counts.skeeterBoltTrails;
}
void MakePlasmaImpact(const shell::Vector3&, const shell::Vector3&, int32_t type) {
    ++State().counts.plasmaImpacts;
    State().counts.lastPlasmaImpactType = type;
}
void MakeFlechetteExplosion(const shell::Vector3&, int32_t) {
    ++State().counts.flechetteExplosions;
}
void MakeSparkFromObject(const world::StrategyBlock*) {
    ++State().counts.sparks;
}
void SprayParticlesAroundPoint(const shell::Vector3&, const shell::Vector3&, int32_t, int32_t) {
    ++State().counts.sprays;
}
void AddTrailSegment(const world::DYNBLOCK*) {
    ++State().counts.trailSegments;
}

void* AllocateSfxBlock(int32_t type) {
    ServicesState& s = State();
    if (s.sfxExhausted) return nullptr;
    ++s.counts.sfxBlocks;
    s.sfx.Type = type;
    return &s.sfx;
}

const ProjectileEffectCounts& ProjectileEffects() {
    return State().counts;
}

void SetSfxBlocksExhaustedForTesting(bool exhausted) {
    State().sfxExhausted = exhausted;
}

void AddNetMsg_SpotOtherSound(int32_t, const shell::Vector3&, int32_t) {
    shell::LogServiceCall("AddNetMsg_SpotOtherSound");
}

void AddNetMsg_MakePlasmaExplosion(const shell::Vector3&, const shell::Vector3&, int32_t) {
    shell::LogServiceCall("AddNetMsg_MakePlasmaExplosion");
}

int32_t NPCCanSeeTarget(world::StrategyBlock* viewer, world::StrategyBlock* target, int32_t) {
    if (viewer == nullptr || target == nullptr || viewer->DynPtr == nullptr || target->DisplayPtr == nullptr)
        return 0;
    return world::IsObjectVisibleFromPointIgnoring(target->DisplayPtr, viewer->DisplayPtr,
                                                   viewer->DynPtr->Position)
               ? 1
               : 0;
}

int32_t VraskNPCState(const world::StrategyBlock*) {
    return -1;
}

PlayerWeaponFrame GetPlayerWeaponFrame() {
    if (State().weaponFrame) return *State().weaponFrame;
    PlayerWeaponFrame frame;
    frame.ModelPosition = render::MainViewPosition();
    frame.ModelOrientation = render::MainViewMatrix();
    shell::TransposeMatrix(frame.ModelOrientation);
    frame.MuzzleSectionPosition = frame.ModelPosition;
    const player::LineOfFire& line = player::PlayerLineOfFire();
    if (line.Hit) {
        frame.AimPoint = line.Point;
        frame.AimDistance = line.Distance;
    } else {
        const shell::Matrix3& m = frame.ModelOrientation;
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
