// What the lifts, platform lifts and morph sequencers call of subsystems not built yet: each stands, as
// its least form, until that subsystem is built, and keeps only the state its callers and tests read.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {
struct StrategyBlock;
}

namespace kov::render {
// Stands until the renderer's screen tint is built: the tint's record, multiplied into the drawn screen
// when it is active.
struct ScreenTint {
    int32_t Active = 0;
    int32_t Fade = 0;  // 16.16, 0..1.0
    int32_t Scale[3] = {shell::kFixedOne, shell::kFixedOne, shell::kFixedOne};
};
ScreenTint& GetScreenTint();
}  // namespace kov::render

namespace kov::objects {
// Forgets the state above, for tests.
void ResetLiftServices();
}  // namespace kov::objects
