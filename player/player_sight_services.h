// The Zharkrin's triple laser sight as targeting leaves it each frame: where the three beams end, the
// surface normals there, and whether the dots are shown. Least form until targeting exists: a record
// its writers fill and the decal code reads.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::player {

struct ZharkrinSightRecord {
    shell::Vector3 EndPoints[3];
    shell::Vector3 Normals[3];
    int32_t Shown = 0;
};
// The player's own sight record.
ZharkrinSightRecord& ZharkrinSights();

}  // namespace kov::player
