// The weapon-wide state's save block: type 18, 132 bytes, then the weapon sound's block.
#pragma once

#include <cstdint>
#include <span>

namespace kov::player {

inline constexpr int32_t kWeaponSaveBlockSize = 132;

void SaveWeaponState();
// A block of any other size changes nothing, and the sound block after it is passed over with it.
void LoadWeaponState(std::span<const uint8_t> block);

}  // namespace kov::player
