/*
 * Turns the live profile's detail words into one static DetailLimits record that callers read by
 * reference. The two presets write the profile first and then run ApplyDetailLevels, so both stay
 * in step; code that changes the profile words itself has to call it too. SetDetailDistanceScale
 * bypasses the profile, so its value lasts only until the next apply.
 */
#include "render/detail_levels.h"

#include <algorithm>

#include "shell/core/call_log.h"
#include "world/game_options.h"

namespace kov::render {
namespace {

DetailLimits& Limits() {
    static DetailLimits limits;
    return limits;
}

constexpr int32_t kDecalMaximums[4] = {16, 128, 512, 1024};
// In 16.16 the scale falls as detail rises: 128.0 at step 0, then 4.0, 2.0 and 1.0 at step 3.
constexpr int32_t kModelDetailScales[4] = {128 * 65536, 4 * 65536, 2 * 65536, 65536};

// A four-step setting from the profile, whatever the profile file held.
int32_t Step(int32_t value) {
    // A stored 7 becomes 3 and -1 becomes 0, so the result can index the four-entry tables.
    return std::clamp(value, 0, 3);
}

// The last four values are passed apart because they do not all rise with detail: hud is 0 at
// maximum and 2 at minimum.
void SetAll(int32_t detail, int32_t onOff, int32_t ghost, int32_t hud, int32_t bitA, int32_t bitB) {
    world::ProfileSettings& live = world::LiveProfileSettings();
    live.DetailSettings[kDetailDecals] = detail;
    live.DetailSettings[kDetailParticleExtras] = onOff;
    live.DetailSettings[kDetailObjectDecals] = onOff;
    live.DetailSettings[kDetailExplosionSpheres] = onOff;
    live.DetailSettings[kDetailModels] = detail;
    live.DetailSettings[kDetailFullEffects] = onOff;
    live.FurtherDetail[kFurtherDetailGhostEffects] = ghost;
    live.FurtherDetail[kFurtherDetailHUDValue] = hud;
    live.FurtherDetail[kFurtherDetailHUDBitA] = bitA;
    live.FurtherDetail[kFurtherDetailHUDBitB] = bitB;
    ApplyDetailLevels();
}

}  // namespace

const DetailLimits& GetDetailLimits() {
    return Limits();
}

void ApplyDetailLevels() {
    const world::ProfileSettings& live = world::LiveProfileSettings();
    DetailLimits& l = Limits();
    l.DecalMaximum = kDecalMaximums[Step(live.DetailSettings[kDetailDecals])];
    const bool full = live.DetailSettings[kDetailFullEffects] != 0;
    // Only the bits in kEffectFlagsApplied are rebuilt; others already in the word carry over.
    uint32_t flags = l.EffectFlags & ~kEffectFlagsApplied;
    if (full) flags |= kEffectParticleCollisions | kEffectRichFlames;
    if (live.DetailSettings[kDetailParticleExtras]) flags |= kEffectParticleExtras;
    if (live.DetailSettings[kDetailObjectDecals]) flags |= kEffectObjectDecals;
    if (live.DetailSettings[kDetailExplosionSpheres]) flags |= kEffectExplosionSpheres;
    if (live.FurtherDetail[kFurtherDetailGhostEffects]) flags |= kEffectGhostEffects;
    l.EffectFlags = flags;
    l.ModelDetailScale = kModelDetailScales[Step(live.DetailSettings[kDetailModels])];
    // The full-effects setting also drives this threshold and both particle counts, besides its
    // two flag bits.
    l.AuraSectionThreshold = full ? 0 : 300;
    l.ExplosionParticleCounts[0] = full ? 10 : 5;
    l.ExplosionParticleCounts[1] = full ? 5 : 2;
    l.HUDValue = live.FurtherDetail[kFurtherDetailHUDValue];
    l.HUDWeaponBits[0] = live.FurtherDetail[kFurtherDetailHUDBitA];
    l.HUDWeaponBits[1] = live.FurtherDetail[kFurtherDetailHUDBitB];
}

void SetDetailLevelsToMaximum() {
    // The start-up and console traces name this step.
    shell::LogServiceCall("SetDetailLevelsToMaximum");
    SetAll(3, 1, 1, 0, 1, 0);
}

void SetDetailLevelsToMinimum() {
    shell::LogServiceCall("SetDetailLevelsToMinimum");
    SetAll(0, 0, 0, 2, 0, 1);
}

int32_t DetailDistanceScale() {
    return Limits().ModelDetailScale;
}
void SetDetailDistanceScale(int32_t scale) {
    Limits().ModelDetailScale = scale;
}

void ResetDetailLevels() {
    Limits() = DetailLimits{};
}

}  // namespace kov::render
