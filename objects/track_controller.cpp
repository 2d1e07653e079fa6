#include "objects/track_controller.h"

#include <cstdint>

#include "shell/core/call_log.h"

namespace kov::objects {

void PrepareTrackController(TrackController* controller) {
    shell::LogServiceCall("PrepareTrackController");
    if (controller == nullptr) return;
    for (int32_t i = 0; i < controller->SectionCount; ++i) {
        TrackSection& section = controller->Sections[i];
        if (section.Duration <= 0) {
            section.ReciprocalDuration = 0;
            continue;
        }
        const int64_t reciprocal = (int64_t{1} << 32) / section.Duration;
        section.ReciprocalDuration = static_cast<int32_t>(reciprocal > INT32_MAX ? INT32_MAX : reciprocal);
    }
}

}  // namespace kov::objects
