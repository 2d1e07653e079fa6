/*
 * Turns the gamma setting into a 256-entry lookup table held in one function-local static, rebuilt
 * in place only when the setting differs from the one it was built for.
 */
#include "shell/core/gamma.h"

#include <algorithm>

namespace kov::shell {
namespace {

constexpr std::array<uint8_t, 256> BuildGammaTable(int32_t gamma) {
    std::array<uint8_t, 256> table = {};
    for (int64_t i = 0; i < 256; ++i) {
        // B(t) = t*t + c*2t(1 - t) with c = gamma / 256, in 16.16; entry = 256 * B(B(x)).
        const int64_t x = (i << 16) / 255;
        const int64_t y = ((x * x) >> 16) + (((2 * ((x * (65536 - x)) >> 16)) * gamma) >> 8);
        const int64_t entry = ((y * y) >> 16) / 256 + (((2 * ((y * (65536 - y)) >> 16)) * gamma) >> 16);
        // Input 255 gives x = y = 65536 and an entry of 256 at any gamma; without the clamp the
        // cast would wrap it to 0.
        table[static_cast<size_t>(i)] = static_cast<uint8_t>(std::clamp<int64_t>(entry, 0, 255));
    }
    return table;
}

struct GammaState {
    int32_t gamma = kNeutralGamma;
    // The gamma that gammaTable was computed from; the two must change together.
    int32_t gammaBuiltFor = kNeutralGamma;
    std::array<uint8_t, 256> gammaTable = BuildGammaTable(kNeutralGamma);
};

GammaState& State() {
    static GammaState state;
    return state;
}

}  // namespace

void SetGammaLevel(int32_t gamma) {
    State().gamma = gamma;
    UpdateGammaTable();
}

void UpdateGammaTable() {
    GammaState& s = State();
    if (s.gamma == s.gammaBuiltFor) return;
    s.gammaTable = BuildGammaTable(s.gamma);
    s.gammaBuiltFor = s.gamma;
}

int32_t GammaSetting() {
    return State().gamma;
}

// The reference stays valid across rebuilds and resets, but its contents change.
const std::array<uint8_t, 256>& GammaTable() {
    return State().gammaTable;
}

void ResetGamma() {
    State() = GammaState{};
}

}  // namespace kov::shell
