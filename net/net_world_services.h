// What the world core reads of the network ghosts (kind 40, the local copies of remote players and
// objects). Least form until the network game exists: the leading fields of a ghost's behaviour data.
#pragma once

#include <cstdint>

namespace kov::net {

// Ghost types the world core tells apart.
inline constexpr int32_t kGhostTypeMarine = 1;
inline constexpr int32_t kGhostTypeZharkrin = 2;
inline constexpr int32_t kGhostTypeVrask = 3;
// A ghost drawn only while its module holds the camera.
inline constexpr int32_t kGhostTypeCameraOnly = 42;

struct NetGhostData {
    int32_t Kind = 40;
    int32_t GhostType = 0;
    int32_t HitCounters[2] = {};
    int32_t PlayerId = 0;   // the DirectPlay id of the peer it stands for
    int32_t ObjectId = -1;  // -1: the peer's player, else one of its objects
};

}  // namespace kov::net
