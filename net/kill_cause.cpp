/*
 * A fixed switch turns a damage profile id into the one-byte picture code, and the ammunition
 * lookup finds the profile first and then goes through the same switch, so both entry points
 * agree.
 */
#include "net/kill_cause.h"

#include "player/weapon_templates.h"

namespace kov::net {

// Several profiles may share a code: 3 and 66 both give 0x89, so the profile cannot be worked back
// from the byte.
uint8_t KillCauseCodeOfProfile(int32_t profileId) {
    // clang-format off
    switch (profileId) {
        case 0: case 8: case 34: case 57: return 0xB1;
        case 1: return 0x92;
        case 2: return 0x8A;
        case 3: case 66: return 0x89;
        case 5: case 29: return 0x8C;
        case 6: return 0x8B;
        case 7: return 0x8D;
        case 10: case 64: return 0x90;
        case 11: return 0x91;
        case 14: case 46: case 56: return 0x9A;
        case 15: case 48: return 0x9E;
        case 16: return 0x9B;
        case 17: case 49: case 50: return 0x9C;
        case 18: return 0x9D;
        case 19: return 0x98;
        case 20: return 0x97;
        case 30: case 45: case 58: return 0xB0;
        case 43: return 0x93;
        case 47: case 59: return 0x8E;
        case 60: case 61: case 62: return 0x8F;
        default: return 0xA0;
    }
    // clang-format on
}

// Ammunition without a profile gets the same byte as the switch's default.
uint8_t GetKillCauseCode(int32_t ammoId) {
    const player::DamageProfile* profile = player::GetDamageProfile(ammoId);
    return profile != nullptr ? KillCauseCodeOfProfile(profile->ProfileId) : 0xA0;
}

}  // namespace kov::net
