// The player's detail settings turned into the engine's limits: how many world decals the ring keeps,
// the effect flags the particle and decal code read, the model detail scale and the effect counts.
// The settings themselves live in the front end's profile settings.
#pragma once

#include <cstdint>

namespace kov::render {

// Places of the settings in the profile's detail words (the options menu's order).
inline constexpr int kDetailDecals = 0;
inline constexpr int kDetailParticleExtras = 1;
inline constexpr int kDetailObjectDecals = 2;
inline constexpr int kDetailExplosionSpheres = 3;
inline constexpr int kDetailModels = 4;
inline constexpr int kDetailFullEffects = 5;
// ... and in the further words, which have no menu item.
inline constexpr int kFurtherDetailGhostEffects = 0;
inline constexpr int kFurtherDetailHUDValue = 1;
inline constexpr int kFurtherDetailHUDBitA = 2;
inline constexpr int kFurtherDetailHUDBitB = 3;

// Bits of the effect flags word.
inline constexpr uint32_t kEffectParticleCollisions = 0x1;
inline constexpr uint32_t kEffectParticleExtras = 0x2;
inline constexpr uint32_t kEffectObjectDecals = 0x4;
inline constexpr uint32_t kEffectExplosionSpheres = 0x8;
inline constexpr uint32_t kEffectRichFlames = 0x10;
inline constexpr uint32_t kEffectGhostEffects = 0x20;
inline constexpr uint32_t kEffectFlagsApplied = 0x3F;

struct DetailLimits {
    int32_t DecalMaximum = 1024;
    uint32_t EffectFlags = kEffectFlagsApplied;
    int32_t ModelDetailScale = 65536;  // 16.16
    int32_t AuraSectionThreshold = 0;  // section size below which no aura or flame is drawn
    int32_t ExplosionParticleCounts[2] = {10, 5};
    int32_t HUDValue = 0;
    int32_t HUDWeaponBits[2] = {1, 0};
};
const DetailLimits& GetDetailLimits();

// The 16.16 level-of-detail distance scale of the model passes: the limits' model detail scale, which
// the console's defaults also set.
int32_t DetailDistanceScale();
void SetDetailDistanceScale(int32_t scale);

// The limits from the live profile settings (after the options menu or a profile changes them).
void ApplyDetailLevels();
// Console "DETAIL_LEVEL_MAX" (and game initialisation) and "DETAIL_LEVEL_MIN": every setting to its
// highest or lowest value, applied.
void SetDetailLevelsToMaximum();
void SetDetailLevelsToMinimum();

// The limits as at program start, for tests.
void ResetDetailLevels();

}  // namespace kov::render
