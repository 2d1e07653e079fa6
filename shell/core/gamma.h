// The gamma table the renderer draws through, built from the options' gamma setting. Main thread only.
#pragma once

#include <array>
#include <cstdint>

namespace kov::shell {

// 128 leaves colours unchanged; larger values brighten the middle tones.
inline constexpr int32_t kNeutralGamma = 128;
void SetGammaLevel(int32_t gamma);
// Rebuilds the table only when the setting changed since it was built.
void UpdateGammaTable();
int32_t GammaSetting();
// Read by the renderer: the displayed value of each 8-bit component.
const std::array<uint8_t, 256>& GammaTable();
// Back to the neutral table, for tests.
void ResetGamma();

}  // namespace kov::shell
