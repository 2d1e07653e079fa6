// The stored trigonometric tables: constant data made by tools/gen_trig_tables.
//
// Angles have 4096 units a turn. The arc tables are indexed by k + kArcTableOffset, where k = -2048..2047
// stands for the cosine or sine k / 2048; their entries are angles, negative for a negative arc sine.
#pragma once

#include <cstdint>

namespace kov::shell {

inline constexpr int kAngleTableSize = 4096;
inline constexpr int kArcTableSize = 4096;
inline constexpr int kArcTableOffset = 2048;
inline constexpr int kArcTanTableSize = 256;

// 16.16 sine and cosine of each angle 0..4095.
extern const int32_t SineTable[kAngleTableSize];
extern const int32_t CosineTable[kAngleTableSize];

// Angle of the cosine / sine k / 2048, at index k + kArcTableOffset.
extern const int16_t ArcCosTable[kArcTableSize];
extern const int16_t ArcSinTable[kArcTableSize];

// Angle of the slope k / 256 for k = 0..255 (the first octant).
extern const int16_t ArcTanTable[kArcTanTableSize];

}  // namespace kov::shell
