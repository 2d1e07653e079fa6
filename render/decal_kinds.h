// The decal kinds: texture rectangle, sizes and growth, placement variants, and how the decal submitter
// draws each kind (translucency mode, alpha, colour per vision mode, lit flag).
#pragma once

#include <cstdint>

namespace kov::render {

inline constexpr int32_t kDecalKindCount = 10;
inline constexpr int32_t kDecalVisionModes = 6;

// Bits of DecalKindDescriptor::Flags.
inline constexpr uint8_t kDecalKindLit = 1;
// A hit near existing marks grows them; the mark's full size starts at a quarter.
inline constexpr uint8_t kDecalKindGrowsMarks = 2;

struct DecalKindDescriptor {
    int32_t TextureRect[4] = {};  // left, top, right, bottom; 16.16 texels
    int32_t StartSize = 0;
    int32_t FullSize = 0;
    int32_t GrowthRate = 0;
    int32_t VariantCount = 0;
    int32_t VariantStep = 0;  // 16.16 texels
    int32_t TranslucencyMode = 0;
    uint8_t Alpha = 0;
    uint8_t Red[kDecalVisionModes] = {};
    uint8_t Green[kDecalVisionModes] = {};
    uint8_t Blue[kDecalVisionModes] = {};
    uint8_t Flags = 0;
};

// The row of a kind; null outside 0..kDecalKindCount-1.
const DecalKindDescriptor* GetDecalKindDescriptor(int32_t kind);

}  // namespace kov::render
