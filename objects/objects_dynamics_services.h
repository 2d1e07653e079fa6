// What the dynamics code reads of the fans. A least form until the fans exist: the fan's behaviour data
// carries the fields read here.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::objects {

// The behaviour data of a fan (kind 55); its first word repeats the kind.
struct FanData {
    int32_t Kind = 55;
    shell::Vector3 Axis;   // unit, 16.16
    int32_t Strength = 0;  // 16.16; 0 when not running
};

}  // namespace kov::objects

