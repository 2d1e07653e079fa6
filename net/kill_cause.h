// The one-byte cause carried in kill messages: a character of the HUD's small font that pictures the
// weapon.
#pragma once

#include <cstdint>

namespace kov::net {

// The code of the ammunition's damage profile; 0xA0 for ammunition outside the table (a medkit has
// none) and for profiles without a picture of their own.
uint8_t GetKillCauseCode(int32_t ammoId);
// The same by damage profile id.
uint8_t KillCauseCodeOfProfile(int32_t profileId);

}  // namespace kov::net
