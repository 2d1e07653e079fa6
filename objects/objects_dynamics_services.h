#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::objects {

}  // namespace kov::objects

